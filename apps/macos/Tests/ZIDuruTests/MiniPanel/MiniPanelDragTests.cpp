/*
 * Drives the drag side of the mini panel with fixed numbers: a magnet that decides whether a drag
 * is over the drop target, the snap that turns a release into a display, edge and position, the
 * stretch applied while moving, and the scrollbar geometry. The magnet keeps state between
 * updates, so its steps run in order on one object with rising times. Snap and stretch are static
 * calculations. The scrollbar is a plain value whose results follow from its four fields. Screen
 * points have y growing upwards, while the scrollbar measures y downwards from the top of its
 * card.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "MiniPanel/MiniPanelDrag.h"

namespace qel {
namespace {

// Used as input only: NaN compares unequal to itself, so an expected value of NaN could not match.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Entry and exit use different zones, so a drag at the border does not flicker. A drag enters
// within 16 of the invite, is then held within 24 of the larger target, and on leaving that zone
// stays targeted for another 0.12 s.
TEST(MiniPanelMagnet, EntersHoldsAndLeavesWithGrace) {
    const ScreenRect invite{1388, 477, 44, 96};
    const ScreenRect target{1248, 469, 184, 112};
    struct Step {
        geometry::Point point;
        double at;
        bool targeted;
        bool timing;
    };
    // Invite zone x >= 1372; target hold zone x >= 1224, y in [445, 605].
    const std::vector<Step> steps = {
        {{1300, 500}, 0, false, false},    // near the target but not in the invite's entry zone
        {{1372, 500}, 0.1, true, false},   // 16 points out of the invite: enters
        {{1228, 500}, 0.2, true, false},   // 20 out of the target: held
        {{1200, 500}, 1, true, true},      // out of the hold zone: grace starts
        {{1200, 500}, 1.1, true, true},    // still within 0.12 s
        {{1230, 500}, 1.11, true, false},  // back in time: the grace timer clears
        {{1200, 500}, 2, true, true},
        {{1200, 500}, 2.125, false, false},  // 0.12 s on: untargeted
        {{1300, 500}, 2.2, false, false},    // the entry zone applies again
    };
    // One magnet runs through the whole table, so a step's answer depends on the steps before it:
    // (1300, 500) is refused at the start and would be held once targeted.
    MiniPanelMagnet magnet;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const auto& s = steps[k];
        EXPECT_EQ(magnet.update(s.point, invite, target, s.at), s.targeted) << "step " << k;
        EXPECT_EQ(magnet.isTargeted, s.targeted) << "step " << k;
        EXPECT_EQ(magnet.isTiming(), s.timing) << "step " << k;
    }
    // Entering at 3 and leaving at 4 leaves the magnet targeted with its grace timer running, so
    // the comparison after reset() covers both pieces of state.
    magnet.update({1400, 500}, invite, target, 3);
    magnet.update({0, 0}, invite, target, 4);
    magnet.reset();
    EXPECT_EQ(magnet, MiniPanelMagnet{});

    // Each side moves out by 16 before targeting, 1388 - 16 = 1372 and 44 + 32 = 76, and by 24
    // around the target afterwards, 1248 - 24 = 1224 and 184 + 48 = 232.
    EXPECT_EQ(MiniPanelMagnet::dropZone(invite, target, false), (ScreenRect{1372, 461, 76, 128}));
    EXPECT_EQ(MiniPanelMagnet::dropZone(invite, target, true), (ScreenRect{1224, 445, 232, 160}));
}

// Velocity is the distance from the oldest usable sample to the release point over the time
// between them. In the first case the sample at 0.5 is too old, so 0.9375 counts: 30 / 0.0625 =
// 480 across and 20 / 0.0625 = 320 up. Without a usable sample, or with too short a span to divide
// by, the result is zero.
TEST(MiniPanelSnap, ReleaseVelocity) {
    using Sample = MiniPanelSnap::Sample;
    struct Case {
        std::string name;
        std::vector<Sample> samples;
        double releasedAt;
        geometry::Point point;
        geometry::Point expected;
    };
    const Case cases[] = {
        {"from the oldest sample in the window", {{0.5, {0, 0}}, {0.9375, {100, 50}}, {0.96875, {110, 60}}}, 1, {130, 70},
         {480, 320}},
        {"a single sample at the release time", {{1, {0, 0}}}, 1, {10, 10}, {0, 0}},
        {"samples older than 0.08 s are ignored", {{0.5, {0, 0}}, {0.9, {0, 0}}}, 1, {10, 10}, {0, 0}},
        {"samples after the release are ignored", {{1.5, {0, 0}}}, 1, {10, 10}, {0, 0}},
        {"under 4 ms is too short", {{0.998, {0, 0}}}, 1, {10, 10}, {0, 0}},
        {"no samples", {}, 1, {10, 10}, {0, 0}},
        {"a NaN release time", {{1, {0, 0}}}, kNaN, {10, 10}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MiniPanelSnap::velocity(c.samples, c.releasedAt, c.point), c.expected) << c.name;
    }
    // The projection adds 0.499 times the velocity: 100 + 499 = 599 and 200 - 998 = -798.
    EXPECT_EQ(MiniPanelSnap::projected({100, 200}, {1000, -2000}), (geometry::Point{599, -798}));
}

// A target holds the index of the display in the list, so a display without a string can still be
// chosen. The position is the distance from the top of the work area over its height: (875 - 525)
// / 875 = 0.4, and (775 - 465) / 775 = 0.4 on the second display.
TEST(MiniPanelSnap, Targets) {
    // Two displays side by side; the second has a 25-point bar on top.
    const std::vector<MiniPanelDisplay> displays = {
        {std::string("main"), {0, 0, 1440, 900}, {0, 0, 1440, 875}},
        {std::nullopt, {1440, 0, 1000, 800}, {1440, 0, 1000, 775}},
    };
    using Target = MiniPanelSnap::Target;
    struct Case {
        std::string name;
        geometry::Point point;
        std::optional<Target> expected;
    };
    // The centre is kept 30 away from both ends before it becomes a fraction, so 890 reads as 845,
    // giving 30 / 875, and -50 reads as 30, giving 845 / 875.
    const Case cases[] = {
        {"right half goes right", {1000, 525}, Target{0, {MiniPanelEdge::right, 0.4}}},
        {"exactly midway goes left", {720, 525}, Target{0, {MiniPanelEdge::left, 0.4}}},
        {"the second display", {2400, 465}, Target{1, {MiniPanelEdge::right, 0.4}}},
        {"nearest display for a point off both", {2600, 100}, Target{1, {MiniPanelEdge::right, (775.0 - 100.0) / 775.0}}},
        {"above the top: the highest centre", {100, 890}, Target{0, {MiniPanelEdge::left, 30.0 / 875.0}}},
        {"below the bottom: the lowest", {100, -50}, Target{0, {MiniPanelEdge::left, (875.0 - 30.0) / 875.0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(MiniPanelSnap::target(c.point, displays), c.expected) << c.name;
    EXPECT_EQ(MiniPanelSnap::target({0, 0}, {}), std::nullopt);

    // A height of zero cannot be divided by, so the position falls back to 0.4. The edge still
    // comes from x: 700 is right of the middle at 400.
    const std::vector<MiniPanelDisplay> flat = {{std::nullopt, {0, 0, 800, 0}, {0, 0, 800, 0}}};
    EXPECT_EQ(MiniPanelSnap::target({700, 0}, flat), (Target{0, {MiniPanelEdge::right, 0.4}})) << "no height";
}

TEST(MiniPanelStretch, Factors) {
    using F = MiniPanelStretch::Factors;
    struct Case {
        std::string name;
        double speed;
        double intensity;
    };
    // Intensity is speed / 3000, held between 0 and 1. An infinite speed gives 0, not the cap, so
    // a broken measurement does not stretch the panel.
    for (const auto& c : {Case{"half", 1500, 0.5}, Case{"capped", 6000, 1}, Case{"zero", 0, 0}, Case{"negative", -10, 0},
                          Case{"infinite", kInf, 0}, Case{"NaN", kNaN, 0}}) {
        EXPECT_EQ(MiniPanelStretch::intensity(c.speed), c.intensity) << c.name;
    }
    EXPECT_EQ(MiniPanelStretch::horizontalShare({0, 0}), std::nullopt);
    // The share is x² / (x² + y²). At rest that would be 0 / 0, hence the empty result above.
    EXPECT_EQ(MiniPanelStretch::horizontalShare({3, 4}), 9.0 / 25.0);

    EXPECT_EQ(MiniPanelStretch::factors({0, 0}), (F{1, 1}));
    // At full intensity the axis of motion grows by 0.08 and the other shrinks by 0.04. The sign
    // of the velocity does not matter, as the next line shows.
    EXPECT_EQ(MiniPanelStretch::factors({6000, 0}), (F{1.08, 0.96}));
    EXPECT_EQ(MiniPanelStretch::factors({0, -6000}), (F{0.96, 1.08}));
    EXPECT_EQ(MiniPanelStretch::factors(1, 1), (F{1.08, 0.96}));
    EXPECT_EQ(MiniPanelStretch::factors(5, 2), (F{1.08, 0.96})) << "both clamped";
    EXPECT_EQ(MiniPanelStretch::factors(kNaN, kNaN), (F{1, 1}));
    const F half = MiniPanelStretch::factors({1500, 0});
    EXPECT_DOUBLE_EQ(half.x, 1.04);
    EXPECT_DOUBLE_EQ(half.y, 0.98);
    // The speed is about 4243, so the intensity is capped at 1, and the share is one half. Both
    // axes get half of each effect: 1 + 0.04 - 0.02 = 1.02.
    const F diagonal = MiniPanelStretch::factors({3000, 3000});
    EXPECT_DOUBLE_EQ(diagonal.x, 1.02);
    EXPECT_DOUBLE_EQ(diagonal.y, 1.02);
}

TEST(MiniPanelScrollbar, ThumbAndLane) {
    // 20 rows of 28 in a card 240 high, 8 shown: lane 204.
    MiniPanelScrollbar bar{{200, 240}, 0, 560, 232};
    // The lane is the card height less 18 at each end, 240 - 36 = 204, and the thumb takes the
    // visible part of it.
    const double length = 204 * (232.0 / 560.0);
    EXPECT_EQ(bar.range(), 328);
    EXPECT_EQ(bar.thumbLength(), length);
    EXPECT_NEAR(bar.thumbLength(), 84.51, 0.01);
    EXPECT_EQ(bar.thumb(), (ScreenRect{195, 18, 4, length}));
    EXPECT_EQ(bar.lane(), (ScreenRect{190, 18, 10, 204}));
    // The field takes a value outside 0 to 328, and thumb() limits it when it is read.
    bar.offset = 328;
    EXPECT_EQ(bar.thumb().y, 18 + (204 - length));
    bar.offset = 1000;
    EXPECT_EQ(bar.thumb().y, 18 + (204 - length)) << "past the end stays at the end";
    bar.offset = -5;
    EXPECT_EQ(bar.thumb().y, 18);

    EXPECT_EQ(bar.offsetFor(18), 0);
    EXPECT_EQ(bar.offsetFor(0), 0);
    // offsetFor() inverts thumb(): the thumb can travel 204 - length, and that distance maps onto
    // the range of 328, so halfway gives 164. Tops outside the lane are limited to its ends.
    EXPECT_DOUBLE_EQ(bar.offsetFor(18 + (204 - length)), 328);
    EXPECT_DOUBLE_EQ(bar.offsetFor(18 + (204 - length) / 2), 164);
    EXPECT_EQ(bar.offsetFor(500), 328);
    EXPECT_EQ(bar.offsetFor(kNaN), 0);

    // Few rows: the thumb fills the lane and there is nothing to scroll.
    const MiniPanelScrollbar fits{{200, 240}, 0, 100, 232};
    EXPECT_EQ(fits.thumbLength(), 204);
    EXPECT_EQ(fits.range(), 0);
    EXPECT_EQ(fits.offsetFor(100), 0);

    // Many rows: the thumb keeps its 18-point minimum.
    const MiniPanelScrollbar many{{200, 240}, 0, 100000, 232};
    // In proportion the thumb would be only 204 * 232 / 100000, about 0.47 high.
    EXPECT_EQ(many.thumbLength(), 18);

    // No rows at all.
    EXPECT_EQ((MiniPanelScrollbar{{200, 240}, 0, 0, 0}).thumbLength(), 204);

    // Under 36 high: no lane, and every thumb top maps to 0.
    const MiniPanelScrollbar tiny{{200, 30}, 10, 560, 232};
    // 30 - 36 is negative, so the lane height stops at 0. The thumb then has no travel, and
    // offsetFor() must not divide by it.
    EXPECT_EQ(tiny.lane(), (ScreenRect{190, 18, 10, 0}));
    EXPECT_EQ(tiny.thumbLength(), 0);
    for (double top : {0.0, 18.0, 100.0}) EXPECT_EQ(tiny.offsetFor(top), 0) << top;

    // A lane shorter than the minimum thumb gets a thumb of the lane's length.
    EXPECT_EQ((MiniPanelScrollbar{{200, 46}, 0, 560, 232}).thumbLength(), 10);
}

}  // namespace
}  // namespace qel
