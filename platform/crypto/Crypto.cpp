/*
 * Wraps libcrypto's one-shot SHA-256 and its Base64 block functions. Encoding sizes the result up
 * front and feeds the input in pieces. Decoding first checks length, alphabet, padding and
 * leftover bits itself, because the block decoder is laxer, then decodes in pieces and trims the
 * padding. Empty input encodes to empty text, and empty text decodes to an empty string rather
 * than to nothing.
 */
#include "platform/crypto/Crypto.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <limits>
#include <stdexcept>

namespace qel::crypto {

namespace {

// The 6-bit value of a Base64 character, or -1.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// libcrypto's block functions take int lengths; larger inputs go through in pieces of whole groups.
constexpr std::size_t kChunk = std::size_t{3} << 28;

}  // namespace

Sha256Digest sha256(std::string_view bytes) {
    Sha256Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

std::string sha256Hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const Sha256Digest digest = sha256(bytes);
    std::string out;
    out.reserve(digest.size() * 2);
    for (const std::uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string base64Encode(std::string_view bytes) {
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    std::size_t written = 0;
    // kChunk is 805306368, a multiple of three, so padding can appear only in the last piece; the
    // 1073741824 characters a full piece yields still fit an int.
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, bytes.size() - at);
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                            reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(n)));
    }
    out.resize(written);
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::string_view body = text.substr(0, text.size() - padding);
    // "=" has no sextet, so padding anywhere but the end fails here: "====" leaves "==" as the
    // body.
    for (const char c : body) {
        if (sextet(c) < 0) return std::nullopt;
    }
    // The bits the padding leaves over must be zero, so each byte string has one encoding.
    if (padding == 1 && (sextet(body.back()) & 0x3) != 0) return std::nullopt;
    // Two characters carry 12 bits for one byte, leaving 4: "TQ==" ends in Q = 16 and passes,
    // "TR==" ends in R = 17, leaves 1 and fails.
    if (padding == 2 && (sextet(body.back()) & 0xF) != 0) return std::nullopt;

    std::string out(text.size() / 4 * 3, '\0');
    const std::size_t chunk = kChunk / 3 * 4;
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size(); at += chunk) {
        const std::size_t n = std::min(chunk, text.size() - at);
        const int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                        reinterpret_cast<const unsigned char*>(text.data() + at), static_cast<int>(n));
        if (got < 0) return std::nullopt;
        written += static_cast<std::size_t>(got);
    }
    // The block decoder writes padding as zero bytes; drop them.
    out.resize(written - padding);
    return out;
}

}  // namespace qel::crypto
