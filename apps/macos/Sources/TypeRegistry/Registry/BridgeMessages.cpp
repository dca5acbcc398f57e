/*
 * Turns one page message into one outcome line, keeping a failed read apart from a failed
 * encoding.
 */
#include <string>

#include "Bridge/Wire/JsMessage.h"
#include "Registry/Registry.h"
#include "platform/json/Outcome.h"

namespace qel::registry {

std::string bridgeOutcome(std::string_view text) {
    JsMessage::Read read = JsMessage::read(text);
    if (auto* failure = std::get_if<JsMessage::Failure>(&read)) {
        std::string line = json::failureLine(failure->error);
        // The id goes in ahead of the last character: with id 3, a line ending in } ends in
        // ,"id":3} instead.
        if (failure->id) line.insert(line.size() - 1, ",\"id\":" + std::to_string(*failure->id));
        return line;
    }
    try {
        return json::successLine(json::encode(std::get<JsMessage>(read)));
    } catch (const json::EncodingError& e) {
        return json::encodingFailureLine(e);
    }
}

}  // namespace qel::registry
