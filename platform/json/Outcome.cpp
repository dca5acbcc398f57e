/*
 * Writes the outcome of a decode as one JSON object through a Writer, whose calls must follow the
 * order of the text, with take last. Both failure forms give the same four members.
 */
#include "platform/json/Outcome.h"

#include "platform/json/Writer.h"

namespace qel::json {

std::string successLine(std::string_view encodedValue) {
    Writer w;
    w.beginObject();
    w.key("ok");
    w.boolean(true);
    w.key("value");
    // Already JSON text, so it goes in unchanged; string would quote it.
    w.raw(encodedValue);
    w.endObject();
    return w.take();
}

std::string failureLine(const DecodingError& error) {
    Writer w;
    w.beginObject();
    w.key("ok");
    w.boolean(false);
    w.key("kind");
    w.string(kindName(error.kind()));
    w.key("path");
    w.beginArray();
    for (const auto& element : error.path()) {
        if (const auto* key = std::get_if<std::string>(&element)) {
            w.string(*key);
        } else {
            w.int64(std::get<std::int64_t>(element));
        }
    }
    w.endArray();
    w.key("message");
    w.string(error.message());
    w.endObject();
    return w.take();
}

std::string encodingFailureLine(const EncodingError& error) {
    Writer w;
    w.beginObject();
    w.key("ok");
    w.boolean(false);
    w.key("kind");
    w.string("encodingFailed");
    w.key("path");
    // An encoding failure has no path to show, yet the member stays, as an empty array.
    w.beginArray();
    w.endArray();
    w.key("message");
    w.string(error.message());
    w.endObject();
    return w.take();
}

}  // namespace qel::json
