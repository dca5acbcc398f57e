/*
 * Checks a text selection held as two carets, each a paragraph index and a character offset,
 * against small layouts whose geometry can be worked out by hand. A selection is resolved against
 * a layout and a set of available paragraphs into parts, text and rectangles. Going the other way,
 * caretAt turns a point into a caret and lineAt turns it into a line index. Without glyph boxes,
 * characters share the width of their line evenly; with them, edges follow the measured gaps.
 */
#include <gtest/gtest.h>

#include "CaptureText/CaptureTextCharacters.h"

namespace qel {
namespace {

using Caret = CaptureTextCaret;
using Part = CaptureTextCharacters::Part;

// Three one-line paragraphs stacked 20 points apart, 10 points per character.
CaptureTextLayout stacked() {
    // Each width is 10 times the text length, so a caret at offset n sits at x = 10n. The empty 10
    // points between paragraphs leave room for the nearest-paragraph cases.
    return CaptureTextLayout({CaptureTextParagraph({{"abcdef", Rect(0, 0, 60, 10)}}),
                              CaptureTextParagraph({{"ghij", Rect(0, 20, 40, 10)}}),
                              CaptureTextParagraph({{"klmnop", Rect(0, 40, 60, 10)}})});
}

// Hiding a paragraph in a case means leaving its index out of this set.
const std::set<std::size_t> kAll{0, 1, 2};

TEST(CaptureTextCharacters, PartsTextAndRectsOfASpan) {
    const CaptureTextLayout layout = stacked();
    struct Case {
        const char* name;
        Caret anchor;
        Caret focus;
        std::set<std::size_t> available;
        std::vector<Part> parts;
        std::string text;
    };
    // A part is a paragraph index, a start and an end that is not included. From {0, 2} to {2, 3}
    // the first paragraph gives 2 to 6, the middle one all of 0 to 4 and the last 0 to 3. Texts of
    // the parts are joined by a blank line, and a skipped paragraph leaves no extra one behind.
    const Case cases[] = {
        {"middle of 0 to middle of 2", {0, 2}, {2, 3}, kAll, {{0, 2, 6}, {1, 0, 4}, {2, 0, 3}}, "cdef\n\nghij\n\nklm"},
        {"reversed gives the same", {2, 3}, {0, 2}, kAll, {{0, 2, 6}, {1, 0, 4}, {2, 0, 3}}, "cdef\n\nghij\n\nklm"},
        {"hidden middle is skipped", {0, 2}, {2, 3}, {0, 2}, {{0, 2, 6}, {2, 0, 3}}, "cdef\n\nklm"},
        {"both ends hidden keep the middle", {0, 2}, {2, 3}, {1}, {{1, 0, 4}}, "ghij"},
        {"empty selection", {1, 2}, {1, 2}, kAll, {}, ""},
        {"negative and long offsets are held", {0, -5}, {0, 99}, kAll, {{0, 0, 6}}, "abcdef"},
        {"indices past the layout are ignored", {1, 1}, {7, 0}, {1, 2, 7}, {{1, 1, 4}, {2, 0, 6}}, "hij\n\nklmnop"},
    };
    for (const Case& c : cases) {
        const CaptureTextCharacters sel{c.anchor, c.focus};
        EXPECT_EQ(sel.parts(layout, c.available), c.parts) << c.name;
        EXPECT_EQ(sel.text(layout, c.available), c.text) << c.name;
    }
    const CaptureTextCharacters sel{{0, 2}, {2, 3}};
    // Empty glyphs force the even split: offset 2 of "abcdef" starts at x = 20 and its four
    // remaining characters are 40 wide, while "klm" is 30 wide.
    const std::vector<Rect> rects = sel.rects(layout, CaptureTextGlyphs{}, kAll);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_TRUE(rects[0].equalTo(Rect(20, 0, 40, 10)));
    EXPECT_TRUE(rects[1].equalTo(Rect(0, 20, 40, 10)));
    EXPECT_TRUE(rects[2].equalTo(Rect(0, 40, 30, 10)));
    // The focus lies before the anchor here, yet the paragraphs still come in layout order.
    EXPECT_EQ((CaptureTextCharacters{{2, 3}, {0, 2}}.paragraphs(layout, kAll)), (std::vector<std::size_t>{0, 1, 2}));
    // Equal carets give no rectangle at all, not one of zero width.
    EXPECT_TRUE((CaptureTextCharacters{{1, 1}, {1, 1}}.rects(layout, CaptureTextGlyphs{}, kAll)).empty());
}

TEST(CaptureTextCharacters, RectsFollowLinesAndGlyphs) {
    // Two lines: "ab" then "cd"; the paragraph text is "ab cd", the space belongs to no line.
    const CaptureTextLayout layout({CaptureTextParagraph({{"ab", Rect(0, 0, 20, 10)}, {"cd", Rect(0, 12, 20, 10)}})});
    const std::set<std::size_t> all{0};
    // Offsets 1 to 4 of "ab cd" cover "b", the space and "c". The space adds no rectangle, so each
    // line contributes one character of width 10.
    const std::vector<Rect> rects = CaptureTextCharacters{{0, 1}, {0, 4}}.rects(layout, CaptureTextGlyphs{}, all);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_TRUE(rects[0].equalTo(Rect(10, 0, 10, 10)));
    EXPECT_TRUE(rects[1].equalTo(Rect(0, 12, 10, 10)));
    // The separator alone gets nothing.
    EXPECT_TRUE((CaptureTextCharacters{{0, 2}, {0, 3}}.rects(layout, CaptureTextGlyphs{}, all)).empty());

    // With glyphs: one character runs from the middle of the gap on its left to the middle of the gap on its right.
    const CaptureTextLayout one({CaptureTextParagraph({{"abc", Rect(0, 0, 40, 10)}})});
    // The gaps are 8 to 12 and 20 to 28, with middles at 10 and 24, so "b" runs from 10 to 24 and
    // is 14 wide. An even split of the 40 points would give other edges.
    const CaptureTextGlyphs glyphs{{{"abc", Rect(0, 0, 40, 10), {Rect(0, 0, 8, 10), Rect(12, 0, 8, 10), Rect(28, 0, 8, 10)}}}};
    const auto middle = CaptureTextCharacters{{0, 1}, {0, 2}}.rects(one, glyphs, {0});
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_TRUE(middle[0].equalTo(Rect(10, 0, 14, 10)));
    const auto first = CaptureTextCharacters{{0, 0}, {0, 1}}.rects(one, glyphs, {0});
    EXPECT_TRUE(first.at(0).equalTo(Rect(0, 0, 10, 10)));
    // Coinciding carets still give a width of 1.
    const CaptureTextGlyphs stacked{{{"abc", Rect(0, 0, 40, 10), {Rect(5, 0, 0, 10), Rect(5, 0, 0, 10), Rect(5, 0, 0, 10)}}}};
    const auto thin = CaptureTextCharacters{{0, 1}, {0, 2}}.rects(one, stacked, {0});
    EXPECT_TRUE(thin.at(0).equalTo(Rect(5, 0, 1, 10)));
}

TEST(CaptureTextCharacters, CaretUnderAPoint) {
    const CaptureTextLayout layout = stacked();
    const CaptureTextGlyphs none;
    struct Case {
        const char* name;
        Point point;
        std::set<std::size_t> available;
        std::optional<Caret> caret;
    };
    // At x = 33 the caret at 30 is nearer than the one at 40, which gives offset 3. The point y =
    // 16 is 6 below the first paragraph but 4 above the second, so the second wins. Hidden
    // paragraphs take no part in that comparison, and indices outside the layout count as absent.
    const Case cases[] = {
        {"inside a line", {33, 5}, kAll, Caret{0, 3}},
        {"exactly between two carets takes the earlier", {35, 5}, kAll, Caret{0, 3}},
        {"between lines goes to the vertically nearer", {12, 16}, kAll, Caret{1, 1}},
        {"far right of a line gives its end", {500, 45}, kAll, Caret{2, 6}},
        {"left of a line gives its start", {-40, 22}, kAll, Caret{1, 0}},
        {"hidden paragraph is passed over", {33, 5}, {1, 2}, Caret{1, 3}},
        {"nothing available", {33, 5}, {}, std::nullopt},
        {"only indices outside the layout", {33, 5}, {9}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(caretAt(layout, c.point, none, c.available), c.caret) << c.name;

    // Side by side at one height: the horizontally nearer paragraph.
    const CaptureTextLayout sides({CaptureTextParagraph({{"left", Rect(0, 0, 40, 10)}}),
                                   CaptureTextParagraph({{"right", Rect(100, 0, 50, 10)}})});
    // x = 80 is 40 past the left paragraph and 20 short of the right one, so the caret goes to the
    // start of the right; x = 60 reverses the distances and gives the end of the left.
    EXPECT_EQ(caretAt(sides, {80, 5}, none, {0, 1}), (Caret{1, 0}));
    EXPECT_EQ(caretAt(sides, {60, 5}, none, {0, 1}), (Caret{0, 4}));
    EXPECT_EQ(caretAt(CaptureTextLayout{}, {0, 0}, none, {0}), std::nullopt);
}

TEST(CaptureTextCharacters, LineUnderAPointWithSlack) {
    // The lines leave a gap from y = 10 to 12. A slack of 1.5 grows them to end at 11.5 and start
    // at 10.5, so y = 11 lies in both.
    const CaptureTextLayout layout({CaptureTextParagraph({{"ab", Rect(0, 0, 20, 10)}, {"cd", Rect(0, 12, 20, 10)}})});
    EXPECT_EQ(lineAt(layout, {5, 11}, 0, 0), std::nullopt);
    EXPECT_EQ(lineAt(layout, {5, 11}, 0, 1.5), 0u);  // the first line whose grown box holds it
    EXPECT_EQ(lineAt(layout, {5, 13}, 0, 0), 1u);
    EXPECT_EQ(lineAt(layout, {20, 5}, 0, 0), std::nullopt);  // the maximum edge is outside
    // A paragraph index past the layout or below zero gives no line.
    EXPECT_EQ(lineAt(layout, {5, 5}, 1, 0), std::nullopt);
    EXPECT_EQ(lineAt(layout, {5, 5}, -1, 0), std::nullopt);
}

}  // namespace
}  // namespace qel
