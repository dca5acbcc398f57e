#pragma once
// Strict decoding for every wire format of the library. The machinery itself (keyed views, member
// helpers, record tables) is shared with the other modules from platform/json; this is its face here.

#include <optional>
#include <string_view>

#include "platform/json/Keyed.h"
#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

// The keyed container of one object and its member helpers (platform/json/Keyed.h): string, integer,
// number, boolean, dateTime, literal, optional, nullable, invalid, corrupted.
using KeyedDecodingContainer = json::Keyed;

namespace BridgeCoding {

// The strict view: the first member present that is not in `keys` fails with
// "Unexpected member <name>." at that member.
inline KeyedDecodingContainer keyed(json::Value object, const json::Path& path, json::KeySet keys) {
    return json::Keyed::strict(object, path, keys);
}

// An ISO 8601 date-time with or without a fraction, "Z" or a numeric offset; nothing otherwise.
inline std::optional<time::Instant> parseDateTime(std::string_view text) { return time::parseDateTime(text); }

}  // namespace BridgeCoding
}  // namespace qel
