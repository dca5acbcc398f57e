#pragma once
// The one canonical text of the computer wire and its timestamp. The identifier kinds are in
// ComputerWireRules.h, the builders' clipping in WireClip.h.

#include <string>
#include <string_view>

#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

namespace ComputerWireCoding {

// Compact, keys sorted by their bytes at every depth, "/" bare, UTF-8.
inline constexpr json::WriterOptions kWriterOptions{json::KeyOrder::sorted, json::Slash::bare};

// The record's own encoder, written canonically. Throws json::EncodingError for a number JSON cannot hold.
template <class T>
std::string encode(const T& value) {
    return json::encode(value, kWriterOptions);
}

// The record's strict decoder over the text; throws its json::DecodingError unchanged.
template <class T>
T decode(std::string_view text) {
    return json::decode<T>(text);
}

// 2026-03-04T05:06:07.089Z: UTC, always three fraction digits.
std::string timestamp(time::Instant instant);

}  // namespace ComputerWireCoding

}  // namespace qel
