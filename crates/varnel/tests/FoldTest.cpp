/*
 * Checks how file names and queries are brought to one comparable form and how a match finds its
 * way back to the name as written. Folding strips accents and notes where each character stood in
 * the name; normalizing lowercases and splits words; matching compares the query with that and
 * returns a range in the name's UTF-16 units. The last tests pin character masks and the Unicode
 * version.
 */
#include <gtest/gtest.h>

#include "Fold.h"

namespace qel::varnel {
namespace {

std::string text(const CodePoints& chars) { return encodeUtf8(chars); }

// Only a non-ASCII name is folded; an ASCII one is normalized with a null pointer.
std::optional<LiteralMatch> matchName(std::string_view needle, std::string_view name) {
    std::optional<FoldedText> folded;
    if (!isAsciiText(name)) folded = foldText(name);
    MatchText m = normalizeQuery(name, folded ? &*folded : nullptr);
    return foldName(decodeQueryChars(needle), m);
}

TEST(FoldTest, QueryCharsFoldCaseMarksAndSeparators) {
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"Résumé", "resume"},
        {"  -._ ", ""},
        {"a - b", "a b"},
        {"a_b", "a b"},
        {"a+b (2)", "a+b (2)"},
        {"  Report-Final.v2  ", "report final v2"},
        {"e\xCC\x81", "e"},                 // decomposed é
        {"\xEF\xAC\x81le", "file"},         // the fi ligature
        {"\xE3\x82\xAC", "\xE3\x82\xAB\xE3\x82\x99"},  // ガ keeps its voiced sound mark
        {"\xC4\xB0", "i"},                  // U+0130 decomposes to I + U+0307 first; the mark goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text(decodeQueryChars(c.input)), c.expected);
    }
}

TEST(FoldTest, FoldTextKeepsNfcUtf16Offsets) {
    // foldText leaves case and separators alone. é is two UTF-8 bytes but one UTF-16 unit, so the
    // offsets run from 0 to 15 without a gap.
    FoldedText f = foldText("R\xC3\xA9sum\xC3\xA9 Final.PDF");
    EXPECT_EQ(f.text, "Resume Final.PDF");
    EXPECT_EQ(f.total, 16);
    ASSERT_EQ(f.offsets.size(), 16u);
    for (std::uint16_t i = 0; i < 16; ++i) EXPECT_EQ(f.offsets[i], i);

    // Both letters of the ligature point at its one unit, 0; the total counts the name's 7 units,
    // not the 8 folded letters.
    FoldedText lig = foldText("\xEF\xAC\x81le.txt");
    EXPECT_EQ(lig.text, "file.txt");
    EXPECT_EQ(lig.offsets, (std::vector<std::uint16_t>{0, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(lig.total, 7);

    // The emoji is two units but one entry, so the s sits at 2.
    FoldedText emoji = foldText("\xF0\x9F\x98\x80smile.png");
    EXPECT_EQ(emoji.offsets.front(), 0);
    EXPECT_EQ(emoji.offsets[1], 2);
    EXPECT_EQ(emoji.total, 11);
}

TEST(FoldTest, NormalizeQueryWordStartsAndStem) {
    FoldedText f = foldText("R\xC3\xA9sum\xC3\xA9 Final.PDF");
    MatchText m = normalizeQuery("R\xC3\xA9sum\xC3\xA9 Final.PDF", &f);
    EXPECT_EQ(text(m.chars), "resume final pdf");
    EXPECT_EQ(m.wordStarts, (std::vector<std::uint32_t>{0, 7, 13}));
    EXPECT_EQ(m.stemLen, 12u);

    // The stem ends before the last dot: "report final v2" is 15 characters.
    MatchText r = normalizeQuery("Report-Final.v2.pdf", nullptr);
    EXPECT_EQ(text(r.chars), "report final v2 pdf");
    EXPECT_EQ(r.stemLen, 15u);
    EXPECT_EQ(r.wordStarts, (std::vector<std::uint32_t>{0, 7, 13, 16}));

    // A leading dot starts no extension, so ".profile" is all stem.
    struct Case {
        const char* name;
        std::uint32_t stem;
    } stems[] = {{"archive.", 7}, {".profile", 7}, {"-._", 0}};
    for (const Case& c : stems) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizeQuery(c.name, nullptr).stemLen, c.stem);
    }
    EXPECT_TRUE(normalizeQuery("-._", nullptr).chars.empty());
}

// Ranges are half-open and count the name's UTF-16 units: "f" covers the whole ligature, 0 to 1.
// ExactName needs the stem alone. A capital after a small letter starts a word ("myReportFile");
// after another capital it does not ("HTMLFile").
TEST(FoldTest, LiteralMatchesAndRanges) {
    struct Case {
        const char* needle;
        const char* name;
        std::optional<LiteralMatch> expected;
    } cases[] = {
        {"final", "R\xC3\xA9sum\xC3\xA9 Final.PDF", LiteralMatch{LiteralKind::WordStart, 7, 12}},
        {"resume final", "R\xC3\xA9sum\xC3\xA9 Final.PDF", LiteralMatch{LiteralKind::ExactName, 0, 12}},
        {"r\xC3\xA9sum\xC3\xA9", "R\xC3\xA9sum\xC3\xA9 Final.PDF", LiteralMatch{LiteralKind::NamePrefix, 0, 6}},
        {"file", "\xEF\xAC\x81le.txt", LiteralMatch{LiteralKind::ExactName, 0, 3}},
        {"f", "\xEF\xAC\x81le.txt", LiteralMatch{LiteralKind::NamePrefix, 0, 1}},
        {"file", "myReportFile.txt", LiteralMatch{LiteralKind::WordStart, 8, 12}},
        {"file", "HTMLFile.md", LiteralMatch{LiteralKind::NameSubstring, 4, 8}},
        {"2", "v2.final", LiteralMatch{LiteralKind::NameSubstring, 1, 2}},
        {"\xE3\x82\xAC\xE3\x82\xA4\xE3\x83\x89", "\xE3\x82\xAC\xE3\x82\xA4\xE3\x83\x89.pdf",
         LiteralMatch{LiteralKind::ExactName, 0, 3}},
        {"\xE3\x82\xAB\xE3\x82\xA4\xE3\x83\x88", "\xE3\x82\xAC\xE3\x82\xA4\xE3\x83\x89.pdf", std::nullopt},
        {"smile", "\xF0\x9F\x98\x80smile.png", LiteralMatch{LiteralKind::WordStart, 2, 7}},
        {"report", "report.pdf", LiteralMatch{LiteralKind::ExactName, 0, 6}},
        {"rep", "report.pdf", LiteralMatch{LiteralKind::NamePrefix, 0, 3}},
        {"port", "report.pdf", LiteralMatch{LiteralKind::NameSubstring, 2, 6}},
        {"e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9.txt", LiteralMatch{LiteralKind::ExactName, 0, 3}},
        {"xyz", "report.pdf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.needle) + " in " + c.name);
        EXPECT_EQ(matchName(c.needle, c.name), c.expected);
    }
}

TEST(FoldTest, LongNamesHoldOffsetsAt65535) {
    // Offsets have 16 bits: é stands at 70000, which would wrap to 4464, so positions stop at
    // 65535.
    std::string name(70000, 'a');
    name += "\xC3\xA9";
    FoldedText f = foldText(name);
    EXPECT_EQ(f.total, 65535);
    EXPECT_EQ(f.offsets.back(), 65535);
}

// Bits 0 to 25 are letters, digits follow (1 is bit 27), and separators set none. Others share the
// 28 bits from 36: æ is 230, and 230 % 28 = 6 gives bit 42.
TEST(FoldTest, CharMasks) {
    EXPECT_EQ(nameCharMask("Ab-1.", nullptr), (1ull << 0) | (1ull << 1) | (1ull << 27));
    EXPECT_EQ(charMaskOf(decodeQueryChars("a/b")), 3ull);
    FoldedText f = foldText("\xC3\x89t\xC3\xA9");
    EXPECT_EQ(nameCharMask("\xC3\x89t\xC3\xA9", &f), (1ull << 4) | (1ull << 19));
    EXPECT_EQ(charMaskOf({U'\u00e6'}), 1ull << (36 + 0xE6 % 28));
}

// Folding reads Unicode 16.0: these differ from the system ICU's 15.0.
TEST(FoldTest, Unicode16Additions) {
    // U+0897 ARABIC PEPET, a mark new in 16.0, is dropped like every other mark.
    EXPECT_EQ(text(decodeQueryChars("a\u0897b")), "ab");
    // The dropped mark still takes up unit 1, so b keeps offset 2.
    FoldedText f = foldText("a\u0897b.txt");
    EXPECT_EQ(f.text, "ab.txt");
    EXPECT_EQ(f.offsets, (std::vector<std::uint16_t>{0, 2, 3, 4, 5, 6}));
    // The range spans the dropped mark between the two letters.
    EXPECT_EQ(matchName("ab", "a\u0897b.txt"), (LiteralMatch{LiteralKind::ExactName, 0, 3}));
    // New case pairs lowercase: U+A7CB, U+1C89, Garay U+10D50.
    EXPECT_EQ(text(decodeQueryChars("\uA7CB\u1C89\U00010D50")), "\u0264\u1C8A\U00010D70");
    EXPECT_TRUE(isMark(0x0897));
    EXPECT_TRUE(isAlphanumeric(0x10D50));
}

}  // namespace
}  // namespace qel::varnel
