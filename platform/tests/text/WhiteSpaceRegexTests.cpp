#include <gtest/gtest.h>

#include <random>

#include "platform/text/Regex.h"
#include "platform/text/Text.h"
#include "platform/text/WhiteSpace.h"

namespace qel::text {
namespace {

TEST(WhiteSpace, TheSetsDiffer) {
    EXPECT_TRUE(isSpaceOrTab(U' '));
    EXPECT_TRUE(isSpaceOrTab(U'\t'));
    EXPECT_TRUE(isSpaceOrTab(U'\u3000'));
    EXPECT_FALSE(isSpaceOrTab(U'\n'));
    EXPECT_FALSE(isSpaceOrTab(U'\u2028'));
    EXPECT_TRUE(isWhiteSpaceProperty(U'\n'));
    EXPECT_TRUE(isWhiteSpaceProperty(U'\u0085'));
    EXPECT_TRUE(isWhiteSpaceProperty(U'\u2029'));
    EXPECT_FALSE(isWhiteSpaceProperty(U'\u200B'));  // zero width space is a format character
    EXPECT_EQ(trimmingSpacesAndTabs(" \t\u3000a b\n \t"), "a b\n");
    EXPECT_EQ(trimmingSpacesAndTabs("\t "), "");
    EXPECT_EQ(collapsingWhiteSpace("  a \r\n\u2028 b\t\tc  "), "a b c");
    EXPECT_EQ(collapsingWhiteSpace(" \n "), "");
}

TEST(Regex, FindAllInUtf16Units) {
    const auto r = Regex::compile("[0-9]+");
    ASSERT_TRUE(r);
    // "é" is one unit, the emoji two: ranges count UTF-16 code units.
    EXPECT_EQ(r->findAll(toUtf16("\xC3\xA9" "12\xF0\x9F\x98\x80" "345")).value(), (std::vector<Utf16Range>{{1, 3}, {5, 8}}));
    const auto empty = Regex::compile("x*");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->findAll(u"ab").value().size(), 3u);  // an empty match moves on
    EXPECT_FALSE(Regex::compile("(unclosed"));
    const auto folded = Regex::compile("stra", RegexOptions::caseInsensitive);
    EXPECT_EQ(folded->findAll(u"STRA").value(), (std::vector<Utf16Range>{{0, 4}}));
}

TEST(Regex, EscapedTextMatchesItself) {
    for (const char* raw : {"a.b", "1+1=2", "(x)[y]{z}", "\\E and \\Q", "$^|?*", "path/to#x & ~y - z", "caf\xC3\xA9"}) {
        const auto r = Regex::compile(escapedForRegex(raw));
        ASSERT_TRUE(r) << raw;
        const std::u16string text = toUtf16(std::string("<") + raw + ">");
        EXPECT_EQ(r->findAll(text).value(), (std::vector<Utf16Range>{{1, text.size() - 1}})) << raw;
    }
    EXPECT_TRUE(Regex::compile(escapedForRegex("a.b"))->findAll(u"axb").value().empty());
}

TEST(Regex, ReplacementExpandsOnlyDollarDigit) {
    const struct {
        const char* pattern;
        std::u16string text;
        std::u16string replacement;
        std::u16string expected;
        std::size_t count;
    } cases[] = {
        {"(a)(b)?", u"ab a", u"[$2$1]", u"[ba] [a]", 2},        // a group that took no part is empty
        {"x", u"x", u"$TMPDIR $ $$1", u"$TMPDIR $ $", 1},        // "$" before a non-digit is literal
        {"(k)=", u"k=", u"$9$0", u"k=", 1},                     // no group 9; $0 is the match
        {"q", u"none", u"z", u"none", 0},
    };
    for (const auto& c : cases) {
        std::u16string text = c.text;
        EXPECT_EQ(Regex::compile(c.pattern)->replaceAll(text, c.replacement).value(), c.count) << c.pattern;
        EXPECT_EQ(text, c.expected) << c.pattern;
    }
    const auto groups = Regex::compile("(a)|(b)")->findAllMatches(u"b").value();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(groups[0].groups[0]);
    EXPECT_EQ(groups[0].groups[1], (Utf16Range{0, 1}));
    EXPECT_TRUE(Regex::compile("b")->matchesAnywhere(u"abc").value());
}

// A match at the text's start is the one a search finds first when that starts there, groups and all,
// with what the pattern looks at around it (a look-behind sees no text before the start).
TEST(Regex, AMatchAtTheStartIsTheSearchesFirstThere) {
    const char* const patterns[] = {"(?i)(pass(?:word)?)\\s*([=:])\\s*(\\S+)", "(?<![a-z])ab+", "a|ab|(b)", "(?=ab)a", "x*", "(a)?b\\b",
                                    "[^=]{0,3}="};
    std::mt19937_64 rng(7);
    constexpr char16_t kUnits[] = {u'a', u'b', u'x', u'=', u' ', u'P', u':', u'\u00E9'};
    for (const char* pattern : patterns) {
        const auto r = Regex::compile(pattern);
        ASSERT_TRUE(r) << pattern;
        for (int i = 0; i < 2000; ++i) {
            std::u16string text(rng() % 12, u' ');
            for (char16_t& c : text) c = kUnits[rng() % std::size(kUnits)];
            const std::vector<RegexMatch> all = r->findAllMatches(text).value();
            const std::optional<RegexMatch> atStart = r->matchAtStart(text).value();
            ASSERT_EQ(atStart.has_value(), !all.empty() && all.front().range.start == 0) << pattern;
            if (!atStart) continue;
            EXPECT_EQ(atStart->range, all.front().range) << pattern;
            EXPECT_EQ(atStart->groups, all.front().groups) << pattern;
        }
    }
    const auto r = Regex::compile("(?:a|b)+c");
    EXPECT_EQ(r->matchAtStart(std::u16string(1'000'000, u'a')).failure(), SearchFailure::stackOverflow);
    // Matches visited one by one are findAllMatches's, and a visit that answers false ends the search
    // before the text after it is read (there the pattern would run out of stack).
    const auto words = Regex::compile("([a-z])[a-z]*");
    std::vector<RegexMatch> visited;
    EXPECT_EQ(words->visitMatches(u"ab cd  e", [&](const RegexMatch& m) { visited.push_back(m); return true; }).value(), 3u);
    const std::vector<RegexMatch> all = words->findAllMatches(u"ab cd  e").value();
    ASSERT_EQ(visited.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(visited[i].range, all[i].range);
        EXPECT_EQ(visited[i].groups, all[i].groups);
    }
    std::u16string stopped = u"ac bc " + std::u16string(1'000'000, u'a');
    std::size_t seen = 0;
    EXPECT_EQ(r->visitMatches(stopped, [&](const RegexMatch&) { return ++seen < 2; }).value(), 2u);
    EXPECT_EQ(r->visitMatches(stopped, [](const RegexMatch&) { return true; }).failure(), SearchFailure::stackOverflow);
    EXPECT_EQ(Regex().matchAtStart(u"abc").failure(), SearchFailure::engineError);
}

// Tried only at given places, a pattern finds what a search finds when its matches start only there:
// at every place, every match a search finds (look-behinds see the text before the place, "^" and "$"
// only the text's ends, an empty match moves on by one); at word starts, a word pattern's matches.
TEST(Regex, MatchesAtPlacesAreTheSearchesWhereMatchesStartThere) {
    const char* const patterns[] = {"(?<![a-z])ab+", "(?<=x)a|b$", "^a|a\\b", "x*", "(?i)(pass)?[=:](?=b)", "(?<=\\bP)x?"};
    std::mt19937_64 rng(11);
    constexpr char16_t kUnits[] = {u'a', u'b', u'x', u'=', u' ', u'P', u':'};
    const auto every = [](std::size_t from) { return from; };
    const auto visitAll = [](std::vector<RegexMatch>& into) {
        return [&into](const RegexMatch& m) {
            into.push_back(m);
            return true;
        };
    };
    for (const char* pattern : patterns) {
        const auto r = Regex::compile(pattern);
        ASSERT_TRUE(r) << pattern;
        for (int i = 0; i < 1000; ++i) {
            std::u16string text(rng() % 14, u' ');
            for (char16_t& c : text) c = kUnits[rng() % std::size(kUnits)];
            std::vector<RegexMatch> atPlaces;
            ASSERT_FALSE(r->visitMatchesAtPlaces(text, every, visitAll(atPlaces)).failed());
            const std::vector<RegexMatch> all = r->findAllMatches(text).value();
            ASSERT_EQ(atPlaces.size(), all.size()) << pattern;
            for (std::size_t k = 0; k < all.size(); ++k) {
                EXPECT_EQ(atPlaces[k].range, all[k].range) << pattern;
                EXPECT_EQ(atPlaces[k].groups, all[k].groups) << pattern;
            }
        }
    }
    const auto words = Regex::compile("(?<![a-z])[a-z]+");
    const std::u16string text = u"ab  cd=e";
    const auto wordStarts = [&](std::size_t from) {
        for (std::size_t at = from; at < text.size(); ++at) {
            if (text[at] >= u'a' && text[at] <= u'z' && (at == 0 || text[at - 1] < u'a' || text[at - 1] > u'z')) return at;
        }
        return std::u16string_view::npos;
    };
    std::vector<RegexMatch> atStarts;
    EXPECT_EQ(words->visitMatchesAtPlaces(text, wordStarts, visitAll(atStarts)).value(), 3u);
    ASSERT_EQ(atStarts.size(), 3u);
    EXPECT_EQ(atStarts[2].range, (Utf16Range{7, 8}));
}

// A pattern that saves state per character runs out of backtracking stack on long text: every search
// reports the failure instead of answering "no match", and a failed replacement leaves the text alone.
TEST(Regex, AFailedSearchIsNotNoMatch) {
    const auto r = Regex::compile("(?:a|b)+c");
    ASSERT_TRUE(r);
    const std::u16string text(1'000'000, u'a');
    EXPECT_EQ(r->findAll(text).failure(), SearchFailure::stackOverflow);
    EXPECT_EQ(r->findAllMatches(text).failure(), SearchFailure::stackOverflow);
    EXPECT_EQ(r->matchesAnywhere(text).failure(), SearchFailure::stackOverflow);
    std::u16string edited = text;
    const auto replaced = r->replaceAll(edited, u"x");
    EXPECT_EQ(replaced.failure(), SearchFailure::stackOverflow);
    EXPECT_EQ(edited, text);
    EXPECT_THROW((void)r->findAll(text).value(), RegexSearchFailed);
    try {
        (void)r->matchesAnywhere(text).value();
    } catch (const RegexSearchFailed& e) {
        EXPECT_EQ(e.failure(), SearchFailure::stackOverflow);
    }
    // The same pattern on short text answers as usual.
    EXPECT_EQ(r->findAll(u"xabc").value(), (std::vector<Utf16Range>{{1, 4}}));
    EXPECT_FALSE(r->findAll(u"xab").failed());
    // A pattern that never compiled has no answer either.
    EXPECT_EQ(Regex().findAll(u"abc").failure(), SearchFailure::engineError);
}

}  // namespace
}  // namespace qel::text
