/*
 * Checks the geometry of single annotations: whether a point hits one, what area it takes up, how
 * it moves, and how its handles are found and dragged. Hit tests and bounds share the same stroke
 * widths, margins and step radius, so a change to one of those shows up in several tests here.
 * Many points sit exactly on a limit to fix which side of it counts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Capture/AnnotationGeometry.h"

namespace qel {
namespace {

// All annotations get the same default identifier, which does no harm because the functions tested
// here take the annotation itself and look nothing up.
Annotation make(AnnotationShape::Value shape, AnnotationStyle style = {}) { return {uuid::Uuid{}, {std::move(shape)}, style}; }

// Compares the stored origin and size without normalising, so a flipped box must be expected with
// its negative width.
void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(r.origin.x, x);
    EXPECT_DOUBLE_EQ(r.origin.y, y);
    EXPECT_DOUBLE_EQ(r.size.width, w);
    EXPECT_DOUBLE_EQ(r.size.height, h);
}

// The band reaches half the line width plus the tolerance to both sides of the edge, here 2 + 4 =
// 6. The small box is hit from -6 up to but not including 16, and its inner rectangle from 6 to 4
// is empty.
TEST(AnnotationHitTest, RectangleBand) {
    const Annotation small = make(AnnotationShape::Rectangle{Rect(0, 0, 10, 10)});  // line width 4
    EXPECT_TRUE(contains(small, {5, 5}, 4));                                       // inner band empty: all hits
    EXPECT_TRUE(contains(small, {-6, 15.9}, 4));
    EXPECT_FALSE(contains(small, {16, 5}, 4));  // the outer maximum edge is outside

    AnnotationStyle solid;
    solid.fillMode = AnnotationFillMode::solid;
    const Annotation big = make(AnnotationShape::Rectangle{Rect(0, 0, 40, 40)}, solid);
    // A solid fill does not make the inside hittable; the band is tested as for an outline.
    EXPECT_FALSE(contains(big, {20, 20}, 4));
    EXPECT_TRUE(contains(big, {5, 20}, 4));
    EXPECT_FALSE(contains(big, {6, 20}, 4));  // on the inner rectangle's minimum edge
}

TEST(AnnotationHitTest, AreasLinesAndFreehand) {
    const Annotation mosaic = make(AnnotationShape::Mosaic{Rect(0, 0, 10, 10)});
    // A mosaic is hit over its whole area, grown by the tolerance to -2 through 12, with the
    // maximum edge outside.
    EXPECT_TRUE(contains(mosaic, {-2, 5}, 2));
    EXPECT_FALSE(contains(mosaic, {12, 5}, 2));
    EXPECT_TRUE(contains(mosaic, {5, 5}, 0));

    const Annotation flipped = make(AnnotationShape::Mosaic{Rect(10, 0, -10, 10)});
    // Bounds hand back the flipped box as stored, while the hit test below still finds the point
    // inside it.
    expectRect(bounds(flipped), 10, 0, -10, 10);
    EXPECT_TRUE(contains(flipped, {5, 5}, 0));

    const Annotation dot = make(AnnotationShape::Pen{{{0, 0}}});  // r = 1 + 2
    EXPECT_TRUE(contains(dot, {3, 0}, 1));
    EXPECT_FALSE(contains(dot, {3.1, 0}, 1));
    // A stroke without points has null bounds and cannot be hit at any tolerance.
    const Annotation empty = make(AnnotationShape::Highlighter{});
    EXPECT_FALSE(contains(empty, {0, 0}, 1000));
    EXPECT_TRUE(bounds(empty).isNull());

    const Annotation line = make(AnnotationShape::Line{{0, 0}, {100, 0}, std::nullopt});
    // The reach is half the line width plus the tolerance, 2 + 1 = 3, and the limit itself counts.
    EXPECT_TRUE(contains(line, {50, 3}, 1));
    EXPECT_FALSE(contains(line, {50, 3.5}, 1));
    // The bend acts as the control point, so the curve rises only half way to it. The straight
    // line between the ends is no longer hit.
    const Annotation curve = make(AnnotationShape::Line{{0, 0}, {100, 0}, Point{50, 100}});
    EXPECT_TRUE(contains(curve, {50, 50}, 1));  // the curve passes through (50, 50)
    EXPECT_FALSE(contains(curve, {50, 0}, 1));

    const Annotation ellipse = make(AnnotationShape::Ellipse{Rect(0, 0, 100, 50)});
    EXPECT_TRUE(contains(ellipse, {100, 25}, 0));
    EXPECT_FALSE(contains(ellipse, {50, 25}, 0));
    // From the centre the nearest rim is along the shorter half axis, 25. A zero-width ellipse
    // must still give a usable number.
    EXPECT_DOUBLE_EQ(AnnotationMath::ellipseDistance({50, 25}, Rect(0, 0, 100, 50)), 25);
    EXPECT_DOUBLE_EQ(AnnotationMath::ellipseDistance({0, 10}, Rect(0, 0, 0, 50)), 0);
}

TEST(AnnotationBounds, TextArrowAndStep) {
    AnnotationStyle plate;
    plate.textBackground = true;  // font size 22: margins round(7.7) and round(3.3)
    const Annotation bare = make(AnnotationShape::Text{"hi", Rect(60, 60, 180, 40)});
    expectRect(bounds(bare), 60, 60, 180, 40);
    const Annotation plated = make(AnnotationShape::Text{"hi", Rect(60, 60, 180, 40)}, plate);
    // The margins of 8 and 3 apply on both sides: x is 60 - 8, the width 180 + 16 and the height
    // 40 + 6.
    expectRect(bounds(plated), 52, 57, 196, 46);

    const Annotation arrow = make(AnnotationShape::Arrow{{80, 40}, {10, 10}, std::nullopt});
    expectRect(bounds(arrow), 10 - 18.8, 10 - 18.8, 70 + 37.6, 30 + 37.6);

    // The radius is 14 and a tail needs a distance above 16. The tip is 15 away, so it adds
    // nothing to the bounds and cannot be hit.
    const Annotation near = make(AnnotationShape::Step{{100, 100}, Point{115, 100}});
    expectRect(bounds(near), 86, 86, 28, 28);
    EXPECT_FALSE(contains(near, {115, 100}, 0));
    EXPECT_FALSE(stepTailStart({0, 0}, {16, 0}, 28));  // exactly R + 2
    const Annotation far = make(AnnotationShape::Step{{100, 100}, Point{117, 100}});
    const auto start = stepTailStart(far, {100, 100}, {117, 100});
    ASSERT_TRUE(start);
    // The tail starts 1 inside the disc's edge, at 100 + 13.
    EXPECT_DOUBLE_EQ(start->x, 113);
    // Only the right side grows, to 11.2 beyond the tip. Vertically 11.2 is less than the radius,
    // so the height stays 28.
    expectRect(bounds(far), 86, 86, 117 + 11.2 - 86, 28);
    EXPECT_TRUE(contains(far, {116, 101.7}, 0));  // within the tail's half width 1.75
}

TEST(AnnotationBounds, BentLineSamplesTheCurve) {
    const Rect r = AnnotationMath::quadBounds({0, 0}, {50, 100}, {100, 0});
    expectRect(r, 0, 0, 100, 50);  // t = 8/16 reaches the apex
    // Here the middle point lies on the curve, so the control must go twice as far: 2 × 50 minus
    // the ends' average 0 gives 100.
    EXPECT_EQ(AnnotationMath::quadControl({0, 0}, {50, 50}, {100, 0}), (Point{50, 100}));
    const Point snapped = AnnotationMath::snap45({0, 0}, {10, 9});
    EXPECT_NEAR(snapped.x, std::hypot(10, 9) / std::sqrt(2), 1e-12);
    EXPECT_NEAR(snapped.y, snapped.x, 1e-12);
}

TEST(AnnotationMove, EveryPointMovesAndAbsencesStay) {
    const Annotation step = make(AnnotationShape::Step{{1, 2}, std::nullopt});
    const Annotation out = moved(step, {10, 20});
    EXPECT_EQ(out.shape, (AnnotationShape{AnnotationShape::Step{{11, 22}, std::nullopt}}));
    const Annotation box = make(AnnotationShape::Rectangle{Rect(10, 10, -5, 5)});
    // Moving also normalises: the box spans x from 5 to 10, and comes out at 6 with a positive
    // width.
    expectRect(moved(box, {1, 1}).shape.as<AnnotationShape::Rectangle>()->rect, 6, 11, 5, 5);
    const Annotation arrow = make(AnnotationShape::Arrow{{0, 0}, {1, 1}, Point{2, 2}});
    EXPECT_EQ(moved(arrow, {1, 0}).shape, (AnnotationShape{AnnotationShape::Arrow{{1, 0}, {2, 1}, Point{3, 2}}}));
}

TEST(AnnotationHandles, NearestWithinToleranceEarlierWinsTies) {
    // With no size, all the box handles fall on one point, and the tie goes to the first, topLeft.
    const Annotation dot = make(AnnotationShape::Rectangle{Rect(5, 5, 0, 0)});
    EXPECT_EQ(handleAt(dot, {6, 6}, 2), AnnotationHandle::topLeft);
    const Annotation box = make(AnnotationShape::Rectangle{Rect(0, 0, 100, 50)});
    EXPECT_EQ(handleAt(box, {103, 54}, 5), AnnotationHandle::bottomRight);  // distance exactly 5
    EXPECT_EQ(handleAt(box, {50, 20}, 5), std::nullopt);
    const Annotation text = make(AnnotationShape::Text{"a", Rect(0, 0, 10, 10)});
    EXPECT_TRUE(handles(text).empty());
    EXPECT_EQ(boxHandle(AnnotationHandle::bottomLeft), SelectionHandle::bottomLeft);
    EXPECT_EQ(boxHandle(AnnotationHandle::bend), std::nullopt);
}

TEST(AnnotationHandles, TextFrameFromAGripDrag) {
    const Annotation text = make(AnnotationShape::Text{"a", Rect(100, 100, 200, 40)});
    // The right edge is dragged past the left one at 100, giving a box from 90 to 100. Its width
    // of 10 is then raised to twice the font size, measured from the new left edge.
    expectRect(resizedTextFrame(text, AnnotationHandle::right, {90, 0}), 90, 100, 44, 40);  // flips; 2 x 22 wide
    expectRect(resizedTextFrame(text, AnnotationHandle::bottom, {0, 100.5}), 100, 100, 200, 1);
    AnnotationStyle plate;
    plate.textBackground = true;
    const Annotation plated = make(AnnotationShape::Text{"a", Rect(100, 100, 200, 40)}, plate);
    // The grips sit on the plate, not the frame. The plate spans 92 to 308 by 97 to 143; its
    // corner moves to (50, 50), and taking off margins of 8 and 3 leaves 58 to 300 by 53 to 140.
    expectRect(resizedTextFrame(plated, AnnotationHandle::topLeft, {50, 50}), 58, 53, 242, 87);
}

TEST(AnnotationHandles, CornerRadiusGripAndDrag) {
    const auto grip = cornerRadiusHandlePoint(make(AnnotationShape::Rectangle{Rect(10, 20, 100, 36)}));
    ASSERT_TRUE(grip);
    EXPECT_EQ(*grip, (Point{20, 30}));
    // A shortest side of 36 is just enough for the grip; 35 gives none.
    EXPECT_FALSE(cornerRadiusHandlePoint(make(AnnotationShape::Rectangle{Rect(10, 20, 100, 35)})));
    AnnotationStyle ellipse;
    ellipse.spotlightShape = AnnotationSpotlightShape::ellipse;
    EXPECT_FALSE(cornerRadiusHandlePoint(make(AnnotationShape::Spotlight{Rect(0, 0, 100, 100)}, ellipse)));

    const Rect r(0, 0, 100, 100);
    // The radius is the mean of the pointer's offsets from the corner, so (5, 6) gives 5.5. It is
    // kept between 0 and half the shorter side. Small results drop to 0, as 0.45 does, and 1.0025
    // rounds to 1.
    EXPECT_EQ(draggedCornerRadius(r, {-5, -5}), 0);
    EXPECT_EQ(draggedCornerRadius(r, {0.4, 0.5}), 0);
    EXPECT_EQ(draggedCornerRadius(r, {5, 6}), 5.5);
    EXPECT_EQ(draggedCornerRadius(r, {500, 500}), 50);
    EXPECT_EQ(draggedCornerRadius(r, {1.005, 1.0}), 1);
}

}  // namespace
}  // namespace qel
