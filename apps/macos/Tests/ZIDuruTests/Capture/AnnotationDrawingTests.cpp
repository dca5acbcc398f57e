/*
 * Checks the functions that turn a press and a drag into a shape, decide whether the result is big
 * enough to keep, and produce the outlines for painting. A press gives an initial shape, each drag
 * step rebuilds or extends it, and a size test judges the end result. The path, arrow and plate
 * checks pin down the numbers used for drawing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Capture/AnnotationDrawing.h"

namespace qel {
namespace {

namespace AP = AnnotationPath;
using S = AnnotationShape;

TEST(AnnotationDrawing, PressesAndDrags) {
    EXPECT_FALSE(initialShape(AnnotationTool::text, {1, 1}));
    EXPECT_FALSE(initialShape(AnnotationTool::select, {1, 1}));
    EXPECT_EQ(initialShape(AnnotationTool::mosaic, {1, 2})->kind(), S::Kind::mosaic);

    EXPECT_TRUE(sameStoredForm(AP::dragRect({10, 10}, {4, 30}, false), Rect(4, 10, 6, 20)));
    // The constrained drag makes a square from the longer side, 20, and grows it from the anchor
    // towards the pointer, so x runs from 10 back to -10.
    EXPECT_TRUE(sameStoredForm(AP::dragRect({10, 10}, {4, 30}, true), Rect(-10, 10, 20, 20)));
    const Point snapped = AP::dragEnd({0, 0}, {10, 4}, true);
    // The angle of about 22 degrees snaps to 0, but the drag keeps its full length, the root of
    // 10² + 4².
    EXPECT_DOUBLE_EQ(snapped.x, std::sqrt(116.0));
    EXPECT_EQ(snapped.y, 0);
    EXPECT_EQ(AP::dragEnd({3, 3}, {3, 3}, true), (Point{3, 3}));

    EXPECT_EQ(dragged(S{S::Rectangle{Rect(50, 50, 9, 9)}}, {0, 0}, {5, 5}, false), (S{S::Rectangle{Rect(0, 0, 5, 5)}}));
    // Dragging out an arrow again drops its bend.
    EXPECT_EQ(dragged(S{S::Arrow{{0, 0}, {1, 1}, Point{2, 2}}}, {0, 0}, {5, 5}, false), (S{S::Arrow{{0, 0}, {5, 5}, std::nullopt}}));
    // A tip appears only when the pointer is more than 4 away from the centre; exactly 4 still
    // counts as a plain click.
    EXPECT_EQ(dragged(S{S::Step{{0, 0}, std::nullopt}}, {0, 0}, {4, 0}, false), (S{S::Step{{0, 0}, std::nullopt}}));
    EXPECT_EQ(dragged(S{S::Step{{0, 0}, std::nullopt}}, {0, 0}, {4.01, 0}, false), (S{S::Step{{0, 0}, Point{4.01, 0}}}));

    const S pen{S::Pen{{{0, 0}}}};
    // This move is about 1.41 long, too short to add a point, while 1.5 is enough.
    EXPECT_EQ(dragged(pen, {0, 0}, {1, 1}, false), pen);
    EXPECT_EQ(dragged(pen, {0, 0}, {1.5, 0}, false), (S{S::Pen{{{0, 0}, {1.5, 0}}}}));
    // With the constraint on, the stroke is a single straight segment from the start, snapped to 0
    // degrees with its length kept.
    const S straight = dragged(pen, {0, 0}, {10, 1}, true);
    ASSERT_EQ(straight.as<S::Pen>()->points.size(), 2u);
    EXPECT_DOUBLE_EQ(straight.as<S::Pen>()->points[1].x, std::sqrt(101.0));
    // The first point is taken whatever the minimum spacing, as there is nothing to measure from.
    EXPECT_EQ(AP::appending({}, {9, 9}, 1e9).size(), 1u);
}

TEST(AnnotationDrawing, SubstantialShapesAndElementBoxes) {
    EXPECT_TRUE(AP::isSubstantial(S{S::Rectangle{Rect(0, 0, 3, 3)}}));
    EXPECT_FALSE(AP::isSubstantial(S{S::Rectangle{Rect(0, 0, 2.9, 100)}}));
    // Sides are judged by magnitude, so a box dragged backwards counts the same.
    EXPECT_TRUE(AP::isSubstantial(S{S::Mosaic{Rect(0, 0, -3, -3)}}));
    EXPECT_FALSE(AP::isSubstantial(S{S::Line{{0, 0}, {2, 0}, std::nullopt}}));
    EXPECT_TRUE(AP::isSubstantial(S{S::Line{{0, 0}, {2, 0}, Point{1, 2}}}));
    EXPECT_FALSE(AP::isSubstantial(S{S::Pen{}}));
    EXPECT_TRUE(AP::isSubstantial(S{S::Pen{{{1, 1}}}}));
    // The frame is large enough, but text made only of white space, here including a Unicode
    // paragraph separator, is not kept.
    EXPECT_FALSE(AP::isSubstantial(S{S::Text{" \n\u2029", Rect(0, 0, 100, 100)}}));
    EXPECT_FALSE(AP::isSubstantial(S{S::Rectangle{Rect(0, 0, std::nan(""), 5)}}));

    const auto clipped = AP::elementBox({Rect(-10, -10, 40, 40)}, {5, 5}, Rect(0, 0, 50, 50));
    ASSERT_TRUE(clipped);
    EXPECT_TRUE(sameStoredForm(*clipped, Rect(0, 0, 30, 30)));
    // The first box containing the point decides. The 2-wide one is too thin and ends the search,
    // although the next would do; the reverse order below succeeds.
    EXPECT_FALSE(AP::elementBox({Rect(14, 0, 2, 100), Rect(10, 10, 20, 20)}, {15, 15}, Rect(0, 0, 50, 50)));
    EXPECT_TRUE(AP::elementBox({Rect(10, 10, 20, 20), Rect(14, 0, 2, 100)}, {15, 15}, Rect(0, 0, 50, 50)));
    EXPECT_FALSE(elementBox(AnnotationTool::pen, Rect(0, 0, 1, 1)));
    EXPECT_TRUE(boxesElements(AnnotationTool::spotlight));
}

TEST(AnnotationDrawing, PathsArrowsAndPlates) {
    using K = AP::Segment::Kind;
    // Inner points become control points and the curve ends at midpoints: (10, 0) and (20, 10)
    // meet at (15, 5). A closing line reaches the last point.
    EXPECT_EQ(AP::smoothed({{0, 0}, {10, 0}, {20, 10}, {30, 10}}),
              (std::vector<AP::Segment>{{K::move, {0, 0}, {}},
                                        {K::quad, {15, 5}, {10, 0}},
                                        {K::quad, {25, 10}, {20, 10}},
                                        {K::line, {30, 10}, {}}}));
    EXPECT_EQ(AP::smoothed({{2, 2}}), (std::vector<AP::Segment>{{K::move, {2, 2}, {}}, {K::line, {2, 2}, {}}}));
    EXPECT_TRUE(AP::smoothed({}).empty());

    const auto a = AP::arrow({0, 0}, {100, 0}, 2);
    ASSERT_TRUE(a);
    // The head is 12.4 long here, and the shaft ends 80% of that before the tip: 100 - 9.92 =
    // 90.08.
    EXPECT_DOUBLE_EQ(a->shaftEnd.x, 90.08);
    EXPECT_DOUBLE_EQ(a->head[1].x, 87.6);
    EXPECT_NEAR(a->head[1].y, 5.782, 1e-3);
    EXPECT_NEAR(a->head[2].y, -5.782, 1e-3);
    const auto shortArrow = AP::arrow({0, 0}, {10, 0}, 2);
    // A short arrow limits its head to 60% of its length, 6 of 10, so the shaft ends at 10 - 4.8.
    EXPECT_DOUBLE_EQ(shortArrow->shaftEnd.x, 5.2);
    EXPECT_DOUBLE_EQ(shortArrow->head[1].x, 4);
    EXPECT_FALSE(AP::arrow({1, 1}, {1, 1}, 2));

    // The margins are 0.35 and 0.15 of the font size, rounded with halves going up: 3.5 gives 4
    // and 1.5 gives 2.
    EXPECT_EQ(textPlateMargins(10), (Point{4, 2}));
    EXPECT_EQ(textPlateMargins(17), (Point{6, 3}));
    EXPECT_EQ(AP::textPlateRadius(17), 5);
    EXPECT_EQ(stepTailStart({0, 0}, {20, 0}, 28), (Point{13, 0}));
    EXPECT_FALSE(stepTailStart({0, 0}, {16, 0}, 28));
}

}  // namespace
}  // namespace qel
