/*
 * Checks text handling by what a reader sees as a character rather than by bytes: splitting and
 * clipping by grapheme, trimming Unicode whitespace, sorting scalars into categories, and
 * converting between UTF-8 and scalars. Inputs are mostly spelled as UTF-8 bytes so that invisible
 * characters show in the source.
 */
#include "platform/text/Characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::text {
namespace {

TEST(Characters, Graphemes) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"ascii", "ab", {"a", "b"}},
        {"crlf is one", "a\r\nb", {"a", "\r\n", "b"}},
        {"combining mark stays", "e\xCC\x81x", {"e\xCC\x81", "x"}},
        {"zwj family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9!", {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "!"}},
        {"ill-formed byte reads as U+FFFD", "a\xFF", {"a", "\xEF\xBF\xBD"}},
    };
    for (const Case& c : cases) EXPECT_EQ(graphemes(c.text), c.expected) << c.name;
    // The limit counts graphemes, not bytes: "e" with its combining accent is one and "b" the
    // second, so four bytes remain. A limit beyond the end returns the text whole.
    EXPECT_EQ(clipGraphemes("e\xCC\x81" "bcd", 2), "e\xCC\x81" "b");
    EXPECT_EQ(clipGraphemes("ab", 5), "ab");
}

TEST(Characters, TrimmingAndCategories) {
    EXPECT_EQ(trimmingWhitespaceAndNewlines("  abcd \n"), "abcd");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\t\xE3\x80\x80" "a b\xE2\x80\xA8\xC2\x85"), "a b");  // ideographic space, LS, NEL
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");          // ZWSP is a format character
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \n "), "");
    EXPECT_TRUE(isControl(0x00));
    EXPECT_TRUE(isControl(0x9F));
    // The soft hyphen lies just past the control range that ends at 0x9F, and counts as a format
    // character instead.
    EXPECT_FALSE(isControl(0xAD));
    EXPECT_TRUE(isFormat(0xAD));
    EXPECT_TRUE(isFormat(0x200B));
    EXPECT_TRUE(isFormat(0xE0001));
    EXPECT_TRUE(isLineOrParagraphSeparator(0x2028));
    EXPECT_TRUE(isLineOrParagraphSeparator(0x2029));
    EXPECT_FALSE(isLineOrParagraphSeparator(0x0A));
    EXPECT_EQ(fromScalars(toScalars("a\xF0\x9F\x98\x80\xC3\xA9")), "a\xF0\x9F\x98\x80\xC3\xA9");
    // Four UTF-8 bytes must become one scalar, not a surrogate pair.
    EXPECT_EQ(toScalars("\xF0\x9F\x98\x80"), std::u32string(1, U'\U0001F600'));
}

}  // namespace
}  // namespace qel::text
