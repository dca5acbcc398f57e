#pragma once
// The one canonical text of the computer wire, its timestamp, the clipping of free text, and the
// identifier kinds that record decoders apply to the members that name something.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerWireLimits.h"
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

// The first `count` Unicode scalars of the text, without a marker; a count below 0 counts as 0.
std::string wireClipped(std::string_view text, std::int64_t count);

// The identifier kinds: length in Unicode scalars and a pattern searched over the whole text.
namespace ComputerWireKind {

inline constexpr json::decl::Text identifier{1, 128, "^[a-zA-Z0-9_-]+$"};
// The recipe step of an action: the identifier pattern with a shorter bound.
inline constexpr json::decl::Text recipeStepIdentifier{1, 64, "^[a-zA-Z0-9_-]+$"};
inline constexpr json::decl::Text reference{1, 256, "^[A-Za-z0-9_.:-]+$"};
// No length rule: the pattern fixes the length.
inline constexpr json::decl::Text actionIdentifier{
    0, json::kMaxInt, "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"};
inline constexpr json::decl::Text contentHash{0, json::kMaxInt, "^[0-9a-f]{64}$"};
// Only the scheme is anchored; the rest of the address is free.
inline constexpr json::decl::Text webAddress{1, ComputerWireLimits::maxUrlLength, "^https?://"};
inline constexpr json::decl::Text absolutePath{2, 4096, "^/"};
inline constexpr json::decl::Text operationIdentifier{1, 128};

// True when the text passes the kind's length and pattern.
bool matches(std::string_view text, const json::decl::Text& kind);

// Reads one member with the kind's rule, for hand-written decoders (the failure texts of the string helper).
std::string read(const KeyedDecodingContainer& c, std::string_view key, const json::decl::Text& kind);

}  // namespace ComputerWireKind

}  // namespace qel
