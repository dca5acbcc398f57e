#pragma once
// A message to the page: a call's result {"type":"result","id","value"}, its error
// {"type":"error","id","message"}, or an event {"type":"event","event","payload"}. Only written, never
// read: compact, members in that order, "/" bare. An event's payload is exactly the object its record
// writes; the events without one write {}.
//
// Results and payloads are built through the checked encoding (platform/json/CheckedEncoding.h): a
// record the page's strict reader would refuse becomes an error answer carrying the refusal's text, and
// an event the page would refuse is never made, so it cannot be queued.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Bridge/Wire/BridgeCatalogue.h"
#include "platform/json/JSONValue.h"
#include "platform/json/CheckedEncoding.h"

namespace qel {

struct SwiftMessage {
    struct Result {
        std::int64_t id = 0;
        JSONValue value;  // null is written as null; the member is always there
        friend bool operator==(const Result&, const Result&) = default;
    };
    struct Error {
        std::int64_t id = 0;
        std::string message;
        friend bool operator==(const Error&, const Error&) = default;
    };
    std::variant<Result, Error, NativeEvent> value;

    static SwiftMessage result(std::int64_t id, JSONValue value);
    static SwiftMessage error(std::int64_t id, std::string message);
    static SwiftMessage event(NativeEvent event);

    // The answer to call `id` with a result record: the result, or an error with the text of the
    // page's refusal when the record breaks its own rules (or holds a number JSON cannot).
    template <class Record>
    static SwiftMessage answer(std::int64_t id, const Record& record) {
        try {
            return answer(id, json::encodeChecked(record));
        } catch (const json::EncodingError& e) {
            return error(id, e.message());
        }
    }
    static SwiftMessage answer(std::int64_t id, const json::CheckedText& checked);

    void encodeJson(json::Writer& w) const;
    // The message as the page receives it.
    std::string encoded() const;

    friend bool operator==(const SwiftMessage&, const SwiftMessage&) = default;
};

// An event whose payload the page would read back; nothing (and the refusal) otherwise.
struct CheckedEvent {
    std::optional<NativeEvent> event;
    std::optional<json::DecodingError> refusal;
};

template <NativeEventCase C>
CheckedEvent checkedEvent(NativeEvent::Record<C> payload) {
    try {
        json::CheckedText checked = json::encodeChecked(payload);
        if (!checked.ok()) return {std::nullopt, std::move(checked.refusal)};
    } catch (const json::EncodingError& e) {
        return {std::nullopt, json::DecodingError(json::ErrorKind::dataCorrupted, {}, e.message())};
    }
    return {NativeEvent::make<C>(std::move(payload)), std::nullopt};
}

}  // namespace qel
