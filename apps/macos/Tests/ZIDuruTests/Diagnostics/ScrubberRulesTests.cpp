#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"
#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "platform/text/Text.h"

namespace qel {
namespace {

namespace Rules = DiagnosticsScrubberRules;
using DiagnosticsScrubber::EnvironmentAnchors;

const EnvironmentAnchors kRuleTestAnchors;

struct LineCase {
    const char* name;
    std::string input;
    std::string expected;
    std::int64_t hits;
};

void expectRuleLines(const std::vector<LineCase>& cases, const EnvironmentAnchors& anchors = kRuleTestAnchors) {
    for (const LineCase& c : cases) {
        const Rules::Scrubbed out = Rules::scrubSingleLine(c.input, anchors, true);
        EXPECT_EQ(out.text, c.expected) << c.name;
        EXPECT_EQ(out.hits, c.hits) << c.name;
    }
}

TEST(ScrubberRules, Credentials) {
    expectRuleLines({
        {"bearer token", "Authorization: Bearer abcdefgh12345", "Authorization: Bearer <redacted-token>", 1},
        {"short bearer token stays", "sent Bearer abc1234", "sent Bearer abc1234", 0},
        {"scheme word keeps its case", "auth=basic QWxhZGRpbjpvcGVu", "auth=basic <redacted-token>", 1},
        {"subprotocol token", "proto ai.auth.abc-123_x", "proto ai.auth.<redacted-token>", 1},
        {"bare secret value", "password=hunter22", "password=<redacted>", 1},
        {"three characters stay", "password=abc", "password=abc", 0},
        {"quoted value keeps quotes", R"(api_key: "abc def")", R"(api_key: "<redacted>")", 1},
        {"escaped quotes in a JSON string", R"(x {\"token\":\"s3cr3t\"})", R"(x {\"token\":\"<redacted>\"})", 1},
        {"two pairs, both in place", "secret=aaaa1 token=bbbb2 end", "secret=<redacted> token=<redacted> end", 2},
        {"harmless key is kept", "maxTokens=4096", "maxTokens=4096", 0},
        {"cookie header", "Cookie: sid=abc; theme=dark", "Cookie: <redacted>", 1},
        {"set-cookie header", "set-cookie:\tid=1", "set-cookie:\t<redacted>", 1},
        {"JSON web token",
         "t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c x",
         "t <redacted:jwt> x", 1},
        {"cloud access key", "id AKIAIOSFODNN7EXAMPLE.", "id <redacted:api-key>.", 1},
        {"provider key with sub-prefix", "k=sk-ant-api03-abcdefghijklmnop", "k=<redacted:api-key>", 1},
        {"hosting token", "ghp_abcdefghij1234", "<redacted:api-key>", 1},
        {"chat token", "xoxb-1234567890-abc", "<redacted:api-key>", 1},
        {"model hub token", "hf_abcdefghijklmnopqrstu", "<redacted:api-key>", 1},
        {"glued key is not a token", "xghp_abcdefghij1234", "xghp_abcdefghij1234", 0},
        {"e-mail", "from ann.lee+x@mail.example.org today", "from <redacted:email> today", 1},
        // The lookbehind holds "-" last: "," before the address no longer guards it.
        {"e-mail right after a comma", "cc:a@b.io,bob@example.com", "cc:<redacted:email>,<redacted:email>", 2},
        {"at and dots without an address", "a@b @@ .. x@y", "a@b @@ .. x@y", 0},
        {"high-entropy token", "tok Xk9pQ2mZ7vR4tL8wB3nY6cH1dF5gJ0sA end", "tok <redacted:high-entropy> end", 1},
        {"hex digest stays", "sha " + std::string("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"),
         "sha 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", 0},
        {"token without digits stays", "abcdefghijklmnopqrstuvwxyzABCDEFGH", "abcdefghijklmnopqrstuvwxyzABCDEFGH", 0},
    });
}

TEST(ScrubberRules, PathsAndAnchors) {
    const EnvironmentAnchors anchors({"/Users/ann"}, {"/private/tmp/xyz"}, {"ann", "vol"}, {"ann-mbp.local", "ann-mbp"});
    expectRuleLines(
        {
            {"own home, not a longer name", "/Users/ann/x and /Users/anna", "~/x and /Users/<user>", 2},
            {"other users' homes", "/home/someone/x", "/Users/<user>/x", 1},
            {"temporary folder", "/private/var/folders/ab/cdef/T/x", "/private/var/folders/<tmp>/x", 1},
            {"temporary placeholder is final", "/private/var/folders/<tmp>/x", "/private/var/folders/<tmp>/x", 0},
            {"translocated app", "/private/var/folders/ab/cd/AppTranslocation/1234-ABCD/x",
             "/private/var/folders/<tmp>/AppTranslocation/<uuid>/x", 1},
            {"volume", "open /Volumes/MyDisk/x", "open /Volumes/<volume>/x", 1},
            {"user name as a word", "(ann) anna", "(<user>) anna", 1},
            {"placeholders are not names", "/Volumes/<volume>", "/Volumes/<volume>", 0},
            {"host with and without .local", "ann-mbp.local ann-mbp", "<host> <host>", 2},
            {"own temporary folder", "/private/tmp/xyz/a.log", "$TMPDIR/a.log", 1},
        },
        anchors);
}

TEST(ScrubberRules, PassBNeedsASlashAndPassAWordsDoNot) {
    const EnvironmentAnchors anchors({"/Users/ann"}, {}, {"ann"}, {});
    namespace FS = DiagnosticsScrubberFastScan;
    const std::string noSlash = "Users home ann";
    const auto b = Rules::applyPassB(noSlash, FS::scanUTF8(noSlash), 5);
    EXPECT_EQ(b, (Rules::Scrubbed{noSlash, 5}));
    const auto a = Rules::applyPassA(noSlash, anchors, FS::scanUTF8(noSlash), 0);
    EXPECT_EQ(a, (Rules::Scrubbed{"Users home <user>", 1}));
}

// Pass B replaces every home folder's name, whatever follows it, whoever calls it: only the line's steps
// leave a name before a key's separator to the pairs' rules first.
TEST(ScrubberRules, PassBReplacesAHomeFolderBeforeASeparator) {
    namespace FS = DiagnosticsScrubberFastScan;
    const std::pair<std::string, std::string> cases[] = {
        {"/home/alice: Permission denied", "/Users/<user>: Permission denied"},
        {"/Users/bob=1", "/Users/<user>=1"},
        {R"(C:\Users\carol: no such file)", R"(C:\Users\<user>: no such file)"},
        {R"({"p":"\/home\/dave: x"})", R"({"p":"\/Users\/<user>: x"})"},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(Rules::applyPassB(line, FS::scanUTF8(line), 0), (Rules::Scrubbed{expected, 1})) << line;
    }
}

TEST(ScrubberRules, SecretKeyNames) {
    for (const char* key : {"maxTokens", "input_tokens", "tokenCount", "hasToken", "isSecret", "status", "SUPublicEDKey",
                            "__key__", "key", "credentialIssue", "token_limit"}) {
        EXPECT_FALSE(Rules::isSecretKeyName(key)) << key;
    }
    for (const char* key : {"passed", "bypass", "compass", "OLDPWD", "passenger", "is_pass"}) {
        EXPECT_FALSE(Rules::isSecretKeyName(key)) << key;
    }
    for (const char* key : {"apiKey", "x-api-key", "accessToken", "refresh_token_id", "Authorization", "session-id",
                            "_password_", "DATABASE_URL", "set-cookie", "clientSecret", "Pwd", "pass", "MYSQL_PWD", "db_pass"}) {
        EXPECT_TRUE(Rules::isSecretKeyName(key)) << key;
    }
    EXPECT_FALSE(Rules::isSecretKeyName(std::string(129, 'a') + "token"));
}

// Names built from the words of secret names and their neighbours, in any order and letter case: the
// quick checks before the pattern of secret names never decide otherwise than the pattern.
TEST(ScrubberRules, SecretKeyNamesAgreeWithThePattern) {
    constexpr std::array<const char*, 34> kParts = {
        "key",  "secret", "pass",  "passw", "password", "passwd", "pwd",     "token",         "tokens", "value", "val",  "str",
        "string", "id",   "cred",  "credential", "session", "cookie", "auth", "authorization", "database", "url", "api", "private",
        "proxy", "set",   "has",   "is",    "count",   "word",   "ord",     "x",             "_",      "-"};
    std::mt19937 random(7);
    std::size_t judged = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string name;
        const int parts = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < parts; ++i) name += kParts[random() % kParts.size()];
        for (char& c : name) {
            if (random() % 3 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // Names whose edges, length or structural meaning other checks decide are left to those.
        if (name.size() < 3 || name.front() == '_' || name.front() == '-' || name.back() == '_' || name.back() == '-') continue;
        const bool stem = std::any_of(DiagnosticsScrubberFastScan::kSecretStems.begin(), DiagnosticsScrubberFastScan::kSecretStems.end(),
                                      [&](std::string_view s) { return DiagnosticsScrubberFastScan::containsCaseInsensitiveASCII(name, s); });
        if (!stem) continue;
        const auto pattern = ScrubberPatterns::shared().secretJsonKey.matchesAnywhere(text::toUtf16(name));
        ASSERT_FALSE(pattern.failed()) << name;
        EXPECT_EQ(Rules::isSecretKeyName(name), pattern.value()) << name;
        ++judged;
    }
    EXPECT_GT(judged, 1000u);
}

// Every word of the secret names' list makes a secret name, in each of its written forms, and its pair
// loses the value; the address rule takes an address up to each of its limits and not one past it.
TEST(ScrubberRules, TheWordsAndLimitsBesideThePatterns) {
    namespace N = ScrubberSecretNames;
    namespace L = ScrubberAddressLimits;
    const auto forms = [](std::string_view word) {
        // "[_-]?" written as nothing, "_" and "-".
        std::vector<std::string> out{""};
        for (std::size_t at = 0; at < word.size();) {
            if (word.substr(at, 5) == "[_-]?") {
                std::vector<std::string> joined;
                for (const std::string& f : out) {
                    for (const char* joint : {"", "_", "-"}) joined.push_back(f + joint);
                }
                out = std::move(joined);
                at += 5;
                continue;
            }
            for (std::string& f : out) f += word[at];
            ++at;
        }
        return out;
    };
    std::vector<std::string> names;
    for (std::string_view word : N::kAnywhere) {
        for (const std::string& form : forms(word)) names.push_back("app_" + form + "_Field");
    }
    for (std::string_view suffix : N::kTokenSuffixes) names.push_back("refresh_" + std::string(N::kToken) + "_" + std::string(suffix));
    names.push_back(std::string(N::kAuthorization));
    for (std::string_view word : N::kShortPasswordWords) names.push_back("db_" + std::string(word));
    for (const std::string& name : names) {
        EXPECT_TRUE(Rules::isSecretKeyName(name)) << name;
        EXPECT_EQ(Rules::scrubSingleLine(name + "=Hq7Zx2Wv9K", kRuleTestAnchors, true).text, name + "=<redacted>") << name;
    }
    const auto redacted = [](const std::string& address) {
        return Rules::scrubSingleLine("to " + address + " ok", kRuleTestAnchors, true).text == "to <redacted:email> ok";
    };
    const std::string domain = "example.org";
    EXPECT_TRUE(redacted(std::string(L::kUserBytes, 'u') + "@" + domain));
    EXPECT_FALSE(redacted(std::string(L::kUserBytes + 1, 'u') + "@" + domain));
    EXPECT_TRUE(redacted("ann@" + std::string(L::kDomainBytes, 'd') + ".org"));
    EXPECT_FALSE(redacted("ann@" + std::string(L::kDomainBytes + 1, 'd') + ".org"));
    EXPECT_TRUE(redacted("ann@example." + std::string(L::kTopLevelLetters, 't')));
    EXPECT_FALSE(redacted("ann@example." + std::string(L::kTopLevelLetters + 1, 't')));
    EXPECT_TRUE(redacted("ann@example.xn--" + std::string(L::kPunycodeTopLevelBytes, 'p')));
    EXPECT_FALSE(redacted("ann@example.xn--" + std::string(L::kPunycodeTopLevelBytes + 1, 'p')));
}

// A qualified name is read whole and by its part after the last ".", "/" or ":".
TEST(ScrubberRules, QualifiedSecretKeyNames) {
    const auto name = [](std::size_t bytes) { return std::string(bytes - 8, 'x') + "password"; };
    const struct {
        std::string key;
        bool secret;
    } cases[] = {
        {"spring.datasource.password", true}, {"http.proxyAuthorization", true}, {"auth.token", true},
        {"db/password", true}, {"vault:secret", true}, {"a.b/c:MYSQL_PWD", true}, {"x." + name(128), true},
        {std::string(500, 'x') + ".password", true}, {"a.b.__password__", true},
        {"auth.tokens", false}, {"db.status", false}, {"auth.hasToken", false}, {"password.hint", false},
        {"x.maxTokens", false}, {"auth.", false}, {"a/__key__", false}, {"x." + name(129), false},
        {name(129) + ".", false}, {"secret.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Rules::isSecretKeyName(c.key), c.secret) << c.key;
    // The shell's working folder is a path in a qualified name too.
    EXPECT_TRUE(Rules::isWorkingFolder("env.PWD", "/srv/app"));
    EXPECT_FALSE(Rules::isWorkingFolder("env.PWD", "hunter22"));
    EXPECT_FALSE(Rules::isWorkingFolder("env.OLDPWD", "/srv/app"));
}

TEST(ScrubberRules, HighEntropyTest) {
    const struct {
        std::string token;
        bool expected;
    } cases[] = {
        {"", false},
        {"0123456789abcdef0123456789ABCDEF-0123", false},  // hexadecimal and "-"
        {"Xk9pQ2mZ7vR4tL8wB3nY6cH1dF5gJ0sA7eU2iO4q", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaAB12", false},  // digits bunched, low variety
        {"Ab1Ab1Ab1Ab1Ab1Ab1Ab1Ab1Ab1Ab1Ab1Ab1", false},   // alternating but low entropy
        {"IwboylVlnjudcPwSukttGHL3rtenkxpVTMTcm32hun4=", true},  // random, few digits, case changes rarer
        {"_ZN3qel11PathSegment8scrubberEPKhm", false},              // words: vowels as words have them
        {"s7kestrin21ControllerPanelFolderC7anchors_7displayySo8NSWindowCSgF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Rules::isHighEntropyRandomToken(c.token), c.expected) << c.token;
}

TEST(ScrubberRules, Truncation) {
    EXPECT_EQ(Rules::truncateUTF8("abcdef", -1, "..."), "...");
    EXPECT_EQ(Rules::truncateUTF8("ab", -1, "..."), "ab");
    EXPECT_EQ(Rules::truncateUTF8("abcdef", 2, "!"), "ab!");
    EXPECT_EQ(Rules::truncateUTF8("a\xC3\xA9z", 2, "!"), "a!");  // never inside a character
    const std::string exact(4096, 'x');
    EXPECT_EQ(Rules::truncateLine4KiB(exact), exact);
    const std::string over = std::string(4076, 'x') + "\xE2\x82\xAC" + std::string(100, 'y');  // euro sign straddles byte 4077
    const std::string cut = Rules::truncateLine4KiB(over);
    EXPECT_EQ(cut, std::string(4076, 'x') + std::string(Rules::kLineCapSuffix));
    EXPECT_LE(Rules::truncateLine4KiB(std::string(9000, 'x')).size(), 4096u);
    // Replacements that lengthen a capped line are capped again.
    const std::string many = [] {
        std::string s;
        while (s.size() < 4000) s += "a@b.io ";
        return s;
    }();
    const auto scrubbed = Rules::scrubSingleLine(many, kRuleTestAnchors, true);
    EXPECT_LE(scrubbed.text.size(), 4096u);
    EXPECT_TRUE(scrubbed.text.ends_with(Rules::kLineCapSuffix));
    EXPECT_EQ(Rules::scrubSingleLine("", kRuleTestAnchors, true), (Rules::Scrubbed{"", 0}));
}

}  // namespace
}  // namespace qel
