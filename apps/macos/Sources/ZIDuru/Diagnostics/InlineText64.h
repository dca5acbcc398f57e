#pragma once
// A short UTF-8 text stored inline in 64 bytes, so that recording a decision never allocates.
//   bytes 0..62  the text (at most 63 bytes), zero beyond its length
//   byte 63      control: low six bits the stored length, bit 7 set when the input was cut
// A longer input is cut at a character boundary (never inside a multi-byte sequence) and marked; raw
// bytes are stored unchecked and only read back with U+FFFD in place of ill-formed sequences.
// JSON: a single string (its stringValue); a longer string decodes cut and marked, never refused.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"
#include "platform/json/Keyed.h"
#include "platform/json/Record.h"

namespace qel {

struct InlineText64 {
    static constexpr std::int64_t maxPayloadBytes = 63;

    InlineText64() = default;
    explicit InlineText64(const std::optional<std::string_view>& text);
    static InlineText64 truncatingUTF8(const std::optional<std::string_view>& text) { return InlineText64(text); }
    static InlineText64 truncatingUTF8Bytes(std::string_view raw);
    static InlineText64 empty() { return {}; }

    std::int64_t utf8Count() const { return bytes_[63] & 63; }
    bool isEmpty() const { return utf8Count() == 0; }
    bool isTruncated() const { return (bytes_[63] & 128) != 0; }
    std::string_view storedBytes() const {
        return {reinterpret_cast<const char*>(bytes_.data()), static_cast<std::size_t>(utf8Count())};
    }
    std::string stringValue() const;

    // By hand: a scalar written as one JSON text, not an object.
    static InlineText64 decodeJson(json::Value v, const json::Path& path);
    void encodeJson(json::Writer& w) const;

    friend bool operator==(const InlineText64& a, const InlineText64& b) {
        return a.bytes_[63] == b.bytes_[63] && a.storedBytes() == b.storedBytes();
    }

private:
    std::array<std::uint8_t, 64> bytes_{};
};

static_assert(sizeof(InlineText64) == 64);
extern template struct json::Codec<InlineText64>;

}  // namespace qel
