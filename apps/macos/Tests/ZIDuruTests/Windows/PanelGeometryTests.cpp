/*
 * Checks where the panel and the settings window go, which display is chosen for a point, and what
 * is revealed at launch. A wanted size is first fitted to the area and then placed by an anchor,
 * or by an offset counted from the top left; y grows upward, so offsets are subtracted from the
 * top. A panel keeps its anchor as long as its frame is the one the anchor would give, and follow
 * relies on this when the area changes. LaunchPresentation carries state from one resolve to the
 * next, so the order of calls in its test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Windows/DisplaySelection.h"
#include "Windows/PanelGeometry.h"
#include "Windows/PanelPlacement.h"

namespace qel {
namespace {

using Point = PanelAnchor::Point;
// This area does not start at y = 0, so a calculation that leaves out the area's origin gives a
// wrong result.
const ScreenRect kLaptop{0, 25, 1440, 875};
const ScreenRect kWide{0, 0, 1920, 1080};

TEST(ScreenRect, ContainsAllFourEdges) {
    const ScreenRect r{10, 20, 100, 50};
    EXPECT_TRUE(r.contains(10, 20));
    // The far edges count as inside: 10 + 100 = 110 and 20 + 50 = 70. Comparisons with NaN are
    // false, so such a point lies in no rectangle.
    EXPECT_TRUE(r.contains(110, 70));
    EXPECT_FALSE(r.contains(110.001, 70));
    EXPECT_FALSE(r.contains(std::nan(""), 30));
}

TEST(DisplaySelection, SharedEdgesSingleDisplaysAndTies) {
    // x = 100 lies in both displays because edges are inclusive, so the order of the list decides.
    const std::vector<ScreenRect> side = {{0, 0, 100, 100}, {100, 0, 100, 100}};
    EXPECT_EQ(DisplaySelection::index(100, 50, side), 0u) << "a shared edge belongs to the first";
    const std::vector<ScreenRect> one = {{0, 0, 100, 100}};
    EXPECT_EQ(DisplaySelection::index(500, 500, one), 0u) << "a lone display is chosen even when it misses";
    // The point at y = 150 is 50 from either display. One point higher it is 51 from the first and
    // 49 from the second.
    const std::vector<ScreenRect> apart = {{0, 0, 100, 100}, {0, 200, 100, 100}};
    EXPECT_EQ(DisplaySelection::index(50, 150, apart), 0u) << "same distance: the earlier";
    EXPECT_EQ(DisplaySelection::index(50, 151, apart), 1u);
}

TEST(PanelGeometry, Fit) {
    struct Case {
        std::string name;
        WindowSize size;
        ScreenRect area;
        PanelGeometry::Fitted expected;
    };
    // The lower bound is 320 by 400, itself cut down to the area, and it wins over the margin: in
    // the area 50 high, two margins of 12 would leave 26, yet the height is 50. Normally the
    // margin is 16, so 1000 by 800 leaves at most 968 by 768. The smaller margins agree with a
    // quarter of the shorter side rounded down: 50 gives 12 and 40 gives 10.
    const Case cases[] = {
        {"a flat area: the lower bound beats the margin", {500, 680}, {0, 0, 1000, 50}, {{500, 50}, 12}},
        {"never below the lower bound", {100, 100}, {0, 0, 1000, 800}, {{320, 400}, 16}},
        {"capped by the area less both margins", {2000, 2000}, {7, 9, 1000, 800}, {{968, 768}, 16}},
        {"a small area lowers the bound", {500, 680}, {0, 0, 200, 300}, {{200, 300}, 16}},
        {"a tiny area lowers the margin", {10, 10}, {0, 0, 40, 40}, {{40, 40}, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(PanelGeometry::fit(c.size, c.area), c.expected) << c.name;
    // Each axis is cut down on its own: 320 becomes 300 and 400 becomes 350.
    EXPECT_EQ(PanelGeometry::minimumSizeIn({0, 0, 300, 350}), (WindowSize{300, 350}));
    EXPECT_EQ(SettingsGeometry::minimumSizeIn({0, 0, 1000, 350}), (WindowSize{320, 350}));
}

TEST(PanelGeometry, AnchoredFrames) {
    struct Case {
        std::string name;
        Point point;
        ScreenRect area;
        WindowSize size;
        ScreenRect expected;
    };
    // On the laptop area the bottom-right frame has x = 1440 - 16 - 500 = 924 and y = 25 + 16 =
    // 41. In the low area the panel takes the full height, so its bottom margin gives way and y is
    // 0. Centred, the spare height of 195 halves to 97.5, and 25 + 97.5 rounds down to 122.
    const Case cases[] = {
        {"bottom right, margins kept", Point::bottomRight, kLaptop, {500, 680}, {924, 41, 500, 680}},
        {"bottom right in a low area fills the height", Point::bottomRight, {0, 0, 1000, 300}, {500, 680}, {484, 0, 500, 300}},
        {"too wide keeps the left edge", Point::bottomRight, {100, 0, 300, 1000}, {500, 500}, {100, 16, 300, 500}},
        {"centre floors the halves", Point::center, kLaptop, {500, 680}, {470, 122, 500, 680}},
    };
    for (const Case& c : cases) EXPECT_EQ((PanelAnchor{c.point, c.area}.frame(c.size)), c.expected) << c.name;
    EXPECT_EQ(PanelGeometry::dockedFrame(kLaptop, {500, 680}), (ScreenRect{924, 41, 500, 680}));
}

TEST(PanelGeometry, ConstrainAndFollow) {
    EXPECT_EQ(PanelGeometry::constrain({-50, -50, 2000, 2000}, {10, 20, 1000, 800}), (ScreenRect{10, 20, 1000, 800}));
    // x moves to 1000 - 200 = 800. The top already touches 700 + 100 = 800, which is allowed, so y
    // stays.
    EXPECT_EQ(PanelGeometry::constrain({900, 700, 200, 100}, {0, 0, 1000, 800}), (ScreenRect{800, 700, 200, 100}));

    const PanelAnchor anchor{Point::bottomRight, kLaptop};
    const ScreenRect docked{924, 41, 500, 680};
    // The anchor is applied again in the new area: x = 1920 - 16 - 500 = 1404 and y = 16.
    EXPECT_EQ(PanelGeometry::follow(docked, anchor, kWide),
              (PanelGeometry::Followed{{1404, 16, 500, 680}, PanelAnchor{Point::bottomRight, kWide}}))
        << "an untouched panel follows its anchor";
    // Half a point of difference is enough to count as moved.
    EXPECT_EQ(PanelGeometry::follow({924.5, 41, 500, 680}, anchor, kWide),
              (PanelGeometry::Followed{{924.5, 41, 500, 680}, std::nullopt}))
        << "a moved panel stays and loses the anchor";
    EXPECT_EQ(PanelGeometry::follow({924, 41, 500, 681}, anchor, kWide),
              (PanelGeometry::Followed{{1404, 16, 500, 681}, PanelAnchor{Point::bottomRight, kWide}}))
        << "a size the anchor gives back still counts as untouched";
    // On the laptop area the anchor would cut the height to 875 - 32 = 843, so a frame 900 high
    // cannot have come from it. The anchor is dropped, and the frame is cut to 600 high and moved
    // left to x = 500.
    EXPECT_EQ(PanelGeometry::follow({924, 41, 500, 900}, anchor, {0, 0, 1000, 600}),
              (PanelGeometry::Followed{{500, 0, 500, 600}, std::nullopt}))
        << "a frame the anchor would not give is constrained";
    EXPECT_EQ(PanelGeometry::follow({1800, 900, 500, 680}, std::nullopt, kWide),
              (PanelGeometry::Followed{{1420, 400, 500, 680}, std::nullopt}));
}

TEST(SettingsGeometry, CenteredFrame) {
    // The wanted size is 1000 by 720, so x is 440 / 2 = 220 and y is 25 + 77.5, rounded down to
    // 102. A smaller area is filled completely.
    EXPECT_EQ(SettingsGeometry::centeredFrame(kLaptop), (ScreenRect{220, 102, 1000, 720}));
    EXPECT_EQ(SettingsGeometry::centeredFrame({10, 10, 800, 600}), (ScreenRect{10, 10, 800, 600}));
}

TEST(PanelPlacement, RestoredFrame) {
    const ScreenRect area{0, 0, 1000, 800};
    struct Case {
        std::string name;
        PanelOffset offset;
        WindowSize size;
        ScreenRect expected;
    };
    // The size is settled before the offset is applied. In the first row the height grows from 200
    // to 400, so y is 800 - 100 - 400 = 300. Unlike anchored frames, restored ones may touch the
    // edges.
    const Case cases[] = {
        {"a small size is raised to the lower bound", {100, 100}, {200, 200}, {100, 300, 320, 400}},
        {"a huge offset stops at the right and bottom edges", {5000, 5000}, {500, 680}, {500, 0, 500, 680}},
        {"a negative offset stops at the left and top edges", {-50, -50}, {500, 680}, {0, 120, 500, 680}},
        {"larger than the area fills it", {0, 0}, {2000, 2000}, {0, 0, 1000, 800}},
        {"no margin: touching the edges is kept", {0, 0}, {500, 680}, {0, 120, 500, 680}},
    };
    for (const Case& c : cases) EXPECT_EQ(PanelGeometry::restoredFrame(c.offset, c.size, area), c.expected) << c.name;
}

TEST(PanelPlacement, SummonFrame) {
    const WindowSize size{500, 680};
    const PanelAnchor center{Point::center, kLaptop};
    const PanelAnchor corner{Point::bottomRight, kLaptop};
    // The stored offset is passed on purpose: this placement and the centred one ignore it and
    // return an anchor.
    EXPECT_EQ(PanelGeometry::summonFrame(PanelPlacement::bottomRight, kLaptop, size, PanelOffset{1, 1}),
              (PanelGeometry::Summoned{{924, 41, 500, 680}, corner}));
    EXPECT_EQ(PanelGeometry::summonFrame(PanelPlacement::center, kLaptop, size, PanelOffset{1, 1}),
              (PanelGeometry::Summoned{{470, 122, 500, 680}, center}));
    // Without a stored offset the last position falls back to the centre and its anchor.
    EXPECT_EQ(PanelGeometry::summonFrame(PanelPlacement::lastPosition, kLaptop, size, std::nullopt),
              (PanelGeometry::Summoned{PanelGeometry::centeredFrame(kLaptop, size), center}));
    // The top is 900, so y is 900 - 30 - 680 = 190. A restored position carries no anchor, so
    // follow will leave it in place as far as it fits.
    EXPECT_EQ(PanelGeometry::summonFrame(PanelPlacement::lastPosition, kLaptop, size, PanelOffset{40, 30}),
              (PanelGeometry::Summoned{{40, 190, 500, 680}, std::nullopt}));
    EXPECT_EQ(fromRawValue<PanelPlacement>("lastPosition"), PanelPlacement::lastPosition);
    // An unknown raw value gives nullopt instead of a default placement.
    EXPECT_EQ(fromRawValue<PanelPlacement>("left"), std::nullopt);
}

TEST(LaunchPresentation, ResolvesOnce) {
    using State = AppStartupParams::State;
    using D = LaunchPresentation::Destination;
    // The unavailable state uses up the reveal without settling the decision. The later ready
    // state therefore settles it but returns nothing, which avoids revealing the panel twice.
    LaunchPresentation a(true);
    EXPECT_EQ(a.resolve(State::unavailable), D::panel);
    EXPECT_FALSE(a.resolved) << "unavailable leaves the decision open";
    EXPECT_EQ(a.resolve(State::ready), std::nullopt) << "the panel was already revealed";
    EXPECT_TRUE(a.resolved);
    EXPECT_EQ(a.resolve(State::onboarding), std::nullopt);

    // Onboarding settles the decision but leaves revealPanel set, and a ready state that follows
    // still returns nothing.
    LaunchPresentation b(true);
    EXPECT_EQ(b.resolve(State::onboarding), D::onboarding);
    EXPECT_TRUE(b.revealPanel);
    EXPECT_EQ(b.resolve(State::ready), std::nullopt);

    // With a false argument neither state reveals the panel, yet ready still settles the decision.
    LaunchPresentation c(false);
    EXPECT_EQ(c.resolve(State::unavailable), std::nullopt);
    EXPECT_EQ(c.resolve(State::ready), std::nullopt);
    EXPECT_TRUE(c.resolved);

    // When ready comes first, the panel is revealed and the flag is cleared in the same call.
    LaunchPresentation d(true);
    EXPECT_EQ(d.resolve(State::ready), D::panel);
    EXPECT_FALSE(d.revealPanel);
}

}  // namespace
}  // namespace qel
