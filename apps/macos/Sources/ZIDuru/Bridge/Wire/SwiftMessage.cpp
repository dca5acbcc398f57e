/*
 * Builds messages for the page and writes them as JSON. The factories fill one alternative of the
 * variant, and encodeJson picks the members to write from whichever is held.
 */
#include "Bridge/Wire/SwiftMessage.h"

namespace qel {

// GCC 12 reports the moved JSONValue's variant as maybe uninitialized here; it is not (a false positive
// of its variant analysis at -O2).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
SwiftMessage SwiftMessage::result(std::int64_t id, JSONValue value) { return {Result{id, std::move(value)}}; }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
SwiftMessage SwiftMessage::error(std::int64_t id, std::string message) { return {Error{id, std::move(message)}}; }
SwiftMessage SwiftMessage::event(NativeEvent event) { return {std::move(event)}; }

// Being no template, this overload is the one chosen for a CheckedText, so the header's templated
// answer ends here instead of calling itself.
SwiftMessage SwiftMessage::answer(std::int64_t id, const json::CheckedText& checked) {
    if (!checked.ok()) return error(id, checked.refusal->message());
    // The checked text is parsed back into a JSONValue, so the message owns its value and no
    // longer depends on the record.
    return result(id, json::decode<JSONValue>(checked.text));
}

void SwiftMessage::encodeJson(json::Writer& w) const {
    w.beginObject();
    if (const auto* result = std::get_if<Result>(&value)) {
        w.key("type");
        w.string("result");
        w.key("id");
        w.int64(result->id);
        w.key("value");
        json::encodeValue(result->value, w);
    } else if (const auto* error = std::get_if<Error>(&value)) {
        w.key("type");
        w.string("error");
        w.key("id");
        w.int64(error->id);
        w.key("message");
        w.string(error->message);
    } else {
        // Reached when neither Result nor Error is held. A fourth alternative without its own
        // branch would make this std::get throw std::bad_variant_access.
        const auto& event = std::get<NativeEvent>(value);
        w.key("type");
        w.string("event");
        w.key("event");
        w.string(event.name());
        w.key("payload");
        bridge_catalogue::encodeRecord(event, w);
    }
    w.endObject();
}

// An error with id 7 and message "busy" gives {"type":"error","id":7,"message":"busy"}.
std::string SwiftMessage::encoded() const {
    json::Writer w;
    encodeJson(w);
    return w.take();
}

}  // namespace qel
