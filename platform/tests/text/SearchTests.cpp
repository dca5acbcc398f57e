/*
 * Checks text search on UTF-16 strings and the conversion of its hits into character ranges. The
 * loose cases run from UTF-8 input through search and conversion in one helper, while the literal
 * search and the conversion are also checked separately.
 */
#include <gtest/gtest.h>

#include "platform/text/Search.h"
#include "platform/text/Text.h"

namespace qel::text {
namespace {

// The range found counts units of `h`, so the same string has to go to `characterRange`; no match
// passes through as nullopt.
std::optional<CharacterRange> loose(std::string_view hay, std::string_view needle) {
    const std::u16string h = toUtf16(hay);
    const auto r = findIgnoringCaseAndDiacritics(h, toUtf16(needle));
    if (!r) return std::nullopt;
    return characterRange(h, *r);
}

TEST(TextSearch, IgnoringCaseAndDiacriticsMapsBackToCharacters) {
    struct Case {
        const char* name;
        const char* hay;
        const char* needle;
        std::optional<CharacterRange> expected;
    };
    // Ends are exclusive and count characters of the original text: "Straße" gives {0, 6} although
    // its folded form has seven letters.
    const Case cases[] = {
        {"case", "Hello World", "WORLD", CharacterRange{6, 11}},
        {"accent in the text", "un caf\xC3\xA9 noir", "CAFE", CharacterRange{3, 7}},
        {"accent in the needle", "un cafe noir", "caf\xC3\xA9", CharacterRange{3, 7}},
        {"decomposed accent is covered whole", "cafe\xCC\x81!", "cafe", CharacterRange{0, 4}},
        {"full folding: sharp s", "Stra\xC3\x9F" "e", "STRASSE", CharacterRange{0, 6}},
        {"emoji before the match count one each", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 ab", "AB", CharacterRange{3, 5}},
        {"not found", "abc", "abd", std::nullopt},
        {"needle of marks only", "abc", "\xCC\x81", std::nullopt},
        {"half of an expanded scalar is no match", "Stra\xC3\x9F" "e", "STRAS", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(loose(c.hay, c.needle), c.expected) << c.name;
}

TEST(TextSearch, LiteralAndCharacterRanges) {
    const std::u16string hay = toUtf16("a\xF0\x9F\x98\x80 Bc bc");
    EXPECT_EQ(findLiteral(hay, u"bc"), (Utf16Range{7, 9}));
    EXPECT_EQ(findLiteral(hay, u""), std::nullopt);
    EXPECT_EQ(findLiteral(hay, u"BC"), std::nullopt);
    // The emoji takes two units but is one character, so unit 7 is character 6.
    EXPECT_EQ(characterRange(hay, {7, 9}), (CharacterRange{6, 8}));
    EXPECT_EQ(characterRange(hay, {50, 60}), (CharacterRange{8, 8}));  // held to the text
}

}  // namespace
}  // namespace qel::text
