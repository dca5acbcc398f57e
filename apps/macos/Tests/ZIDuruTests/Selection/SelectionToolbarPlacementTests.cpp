/*
 * Pins down the geometry of the selection toolbar, its icon, menus and submenus, the floating HUD,
 * and the choice of a display. The tests feed literal rectangles to static calls and compare exact
 * coordinates, mostly against kOne. y grows upward, so a rectangle's origin is its lower left
 * corner and a larger y is higher on the screen. Clamped results usually sit 8 points inside the
 * work area, and an empty display list is tried as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Selection/SelectionToolbarPlacement.h"
#include "Windows/DisplaySelection.h"

namespace qel {
namespace {

using Display = SelectionToolbarPlacement::Display;
using Pos = SelectionToolbarPosition;

// One 1000 x 800 display whose work area leaves a 25-point bar at the top.
const std::vector<Display> kOne = {{{0, 0, 1000, 800}, {0, 0, 1000, 775}}};

TEST(SelectionToolbarLayout, VisibleCommandCount) {
    struct Case {
        std::string name;
        std::vector<double> widths;
        std::optional<std::vector<double>> ending;
        std::int64_t expected;
    };
    // An ending width replaces the plain width of a command when it is the last one shown. With
    // 80, 80, 80, 90 an ending width of 80 lets the fourth fit; with 80 four times, one of 90
    // pushes it out. A missing entry falls back to the plain width.
    const Case cases[] = {
        {"four commands fit in 414", {80, 80, 80, 80}, std::nullopt, 4},
        {"five need the more button, three fit", {80, 80, 80, 80, 80}, std::nullopt, 3},
        {"no commands", {}, std::nullopt, 0},
        {"a single command that does not fit", {400}, std::nullopt, 0},
        {"a narrower ending width lets all fit", {80, 80, 80, 90}, std::vector<double>{0, 0, 0, 80}, 4},
        {"a wider ending width does not", {80, 80, 80, 80}, std::vector<double>{0, 0, 0, 90}, 3},
        {"ending widths shorter than the commands keep the plain width", {80, 80, 80, 80}, std::vector<double>{0}, 4},
        {"empty ending widths", {80, 80, 80, 80}, std::vector<double>{}, 4},
    };
    for (const auto& c : cases) {
        std::optional<std::span<const double>> ending;
        if (c.ending) ending = std::span<const double>(*c.ending);
        EXPECT_EQ(SelectionToolbarLayout::visibleCommandCount(60, c.widths, ending), c.expected) << c.name;
    }
}

TEST(SelectionToolbarPlacement, ToolbarFrame) {
    struct Case {
        std::string name;
        WindowSize size;
        std::optional<ScreenRect> selection;
        geometry::Point pointer;
        Pos position;
        std::optional<ScreenRect> expected;
    };
    // The gap to the selection is 8 points: 300 + 20 + 8 = 328 above, 300 - 8 - 30 = 262 below.
    // Without a usable selection the pointer stands for a line reaching 10 points up and down, so
    // y 300 gives 318 or 252. The side asked for is a preference: above the selection at 740 the
    // toolbar would end at 798, past the limit of 767, so it goes below to 702.
    const Case cases[] = {
        {"above the selection, centred on it", {100, 30}, ScreenRect{400, 300, 200, 20}, {450, 310}, Pos::above,
         ScreenRect{450, 328, 100, 30}},
        {"below first when asked", {100, 30}, ScreenRect{400, 300, 200, 20}, {450, 310}, Pos::below,
         ScreenRect{450, 262, 100, 30}},
        {"pointer position follows the pointer's x", {100, 30}, ScreenRect{400, 300, 200, 20}, {420, 310}, Pos::pointer,
         ScreenRect{370, 328, 100, 30}},
        {"pointer near the bottom of a tall selection goes below", {100, 30}, ScreenRect{400, 300, 200, 100}, {450, 310},
         Pos::pointer, ScreenRect{400, 262, 100, 30}},
        {"no room above", {100, 30}, ScreenRect{400, 740, 200, 20}, {450, 750}, Pos::above, ScreenRect{450, 702, 100, 30}},
        {"a selection of height 0 uses the pointer line", {100, 30}, ScreenRect{400, 300, 200, 0}, {500, 300}, Pos::above,
         ScreenRect{450, 318, 100, 30}},
        {"pointer line, below when asked", {100, 30}, std::nullopt, {500, 300}, Pos::below, ScreenRect{450, 252, 100, 30}},
        {"pointer line at the bottom goes above", {100, 30}, std::nullopt, {500, 5}, Pos::below, ScreenRect{450, 23, 100, 30}},
        {"wider than the work area lands at its left margin", {1200, 30}, ScreenRect{400, 300, 200, 20}, {450, 310}, Pos::above,
         ScreenRect{8, 328, 1200, 30}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectionToolbarPlacement::frame(c.size, c.selection, c.pointer, c.position, kOne), c.expected) << c.name;
    }
    EXPECT_EQ(SelectionToolbarPlacement::frame({100, 30}, std::nullopt, {0, 0}, Pos::above, {}), std::nullopt);
}

TEST(SelectionToolbarPlacement, IconAndMovedIcon) {
    const auto icon = SelectionToolbarPlacement::iconFrame(20, 30, ScreenRect{400, 300, 200, 20}, {420, 310}, kOne);
    EXPECT_EQ(icon, (ScreenRect{410, 328, 20, 20})) << "pointer below the toolbar's middle: at its bottom";
    EXPECT_FALSE(SelectionToolbarPlacement::iconFrame(20, 30, std::nullopt, {0, 0}, {}));

    const ScreenRect toolbar{100, 100, 200, 30};
    const ScreenRect iconAt{100, 100, 20, 20};
    EXPECT_EQ(SelectionToolbarPlacement::frameAroundMovedIcon(toolbar, iconAt, {150, 120, 20, 20}, kOne),
              (ScreenRect{150, 120, 200, 30}));
    EXPECT_EQ(SelectionToolbarPlacement::frameAroundMovedIcon(toolbar, iconAt, {950, 120, 20, 20}, kOne),
              (ScreenRect{792, 120, 200, 30}))
        << "clamped to the work area";
    // Clamping alone would give x 792 and a right edge of 992, but the icon ends at 985 + 20 =
    // 1005. Holding the icon wins, so x becomes 1005 - 200 = 805.
    EXPECT_EQ(SelectionToolbarPlacement::frameAroundMovedIcon(toolbar, iconAt, {985, 120, 20, 20}, kOne),
              (ScreenRect{805, 120, 200, 30}))
        << "the icon stays inside the toolbar over the work area";
    EXPECT_EQ(SelectionToolbarPlacement::frameAroundMovedIcon(toolbar, iconAt, {2000, 5000, 20, 20}, {}),
              (ScreenRect{2000, 5000, 200, 30}))
        << "no displays: the shifted position";
}

TEST(SelectionToolbarMenuLayout, Size) {
    EXPECT_EQ(SelectionToolbarMenuLayout::size(100, 3, 1), (WindowSize{108, 2 * 3 + 28 * 3 + 9 + 8}));
    EXPECT_EQ(SelectionToolbarMenuLayout::size(100, -2, -1), (WindowSize{108, 8}));
}

TEST(SelectionToolbarMenuPlacement, SideAndHeight) {
    // Work area from y 0 to 775: room below = anchor.y - 12, room above = 763 - (anchor top + 4).
    struct Case {
        std::string name;
        double height;
        ScreenRect anchor;
        std::optional<ScreenRect> expected;
    };
    // The menu keeps 4 points from its anchor: 400 - 4 - 100 = 296 below, 50 + 20 + 4 = 74 above.
    // In the second row the room below is 132 - 12 = 120, so the height drops from 200 to 120. The
    // 30-point menu is not shrunk although only 20 points are free below; it is raised to y 8 and
    // overlaps the anchor.
    const Case cases[] = {
        {"fits below", 100, {50, 400, 40, 20}, ScreenRect{50, 296, 60, 100}},
        {"taller than both sides: the larger, below, shrunk to its room", 200, {50, 132, 40, 603}, ScreenRect{50, 8, 60, 120}},
        {"small menus keep their height", 30, {50, 32, 40, 717}, ScreenRect{50, 8, 60, 30}},
        {"fits above only", 100, {50, 50, 40, 20}, ScreenRect{50, 74, 60, 100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectionToolbarMenuPlacement::frame({60, c.height}, c.anchor, kOne), c.expected) << c.name;
    }
    EXPECT_FALSE(SelectionToolbarMenuPlacement::frame({60, 100}, {0, 0, 1, 1}, {}));
}

TEST(SelectionToolbarSubmenuPlacement, Sides) {
    struct Case {
        std::string name;
        ScreenRect parent;
        double width;
        double expectedX;
    };
    // The right side is tried first: 100 + 200 + 4 = 304. In the third row 288 points are free on
    // the left and 992 - 804 = 188 on the right, so left wins and x is clamped to 8. In the last
    // row both sides have 234; the tie goes right, clamped to 992 - 300 = 692.
    const Case cases[] = {
        {"right of the parent", {100, 300, 200, 200}, 150, 304},
        {"left when the right is full", {700, 300, 200, 200}, 150, 546},
        {"neither: more room on the left", {300, 300, 500, 200}, 400, 8},
        {"neither, equal room: right, clamped", {246, 300, 508, 200}, 300, 692},
    };
    for (const auto& c : cases) {
        const auto frame = SelectionToolbarSubmenuPlacement::frame({c.width, 100}, {c.parent.x, 400, c.parent.width, 28},
                                                                   c.parent, kOne);
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->x, c.expectedX) << c.name;
        // The submenu's top lies 4 points above the top of its row, which is at 428, whichever
        // side was taken.
        EXPECT_EQ(frame->y, 400 + 28 + 4 - 100) << c.name;
    }
    const auto tall = SelectionToolbarSubmenuPlacement::frame({100, 2000}, {100, 400, 100, 28}, {100, 300, 100, 200}, kOne);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->height, 759);
}

TEST(GlassHUDPlacement, HomeAndClamp) {
    // Home is centred across the display holding the point, (1000 - 200) / 2 = 400. A point on no
    // display uses the fallback display, and without one the origin is returned.
    EXPECT_EQ(GlassHUDPlacement::home({200, 50}, {500, 400}, kOne, std::nullopt), (geometry::Point{400, 24}));
    EXPECT_EQ(GlassHUDPlacement::home({200, 50}, {5000, 400}, kOne, std::nullopt), (geometry::Point{0, 0}));
    EXPECT_EQ(GlassHUDPlacement::home({200, 50}, {5000, 400}, kOne, kOne[0]), (geometry::Point{400, 24}));

    EXPECT_EQ(GlassHUDPlacement::clamped({-50, 900, 200, 50}, kOne, std::nullopt), (geometry::Point{-50, 900}))
        << "no overlap and no fallback";
    EXPECT_EQ(GlassHUDPlacement::clamped({-50, 760, 200, 50}, kOne, std::nullopt), (geometry::Point{8, 717}));
    // The oversized HUD is aligned by its right edge, 1000 - 8 - 2000 = -1008, whereas the
    // oversized toolbar above starts at the left margin.
    EXPECT_EQ(GlassHUDPlacement::clamped({0, 0, 2000, 50}, kOne, std::nullopt), (geometry::Point{-1008, 8}))
        << "the upper bound wins";
}

TEST(DisplaySelection, NearestDisplay) {
    const std::vector<ScreenRect> frames = {{0, 0, 100, 100}, {200, 0, 100, 100}};
    EXPECT_EQ(DisplaySelection::index(100, 100, frames), 0u) << "edges included";
    EXPECT_EQ(DisplaySelection::index(250, 50, frames), 1u);
    EXPECT_EQ(DisplaySelection::index(150, 50, frames), 0u) << "a tie goes to the earlier";
    EXPECT_EQ(DisplaySelection::index(180, 50, frames), 1u);
    // A NaN coordinate still gives a usable index as long as there is a display; the empty list
    // below gives none.
    EXPECT_EQ(DisplaySelection::index(std::nan(""), 50, frames), 0u);
    EXPECT_EQ(DisplaySelection::index(1, 1, {}), std::nullopt);
}

}  // namespace
}  // namespace qel
