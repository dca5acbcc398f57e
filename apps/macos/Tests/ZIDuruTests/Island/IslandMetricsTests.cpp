/*
 * Checks the island's window geometry, card sizes, motion values and spinner opacities against
 * fixed numbers. The tests pass literal input straight to functions and share no state, so they
 * can run in any order. Sizes and positions are compared exactly, while opacities that come from
 * divisions get a small tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Island/IslandChoreography.h"
#include "Island/IslandMetrics.h"

namespace qel {
namespace {

namespace M = IslandMetrics;

TEST(IslandMetrics, Canvas) {
    struct Case {
        WindowSize shape;
        WindowSize expected;
    };
    // The expected sizes fit 1.06 times each side plus 128, rounded up, with 808 x 552 as the
    // floor: 871 gives 923.26 + 128 = 1051.26, so 1052, and 600 gives 636 + 128 = 764.
    const Case cases[] = {
        {{640, 400}, {808, 552}},  // 807 x 552 raised to the standard canvas
        {{700, 500}, {870, 658}},
        {{871, 600}, {1052, 764}},
        {{0, 0}, {808, 552}},
        {{-100, 10}, {808, 552}},
    };
    for (const Case& c : cases) EXPECT_EQ(M::canvas(c.shape), c.expected) << c.shape.width << " x " << c.shape.height;
    EXPECT_EQ(M::canvas(WindowSize{900, 500}, WindowSize{808, 700}), (WindowSize{900, 700}));
    EXPECT_EQ(M::canvasShift(M::canvas()), (M::CanvasShift{0, 0}));
    // Half of the extra width but all of the extra height: 871 - 808 = 63 gives 31, and 600 - 552
    // = 48 stays whole.
    EXPECT_EQ(M::canvasShift({871, 600}), (M::CanvasShift{31, 48})) << "the half of 63 is floored";
    EXPECT_EQ(M::windowOrigin(M::canvas(), {1000, 100}), (geometry::Point{596, 36}));
    // Half of 871 taken from 1000 is 564.5, which becomes 565. That equals the standard origin 596
    // less the shift of 31, so the two functions must round in matching directions.
    EXPECT_EQ(M::windowOrigin({871, 600}, {1000, 100}), (geometry::Point{565, 36}));
    const geometry::Rect rest = M::rest({300, 36});
    // Centred across, (808 - 300) / 2 = 254, and 64 above the canvas bottom, 552 - 64 - 36 = 452.
    EXPECT_EQ(rest.origin, (geometry::Point{254, 452}));
    EXPECT_EQ(rest.size, (geometry::Size{300, 36}));
    EXPECT_EQ(M::corner({300, 36}, true), 18);
    EXPECT_EQ(M::corner({300, 36}, false), 18);
    EXPECT_EQ(M::corner({300, 200}, false), 100);
}

TEST(IslandMetrics, ShellSizes) {
    EXPECT_EQ(M::cardWidth(299.2), 300);
    EXPECT_EQ(M::cardWidth(420.1), 421);
    EXPECT_EQ(M::cardWidth(900), 560);
    struct Case {
        std::int64_t rows;
        double plain;
    };
    // The first row is included in 104 and further rows add 30, up to eight: 104 + 7 * 30 = 314.
    const Case cases[] = {{-3, 104}, {0, 104}, {1, 104}, {2, 134}, {8, 314}, {20, 314}};
    for (const Case& c : cases) {
        EXPECT_EQ(M::cardHeight(c.rows, false), c.plain) << c.rows;
        EXPECT_EQ(M::cardHeight(c.rows, true), c.plain + 32) << c.rows;
    }
    EXPECT_EQ(M::rowsHeight(-1), 0);
    EXPECT_EQ(M::rowsHeight(0), 0);
    EXPECT_EQ(M::rowsHeight(1), 28);
    EXPECT_EQ(M::rowsHeight(12), 358);
}

TEST(IslandMetrics, CapsuleLimits) {
    using L = M::CapsuleLimits;
    EXPECT_EQ(L{}, (L{300, 220, 420}));
    // The second width gives up 72 to reach its minimum of 48, then the first gives the remaining
    // 28: 250 - 28 = 222.
    EXPECT_EQ(L::fitting(100, 250, 120, std::nullopt), (L{222, 48, 420})) << "summary first, then command";
    EXPECT_EQ(L::fitting(0, 250.7, 100.2, 170.9), (L{250, 100, 170})) << "no overflow: floored widths";
    EXPECT_EQ(L::fitting(-20, std::nullopt, std::nullopt, std::nullopt), L{});
    EXPECT_EQ(L::fitting(1000, 250, 120, 300), (L{64, 48, 160})) << "everything down to its minimum; the rest ignored";
    EXPECT_EQ(L::fitting(10, 250, 40, std::nullopt), (L{240, 40, 420})) << "a summary below its minimum gives nothing";
}

TEST(IslandMetrics, AnswerCardHeights) {
    EXPECT_EQ(M::answerCardHeight(0, 1000, 0), 400);
    // The text height is rounded up before 90 is added: 101 + 90 = 191.
    EXPECT_EQ(M::answerCardHeight(0, 100.2, 0), 191);
    EXPECT_EQ(M::answerCardHeight(20, -5, 0), 112);
    EXPECT_EQ(M::answerRoom(0, 0), 310);
    EXPECT_EQ(M::answerRoom(20, 0), 288);
    EXPECT_EQ(M::answerRoom(0, 40), 302);
}

TEST(IslandChoreography, Motions) {
    using Motion = MiniPanelShapeMotion;
    const Motion collapse{{0.3, 0.24}, 0.05, {0.36, 0.26}, 0.02};
    const Motion shrink{{0.3, 0.2}, 0.04, {0.3, 0.2}, 0.04};
    EXPECT_EQ(IslandChoreography::shape({400, 300}, {300, 36}, false), collapse);
    EXPECT_EQ(IslandChoreography::shape({400, 300}, {300, 200}, false), shrink);
    EXPECT_EQ(IslandChoreography::shape({300, 200}, {200, 300}, false), IslandChoreography::resize) << "equal area grows";
    // The last argument zeroes the second number of both pairs and leaves the other values alone.
    EXPECT_EQ(IslandChoreography::shape({400, 300}, {300, 36}, true), (Motion{{0.3, 0}, 0.05, {0.36, 0}, 0.02}));
    EXPECT_EQ(IslandChoreography::entrance(true), (Motion{{0.34, 0}, 0, {0.42, 0}, 0}));
    EXPECT_EQ(IslandChoreography::entrance(false), IslandChoreography::resize);
    EXPECT_EQ(IslandChoreography::replacing(), (MiniPanelContentMotion{0.08, 0.08, 6}));
}

TEST(IslandSpinnerStyle, Opacities) {
    const std::vector<double> o = IslandSpinnerStyle::opacities();
    ASSERT_EQ(o.size(), 24u);
    EXPECT_EQ(o[0], 0.13);
    EXPECT_EQ(o[3], 1);
    EXPECT_NEAR(o[1], 0.42, 1e-12);
    EXPECT_NEAR(o[4], 0.9586, 1e-4);
    EXPECT_NEAR(o[22], 0.2129, 1e-4);
    EXPECT_NEAR(o[23], 0.1714, 1e-4);
    // After the peak at index 3 the values fall evenly over 21 steps. Index 23 is one step above
    // 0.13, so the cycle closes smoothly on index 0.
    for (std::size_t i = 5; i < o.size(); ++i) EXPECT_NEAR(o[i - 1] - o[i], 0.87 / 21, 1e-12) << i;
    EXPECT_EQ(IslandSpinnerStyle::spokeLength(), 4.5);
    EXPECT_EQ(IslandSpinnerStyle::spokeDelay(0.8), 0.1);
}

}  // namespace
}  // namespace qel
