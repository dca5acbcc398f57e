/*
 * Checks the caret positions CaptureTextGlyphs gives for a recognised line: one x before each
 * character and one after the last. Character boxes from glyph runs place the carets when the runs
 * fit the line; otherwise the line's width is divided evenly.
 */
#include <gtest/gtest.h>

#include "CaptureText/CaptureTextGlyphs.h"

namespace qel {
namespace {

using Line = CaptureTextParagraph::Line;
using GlyphRun = CaptureTextGlyphs::Run;

TEST(CaptureTextGlyphs, EvenCaretsWithoutRuns) {
    const Line line{"abcdefghij", Rect(50, 0, 100, 10), 0, 10};
    const auto c = CaptureTextGlyphs{}.carets(line);
    ASSERT_EQ(c.size(), 11u);
    EXPECT_EQ(c.front(), 50);
    EXPECT_EQ(c[3], 80);
    EXPECT_EQ(c.back(), 150);
    EXPECT_EQ(CaptureTextGlyphs{}.carets(Line{"", Rect(7, 0, 100, 10), 0, 0}), (std::vector<double>{7}));
}

TEST(CaptureTextGlyphs, CaretsFromCharacterBoxes) {
    // The spaces around the run's text are skipped, so carets start at a's left edge, 10. Between
    // characters the caret is the middle of the gap: (18 + 20) / 2 = 19.
    const GlyphRun run{" ab ", Rect(0, 0, 40, 10), {Rect(0, 0, 8, 10), Rect(10, 0, 8, 10), Rect(20, 0, 10, 10), Rect(30, 0, 8, 10)}};
    const Line line{"ab", Rect(0, 0, 40, 10), 0, 2};
    EXPECT_EQ((CaptureTextGlyphs{{run}}.carets(line)), (std::vector<double>{10, 19, 30}));

    GlyphRun nullBox = run;
    nullBox.characters[2] = Rect::null();  // its even slot: 20 to 30
    EXPECT_EQ((CaptureTextGlyphs{{nullBox}}.carets(line)), (std::vector<double>{10, 19, 30}));

    // Three boxes for four characters cannot be matched up, so the line falls back to even carets.
    GlyphRun miscounted = run;
    miscounted.characters.pop_back();
    EXPECT_EQ((CaptureTextGlyphs{{miscounted}}.carets(line)), (std::vector<double>{0, 20, 40}));
    GlyphRun outside = run;
    outside.box = Rect(-2, 0, 42, 10);
    EXPECT_EQ((CaptureTextGlyphs{{outside}}.carets(line)), (std::vector<double>{0, 20, 40}));
}

TEST(CaptureTextGlyphs, TwoRunsJoinWithASpaceAndOverlapsNeverGoBack) {
    const GlyphRun second{"cd", Rect(50, 0, 20, 10), {Rect(50, 0, 10, 10), Rect(60, 0, 10, 10)}};
    const GlyphRun first{"ab", Rect(0, 0, 20, 10), {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10)}};
    const Line line{"ab cd", Rect(0, 0, 70, 10), 0, 5};
    const CaptureTextGlyphs both{{second, first}};
    EXPECT_EQ(both.carets(line), (std::vector<double>{0, 10, 20, 50, 60, 70}));

    // The second box starts before the first ends: (15 + 2) / 2 = 8.5, still between 0 and 12.
    const GlyphRun overlapping{"xy", Rect(0, 0, 20, 10), {Rect(0, 0, 15, 10), Rect(2, 0, 10, 10)}};
    const auto c = CaptureTextGlyphs{{overlapping}}.carets(Line{"xy", Rect(0, 0, 20, 10), 0, 2});
    EXPECT_EQ(c, (std::vector<double>{0, 8.5, 12}));
}

}  // namespace
}  // namespace qel
