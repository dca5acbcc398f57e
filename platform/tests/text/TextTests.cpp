#include "platform/text/Text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <unicode/utf8.h>

namespace qel::text {
namespace {

// A few texts named for what makes them hard.
const std::string kEAcute = "\xC3\xA9";                 // é precomposed
const std::string kEPlusAcute = "e\xCC\x81";            // e + U+0301
const std::string kFlagFr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // regional indicators F, R
const std::string kGrin = "\xF0\x9F\x98\x80";           // U+1F600, astral
const std::string kFamily =                              // man ZWJ woman ZWJ girl
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

TEST(Utf8Validity, AcceptsWellFormedAndRejectsTheRest) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {kEAcute + kGrin + kFamily, true},
        {"\xC3", false},              // truncated
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // UTF-8 encoded surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"abc\x80", false},           // stray continuation byte
        {"\xEF\xBF\xBF", true},       // noncharacter U+FFFF is still a scalar
        {"a\xC2\x9B" "1mA\xDF\xBF", true},  // two-byte forms between ASCII, the last one ending the text
        {"\xC2" "A", false},            // two-byte lead before ASCII
        {"\xC1\xBF", false},           // overlong two-byte form
        {"ab\xDF", false},              // two-byte lead at the end
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

// The check against ICU's own decoder, a character at a time, on texts of whole characters, pieces of
// them and stray bytes, short ones and ones long enough for the vector loop.
TEST(Utf8Validity, AgreesWithTheDecoderOnGeneratedTexts) {
    const auto decodes = [](std::string_view text) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t avail = text.size() - i;
            const std::int32_t len = static_cast<std::int32_t>(avail < 4 ? avail : 4);
            std::int32_t off = 0;
            UChar32 c;
            U8_NEXT(p + i, off, len, c);
            if (c < 0) return false;
            i += static_cast<std::size_t>(off);
        }
        return true;
    };
    const std::string pieces[] = {"a", "Z ", "\xC2\x9B", "\xDF\xBF", "\xE2\x82\xAC", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
                                  "\xC3", "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xED\x9F\xBF",
                                  "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xE2\x82", "\xF0\x9F\x98"};
    std::mt19937 rng(20261216);
    std::size_t invalid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t count = rng() % (round % 4 == 0 ? 200 : 12);
        for (std::size_t k = 0; k < count; ++k) {
            // Mostly well-formed pieces, now and then any byte at all.
            if (rng() % 16 == 0) text += static_cast<char>(rng() % 256);
            else text += pieces[rng() % (rng() % 3 == 0 ? std::size(pieces) : 8)];
        }
        invalid += decodes(text) ? 0 : 1;
        ASSERT_EQ(isValidUtf8(text), decodes(text)) << ::testing::PrintToString(text);
    }
    // Both answers were asked for often.
    EXPECT_GT(invalid, 2000u);
    EXPECT_LT(invalid, 18000u);
}

TEST(Counting, ScalarsGraphemesAndUtf16Units) {
    struct Case {
        std::string text;
        std::size_t scalars;
        std::size_t graphemes;
        std::size_t utf16;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"abc", 3, 3, 3},
        {"a\r\nb", 4, 3, 4},                   // CR LF is one cluster
        {kEAcute, 1, 1, 1},
        {kEPlusAcute, 2, 1, 2},                // combining mark joins its base
        {kGrin, 1, 1, 2},                      // astral: one scalar, two UTF-16 units
        {kFlagFr, 2, 1, 4},
        {kFamily, 5, 1, 8},
        {"x" + kFlagFr + kFlagFr, 5, 3, 9},   // flags pair up
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scalarCount(c.text), c.scalars) << c.text;
        EXPECT_EQ(graphemeCount(c.text), c.graphemes) << c.text;
        EXPECT_EQ(utf16Length(c.text), c.utf16) << c.text;
    }
}

TEST(Counting, IllFormedSequencesCountAsOneReplacementEach) {
    const std::string bad = "a\xC3" "b\xED\xA0\x80";  // truncated lead, then an encoded surrogate
    EXPECT_EQ(toUtf16(bad), u"a\uFFFDb\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(scalarCount(bad), toUtf16(bad).size());
    EXPECT_EQ(utf16Length(bad), toUtf16(bad).size());
    EXPECT_EQ(graphemeCount(bad), 6u);
}

TEST(Clipping, KeepsWholeScalarsOnly) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 3, "hel"},
        {"hello", 10, "hello"},
        {"hello", 0, ""},
        {"", 2, ""},
        {kEPlusAcute + "x", 1, "e"},                      // the combining accent is split off
        {kFlagFr, 1, "\xF0\x9F\x87\xAB"},                 // a flag cut in half keeps one indicator
        {"a" + kGrin + "b", 2, "a" + kGrin},              // never inside a four-byte sequence
    };
    for (const auto& c : cases) EXPECT_EQ(clipScalars(c.text, c.count), c.expected) << c.text;
}

TEST(Normalization, NfcAndCanonicalEquality) {
    EXPECT_EQ(nfc(kEPlusAcute), kEAcute);
    EXPECT_EQ(nfc(kEAcute), kEAcute);
    EXPECT_EQ(nfc("ascii"), "ascii");
    EXPECT_EQ(nfc("\xE2\x84\xAB"), "\xC3\x85");  // ANGSTROM SIGN -> A with ring above
    EXPECT_TRUE(canonicallyEqual(kEAcute, kEPlusAcute));
    EXPECT_TRUE(canonicallyEqual("caf" + kEAcute, "caf" + kEPlusAcute));
    EXPECT_FALSE(canonicallyEqual("cafe", "caf" + kEAcute));
    EXPECT_FALSE(canonicallyEqual("a", "b"));
    EXPECT_TRUE(canonicallyEqual("", ""));
    // Compatibility forms are not canonical: the "fi" ligature stays distinct.
    EXPECT_FALSE(canonicallyEqual("\xEF\xAC\x81", "fi"));
}

TEST(CaseMapping, FullMappingInTheRootLocale) {
    struct Case {
        std::string text;
        std::string lower;
        std::string upper;
    };
    const Case cases[] = {
        {"MiXeD 123", "mixed 123", "MIXED 123"},
        // Dotted capital I lowercases to i + combining dot above outside Turkish.
        {"\xC4\xB0", "i\xCC\x87", "\xC4\xB0"},
        // Capital sharp s lowercases to ß; ß uppercases to SS.
        {"\xE1\xBA\x9E", "\xC3\x9F", "\xE1\xBA\x9E"},
        {"stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE"},
        // Greek capital sigma at the end of a word becomes final sigma.
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"},
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", "\xCE\xA3\xCE\x91"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowercased(c.text), c.lower) << c.text;
        EXPECT_EQ(uppercased(c.text), c.upper) << c.text;
    }
}

TEST(Conversion, Utf16RoundTripAndReplacement) {
    const std::string mixed = "a" + kEAcute + kGrin;
    EXPECT_EQ(toUtf16(mixed), u"a\u00E9\U0001F600");
    EXPECT_EQ(fromUtf16(toUtf16(mixed)), mixed);
    EXPECT_EQ(fromUtf16(u""), "");
    const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0};
    EXPECT_EQ(fromUtf16(lone), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
    const char16_t trailingLead[] = {u'z', 0xD83D, 0};
    EXPECT_EQ(fromUtf16(trailingLead), "z\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qel::text
