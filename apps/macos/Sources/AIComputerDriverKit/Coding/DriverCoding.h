#pragma once
// How every record of the driver protocol is written and read, on both sides of the driver's streams.
//
// Writing: members in declaration order, compact, "/" bare, an absent optional left out (never null); a
// non-finite double refuses the whole record (json::EncodingError) so no partial text ever leaves.
// Reading: members in any order, undeclared members ignored (the records are lenient), every
// non-optional member required (missing or null fails), an optional member missing or null reads as
// absent. No bounds, lengths or patterns. The failures are the JSON reader's own, as on the wire.
//
// A driver record is a struct with `static constexpr bool lenient = true;` and a table built from
// `DriverCoding::member`, which gives each member the family's presence.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json/Record.h"

namespace qel {

// The driver protocol version both sides speak.
inline constexpr std::int64_t driverProtocolVersion = 2;

namespace DriverCoding {

inline constexpr json::WriterOptions kWriterOptions{json::KeyOrder::declaration, json::Slash::bare};

// A member of a driver record: required, or absent-or-null when the field is a std::optional.
template <auto Ptr>
constexpr auto member(std::string_view name) {
    using Stored = typename json::MemberPointer<decltype(Ptr)>::Type;
    if constexpr (json::IsOptional<Stored>::value) {
        return json::decl::optionalOrNull<Ptr>(name);
    } else {
        return json::decl::field<Ptr>(name);
    }
}

using json::decl::literal;
using json::decl::table;

// The record's text. Throws json::EncodingError for a non-finite double.
template <class T>
std::string encode(const T& value) {
    return json::encode(value, kWriterOptions);
}

// The record's text appended to `out` (a writer made with kWriterOptions); throws as encode.
template <class T>
void write(const T& value, json::Writer& out) {
    json::encodeValue(value, out);
}

// The record read from the text; throws json::DecodingError.
template <class T>
T decode(std::string_view text) {
    return json::decode<T>(text);
}

}  // namespace DriverCoding

}  // namespace qel
