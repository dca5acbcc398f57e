/*
 * Checks how recognised text boxes become paragraphs and how a layout of paragraphs is queried.
 * Grouping joins boxes into rows, rows into paragraphs and keeps columns apart; a paragraph then
 * joins its lines into one text and remembers which characters came from which line. The layout
 * answers by paragraph index: hit tests, masking, ranges and selected text. The cases sit close to
 * the distances and heights where the result changes, so small edits to their rectangles can
 * change what they test.
 */
#include <gtest/gtest.h>

#include "CaptureText/CaptureTextLayout.h"

namespace qel {
namespace {

using Box = ScreenContext::TextBox;
using Paragraph = CaptureTextParagraph;

std::vector<std::string> texts(const std::vector<Paragraph>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p.text);
    return out;
}

TEST(CaptureTextParagraph, JoinsLinesAndTracksRanges) {
    // The empty line keeps its place in lines with the empty range 5 to 5, but adds no second
    // space. The joining space is character 5 and belongs to no line, so "world" starts at 6.
    const Paragraph latin({{"Hello", Rect(0, 0, 50, 10)}, {"", Rect(0, 10, 1, 10)}, {"world", Rect(0, 20, 50, 10)}});
    EXPECT_EQ(latin.text, "Hello world");
    ASSERT_EQ(latin.lines.size(), 3u);
    EXPECT_EQ(latin.lines[1].rangeStart, 5u);
    EXPECT_EQ(latin.lines[1].rangeEnd, 5u);
    EXPECT_EQ(latin.lines[2].rangeStart, 6u);
    EXPECT_EQ(latin.lines[2].rangeEnd, 11u);
    EXPECT_TRUE(latin.box.equalTo(Rect(0, 0, 50, 30)));

    // No space is put on either side of the escaped characters, while "ok-" and "go" get one: a
    // trailing hyphen is kept and does not glue the words together.
    const Paragraph mixed({{"Qel", Rect(0, 0, 1, 1)}, {"\xE4\xB8\xAD\xE6\x96\x87", Rect(0, 1, 1, 1)}, {"ok-", Rect(0, 2, 1, 1)},
                           {"go", Rect(0, 3, 1, 1)}});
    EXPECT_EQ(mixed.text, "Qel\xE4\xB8\xAD\xE6\x96\x87ok- go");

    const Paragraph none(std::vector<std::pair<std::string, Rect>>{});
    EXPECT_TRUE(none.box.isNull());
    EXPECT_EQ(none.lineHeight(), 0);
    // The line height is the middle of the sorted heights, the upper one for an even count: 10,
    // 12, 14, 20 gives 14, and below 10, 20 gives 20. An average would give 15 in the second case.
    EXPECT_EQ(Paragraph({{"a", Rect(0, 0, 1, 10)}, {"b", Rect(0, 0, 1, 12)}, {"c", Rect(0, 0, 1, 20)}, {"d", Rect(0, 0, 1, 14)}})
                  .lineHeight(),
              14);
    EXPECT_EQ(Paragraph({{"a", Rect(0, 0, 1, 10)}, {"b", Rect(0, 0, 1, 20)}}).lineHeight(), 20);
}

TEST(CaptureTextParagraph, ReadingKeyInThePlatformsDoubleForm) {
    const Paragraph p({{"abc", Rect(12, 0.5, 103.25, 10)}});
    EXPECT_EQ(p.readingKey(), "12.0,0.5,103.25,10.0|abc");
    // A negative width is turned round before the key is written: the left edge is 10 - 4 = 6 and
    // the width 4, so both ways of giving the same rectangle yield one key.
    const Paragraph flipped({{"x", Rect(10, 10, -4, 2)}});
    EXPECT_EQ(flipped.readingKey(), "6.0,10.0,4.0,2.0|x");
    EXPECT_EQ(doubleText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(doubleText(-0.0), "-0.0");
}

TEST(CaptureTextLayout, LookupsMaskingAndSelection) {
    const Paragraph a({{"one", Rect(0, 0, 100, 10)}, {"two", Rect(0, 12, 100, 10)}, {"three", Rect(0, 24, 100, 10)}});
    // The box around both lines is (0, 100, 200, 60) and encloses the whole of small, which lets
    // the lookups below tell a hit on a line from a hit on a box.
    const Paragraph big({{"big", Rect(0, 100, 200, 10)}, {"tail", Rect(150, 150, 50, 10)}});
    const Paragraph small({{"small", Rect(20, 125, 30, 10)}, {"x", Rect(20, 140, 30, 5)}});
    // The same paragraph stands at 0 and 3, so indexOf must give the first, while masking must
    // report both.
    const CaptureTextLayout layout({a, big, small, a});
    EXPECT_EQ(layout.indexOf(a), 0u);
    EXPECT_EQ(layout.paragraphAt({5, 5}, 0), 0u);
    EXPECT_EQ(layout.paragraphAt({30, 137}, 0), 2u);   // between lines: the smaller box wins
    EXPECT_EQ(layout.paragraphAt({30, 123}, 2.5), 2u);  // a line grown by the slack beats the boxes
    EXPECT_EQ(layout.paragraphAt({500, 500}, 0), std::nullopt);

    // The mask meets only the line "two" (y 12 to 22), yet the whole paragraph counts as masked.
    // Masks without area, or sharing just an edge, hide nothing.
    EXPECT_EQ(layout.masked({Rect(10, 14, 5, 5)}), (std::set<std::size_t>{0, 3}));
    EXPECT_TRUE(layout.masked({Rect(10, 0, 0, 50)}).empty());
    EXPECT_TRUE(layout.masked({Rect(100, 0, 10, 10)}).empty());  // touching only
    EXPECT_EQ(layout.available({}), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(layout.available({Rect(0, 100, 10, 10)}), (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(layout.paragraphsTouching(Rect(200, 160, -10, -10)), (std::vector<std::size_t>{1}));
    // The text comes out in layout order, not in the order given; the repeated 1 counts once and
    // 99, past the end, is ignored.
    EXPECT_EQ(layout.selection({3, 1, 1, 99}), "big tail\n\none two three");
    EXPECT_EQ(layout.selection({}), "");
}

TEST(CaptureTextLayout, IndicesAndClosedRanges) {
    const Paragraph p({{"p", Rect(0, 0, 10, 10)}});
    const CaptureTextLayout layout({p, p, p});
    std::vector<std::size_t> seen;
    for (std::size_t i : layout.indices()) seen.push_back(i);
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(CaptureTextLayout().indices().empty());

    using R = CaptureTextLayout::ClosedRange;
    EXPECT_EQ(layout.range(5, 2), (R{2, 5}));
    EXPECT_EQ(layout.range(2, 5), (R{2, 5}));
    EXPECT_EQ(layout.range(3, 3), (R{3, 3}));
    EXPECT_TRUE(layout.range(5, 2).contains(5));
    EXPECT_TRUE(layout.range(5, 2).contains(2));
    EXPECT_FALSE(layout.range(5, 2).contains(6));
}

TEST(CaptureTextGrouping, RowsJoinWordsOnOneBaseline) {
    EXPECT_TRUE(CaptureTextGrouping::paragraphs({}).empty());
    EXPECT_TRUE(CaptureTextGrouping::paragraphs({{" \n", Rect(0, 0, 10, 10), {}}}).empty());
    EXPECT_EQ(texts(CaptureTextGrouping::paragraphs({{"  solo \n", Rect(0, 0, 10, 10), {}}})), std::vector<std::string>{"solo"});
    // The boxes arrive right to left and are ordered by x; the gap of 4 against a height of 12 is
    // small enough to join them.
    EXPECT_EQ(texts(CaptureTextGrouping::paragraphs({{"world", Rect(54, 0, 40, 12), {}}, {"Hello", Rect(0, 0, 50, 12), {}}})),
              std::vector<std::string>{"Hello world"});
    EXPECT_EQ(texts(CaptureTextGrouping::paragraphs(
                  {{"\xE4\xB8\xAD\xE6\x96\x87", Rect(0, 0, 24, 12), {}}, {"\xE5\xAD\x97", Rect(26, 0, 12, 12), {}}})),
              std::vector<std::string>{"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"});
    // A gap of 13 at height 12 parts the two. In the next case the gap is just 2 and both boxes
    // are centred on y = 5, so the heights, 10 against 15, keep them apart.
    EXPECT_EQ(CaptureTextGrouping::paragraphs({{"far", Rect(0, 0, 50, 12), {}}, {"apart", Rect(63, 0, 40, 12), {}}}).size(), 2u);
    EXPECT_EQ(CaptureTextGrouping::paragraphs({{"small", Rect(0, 0, 50, 10), {}}, {"TALL", Rect(52, -2.5, 40, 15), {}}}).size(), 2u);
}

TEST(CaptureTextGrouping, ParagraphsWrapAndListItemsStandApart) {
    const std::vector<Box> wrapped{{"The first line of text", Rect(0, 0, 200, 10), {}},
                                   {"wraps onto the second", Rect(0, 13, 198, 10), {}},
                                   {"and ends here.", Rect(0, 26, 120, 10), {}}};
    EXPECT_EQ(texts(CaptureTextGrouping::paragraphs(wrapped)),
              std::vector<std::string>{"The first line of text wraps onto the second and ends here."});

    // The second row fills only half of the 200 wide column, which ends the paragraph there,
    // although the third row follows at the same spacing of 3.
    const std::vector<Box> ended{{"A short first paragraph", Rect(0, 0, 200, 10), {}},
                                 {"ends early.", Rect(0, 13, 100, 10), {}},
                                 {"Next paragraph", Rect(0, 26, 200, 10), {}}};
    EXPECT_EQ(texts(CaptureTextGrouping::paragraphs(ended)),
              (std::vector<std::string>{"A short first paragraph ends early.", "Next paragraph"}));

    for (const char* marker : {"\xE2\x80\xA2 item", "- item", "3. item", "(12) item", "2\xE3\x80\x81item", "\xE2\x91\xA0item",
                               "\xE4\xBA\x8C\xE3\x80\x81item", "3.14 is pi"}) {
        EXPECT_TRUE(CaptureTextGrouping::startsWithItemMarker(marker)) << marker;
        // Both rows are full width and 3 apart, so without the marker they would wrap into one
        // paragraph.
        const std::vector<Box> list{{"Intro line here", Rect(0, 0, 200, 10), {}}, {marker, Rect(0, 13, 200, 10), {}}};
        EXPECT_EQ(CaptureTextGrouping::paragraphs(list).size(), 2u) << marker;
    }
    EXPECT_FALSE(CaptureTextGrouping::startsWithItemMarker("-item"));
    // Equal widths and no marker: the gap of 9 at line height 10 is what separates these rows.
    EXPECT_EQ(CaptureTextGrouping::paragraphs({{"Line one", Rect(0, 0, 200, 10), {}}, {"Line two", Rect(0, 19, 200, 10), {}}}).size(),
              2u);
}

TEST(CaptureTextGrouping, ColumnsUnderATitleReadColumnByColumn) {
    // The boxes are listed row by row, so reading by y alone would mix the columns. The title
    // spans both columns and must not join them.
    const std::vector<Box> page{{"A title across the page", Rect(0, 0, 400, 20), {}},
                                {"left one", Rect(0, 40, 150, 10), {}},
                                {"right one", Rect(250, 40, 150, 10), {}},
                                {"left two", Rect(0, 53, 150, 10), {}},
                                {"right two", Rect(250, 53, 150, 10), {}}};
    EXPECT_EQ(texts(CaptureTextGrouping::paragraphs(page)),
              (std::vector<std::string>{"A title across the page", "left one left two", "right one right two"}));
}

}  // namespace
}  // namespace qel
