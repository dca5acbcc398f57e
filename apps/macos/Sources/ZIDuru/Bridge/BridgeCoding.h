#pragma once
// Strict decoding for every wire format of the library. The machinery itself (keyed views, member
// helpers, record tables) is shared with the other modules from platform/json; this is its face here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Keyed.h"
#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

// The keyed container of one object: the member helpers (string, integer, number, boolean, value,
// array, dictionary, dateTime, literal, nullable, optional, invalid).
using KeyedDecodingContainer = json::Keyed;

namespace BridgeCoding {

// A key that stands for any member name; never made from an integer.
struct AnyKey {
    std::string stringValue;
    static std::optional<AnyKey> fromString(std::string_view name) { return AnyKey{std::string(name)}; }
    static std::optional<AnyKey> fromInt(std::int64_t) { return std::nullopt; }
    std::optional<std::int64_t> intValue() const { return std::nullopt; }
};

// The key set with no keys: a record read through it accepts only {}.
struct NoKeys {
    static constexpr std::array<std::string_view, 0> allCases{};
    static std::optional<NoKeys> fromString(std::string_view) { return std::nullopt; }
    static std::optional<NoKeys> fromInt(std::int64_t) { return std::nullopt; }
    static constexpr json::KeySet keys() { return json::KeySet(allCases); }
};

// The strict view: the first member present that is not in `keys` fails with
// "Unexpected member <name>." at that member.
inline KeyedDecodingContainer keyed(json::Value object, const json::Path& path, json::KeySet keys) {
    return json::Keyed::strict(object, path, keys);
}

// An ISO 8601 date-time with or without a fraction, "Z" or a numeric offset; nothing otherwise.
inline std::optional<time::Instant> parseDateTime(std::string_view text) { return time::parseDateTime(text); }

}  // namespace BridgeCoding
}  // namespace qel
