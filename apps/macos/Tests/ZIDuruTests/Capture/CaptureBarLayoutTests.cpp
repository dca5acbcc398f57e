/*
 * Checks the placement of the capture bar, the request panel stacked next to it and the label with
 * the selection's size. The bar sits at the bottom of the display and moves to the top only when
 * the selection comes too near; the panel then takes its side from where the bar ended up. The
 * label is placed from the selection alone and kept within the display.
 */
#include <gtest/gtest.h>

#include "Capture/CaptureBarLayout.h"

namespace qel {
namespace {

using geometry::Rect;

TEST(CaptureBarLayout, BottomUnlessTheSelectionIsNear) {
    const Rect display(0, 0, 1000, 800);
    const geometry::Size bar{400, 50};
    // The terms are the bottom inset of 10, a margin of 28 and the bar's height. The top position
    // is built likewise from the other inset: 20 + 28 = 48.
    const Rect bottom(300, 800 - 10 - 28 - 50, 400, 50);  // y 712
    EXPECT_TRUE(sameStoredForm(CaptureBarLayout::frame(bar, display, 20, 10, std::nullopt), bottom));
    EXPECT_TRUE(sameStoredForm(CaptureBarLayout::frame(bar, display, 20, 10, Rect(0, 0, 1000, 704)), bottom));  // 8 away: touches only
    // The selection ends at 705, one unit into the clearance of 8 that begins at 704, so the bar
    // moves up. A selection over the whole display blocks both places, and the bar stays at the
    // bottom.
    EXPECT_TRUE(sameStoredForm(CaptureBarLayout::frame(bar, display, 20, 10, Rect(0, 400, 1000, 305)), Rect(300, 48, 400, 50)));
    EXPECT_TRUE(sameStoredForm(CaptureBarLayout::frame(bar, display, 20, 10, Rect(0, 0, 1000, 800)), bottom));
    // Only x is rounded: (101 - 50) / 2 = 25.5 becomes 26, while y keeps its fraction.
    EXPECT_TRUE(sameStoredForm(CaptureBarLayout::frame({50, 10}, Rect(0, 0, 101, 100), 0.5, 0.25, std::nullopt), Rect(26, 61.75, 50, 10)));
    EXPECT_TRUE(sameStoredForm(CaptureBarLayout::frame({2000, 10}, display, 0, 0, std::nullopt), Rect(-500, 762, 2000, 10)));
}

TEST(CaptureBarLayout, AZeroSizeSelectionInsideTheGrownBarMovesIt) {
    const Rect display(0, 0, 1000, 800);
    const geometry::Size bar{400, 50};
    const Rect bottom(300, 712, 400, 50);  // grown by 8: x 292...708, y 704...770
    const Rect top(300, 48, 400, 50);
    struct Case {
        const char* name;
        Rect selection;
        Rect expected;
    };
    // A selection without area still counts when it lies strictly inside the grown bar, so an
    // intersection test that treats empty rectangles as missing would not do. Points exactly on
    // the grown edge do not count.
    const Case cases[] = {
        {"a point inside the bar", Rect(500, 730, 0, 0), top},
        {"a point in the clearance", Rect(295, 705, 0, 0), top},
        {"a vertical line through the bar", Rect(500, 600, 0, 150), top},
        {"a point on the grown edge", Rect(292, 730, 0, 0), bottom},
        {"a point on the grown top edge", Rect(500, 704, 0, 0), bottom},
        {"a point outside", Rect(100, 730, 0, 0), bottom},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameStoredForm(CaptureBarLayout::frame(bar, display, 20, 10, c.selection), c.expected)) << c.name;
    }
}

TEST(CaptureBarLayout, RequestPanelStacksAwayFromTheEdge) {
    const Rect display(0, 0, 1000, 800);
    // The panel is centred on the bar and 8 away from it: 712 - 8 - 100 = 604. A bar at the top
    // gets it below instead, at 98 + 8 = 106, and a bar exactly in the middle still gets it above.
    EXPECT_TRUE(sameStoredForm(CaptureBarLayout::requestFrame({200, 100}, Rect(300, 712, 400, 50), display), Rect(400, 604, 200, 100)));
    EXPECT_TRUE(sameStoredForm(CaptureBarLayout::requestFrame({200, 100}, Rect(300, 48, 400, 50), display), Rect(400, 106, 200, 100)));
    EXPECT_TRUE(sameStoredForm(CaptureBarLayout::requestFrame({200, 100}, Rect(300, 375, 400, 50), display), Rect(400, 267, 200, 100)));
}

TEST(CaptureSizeLabelLayout, AboveInsideAndClamped) {
    const Rect display(0, 0, 1000, 800);
    // The label belongs 6 above the selection, at y 20.6. Its frame is widened to whole units,
    // from 10...61 and 20...41, which turns 50 by 20 into 51 by 21.
    EXPECT_TRUE(sameStoredForm(CaptureSizeLabelLayout::frame(Rect(10.4, 46.6, 300, 200), {50, 20}, display), Rect(10, 20, 51, 21)));
    // Above would be at -6, so the label moves inside the selection, 6 below its top edge.
    EXPECT_TRUE(sameStoredForm(CaptureSizeLabelLayout::frame(Rect(100, 20, 300, 200), {50, 20}, display), Rect(100, 26, 50, 20)));
    // The sides keep a margin of 4, which gives x 4 on the left and 1000 - 4 - 50 = 946 on the
    // right.
    EXPECT_TRUE(sameStoredForm(CaptureSizeLabelLayout::frame(Rect(-50, 100, 300, 200), {50, 20}, display), Rect(4, 74, 50, 20)));
    EXPECT_TRUE(sameStoredForm(CaptureSizeLabelLayout::frame(Rect(990, 100, 300, 200), {50, 20}, display), Rect(946, 74, 50, 20)));
    EXPECT_TRUE(sameStoredForm(CaptureSizeLabelLayout::frame(Rect(1200, 300, 100, 100), {50, 20}, display), Rect(946, 274, 50, 20)));
}

}  // namespace
}  // namespace qel
