#include <gtest/gtest.h>

#include "Relay/RelayPath.h"

namespace qel {
namespace {

using E = RelayRequestError;
using Segments = std::vector<std::string>;

RelayResult<NormalizedPath> ok(Segments s) { return NormalizedPath{std::move(s)}; }

TEST(RelayPath, Normalize) {
    struct Case {
        std::string path;
        RelayResult<NormalizedPath> expected;
    };
    const Case cases[] = {
        {"/", ok({})},
        {"/a/b", ok({"a", "b"})},
        {"/%C3%A9", ok({"\xC3\xA9"})},
        {"/!$&'()*+,-.:;=@_~", ok({"!$&'()*+,-.:;=@_~"})},
        {"/a%20b", ok({"a b"})},
        {"", E::notAbsolute},
        {"a/b", E::notAbsolute},
        {"/a//b", E::emptySegment},
        {"/a/", E::emptySegment},
        {"//", E::emptySegment},
        {"/a/./b", E::dotSegment},
        {"/%2E%2E", E::dotSegment},
        {"/%2e", E::dotSegment},
        {"/..", E::dotSegment},
        {"/...", ok({"..."})},
        {"/a%2Fb", E::forbiddenEscape},
        {"/a%5Cb", E::forbiddenEscape},
        {"/%25", E::forbiddenEscape},
        {"/%00", E::forbiddenEscape},
        {"/%1f", E::forbiddenEscape},
        {"/%7F", E::forbiddenEscape},
        {"/a%2", E::malformedEscape},
        {"/a%", E::malformedEscape},
        {"/a%zz", E::malformedEscape},
        {"/a%2 b", E::malformedEscape},  // the bad escape comes before the space
        {"/a b", E::forbiddenCharacter},
        {"/a#b", E::forbiddenCharacter},
        {"/a?b", E::forbiddenCharacter},
        {"/a\\b", E::forbiddenCharacter},
        {"/\xC3\xA9", E::forbiddenCharacter},
        {"/%FF", E::invalidUTF8},
        {"/%C3", E::invalidUTF8},
        {"/%ED%A0%80", E::invalidUTF8},  // a surrogate
        {"/x/%FF/a b", E::invalidUTF8},  // segments in order
        {"/a b/%FF", E::forbiddenCharacter},
        {"/%2e/a b", E::dotSegment},
    };
    for (const auto& c : cases) EXPECT_EQ(RelayPath::normalize(c.path), c.expected) << c.path;
}

TEST(RelayPath, LengthIsCheckedFirst) {
    std::string exact = "/" + std::string(4095, 'a');
    EXPECT_EQ(RelayPath::normalize(exact), ok({std::string(4095, 'a')}));
    EXPECT_EQ(RelayPath::normalize(exact + "a"), RelayResult<NormalizedPath>(E::tooLong));
    EXPECT_EQ(RelayPath::normalize(std::string(4097, 'a')), RelayResult<NormalizedPath>(E::tooLong));
}

TEST(RelayPath, EncodeSegmentAndEncodedForm) {
    EXPECT_EQ(RelayPath::encodeSegment("~a-b_c.d"), "~a-b_c.d");
    EXPECT_EQ(RelayPath::encodeSegment("a b/\xC3\xBC"), "a%20b%2F%C3%BC");
    EXPECT_EQ(RelayPath::encodeSegment(""), "");
    EXPECT_EQ((NormalizedPath{{"a b", "c"}}).encoded(), "/a%20b/c");
    EXPECT_EQ(NormalizedPath{}.encoded(), "/");
    EXPECT_EQ((NormalizedPath{{"x"}}).description(), "/x");
    // Normalizing the encoded form gives the same path back.
    for (const char* p : {"/a%20b/c", "/!$&'()*+,-.:;=@_~/%C3%A9", "/..."}) {
        auto once = std::get<NormalizedPath>(RelayPath::normalize(p));
        EXPECT_EQ(RelayPath::normalize(once.encoded()), RelayResult<NormalizedPath>(once)) << p;
    }
}

TEST(RelayPath, QueryAlphabet) {
    EXPECT_TRUE(RelayPath::isAllowedQuery(""));
    EXPECT_TRUE(RelayPath::isAllowedQuery("limit=5&a=%7B%7C/?:@!$'()*+,;~._-"));
    for (const char* q : {"a b", "{", "|", "\"", "#", "<", ">", "[", "\\", "]", "^", "`", "}", "\x7F", "\x01", "\xC3\xA9"}) {
        EXPECT_FALSE(RelayPath::isAllowedQuery(q)) << q;
    }
}

}  // namespace
}  // namespace qel
