/*
 * Fills and reads back the fixed 64-byte text, with the constructor and the JSON decoder both
 * going through truncatingUTF8Bytes.
 */
#include "Diagnostics/InlineText64.h"

#include <cstring>

#include "platform/json/DecodingError.h"
#include "platform/json/Record.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

}  // namespace

InlineText64 InlineText64::truncatingUTF8Bytes(std::string_view raw) {
    InlineText64 out;
    const auto* src = reinterpret_cast<const std::uint8_t*>(raw.data());
    if (raw.empty()) return out;
    if (raw.size() <= 63) {
        std::memcpy(out.bytes_.data(), src, raw.size());
        out.bytes_[63] = static_cast<std::uint8_t>(raw.size());
        return out;
    }
    // Cut before the last character that starts at position 63 or earlier.
    std::size_t length = 0;
    // Here raw has at least 64 bytes, so src[63] exists. With 64 ASCII bytes length is 63; with a
    // three-byte character starting at 62 it is 62. If positions 1 to 63 are all continuation
    // bytes, it stays 0 and the result is empty but marked.
    for (std::size_t i = 63; i >= 1; --i) {
        if (!text::isUtf8Continuation(src[i])) {
            length = i;
            break;
        }
    }
    std::memcpy(out.bytes_.data(), src, length);
    out.bytes_[63] = static_cast<std::uint8_t>(length | 128);
    return out;
}

// No text leaves the zeroed default, equal to the result for an empty text.
InlineText64::InlineText64(const std::optional<std::string_view>& text) {
    if (text) *this = truncatingUTF8Bytes(*text);
}

std::string InlineText64::stringValue() const {
    if (utf8Count() == 0) return {};
    return text::withReplacements(storedBytes());
}

InlineText64 InlineText64::decodeJson(json::Value v, const json::Path& path) {
    return InlineText64(std::string_view(json::decodeValue<std::string>(v, path)));
}

void InlineText64::encodeJson(json::Writer& w) const { w.string(stringValue()); }

template struct json::Codec<InlineText64>;

}  // namespace qel
