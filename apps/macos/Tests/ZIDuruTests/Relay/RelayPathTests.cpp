/*
 * Checks how request paths and URLs are normalized, encoded again and sorted into API calls and
 * assets. normalize() splits a path into decoded segments or returns the first refusal it meets,
 * encoded() turns segments back into a path, and classify() puts an origin check in front and a
 * query check behind. Fixed tables pin which error wins when several apply, and a generated run
 * checks the properties accepted paths must keep. The helpers ok(), api() and asset() build the
 * expected results.
 */
#include <gtest/gtest.h>

#include "Relay/RelayPath.h"

#include <random>

#include "platform/text/Text.h"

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
    // Segments are judged after decoding, which is why %2E%2E is refused like a literal pair of
    // dots while three dots pass. An escape that decodes to a slash, backslash, percent or control
    // character is refused, so a decoded segment cannot hide a separator or a second layer of
    // escapes.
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
    // The slash plus 4095 letters makes 4096 bytes, the longest accepted path; one more byte is
    // refused.
    std::string exact = "/" + std::string(4095, 'a');
    EXPECT_EQ(RelayPath::normalize(exact), ok({std::string(4095, 'a')}));
    EXPECT_EQ(RelayPath::normalize(exact + "a"), RelayResult<NormalizedPath>(E::tooLong));
    // This path also lacks its leading slash, yet reports tooLong, which shows that the length is
    // tested before the form.
    EXPECT_EQ(RelayPath::normalize(std::string(4097, 'a')), RelayResult<NormalizedPath>(E::tooLong));
}

TEST(RelayPath, EncodeSegmentAndEncodedForm) {
    EXPECT_EQ(RelayPath::encodeSegment("~a-b_c.d"), "~a-b_c.d");
    // A slash inside a segment has to be escaped, otherwise the encoded path would split into more
    // segments. Other bytes outside the plain set are escaped one by one with uppercase digits, so
    // the two bytes of the umlaut give %C3%BC.
    EXPECT_EQ(RelayPath::encodeSegment("a b/\xC3\xBC"), "a%20b%2F%C3%BC");
    EXPECT_EQ(RelayPath::encodeSegment(""), "");
    EXPECT_EQ((NormalizedPath{{"a b", "c"}}).encoded(), "/a%20b/c");
    EXPECT_EQ(NormalizedPath{}.encoded(), "/");
    EXPECT_EQ((NormalizedPath{{"x"}}).description(), "/x");
    // Normalizing the encoded form gives the same path back.
    for (const char* p : {"/a%20b/c", "/!$&'()*+,-.:;=@_~/%C3%A9", "/..."}) {
        // std::get throws on a refusal, so the paths in this list must be ones that normalize
        // accepts.
        auto once = std::get<NormalizedPath>(RelayPath::normalize(p));
        EXPECT_EQ(RelayPath::normalize(once.encoded()), RelayResult<NormalizedPath>(once)) << p;
    }
}

// The promises of every normalized path, over generated paths rich in escapes, dots and slashes.
TEST(RelayPath, NormalizedPathsKeepTheirPromises) {
    // Repeated characters are drawn more often: 3 of the 20 are percent signs, 2 are slashes and 2
    // are dots. The digits and letters at the end can complete an escape begun by a lone percent
    // sign.
    const std::string alphabet = "//%%%..aZ09-_~!2F5Ce";
    const std::string escapes[] = {"%2F", "%2f", "%5C", "%25", "%00", "%7F", "%2E", "%C3%A9", "%FF", "%E2%80%AE", "%20"};
    // The fixed seed makes the run repeatable, so a failing path turns up again on the next run.
    std::mt19937 random(18);
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string path = "/";
        const int length = static_cast<int>(random() % 12);
        for (int j = 0; j < length; ++j) {
            // About one piece in four is a whole escape; building escapes from single characters
            // alone would rarely give a well-formed one.
            if (random() % 4 == 0) {
                path += escapes[random() % std::size(escapes)];
            } else {
                path += alphabet[random() % alphabet.size()];
            }
        }
        const auto result = RelayPath::normalize(path);
        const auto* p = std::get_if<NormalizedPath>(&result);
        // Refusals are expected here and carry no segments to check.
        if (p == nullptr) continue;
        ++accepted;
        for (const auto& s : p->segments) {
            ASSERT_FALSE(s.empty() || s == "." || s == "..") << path;
            ASSERT_TRUE(text::isValidUtf8(s)) << path;
            // Read as unsigned char, because with a signed char the bytes of multi-byte UTF-8
            // would be negative and count as below 0x20.
            for (unsigned char c : s) ASSERT_FALSE(c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7F) << path;
        }
        // Encoding and normalizing again must give the same segments, so a path means the same
        // after being passed on.
        ASSERT_EQ(RelayPath::normalize(p->encoded()), result) << path;
    }
    EXPECT_GT(accepted, 1000);  // the generator reaches accepted paths, not only refusals
}

TEST(RelayPath, QueryAlphabet) {
    EXPECT_TRUE(RelayPath::isAllowedQuery(""));
    EXPECT_TRUE(RelayPath::isAllowedQuery("limit=5&a=%7B%7C/?:@!$'()*+,;~._-"));
    // An escape such as %7B is allowed in a query while the raw brace is not; the query is checked
    // as written, not decoded.
    for (const char* q : {"a b", "{", "|", "\"", "#", "<", ">", "[", "\\", "]", "^", "`", "}", "\x7F", "\x01", "\xC3\xA9"}) {
        EXPECT_FALSE(RelayPath::isAllowedQuery(q)) << q;
    }
}

RelayResult<RelayTarget> classify(std::string_view text) {
    auto parsed = url::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    // EXPECT_TRUE does not stop the test, so a failed parse falls back to an empty URL instead of
    // dereferencing an empty optional.
    return RelayPath::classify(parsed.value_or(url::Url{}));
}

// Built in place: GCC 12 warns falsely about moving a target holding an optional under the sanitizers.
RelayResult<RelayTarget> api(Segments s, std::optional<std::string> q = std::nullopt) {
    RelayResult<RelayTarget> out(std::in_place_type<RelayTarget>);
    auto& a = std::get<RelayTarget>(out).value.emplace<RelayTarget::Api>();
    // The v1 segment stays part of an API path; it selects the target but is not stripped.
    a.path.segments = std::move(s);
    a.query = std::move(q);
    return out;
}
// An asset target has no query to compare, so a query on an asset URL is dropped without an error.
RelayResult<RelayTarget> asset(Segments s) {
    RelayResult<RelayTarget> out(std::in_place_type<RelayTarget>);
    std::get<RelayTarget>(out).value.emplace<RelayTarget::Asset>().path.segments = std::move(s);
    return out;
}

TEST(RelayPath, Classify) {
    // The origin is judged first, so a foreign URL with a double slash reports wrongOrigin rather
    // than emptySegment. Scheme, host and the v1 prefix are case-sensitive, and a bare question
    // mark gives an empty query, which differs from having none.
    const std::pair<const char*, RelayResult<RelayTarget>> cases[] = {
        {"ai-app://renderer/", asset({})},
        {"ai-app://renderer", E::notAbsolute},
        {"ai-app://renderer/v1", api({"v1"})},
        {"ai-app://renderer/v1/tasks?limit=5", api({"v1", "tasks"}, "limit=5")},
        {"ai-app://renderer/v1/tasks?", api({"v1", "tasks"}, "")},
        {"ai-app://renderer/v1/x?a=%7B%7C", api({"v1", "x"}, "a=%7B%7C")},
        {"ai-app://renderer/V1/x", asset({"V1", "x"})},
        {"ai-app://renderer/index.html?anything#frag", asset({"index.html"})},
        {"ai-app://renderer:8080/", E::wrongOrigin},
        {"ai-app://u@renderer/", E::wrongOrigin},
        {"ai-app://u:p@renderer/", E::wrongOrigin},
        {"ai-app://Renderer/", E::wrongOrigin},
        {"AI-APP://renderer/", E::wrongOrigin},
        {"https://renderer/a//b", E::wrongOrigin},
        {"ai-app://renderer/v1/../x", E::dotSegment},
        {"ai-app://renderer/v1/a%2Fb", E::forbiddenEscape},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(classify(text), expected) << text;

    // Bytes outside the query alphabet do not survive the URL kit's parsing; a URL built by hand can hold them.
    auto built = *url::Url::parse("ai-app://renderer/v1/x");
    built.query = "a{b";
    EXPECT_EQ(RelayPath::classify(built), RelayResult<RelayTarget>(E::forbiddenQuery));
    // The forbidden query is still set, but an asset does not use its query, so it is not checked.
    built.path = "/assets/x";
    EXPECT_EQ(RelayPath::classify(built), asset({"assets", "x"}));
}

}  // namespace
}  // namespace qel
