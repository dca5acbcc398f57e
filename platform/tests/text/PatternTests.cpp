#include "platform/text/Pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace qel::text {
namespace {

struct Case {
    std::string pattern;
    std::string text;
    bool matches;
};

// Each case is checked through both entry points, so the direct matcher and ICU agree on them.
void expectCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(patternMatches(c.pattern, c.text), c.matches) << c.pattern << " on \"" << c.text << "\"";
        EXPECT_EQ(patternMatchesWithIcu(c.pattern, c.text), c.matches) << c.pattern << " on \"" << c.text << "\"";
    }
}

TEST(Pattern, IdentifierRule) {
    expectCases({
        {"^[a-zA-Z0-9_-]+$", "a-b_C9", true},
        {"^[a-zA-Z0-9_-]+$", "a b", false},
        {"^[a-zA-Z0-9_-]+$", "", false},
        {"^[a-zA-Z0-9_-]+$", "abc\n", true},        // `$` also matches before one final line terminator
        {"^[a-zA-Z0-9_-]+$", "abc\n\n", false},     // but only one
        {"^[a-zA-Z0-9_-]+$", "abc\r\n", true},      // CR LF counts as one terminator
        {"^[a-zA-Z0-9_-]+$", "abc\r", true},
        {"^[a-zA-Z0-9_-]+$", "abc\xE2\x80\xA8", true},  // U+2028
        {"^[a-zA-Z0-9_-]+$", "\nabc", false},       // `^` is the start of the text only
        {"^[a-zA-Z0-9_-]+$", "ab\ncd", false},
        {"^[a-zA-Z0-9_-]+$", "caf\xC3\xA9", false},
    });
}

TEST(Pattern, UnanchoredSearchFindsAMatchInside) {
    expectCases({
        {"[0-9]+", "abc123def", true},
        {"[0-9]+", "abcdef", false},
        {"^https?://", "https://example.com", true},
        {"^https?://", " https://example.com", false},
        {"https?://", "see http://x", true},
        {"^/", "/usr", true},
        {"^/", "usr/", false},
        {"x*", "", true},  // the empty match counts
    });
}

TEST(Pattern, CommonSystemPatterns) {
    const std::string uuid = "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$";
    const std::string key = "^[a-zA-Z][a-zA-Z0-9_]{0,63}$";
    expectCases({
        {uuid, "123e4567-e89b-12d3-a456-426614174000", true},
        {uuid, "123e4567-e89b-12d3-a456-42661417400", false},
        {uuid, "123e4567-e89b-12d3-a456-4266141740000", false},
        {uuid, "123e4567e89b-12d3-a456-426614174000", false},
        {"^[0-9a-f]{64}$", std::string(64, 'a'), true},
        {"^[0-9a-f]{64}$", std::string(64, 'A'), false},
        {"^[0-9a-f]{64}$", std::string(63, 'a'), false},
        {key, "x", true},
        {key, "9x", false},
        {key, "a" + std::string(63, '_'), true},
        {key, "a" + std::string(64, '_'), false},
        {"^[A-Za-z0-9_.:-]+$", "com.example:app-1_2", true},
        {"^[A-Za-z0-9_.:-]+$", "com/example", false},
    });
}

TEST(Pattern, IcuSemantics) {
    expectCases({
        {"^a.c$", "abc", true},
        {"^a.c$", "a\nc", false},            // `.` stops at line terminators
        {"(?i)^abc$", "ABC", true},          // inline flags are ICU syntax
        {"^abc$", "ABC", false},             // case-sensitive by default
        {"\\d+", "\xD9\xA3", true},          // \d is any Unicode decimal digit (ARABIC-INDIC THREE)
        {"(?<![a-z])x", "ax", false},
        {"(?<![a-z])x", "-x", true},
        {"^\\p{L}+$", "\xC3\xA9t\xC3\xA9", true},
        {"^.$", "\xF0\x9F\x98\x80", true},    // an astral scalar is one character
    });
}

TEST(Pattern, PatternThatDoesNotCompileNeverMatches) {
    for (const std::string bad : {"[", "(", "a{2,1}", "*a", "\\"}) {
        EXPECT_FALSE(patternCompiles(bad)) << bad;
        EXPECT_FALSE(patternMatches(bad, "")) << bad;
        EXPECT_FALSE(patternMatches(bad, "[")) << bad;
        EXPECT_FALSE(patternMatchesWithIcu(bad, "[")) << bad;
    }
    EXPECT_TRUE(patternCompiles("^[a-z]+$"));
}

TEST(Pattern, IllFormedTextIsReadWithReplacementCharacters) {
    expectCases({
        {"^[a-z]+$", "ab\xC3", false},
        {"^ab", "ab\xFF", true},
        {"^a\\uFFFDb$", "a\xFF" "b", true},
    });
}

TEST(Pattern, LongTextsKeepTheRegexAnswer) {
    // ICU's backtracking stack gives up on loops like these past a few hundred thousand characters and
    // reports no match; the direct matcher answers by the pattern's meaning at any length.
    const std::string longText(1'000'000, 'a');
    EXPECT_TRUE(patternMatches("^a*$", longText));
    EXPECT_TRUE(patternMatches("^[a-z]{2,}$", longText));
    EXPECT_TRUE(patternMatches("^[a-z]+$", longText + "\n"));
    EXPECT_FALSE(patternMatches("[a-z]*b", longText));  // linear here, quadratic in a backtracking search
    EXPECT_TRUE(patternMatches("[a-z]*b", longText + "b"));
}

TEST(Pattern, CacheSurvivesManyPatternsAndThreads) {
    // More distinct patterns than the cache holds: eviction must not disturb answers.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 600; ++i) {
            const std::string number = std::to_string(i);
            const std::string pattern = std::string("^x").append(number).append("$");
            EXPECT_TRUE(patternMatches(pattern, std::string("x").append(number)));
            EXPECT_FALSE(patternMatches(pattern, std::string("x").append(std::to_string(i + 1))));
        }
    }
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                if (!patternMatches("^[a-z]+[0-9]*$", "abc" + std::to_string(i))) ++failures[t];
                if (patternMatches("^[a-z]+$", "abc" + std::to_string(i))) ++failures[t];
                if (!patternMatches("(?i)abc", "xABCx")) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace qel::text
