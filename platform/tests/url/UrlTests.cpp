/*
 * Exercises splitting a URL reference into raw components, joining them again, and the
 * percent-coding helpers around that. Parsing keeps the text of each component as written,
 * including case and escapes, so that build() can return the same text. Decoding is a separate
 * step through calls such as decodedHost() and queryItems(), which can fail on their own even
 * though the parse succeeded. Components may also be set by hand, and then build() is what refuses
 * a combination that would not read back the same.
 */
#include "platform/url/Url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qel::url {
namespace {

using Opt = std::optional<std::string>;

TEST(Url, ParsesComponentsRaw) {
    struct Case {
        const char* text;
        Opt scheme, user, password, host, port;
        std::string path;
        Opt query, fragment;
    };
    const Opt none;
    const Case cases[] = {
        {"ai-app://renderer/", "ai-app", none, none, "renderer", none, "/", none, none},
        {"AI-APP://Renderer/x?y=1", "AI-APP", none, none, "Renderer", none, "/x", "y=1", none},
        {"http://u:p@h:8080/a%2Fb?#", "http", "u", "p", "h", "8080", "/a%2Fb", "", ""},
        {"http://u@h:/", "http", "u", none, "h", "", "/", none, none},
        {"http://[::1]:9/", "http", none, none, "[::1]", "9", "/", none, none},
        {"file:///tmp/x", "file", none, none, "", none, "/tmp/x", none, none},
        {"https:///x", "https", none, none, "", none, "/x", none, none},
        {"mailto:a@b.c", "mailto", none, none, none, none, "a@b.c", none, none},
        {"a:", "a", none, none, none, none, "", none, none},
        {"a:?", "a", none, none, none, none, "", "", none},
        {"/rel/path?q#f", none, none, none, none, none, "/rel/path", "q", "f"},
        {"", none, none, none, none, none, "", none, none},
        {"#only", none, none, none, none, none, "", none, "only"},
        {"//h", none, none, none, "h", none, "", none, none},
        {"ws://127.0.0.1:9222/devtools/browser/ab-cd", "ws", none, none, "127.0.0.1", "9222", "/devtools/browser/ab-cd",
         none, none},
        {"x://h/?a?b#c?d/e", "x", none, none, "h", none, "/", "a?b", "c?d/e"},
        {"x://[v1.a:b]/", "x", none, none, "[v1.a:b]", none, "/", none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = Url::parse(c.text);
        // Fatal, since the checks below dereference the result.
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->user, c.user);
        EXPECT_EQ(url->password, c.password);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->query, c.query);
        EXPECT_EQ(url->fragment, c.fragment);
        EXPECT_EQ(url->build(), std::string(c.text)) << "a parsed reference builds back to its text";
    }
}

TEST(Url, RefusesTextOutsideTheGrammar) {
    // Escapes need two hex digits, a port must be numeric and in range, and brackets must hold an
    // address with nothing but a port after them. Raw non-ASCII text, spaces and control
    // characters are refused instead of being escaped on the caller's behalf.
    for (const char* text : {"http://h/a b", "http://h/%zz", "http://h/%4", "http://h:80x/", "http://h:99999999999/",
                             "1abc:x", ":x", "http://[::1/", "http://[::1]x/", "http://[zz]/", "http://[fe80::1%25en0]/",
                             "http://h/é", "http://a@b@c/", "http://h/\n", "a:#%", "http://h^/", "x:y<z"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Url::parse(text));
    }
}

TEST(Url, BuildsOnlyWellFormedReferences) {
    Url url;
    url.scheme = "ai-app";
    url.host = "renderer";
    url.path = "/";
    EXPECT_EQ(url.build(), "ai-app://renderer/");
    url.fragment = "";
    EXPECT_EQ(url.build(), "ai-app://renderer/#");
    // Assigning a component does no checking; the lone "%" is caught when the reference is built.
    url.fragment = "bad%";
    EXPECT_FALSE(url.build());
    url.fragment = "a b";
    EXPECT_FALSE(url.build());
    // The fragment has to be cleared first, or it would make build() fail and hide the effect of
    // the path.
    url.fragment.reset();
    url.path = "relative";
    EXPECT_FALSE(url.build()) << "a path after an authority starts with /";

    Url noAuthority;
    // Without an authority, a leading "//" would read back as the host "x" and an empty path.
    noAuthority.path = "//x";
    EXPECT_FALSE(noAuthority.build());
    noAuthority.path = "a:b";
    EXPECT_FALSE(noAuthority.build()) << "would read back as a scheme";
    // With a scheme in front, the first colon ends the scheme, so the colon in the path is no
    // longer ambiguous.
    noAuthority.scheme = "s";
    EXPECT_EQ(noAuthority.build(), "s:a:b");
    noAuthority.port = "1";
    EXPECT_FALSE(noAuthority.build()) << "a port needs a host";
}

TEST(Url, ReadsPortsHostsAndQueryItems) {
    EXPECT_EQ(Url::parse("http://h:65535/")->portNumber(), 65535u);
    // Leading zeros do not make the number octal: 070 is 70.
    EXPECT_EQ(Url::parse("http://h:070/")->portNumber(), 70u);
    EXPECT_EQ(Url::parse("http://h:/")->portNumber(), std::nullopt);
    EXPECT_EQ(Url::parse("http://h/")->portNumber(), std::nullopt);

    // The brackets belong to the raw host and are dropped here. %FF decodes to a byte that is not
    // valid UTF-8, so that host has no decoded form, just as a reference without a host has none.
    EXPECT_EQ(Url::parse("http://[::1]:8/")->decodedHost(), "::1");
    EXPECT_EQ(Url::parse("http://local%68ost/")->decodedHost(), "localhost");
    EXPECT_EQ(Url::parse("http://%FF/")->decodedHost(), std::nullopt);
    EXPECT_EQ(Url::parse("a:b")->decodedHost(), std::nullopt);

    // Splitting on "&" and "=" must come before decoding, or an escaped separator would cut an
    // item in two. "flag" has no "=" and so no value, "=v" has an empty name, and "+" stays a plus
    // instead of becoming a space.
    const auto items = Url::parse("x://h?route=%2Fa%20b&flag&=v&p=1+2")->queryItems();
    ASSERT_TRUE(items);
    const std::vector<QueryItem> expected{
        {"route", "/a b"}, {"flag", std::nullopt}, {"", "v"}, {"p", "1+2"}};
    EXPECT_EQ(*items, expected);
    // An empty query and an absent one both give an empty list; an empty optional is kept for
    // items that cannot be decoded.
    EXPECT_EQ(Url::parse("x://h?")->queryItems()->size(), 0u);
    EXPECT_EQ(Url::parse("x://h")->queryItems()->size(), 0u);
    // %C3 starts a two-byte UTF-8 sequence that never ends, and this one bad value fails the whole
    // list.
    EXPECT_FALSE(Url::parse("x://h?a=%C3")->queryItems());
}

TEST(Url, SplitsRawPathPieces) {
    using Pieces = std::vector<std::string_view>;
    // The slash at the front yields an empty first piece, and a slash at the end an empty last
    // one. An empty path is still one empty piece. An escaped slash does not split, which would be
    // lost if the path were decoded first.
    EXPECT_EQ(Url::parse("ai-view://view/t/c")->rawPathPieces(), (Pieces{"", "t", "c"}));
    EXPECT_EQ(Url::parse("ai-view://view/t/c/")->rawPathPieces(), (Pieces{"", "t", "c", ""}));
    EXPECT_EQ(Url::parse("ai-view://view")->rawPathPieces(), (Pieces{""}));
    EXPECT_EQ(Url::parse("ai-view://view/a%2Fb")->rawPathPieces(), (Pieces{"", "a%2Fb"}));
}

TEST(Url, PercentDecodingRefusesWhatCannotBeReadBack) {
    struct Case {
        const char* text;
        Opt decoded;
    };
    // Well-formed escapes are not enough; the decoded bytes must be UTF-8. %ED%A0%80 encodes the
    // surrogate U+D800, which UTF-8 does not allow.
    const Case cases[] = {
        {"a%20b", "a b"},     {"%2F%2e", "/."},   {"%C3%A9", "é"},  {"plain", "plain"}, {"", ""},
        {"%", std::nullopt},  {"%4", std::nullopt}, {"%4g", std::nullopt}, {"%FF", std::nullopt},
        {"%C3", std::nullopt}, {"%ED%A0%80", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percentDecode(c.text), c.decoded);
    }
    // The byte variant skips the UTF-8 check. The explicit length of 2 keeps the NUL in the
    // expected string.
    EXPECT_EQ(percentDecodeBytes("%FF%00"), std::string("\xFF\0", 2));
}

TEST(Url, EncodesByComponentAndChecks) {
    // A slash is escaped inside a segment but kept in a whole path. "%" is escaped as well, so
    // encoding text that is already encoded would encode it twice.
    EXPECT_EQ(percentEncode("a b/c%d?é", Component::pathSegment), "a%20b%2Fc%25d%3F%C3%A9");
    EXPECT_EQ(percentEncode("a b/c?", Component::path), "a%20b/c%3F");
    EXPECT_EQ(percentEncode("k=v&x#", Component::queryItem), "k%3Dv%26x%23");
    EXPECT_EQ(percentEncode("x/y?z#", Component::fragment), "x/y?z%23");
    // This judges text that is already encoded: a complete %20 passes, while a lone "%" does not.
    EXPECT_TRUE(isValid("sett%20ings/x?y", Component::fragment));
    EXPECT_FALSE(isValid("50%", Component::fragment));
    EXPECT_FALSE(isValid("a#b", Component::fragment));
    EXPECT_TRUE(isValid("[::1]", Component::host));
    EXPECT_FALSE(isValid("a:b", Component::host));
    // The scheme is compared without regard to case and as a whole, so a longer scheme with the
    // same beginning does not match.
    EXPECT_TRUE(hasScheme(*Url::parse("AI-View://view/"), "ai-view"));
    EXPECT_FALSE(hasScheme(*Url::parse("ai-views://view/"), "ai-view"));
    EXPECT_FALSE(hasScheme(*Url::parse("/x"), "ai-view"));
}

}  // namespace
}  // namespace qel::url
