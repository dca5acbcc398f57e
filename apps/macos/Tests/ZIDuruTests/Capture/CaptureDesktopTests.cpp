/*
 * Checks the conversions between global points, view coordinates and display pixels, and the plan
 * for cutting one image out of several displays. A desktop is built from its bounds, displays are
 * added in order with their frame and pixel size, and stitch then turns a selection into one piece
 * per display it overlaps. Each piece pairs source pixels with a destination in an image of a
 * single scale. Order matters in places: the earlier display wins an even split, and adding a
 * known id moves it to the end.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Capture/CaptureDesktop.h"

namespace qel {
namespace {

using geometry::AffineTransform;
using geometry::Rect;
namespace CC = CaptureCoordinates;

TEST(CaptureCoordinates, FlipAndViewRectangles) {
    // The flipped y is 1000 - 20 - 40 = 940. Flipping again restores the rectangle, so one
    // function serves both directions.
    const Rect flipped = CC::flip(Rect(10, 20, 30, 40), 1000);
    EXPECT_TRUE(sameStoredForm(flipped, Rect(10, 940, 30, 40)));
    EXPECT_TRUE(sameStoredForm(CC::flip(flipped, 1000), Rect(10, 20, 30, 40)));

    const Rect display(100, 0, 100, 100);
    EXPECT_FALSE(CC::viewRect(Rect(50, 10, 50, 10), display));  // touches the left edge only
    // The rectangle that only touches the display is dropped, and the one filling the display
    // comes out last although it went in first.
    const auto targets = CC::viewTargets({Rect(100, 0, 100, 100), Rect(110, 10, 10, 10), Rect(50, 10, 50, 10),
                                          Rect(150, 50, 10, 10)},
                                         display);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_TRUE(sameStoredForm(targets[0], Rect(10, 10, 10, 10)));
    EXPECT_TRUE(sameStoredForm(targets[1], Rect(50, 50, 10, 10)));
    EXPECT_TRUE(sameStoredForm(targets[2], Rect(0, 0, 100, 100)));
}

TEST(CaptureCoordinates, PixelsRoundEachEdge) {
    // Both edges are rounded, not the size: 0.6 and 1.2 both become 1, so nothing is left and the
    // answer is empty.
    EXPECT_FALSE(CC::pixelRect(Rect(0.3, 0.3, 0.3, 0.3), 2, 100, 100));
    // The edges 0.5 and 2.5 round to 1 and 3, which gives a width of 2.
    const auto r = CC::pixelRect(Rect(0.25, 0, 1, 1), 2, 100, 100);
    ASSERT_TRUE(r);
    EXPECT_TRUE(sameStoredForm(*r, Rect(1, 0, 2, 2)));
    const auto clipped = CC::pixelRect(Rect(40, 40, 20, 20), 2, 100, 100);
    ASSERT_TRUE(clipped);
    EXPECT_TRUE(sameStoredForm(*clipped, Rect(80, 80, 20, 20)));
    EXPECT_FALSE(CC::pixelRect(Rect(60, 60, 20, 20), 2, 100, 100));

    // The offset is rounded to whole pixels: 10.2 * 2 = 20.4 becomes -20.
    const AffineTransform t = CC::cropTransform(Rect(10.2, 5, 100, 100), 2);
    EXPECT_EQ(t.tx, -20);
    EXPECT_EQ(t.ty, -10);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Results stay between 0 and size - 1, so 80 * 2 = 160 ends at 99, and a size of zero gives 0.
    EXPECT_EQ(CC::pixel({-3, -3}, 2, 100, 100), (CapturePixel{0, 0}));
    EXPECT_EQ(CC::pixel({80, 10}, 2, 100, 100), (CapturePixel{99, 20}));
    EXPECT_EQ(CC::pixel({5, 5}, 1, 0, 0), (CapturePixel{0, 0}));
    EXPECT_EQ(CC::pixel({nan, 1e300}, 1, 10, 10), (CapturePixel{0, 9}));
    // The smallest integer as a width must be caught before one is subtracted from it, as that
    // would overflow.
    EXPECT_EQ(CC::pixel({5, 5}, 1, std::numeric_limits<std::int64_t>::min(), 10), (CapturePixel{0, 5}));

    EXPECT_EQ(CC::snap(0.26, 2), 0.5);
    // A scale of zero has no pixel grid, so the value passes through unchanged.
    EXPECT_EQ(CC::snap(0.26, 0), 0.26);
    EXPECT_EQ(CC::pixelScale(200, 0), 1);
    EXPECT_EQ(CC::pixelScale(200, nan), 1);
}

// Two displays side by side, each 100 wide: the first has two pixels per point, the second one.
CaptureDesktop twoDisplays() {
    CaptureDesktop desktop(Rect(0, 0, 200, 100));
    desktop.add({1, Rect(0, 0, 100, 100), 200, 200});
    desktop.add({2, Rect(100, 0, 100, 100), 100, 100});
    return desktop;
}

TEST(CaptureDesktop, StitchAcrossTwoDisplaysUsesTheLargerScale) {
    const auto plan = twoDisplays().stitch(Rect(50, 25, 100, 50));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->scale, 2);
    EXPECT_EQ(plan->width, 200);
    EXPECT_EQ(plan->height, 100);
    // The second display gives only 50 by 50 source pixels for a destination of 100 by 100, so its
    // part is enlarged to match the first. Its destination starts at 100, where the first piece
    // ends.
    const std::vector<CaptureDesktop::Piece> pieces{{1, Rect(100, 50, 100, 100), Rect(0, 0, 100, 100)},
                                                    {2, Rect(0, 25, 50, 50), Rect(100, 0, 100, 100)}};
    EXPECT_EQ(plan->pieces, pieces);
    EXPECT_EQ(plan->transform, (AffineTransform{2, 0, 0, 2, -100, -50}));
}

TEST(CaptureDesktop, StitchInsideOneDisplayKeepsItsScale) {
    CaptureDesktop desktop = twoDisplays();
    auto plan = desktop.stitch(Rect(10, 10, 20, 20));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->scale, 2);
    EXPECT_EQ(plan->width, 40);
    const std::vector<CaptureDesktop::Piece> a{{1, Rect(20, 20, 40, 40), Rect(0, 0, 40, 40)}};
    EXPECT_EQ(plan->pieces, a);
    EXPECT_EQ(plan->transform.apply({10, 10}), (geometry::Point{0, 0}));

    // The larger scale of the other display must not leak in here, because the selection never
    // reaches it.
    plan = desktop.stitch(Rect(120, 10, 20, 20));  // on B: its own scale, its own offset
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->scale, 1);
    EXPECT_EQ(plan->transform.apply({120, 10}), (geometry::Point{0, 0}));
    const std::vector<CaptureDesktop::Piece> b{{2, Rect(20, 10, 20, 20), Rect(0, 0, 20, 20)}};
    EXPECT_EQ(plan->pieces, b);
}

TEST(CaptureDesktop, SelectionsReachingIntoAGap) {
    CaptureDesktop desktop(Rect(0, 0, 300, 100));
    desktop.add({1, Rect(0, 0, 100, 100), 100, 100});
    desktop.add({2, Rect(200, 0, 100, 100), 200, 200});
    auto plan = desktop.stitch(Rect(50, 0, 100, 50));  // half on display 1, half in the gap
    ASSERT_TRUE(plan);
    // The scale is that of the display touched, not the 2 of the other one. The width still covers
    // the gap, so half of the image has no piece.
    EXPECT_EQ(plan->scale, 1);
    EXPECT_EQ(plan->width, 100);
    ASSERT_EQ(plan->pieces.size(), 1u);
    EXPECT_TRUE(sameStoredForm(plan->pieces[0].destination, Rect(0, 0, 50, 50)));
    EXPECT_FALSE(desktop.stitch(Rect(120, 10, 50, 50)));  // only the gap
    EXPECT_FALSE(desktop.stitch(Rect(100, 0, 100, 100)));  // touches both along an edge only
    EXPECT_EQ(desktop.primary(Rect(120, 10, 50, 50)), std::nullopt);
    // The overlap is 50 wide on the first display and 100 on the second.
    EXPECT_EQ(desktop.primary(Rect(50, 0, 300, 10))->id, 2u);  // the larger share
}

TEST(CaptureDesktop, DisplaysAndPrimary) {
    CaptureDesktop desktop = twoDisplays();
    EXPECT_EQ(desktop.primary(Rect(50, 0, 100, 100))->id, 1u);  // even split: the earlier one
    // Adding id 1 again replaces the old entry and puts it last. The replacement has 100 pixels
    // for 100 points, so the largest scale falls to 1.
    desktop.add({1, Rect(0, 0, 100, 100), 100, 100});
    ASSERT_EQ(desktop.displays().size(), 2u);
    EXPECT_EQ(desktop.displays()[1].id, 1u);
    EXPECT_EQ(desktop.maxScale(), 1);
    EXPECT_EQ(CaptureDesktop(Rect(0, 0, 1, 1)).maxScale(), 1);
    // A left edge belongs to its display and a right edge does not, so x 100 is on the second
    // display and x 200 is on none.
    EXPECT_EQ(desktop.displayContaining({100, 50})->id, 2u);
    EXPECT_EQ(desktop.displayContaining({200, 50}), std::nullopt);

    CaptureDesktop shifted(Rect(-100, -50, 300, 150));
    shifted.add({7, Rect(-100, -50, 100, 100), 100, 100});
    // Frames are measured from the desktop's own origin, which turns (-100, -50) into (0, 0).
    EXPECT_TRUE(sameStoredForm(shifted.frame(*shifted.display(7)), Rect(0, 0, 100, 100)));
    EXPECT_EQ(shifted.quartzPoint(shifted.desktopPoint({3, 4})), (geometry::Point{3, 4}));
}

TEST(CaptureDesktop, SelectionModelSpansTheDesktop) {
    CaptureDesktop desktop(Rect(-100, 0, 300, 100));
    desktop.add({1, Rect(-100, 0, 100, 100), 200, 200});
    desktop.add({2, Rect(0, 0, 200, 100), 200, 100});
    const SelectionModel model = desktop.selectionModel();
    // The model starts at zero, so both displays move right by 100, each with its own scale; the
    // model as a whole takes the larger one.
    EXPECT_EQ(model, SelectionModel(Rect(0, 0, 300, 100), {SelectionModel::Display(Rect(0, 0, 100, 100), 2),
                                                           SelectionModel::Display(Rect(100, 0, 200, 100), 1)}));
    EXPECT_EQ(model.scale, 2);
}

}  // namespace
}  // namespace qel
