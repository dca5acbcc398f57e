#pragma once
// SHA-256 and Base64 (RFC 4648, the standard alphabet with "=" padding), on OpenSSL's libcrypto.
// Decoding is strict: it accepts exactly what encoding produces (length a multiple of four, padding only
// at the end, no white space, the unused bits of the last character zero) and answers nothing otherwise.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
// The digest as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace qel::crypto
