/*
 * Turns a message holding a result, an error or a native event into one JSON object, whose leading
 * "type" tells the three apart. Results and errors carry an id; events carry a name instead.
 */
#include "Bridge/Generated/SwiftMessage.h"

namespace qel {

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
        // std::get throws if value holds no NativeEvent either, as after a failed assignment.
        const auto& event = std::get<NativeEvent>(value);
        w.key("type");
        w.string("event");
        w.key("event");
        w.string(event.name());
        w.key("payload");
        // The key is already written, so this must produce exactly one value.
        bridge_catalogue::encodeRecord(event, w);
    }
    w.endObject();
}

std::string SwiftMessage::encoded() const {
    json::Writer w;
    encodeJson(w);
    return w.take();
}

}  // namespace qel
