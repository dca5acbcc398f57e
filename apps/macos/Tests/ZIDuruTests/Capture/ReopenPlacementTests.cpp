/*
 * Checks how a reopened image is laid out on a screen: a composite the shape of the screen, with
 * the image centred in it, given both in pixels and in points. An image that fits keeps its size.
 * A larger one is fitted by raising the pixel density of the composite, and is scaled down once
 * that density reaches its limit.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Capture/ReopenPlacement.h"

namespace qel {
namespace {

using geometry::Rect;

void expectRectNear(const Rect& r, double x, double y, double w, double h, double tolerance = 0) {
    EXPECT_NEAR(r.origin.x, x, tolerance);
    EXPECT_NEAR(r.origin.y, y, tolerance);
    EXPECT_NEAR(r.size.width, w, tolerance);
    EXPECT_NEAR(r.size.height, h, tolerance);
}

TEST(ReopenPlacement, WorkedCases) {
    for (bool keeps : {false, true}) {
        // The image is 2000 / 2 = 1000 points wide, so (1440 - 1000) / 2 = 220 points remain on
        // each side, or 440 pixels.
        const auto p = ReopenPlacement::place(2000, 1000, 2, {1440, 900}, 2, keeps);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->compositeWidth, 2880);
        EXPECT_EQ(p->compositeHeight, 1800);
        EXPECT_EQ(p->pixelScale, 2);
        expectRectNear(p->imagePixels, 440, 400, 2000, 1000);
        expectRectNear(p->selection, 220, 200, 1000, 500);
    }
    // The composite takes the density of the image, 1, and not that of the display, 2, so its
    // width stays 1440.
    const auto small = ReopenPlacement::place(1000, 500, 1, {1440, 900}, 2, false);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->compositeWidth, 1440);
    expectRectNear(small->selection, 220, 200, 1000, 500);

    // The image ends up 765 points high, so the density is about 3000 / 765 = 3.92 and the
    // composite 1440 x 3.92, or 5647 wide. The margin (5647 - 4000) / 2 = 823.5 becomes 823.
    const auto big = ReopenPlacement::place(4000, 3000, 1, {1440, 900}, 2, false);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->compositeWidth, 5647);
    EXPECT_EQ(big->compositeHeight, 3529);
    expectRectNear(big->imagePixels, 823, 264, 4000, 3000);
    expectRectNear(big->selection, 209.87, 67.32, 1020.01, 765.01, 0.01);

    // The composite stops at 6144 wide, a density of 6144 / 1440 = 4.267. The image is then
    // reduced to 1020 x 4.267 = 4352 pixels.
    const auto limited = ReopenPlacement::place(8000, 6000, 1, {1440, 900}, 1, false);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->compositeWidth, 6144);
    EXPECT_EQ(limited->compositeHeight, 3840);
    expectRectNear(limited->imagePixels, 896, 288, 4352, 3264);
    expectRectNear(limited->selection, 210, 67.5, 1020, 765, 1e-9);
}

TEST(ReopenPlacement, NothingForUnusableInput) {
    // The same image was placed above with the last flag off. With it on, an image too large for
    // the screen is refused.
    EXPECT_FALSE(ReopenPlacement::place(4000, 3000, 1, {1440, 900}, 2, true));
    EXPECT_FALSE(ReopenPlacement::place(0, 10, 1, {1440, 900}, 2, false));
    EXPECT_FALSE(ReopenPlacement::place(10, 10, -1, {1440, 900}, 2, false));
    EXPECT_FALSE(ReopenPlacement::place(10, 10, 1, {0, 900}, 2, false));
    EXPECT_FALSE(ReopenPlacement::place(10, 10, std::numeric_limits<double>::quiet_NaN(), {1440, 900}, 2, false));
    EXPECT_FALSE(ReopenPlacement::place(10, 10, 1e300, {1440, 900}, 1e300, false));  // a composite beyond 64 bits
    // A dense display raises the limit to its own density.
    const auto dense = ReopenPlacement::place(8000, 6000, 1, {1440, 900}, 5, false);
    ASSERT_TRUE(dense);
    EXPECT_EQ(dense->compositeWidth, 7200);
}

}  // namespace
}  // namespace qel
