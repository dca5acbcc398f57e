/*
 * Checks the layout that places the panel's shapes on a display, along with the metrics, placement
 * and hit tests it rests on. The constructor takes a placement, work area, display frame, command
 * count, flyout width, scale and activity flag, and derives all rectangles from them. The hit
 * tests then only read those rectangles, so a wrong number in the worked layouts also explains
 * failures further down. Coordinates have y growing upwards, so a rectangle's y is its lower
 * border. Most comparisons are exact, and the inputs are chosen so that the arithmetic allows it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "MiniPanel/MiniPanelLayout.h"

namespace qel {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// Infinity is tested apart from NaN because the two part ways in the placement: infinities go to
// the nearer end, while NaN takes the standard position.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A 1440 x 900 display with a 25-point menu bar; the panel on the right at 0.4 with 3 commands.
MiniPanelLayout rightWithCommands() {
    // The centre lies at 875 - 0.4 * 875 = 525, and the pill, capsule, invite, target and hot zone
    // are centred on that height.
    return MiniPanelLayout({MiniPanelEdge::right, 0.4}, {0, 0, 1440, 875}, {0, 0, 1440, 900}, 3, 200, 2, false);
}

TEST(MiniPanelLayout, WorkedLayouts) {
    MiniPanelLayout right = rightWithCommands();
    // Starts as a copy, so a field without an assignment below equals the result by itself and is
    // not checked. A new layout field needs its own line here.
    MiniPanelLayout expectedRight = right;
    expectedRight.edge = MiniPanelEdge::right;
    expectedRight.workArea = {0, 0, 1440, 875};
    // The pill and the swell both end at 1436, 4 short of the display's edge, so swelling grows
    // inwards only. The capsule, invite and target end at 1432, 8 short of it.
    expectedRight.pill = {1430, 503, 6, 44};
    expectedRight.swell = {1426, 499, 10, 52};
    expectedRight.capsule = {1388, 428.5, 44, 193};
    // Buttons run from the top down. The first step is 41, a gap of 9 that holds the hairline with
    // 4 on either side, and the others are 36, a gap of 4. With 6 at both ends that makes 6 + 5 *
    // 32 + 9 + 3 * 4 + 6 = 193.
    expectedRight.buttons = {
        {1394, 583.5, 32, 32}, {1394, 542.5, 32, 32}, {1394, 506.5, 32, 32}, {1394, 470.5, 32, 32}, {1394, 434.5, 32, 32}};
    expectedRight.hairline = {1396, 578.5, 28, 1};
    // Three rows of 28 plus 4 above and below make 92. The flyout ends 8 before the capsule: 1388
    // - 8 - 200 = 1180.
    expectedRight.flyout = ScreenRect{1180, 432.5, 200, 92};
    expectedRight.invite = {1388, 477, 44, 96};
    expectedRight.target = {1248, 469, 184, 112};
    // Reaches the display's edge, past the 4 points left outside the pill, so a pointer pushed
    // against the edge still hits it. It extends 16 above and below the pill.
    expectedRight.hotZone = {1420, 487, 20, 76};
    expectedRight.canvas = {196, 361.5, 1244, 327};
    expectedRight.glassRegion = {788, 378.5, 652, 310};
    // Bounds of the shapes without the flyout, grown by 12: 1248 - 12 = 1236 on the left and 1436
    // + 12 = 1448 on the right, which is beyond the display.
    expectedRight.bodyRegion = {1236, 416.5, 212, 217};

    // Left edge at the very top, no commands, scale 1, an activity attached on a display narrower than
    // the canvas: the canvas stays centred on the capsule and sticks out to the left.
    MiniPanelLayout left({MiniPanelEdge::left, 0}, {0, 0, 1000, 700}, {0, 0, 1000, 720}, 0, 250, 1, true);
    MiniPanelLayout expectedLeft = left;
    expectedLeft.edge = MiniPanelEdge::left;
    expectedLeft.workArea = {0, 0, 1000, 700};
    // The centre stays 30 below the top, at 670, so the pill starts at 648. The taller shapes are
    // moved down until they end 8 below the top, at 692.
    expectedLeft.pill = {4, 648, 8, 44};
    expectedLeft.swell = {4, 644, 12, 52};
    expectedLeft.capsule = {8, 535, 44, 157};
    expectedLeft.buttons = {{14, 654, 32, 32}, {14, 613, 32, 32}, {14, 577, 32, 32}, {14, 541, 32, 32}};
    expectedLeft.hairline = {16, 649, 28, 1};
    expectedLeft.flyout = std::nullopt;
    expectedLeft.invite = {8, 596, 44, 96};
    expectedLeft.target = {8, 580, 184, 112};
    expectedLeft.hotZone = {0, 632, 20, 76};
    // The capsule's middle is at x = 30, so a canvas 1244 wide starts at 30 - 622 = -592. The
    // activity asks for a height of 800, which is cut to the display's 720.
    expectedLeft.canvas = {-592, 0, 1244, 720};
    expectedLeft.glassRegion = {-40, 410, 692, 310};
    // The lower border is 12 under 499, where a capsule 193 high ending at 692 would start, so the
    // region has room for the taller capsule although this one is 157 high.
    expectedLeft.bodyRegion = {-8, 487, 212, 221};

    // Each field on its own first, so a failure names it; then the whole value.
    for (const auto& [name, got, want] : {std::tuple{"right, 3 commands", right, expectedRight},
                                          std::tuple{"left, top, none", left, expectedLeft}}) {
        EXPECT_EQ(got.pill, want.pill) << name;
        EXPECT_EQ(got.swell, want.swell) << name;
        EXPECT_EQ(got.capsule, want.capsule) << name;
        EXPECT_EQ(got.buttons, want.buttons) << name;
        EXPECT_EQ(got.hairline, want.hairline) << name;
        EXPECT_EQ(got.flyout, want.flyout) << name;
        EXPECT_EQ(got.invite, want.invite) << name;
        EXPECT_EQ(got.target, want.target) << name;
        EXPECT_EQ(got.hotZone, want.hotZone) << name;
        EXPECT_EQ(got.canvas, want.canvas) << name;
        EXPECT_EQ(got.glassRegion, want.glassRegion) << name;
        EXPECT_EQ(got.bodyRegion, want.bodyRegion) << name;
        // Also covers the edge and the work area, which have no line of their own above.
        EXPECT_TRUE(got == want) << name;
    }
}

// Having any commands adds a single button, so the capsule grows from 157 to 193 and then stays
// the same for 1 or 12. The count only changes the flyout: min(count, 8) * 28 + 8, which gives 36
// for one row and 232 from eight on.
TEST(MiniPanelLayout, CommandCountsShapeTheCapsuleAndFlyout) {
    struct Case {
        std::string name;
        std::int64_t commands;
        double flyoutWidth;
        double capsuleHeight;
        std::size_t buttons;
        std::optional<WindowSize> flyout;
    };
    const Case cases[] = {
        {"none: 4 buttons, no flyout", 0, 200, 157, 4, std::nullopt},
        {"a negative count is none", -5, 200, 157, 4, std::nullopt},
        {"one command: a one-row flyout", 1, 200, 193, 5, WindowSize{200, 36}},
        {"twelve show eight rows", 12, 200, 193, 5, WindowSize{200, 232}},
        {"a narrow width is raised", 2, 20, 193, 5, WindowSize{180, 64}},
        {"a wide width is cut", 2, 900, 193, 5, WindowSize{280, 64}},
        {"a NaN width takes the narrowest", 2, kNan, 193, 5, WindowSize{180, 64}},
    };
    for (const auto& c : cases) {
        const MiniPanelLayout layout({MiniPanelEdge::left, 0.5}, {0, 0, 1440, 875}, {0, 0, 1440, 900}, c.commands,
                                     c.flyoutWidth, 2, false);
        EXPECT_EQ(layout.capsule.height, c.capsuleHeight) << c.name;
        EXPECT_EQ(layout.buttons.size(), c.buttons) << c.name;
        // ASSERT, because the lines after the skip dereference the flyout. Where none is expected,
        // there is nothing more to compare.
        ASSERT_EQ(layout.flyout.has_value(), c.flyout.has_value()) << c.name;
        if (!c.flyout) continue;
        EXPECT_EQ(layout.flyout->width, c.flyout->width) << c.name;
        EXPECT_EQ(layout.flyout->height, c.flyout->height) << c.name;
        // Opens away from the left edge; its lowest row is level with the last button.
        EXPECT_EQ(layout.flyout->x, layout.capsule.x + 44 + 8) << c.name;
        EXPECT_EQ(layout.flyout->y + 4 + 14, layout.buttons.back().y + 16) << c.name;
    }
}

TEST(MiniPanelLayout, LowAreasCentreEverything) {
    // 50 high: the pill ignores the position, the taller shapes are centred in the area.
    for (double position : {0.0, 0.4, 1.0}) {
        // The pill needs 30 on both sides of its centre, 60 in all, which an area 50 high cannot
        // give. The lower limit would then exceed the upper one, so the middle at 125 is used
        // instead. The taller shapes stick out of the area evenly, the capsule starting at 28.5.
        const MiniPanelLayout layout({MiniPanelEdge::right, position}, {0, 100, 800, 50}, {0, 0, 800, 600}, 3, 200, 2,
                                     false);
        EXPECT_EQ(layout.pill.y + 22, 125) << position;
        EXPECT_EQ(layout.capsule.y, 125 - 96.5) << position;
        EXPECT_EQ(layout.invite.y, 125 - 48) << position;
        EXPECT_EQ(layout.target.y, 125 - 56) << position;
        EXPECT_EQ(layout.flyout->y, 125 - 46) << position;
    }
}

// The position counts from the top while y grows upwards, so the centre is the top minus position
// times height, kept 30 from both ends. position() is the inverse and applies the same limits
// first.
TEST(MiniPanelLayout, PillCentreAndPosition) {
    const ScreenRect area{0, 0, 1440, 875};
    struct Case {
        std::string name;
        double position;
        double centre;
    };
    const Case cases[] = {
        {"0.4 from the top", 0.4, 525},
        {"top is kept 30 below the area's top", 0, 845},
        {"bottom 30 above its bottom", 1, 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MiniPanelLayout::pillCenterY(c.position, area), c.centre) << c.name;
    }
    // The way back involves a division, so the result is only close to 0.4.
    EXPECT_NEAR(MiniPanelLayout::position(MiniPanelLayout::pillCenterY(0.4, area), area), 0.4, 1e-12);
    EXPECT_EQ(MiniPanelLayout::pillCenterY(0.4, {0, 100, 800, 50}), 125);

    // A centre above the top reads as the highest centre, not as 0.
    EXPECT_EQ(MiniPanelLayout::position(2000, area), (875.0 - 845.0) / 875.0);
    // A height of 0 or NaN cannot be divided by and gives the standard 0.4. The low area two lines
    // down has a usable height, but its centre is fixed in the middle, hence 0.5.
    EXPECT_EQ(MiniPanelLayout::position(500, {0, 0, 800, 0}), 0.4);
    EXPECT_EQ(MiniPanelLayout::position(500, {0, 0, 800, kNan}), 0.4);
    EXPECT_EQ(MiniPanelLayout::position(0, {0, 100, 800, 50}), 0.5);
}

// The constructor limits the position to 0 to 1, so the layout can rely on it. NaN passes ordinary
// comparisons unnoticed and needs its own fallback.
TEST(MiniPanelLayout, PlacementClampsItsPosition) {
    struct Case {
        double given;
        double kept;
    };
    for (const auto& c : {Case{-0.5, 0}, Case{-kInfinity, 0}, Case{1.5, 1}, Case{kInfinity, 1}, Case{kNan, 0.4}, Case{0.25, 0.25}}) {
        EXPECT_EQ(MiniPanelPlacement(MiniPanelEdge::left, c.given).position, c.kept) << c.given;
    }
    EXPECT_EQ(MiniPanelPlacement::standard(), MiniPanelPlacement(MiniPanelEdge::right, 0.4));
    EXPECT_EQ(opposite(MiniPanelEdge::left), MiniPanelEdge::right);
    EXPECT_EQ(fromRawValue<MiniPanelEdge>("right"), MiniPanelEdge::right);
    EXPECT_EQ(fromRawValue<MiniPanelEdge>("top"), std::nullopt);
}

// Widths and heights that the layout and its callers share, at the values where a rule changes.
TEST(MiniPanelMetrics, DerivedMetrics) {
    struct Case {
        std::string name;
        double got;
        double expected;
    };
    // The pill width stays between 6 and 8 and follows 8 / scale in between, so 1.25 gives 6.4.
    // From 9 rows on the flyout scrolls and its right padding grows from 4 to 6, which is why the
    // width adds 26 instead of 24. nameRoom() takes the same amount off again: 280 - 26 = 254.
    const Case cases[] = {
        {"pill at scale 2", MiniPanelMetrics::pillWidth(2), 6},
        {"pill at scale 1", MiniPanelMetrics::pillWidth(1), 8},
        {"pill at scale 1.25", MiniPanelMetrics::pillWidth(1.25), 6.4},
        {"pill at scale 0.5", MiniPanelMetrics::pillWidth(0.5), 8},
        {"pill at a NaN scale", MiniPanelMetrics::pillWidth(kNan), 6},
        {"flyout of 0 rows shows one", MiniPanelMetrics::flyoutHeight(0), 36},
        {"flyout of 12 rows shows 8", MiniPanelMetrics::flyoutHeight(12), 232},
        {"padding of 8 rows", MiniPanelMetrics::rightPadding(8), 4},
        {"padding of 9 rows", MiniPanelMetrics::rightPadding(9), 6},
        {"padding of 12 rows", MiniPanelMetrics::rightPadding(12), 6},
        {"width adds 24", MiniPanelMetrics::flyoutWidth(200, 3), 224},
        {"width adds 26 when scrolling", MiniPanelMetrics::flyoutWidth(200, 9), 226},
        {"width floor", MiniPanelMetrics::flyoutWidth(100, 3), 180},
        {"width ceiling", MiniPanelMetrics::flyoutWidth(300, 3), 280},
        {"name room", MiniPanelMetrics::nameRoom(280, 12), 254},
        {"capsule with commands", MiniPanelMetrics::capsuleHeight(true), 193},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    // The height is 327 without an activity and 800 with one, but not more than the height passed
    // in, so 600 stays 600.
    EXPECT_EQ(MiniPanelLayout::canvasSize(1200, false), (WindowSize{1244, 327}));
    EXPECT_EQ(MiniPanelLayout::canvasSize(1200, true), (WindowSize{1244, 800}));
    EXPECT_EQ(MiniPanelLayout::canvasSize(600, true), (WindowSize{1244, 600}));
}

TEST(MiniPanelLayout, Bounds) {
    // An empty list gives a zero rectangle, since a minimum over nothing has no value.
    EXPECT_EQ(bounds(std::span<const ScreenRect>{}), (ScreenRect{0, 0, 0, 0}));
    const ScreenRect rects[] = {{10, 20, 5, 5}, {-4, 30, 2, 40}, {0, 0, 1, 1}};
    // The right border is taken from the furthest end, 10 + 5 = 15, so the width is 15 + 4 = 19,
    // and the height is 30 + 40 = 70.
    EXPECT_EQ(bounds(rects), (ScreenRect{-4, 0, 19, 70}));
}

TEST(MiniPanelLayout, HitTests) {
    const MiniPanelLayout layout = rightWithCommands();
    // Hot zone (1420, 487, 20, 76), edges inclusive.
    EXPECT_TRUE(layout.isInHotZone({1420, 487}));
    EXPECT_TRUE(layout.isInHotZone({1440, 563}));
    EXPECT_FALSE(layout.isInHotZone({1419.5, 500}));

    // Capsule (1388, 428.5, 44, 193), flyout (1180, 432.5, 200, 92).
    EXPECT_TRUE(layout.keepsOpen({1376, 500}, false));
    EXPECT_FALSE(layout.keepsOpen({1375.5, 500}, false));
    EXPECT_TRUE(layout.keepsOpen({1375.5, 500}, true));
    EXPECT_TRUE(layout.keepsOpen({1300, 500}, true));
    EXPECT_FALSE(layout.keepsOpen({1300, 500}, false)) << "a closed flyout is ignored";
    EXPECT_FALSE(MiniPanelLayout({MiniPanelEdge::right, 0.4}, {0, 0, 1440, 875}, {0, 0, 1440, 900}, 0, 200, 2, false)
                     .keepsOpen({1300, 500}, true))
        << "no flyout without commands";

    // Without shapes the reach is 16 from x = 1388, so 1372 is the last near point. Passing the
    // visible shapes widens it: 1371 is 17 from the capsule and now counts.
    EXPECT_TRUE(layout.isNear({1372, 500}, {}));
    EXPECT_FALSE(layout.isNear({1371, 500}, {}));
    const ScreenRect shapes[] = {layout.swell, layout.capsule};
    EXPECT_TRUE(layout.isNear({1371, 500}, shapes));
    EXPECT_FALSE(layout.isNear({1000, 500}, shapes));

    // Indices follow the button order, with 0 at the top. Borders belong to a button, so the lower
    // left corner of the last one still gives 4.
    EXPECT_EQ(layout.button({1400, 600}), 0u);
    EXPECT_EQ(layout.button({1394, 434.5}), 4u);
    EXPECT_EQ(layout.button({1400, 580}), std::nullopt) << "between the first two buttons";
    EXPECT_EQ(layout.button({1300, 600}), std::nullopt);
}

// The row is the distance below the inner top plus the scroll, divided by 28 and rounded down. At
// y = 490 that is 30.5 / 28, row 1, and at 437 it is 83.5 / 28, row 2. With a scroll of 28 the
// latter becomes 111.5 / 28, row 3, which is only valid if the count is above 3.
TEST(MiniPanelLayout, FlyoutRows) {
    const MiniPanelLayout layout = rightWithCommands();  // inner top 520.5, inner bottom 436.5
    struct Case {
        std::string name;
        geometry::Point point;
        double scroll;
        std::int64_t count;
        std::optional<std::int64_t> row;
    };
    const Case cases[] = {
        {"first row", {1200, 520}, 0, 3, 0},
        {"inner top edge", {1200, 520.5}, 0, 3, 0},
        {"second row", {1200, 490}, 0, 3, 1},
        {"third row", {1200, 437}, 0, 3, 2},
        {"inner bottom edge is past the rows", {1200, 436.5}, 0, 3, std::nullopt},
        {"scrolled by a row", {1200, 520}, 28, 12, 1},
        {"scrolled past the count", {1200, 437}, 28, 3, std::nullopt},
        {"in the padding", {1183, 500}, 0, 3, std::nullopt},
        {"above the flyout", {1200, 530}, 0, 3, std::nullopt},
        {"no rows", {1200, 520}, 0, 0, std::nullopt},
        {"a NaN scroll", {1200, 520}, kNan, 3, std::nullopt},
        {"an infinite scroll", {1200, 520}, kInfinity, 3, std::nullopt},
        {"a negative scroll", {1200, 520}, -28, 3, std::nullopt},
    };
    // A scroll that is not finite has to be turned away before the quotient becomes an integer,
    // because C++ leaves that conversion undefined. A scroll of -28 gives a negative row and is
    // refused too.
    for (const auto& c : cases) EXPECT_EQ(layout.row(c.point, c.scroll, c.count), c.row) << c.name;
    const MiniPanelLayout bare({MiniPanelEdge::right, 0.4}, {0, 0, 1440, 875}, {0, 0, 1440, 900}, 0, 200, 2, false);
    EXPECT_EQ(bare.row({1200, 520}, 0, 3), std::nullopt);
}

TEST(MiniPanelLayout, ShapesAndCorners) {
    const MiniPanelLayout layout = rightWithCommands();
    EXPECT_EQ(layout.rect(MiniPanelShape::capsule), layout.capsule);
    EXPECT_EQ(layout.rect(MiniPanelShape::target), layout.target);
    // The pill, swell and invite are rounded by half their width, so their ends are half circles:
    // 6 / 2, 10 / 2 and 44 / 2. The target has a fixed 18, far less than half its size.
    EXPECT_EQ(layout.cornerRadius(MiniPanelShape::pill), 3);
    EXPECT_EQ(layout.cornerRadius(MiniPanelShape::swell), 5);
    EXPECT_EQ(layout.cornerRadius(MiniPanelShape::invite), 22);
    EXPECT_EQ(layout.cornerRadius(MiniPanelShape::target), 18);
}

// Only asks that construction and the queries come to an end. Their results are dropped, because
// no rectangle is meaningful for such input.
TEST(MiniPanelLayout, OddInputDoesNotCrash) {
    for (double v : {kNan, kInfinity, -kInfinity, 0.0, -1e300, 1e300}) {
        const MiniPanelLayout layout({MiniPanelEdge::left, v}, {v, v, v, v}, {v, 0, v, v},
                                     std::numeric_limits<std::int64_t>::max(), v, v, true);
        // The one firm result: the count is the largest 64-bit value, so the button for commands
        // is there whatever the geometry is.
        EXPECT_EQ(layout.buttons.size(), 5u);
        (void)layout.row({v, v}, v, std::numeric_limits<std::int64_t>::max());
        (void)layout.hoverLabel(layout.capsule, v, v);
    }
}

}  // namespace
}  // namespace qel
