/*
 * Checks the arithmetic for pins on the desktop: placing them by offset, telling a click from a
 * move, finding the corner under the pointer, resizing from it, and finding room for a new pin.
 * Screen rectangles have y growing upward from their bottom edge, while offsets count down from
 * the top left of the area, so many expected values come from subtracting from the top. An empty
 * list of size ranges means that sizes are not limited by ranges.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Windows/DesktopPinGeometry.h"

namespace qel {
namespace {

namespace P = DesktopPinGeometry;
using Corner = P::Corner;
const ScreenRect kArea{0, 0, 1000, 800};

TEST(DesktopPinGeometry, OffsetsAndCentring) {
    const ScreenRect laptop{0, 25, 1440, 875};
    // The area's top is 25 + 875 = 900, so y is 900 - 50 - 200 = 650. The next line turns the
    // frame back into the same offset.
    EXPECT_EQ(P::frame({100, 50}, {300, 200}, laptop), (ScreenRect{100, 650, 300, 200}));
    EXPECT_EQ(P::offset({100, 650, 300, 200}, laptop), (P::Offset{100, 50}));
    EXPECT_EQ(P::frame({100, 50}, {2000, 1000}, laptop), laptop) << "shrunk to the area";
    // Both axes are limited to the area: x rises from -10 to 0, and the large downward offset
    // stops at the bottom edge, 25.
    EXPECT_EQ(P::frame({-10, 5000}, {300, 200}, laptop), (ScreenRect{0, 25, 300, 200}));
    // Half the width is 150.5, so x is 349.75 and rounds to 350.
    EXPECT_EQ(P::centered(500.25, 400, {301, 200}, kArea), (ScreenRect{350, 300, 301, 200}));
    EXPECT_EQ(P::centered(251, 400, {301, 200}, kArea), (ScreenRect{101, 300, 301, 200})) << "100.5 rounds up";
    EXPECT_EQ(P::centered(10, 10, {301, 200}, kArea), (ScreenRect{0, 0, 301, 200}));
}

TEST(DesktopPinGeometry, ClickOrMove) {
    // The straight-line distance counts, and exactly 3 is still a click. (-2, 2) is about 2.83
    // long, although its two parts add up to 4.
    EXPECT_FALSE(P::isMove(3, 0));
    EXPECT_TRUE(P::isMove(3, 0.1));
    EXPECT_FALSE(P::isMove(-2, 2));
}

TEST(DesktopPinGeometry, CornerUnderThePointer) {
    struct Case {
        std::string name;
        double x, y;
        WindowSize size;
        double radius;
        std::optional<Corner> expected;
    };
    // Points are relative to the window, with y counted from the bottom. With radius 10 the arc at
    // the bottom left is centred on (10, 10): the point (2, 2) is about 11.3 away and misses the
    // window, while (5, 5) is about 7.1 away and hits it. In the 30 by 30 window the point is
    // equally far from each side, so a fixed preference decides.
    const Case cases[] = {
        {"outside the rounded corner", 2, 2, {200, 100}, 10, std::nullopt},
        {"inside the rounding", 5, 5, {200, 100}, 10, Corner::bottomLeft},
        {"top right", 195, 95, {200, 100}, 10, Corner::topRight},
        {"top left", 5, 95, {200, 100}, 0, Corner::topLeft},
        {"bottom right", 195, 5, {200, 100}, 0, Corner::bottomRight},
        {"too far from a side", 100, 5, {200, 100}, 10, std::nullopt},
        {"21 points in", 21, 5, {200, 100}, 0, std::nullopt},
        {"the middles count as left and bottom", 15, 15, {30, 30}, 0, Corner::bottomLeft},
        {"outside the window", -1, 5, {200, 100}, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(P::corner(c.x, c.y, c.size, c.radius), c.expected) << c.name;
}

TEST(DesktopPinGeometry, SizeRangesAndLayouts) {
    const P::SizeRange small{{100, 100}, {300, 300}};
    const P::SizeRange large{{200, 200}, {400, 400}};
    const std::vector<P::SizeRange> both{small, large};
    // Both ends of a range belong to it, and one axis out of bounds is enough to fail.
    EXPECT_TRUE(small.contains({100, 300}));
    EXPECT_FALSE(small.contains({99, 300}));
    EXPECT_EQ(small.clamp({50, 500}), (WindowSize{100, 300}));
    EXPECT_EQ(P::layout({250, 250}, both), 1u) << "overlapping ranges: the later";
    EXPECT_EQ(P::layout({150, 150}, both), 0u);
    EXPECT_EQ(P::layout({500, 500}, both), std::nullopt);
    EXPECT_EQ(P::clamp({17, 23}, {}), (WindowSize{17, 23}));
    EXPECT_EQ(P::clamp({350, 350}, both), (WindowSize{350, 350}));
    // Outside both ranges the closest allowed size wins: (100, 100) is nearer to (50, 50) than
    // (200, 200) is.
    EXPECT_EQ(P::clamp({50, 50}, both), (WindowSize{100, 100}));
    // Clamping (150, 150) gives (100, 150) in the first range and (200, 150) in the second, each
    // 50 away.
    const std::vector<P::SizeRange> tie{{{0, 0}, {100, 150}}, {{200, 150}, {300, 300}}};
    EXPECT_EQ(P::clamp({150, 150}, tie), (WindowSize{100, 150})) << "a tie keeps the earlier range";
}

TEST(DesktopPinGeometry, CornerResize) {
    const ScreenRect pin{500, 300, 200, 100};
    const std::vector<P::SizeRange> ranges{{{100, 100}, {400, 400}}};
    EXPECT_EQ(P::resize(pin, Corner::topLeft, -50, 0, ranges, {}, kArea), (ScreenRect{450, 300, 250, 100}))
        << "grows to the left, the right edge stays";
    // The drag gives 250 by 100, and this size is 6 and 4 away. Since the right edge stays at 700,
    // the wider result moves x to 700 - 256 = 444.
    const std::vector<WindowSize> near{{256, 104}};
    EXPECT_EQ(P::resize(pin, Corner::topLeft, -50, 0, ranges, near, kArea), (ScreenRect{444, 300, 256, 104}))
        << "snaps to a preferred size within 8";
    // 259 is 9 away from 250, just too far to snap.
    const std::vector<WindowSize> far{{259, 100}};
    EXPECT_EQ(P::resize(pin, Corner::topLeft, -50, 0, ranges, far, kArea), (ScreenRect{450, 300, 250, 100}));
    // Dragging down by 20 adds 20 to the height and lowers y from 300 to 280, so the top stays at
    // 400.
    EXPECT_EQ(P::resize(pin, Corner::bottomRight, 30, -20, ranges, {}, kArea), (ScreenRect{500, 280, 230, 120}))
        << "the top edge stays";
    // The left edge is fixed at 500, which leaves 1000 - 500 = 500 for the width. With ranges,
    // below, their maximum of 400 applies first.
    EXPECT_EQ(P::resize(pin, Corner::topRight, 1000, 0, {}, {}, kArea), (ScreenRect{500, 300, 500, 100}))
        << "capped by the room";
    EXPECT_EQ(P::resize(pin, Corner::topRight, 1000, 0, ranges, {}, kArea), (ScreenRect{500, 300, 400, 100}));
    const std::vector<WindowSize> tooBig{{505, 100}};
    EXPECT_EQ(P::resize(pin, Corner::topRight, 1000, 0, {}, tooBig, kArea), (ScreenRect{500, 300, 500, 100}))
        << "a magnet that does not fit the room is skipped";
}

TEST(DesktopPinGeometry, FreeSlots) {
    const WindowSize size{200, 100};
    // Slots keep 16 points from the edges: y is 800 - 16 - 100 = 684. The next one down is at 684
    // - 16 - 100 = 568.
    EXPECT_EQ(P::freeSlot(size, kArea, {}), (ScreenRect{16, 684, 200, 100})) << "empty desktop: top-left";
    const std::vector<ScreenRect> first{{16, 684, 200, 100}};
    EXPECT_EQ(P::freeSlot(size, kArea, first), (ScreenRect{16, 568, 200, 100})) << "the column fills downward";

    const ScreenRect area{0, 0, 600, 300};
    // The top slot would span x from 16 to 216, 8 short of this pin. The search drops below the
    // pin instead, to y = 150 - 16 - 100 = 34.
    const std::vector<ScreenRect> eight{{224, 150, 100, 100}};
    EXPECT_EQ(P::freeSlot(size, area, eight), (ScreenRect{16, 34, 200, 100})) << "8 points beside a pin is too close";
    const std::vector<ScreenRect> sixteen{{232, 150, 100, 100}};
    EXPECT_EQ(P::freeSlot(size, area, sixteen), (ScreenRect{16, 184, 200, 100})) << "16 points is clear";

    const ScreenRect full{0, 0, 300, 200};
    // This area has room for a single slot, so once it is taken new pins overlap, each 24 points
    // further right and down: (16, 84), (40, 60), (64, 36).
    const std::vector<ScreenRect> cascaded{{16, 84, 200, 100}, {40, 60, 200, 100}};
    EXPECT_EQ(P::freeSlot(size, full, cascaded), (ScreenRect{64, 36, 200, 100})) << "cascade past two pins";
    const std::vector<ScreenRect> one{{16, 84, 200, 100}};
    EXPECT_EQ(P::freeSlot(size, full, one), (ScreenRect{40, 60, 200, 100}));
}

}  // namespace
}  // namespace qel
