/*
 * Checks SHA-256 against known digests, and Base64 in both directions, including the malformed
 * texts that decoding must refuse.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/crypto/Crypto.h"

namespace qel::crypto {
namespace {

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(std::string("a\0b", 3)), sha256Hex(std::string("a\0b", 3)));
    // The explicit length keeps the NUL and the "b"; a hash that stopped at the NUL would give the
    // digest of "a".
    EXPECT_NE(sha256Hex(std::string("a\0b", 3)), sha256Hex("a"));
    EXPECT_EQ(sha256(std::string(1000000, 'a'))[0], 0xcd);  // cdc76e5c...
}

TEST(Base64, EncodesEveryRemainder) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},   {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"\xfb\xff\xbf\x01", "+/+/AQ=="}, {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.bytes), c.text);
        EXPECT_EQ(base64Decode(c.text), std::optional<std::string>(c.bytes)) << c.text;
    }
}

TEST(Base64, DecodingAcceptsOnlyWhatEncodingWrites) {
    // "Zh==" and "Zm9=" carry set bits in the part that padding discards: "Zh==" would also yield
    // "f", but encoding writes "Zg==", so only that form is accepted.
    for (const char* text : {"Zg", "Zg=", "Zm9", "Z===", "Zg==Zg==", "Zm 9v", " Zm9v", "Zm9v\n", "Zm9-", "Zm9_",
                             "Zh==", "Zm9=", "====", "Zm=v", "Zm9v="}) {
        EXPECT_EQ(base64Decode(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace qel::crypto
