/*
 * Checks where the lightboxes for long screenshots and recordings place their column, rail, player
 * and side panel, and how the long image zooms and scrolls. Most long-screenshot tests read two
 * constant layouts that differ in the top of their work area, so changing either one moves the
 * expected numbers in several tests. Scroll origins are in image points and pointer positions in
 * view points, with the zoom converting between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Island/LightboxLayouts.h"

namespace qel {
namespace {

using geometry::Point;
using geometry::Rect;
using IslandMetrics::VerticalRange;
using Layout = LongScreenshotLightboxLayout;

// The four stored values, so failures print them.
std::tuple<double, double, double, double> values(const Rect& r) {
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

// A 1440 x 900 window whose work area starts under a 25-point bar; a tall image.
const Layout kTall({1440, 900}, {0, 25, 1440, 800}, {1000, 5000}, std::nullopt);
// The same window with the work area at the top, so the bars alone cover the column.
const Layout kFlush({1440, 900}, {0, 0, 1440, 800}, {1000, 5000}, std::nullopt);

TEST(LongScreenshotLightboxLayout, Geometry) {
    // The column spans the full window height, but its width is the work area's less 164: the 120
    // rail with 22 on both sides. 1440 - 164 = 1276, and the rail starts 22 further on, at 1298.
    EXPECT_EQ(values(kTall.column()), values(Rect(0, 0, 1276, 900)));
    EXPECT_EQ(values(kTall.rail()), values(Rect(1298, 101, 120, 632)));
    EXPECT_EQ(kTall.railScale(), 0.12);
    // The scale is the rail width over the image width, 120 / 1000, so the 5000-point image
    // becomes 600 tall and fits inside the 632 rail.
    EXPECT_EQ(values(kTall.railImage()), values(Rect(1298, 101, 120, 600)));
    // Insets count from the window edges, not the work area's. The work area ends at 825, so the
    // bottom values 171 and 155 include the 75 points beneath it.
    EXPECT_EQ(kTall.padding(), (Layout::Insets{101, 171}));
    EXPECT_EQ(kTall.visibleInsets(), (Layout::Insets{93, 155}));
    EXPECT_EQ(kTall.bottomBarTop(), 757);
    EXPECT_EQ(kTall.textRowTop(), 705);
    EXPECT_EQ(kTall.betweenBars(true), (VerticalRange{85, 705}));
    EXPECT_EQ(kTall.betweenBars(false), (VerticalRange{85, 757}));

    const Layout docked({1440, 900}, {0, 25, 1440, 800}, {1000, 5000}, Rect(1072, 41, 352, 764));
    // The panel's left edge replaces the work area's right edge: 1072 - 164 = 908.
    EXPECT_EQ(values(docked.column()), values(Rect(0, 0, 908, 900))) << "the docked panel takes the right";
    EXPECT_EQ(values(docked.rail()), values(Rect(930, 101, 120, 632)));

    const Layout empty({1440, 900}, {0, 25, 1440, 800}, {0, -4}, std::nullopt);
    // Sides of zero or less are raised to 1, which keeps the divisions by the image width in the
    // scales finite.
    EXPECT_EQ(empty.image, (WindowSize{1, 1}));
    EXPECT_EQ(empty, (Layout({1440, 900}, {0, 25, 1440, 800}, {1, 1}, std::nullopt)));
    EXPECT_FALSE(empty == docked);
    const Layout squeezed({200, 100}, {0, 0, 100, 50}, {10, 10}, std::nullopt);
    // 100 - 164 is negative, so the width is held at 1. The rail height is held at 1 in the same
    // way.
    EXPECT_EQ(squeezed.column().size.width, 1);
    EXPECT_EQ(squeezed.rail().size.height, 1);
}

TEST(LongScreenshotLightboxLayout, Zoom) {
    struct Case {
        double imageWidth;
        double initial;
    };
    // The fit leaves 56 on both sides of the column: 1200 - 112 = 1088, and 1088 / 2000 = 0.544.
    // Opening never enlarges, so 800 gives 1 rather than 1.36, and 10000 is raised from 0.1088 to
    // the minimum 0.25.
    for (const auto& c : {Case{800, 1}, Case{2000, 0.544}, Case{10000, 0.25}}) {
        const Layout layout({1440, 900}, {0, 0, 1364, 800}, {c.imageWidth, 1000}, std::nullopt);  // column 1200
        EXPECT_DOUBLE_EQ(layout.initialZoom(), c.initial) << c.imageWidth;
    }
    EXPECT_EQ(Layout({1440, 900}, {0, 0, 1364, 800}, {800, 1000}, std::nullopt).fitZoom(), 1.36);

    struct Step {
        double from;
        double in;
        double out;
    };
    // A zoom very near a step counts as being on it: 0.995 goes in to 1.25, not to 1, while 0.98
    // is far enough away to stop at 1. Without that tolerance a press could appear to do nothing.
    for (const auto& s : {Step{1, 1.25, 0.75}, Step{0.98, 1, 0.75}, Step{0.995, 1.25, 0.75}, Step{2, 2, 1.5},
                          Step{1.005, 1.25, 0.75}, Step{0.3, 0.33, 0.25}, Step{0.1, 0.25, 0.25}}) {
        EXPECT_EQ(Layout::zoomIn(s.from), s.in) << s.from;
        EXPECT_EQ(Layout::zoomOut(s.from), s.out) << s.from;
    }
    EXPECT_EQ(Layout::clamp(5), 2);
    EXPECT_EQ(Layout::clamp(0.1), 0.25);
    // Comparisons with NaN are false, so a plain min and max could let it through. It has to end
    // at the minimum.
    EXPECT_EQ(Layout::clamp(std::nan("")), 0.25);
}

TEST(LongScreenshotLightboxLayout, Scrolling) {
    const WindowSize view{1276, 900};
    const Layout wide({1440, 900}, {0, 25, 1440, 800}, {2000, 5000}, std::nullopt);
    const Layout shortImage({1440, 900}, {0, 25, 1440, 800}, {1000, 300}, std::nullopt);
    struct Case {
        std::string name;
        const Layout* layout;
        Point origin;
        double zoom;
        Point expected;
    };
    // The origin is the image point at the view's top left, so negative values show space before
    // the image. For kTall, x is (1000 - 1276) / 2 = -138 and y runs from -101 to 5000 - 900 + 171
    // = 4271. For the short image that upper limit would be -429, below the lower one, and the top
    // limit wins.
    const Case cases[] = {
        {"a narrow image is centred whatever x is", &kTall, {500, 300}, 1, {-138, 300}},
        {"a wide image stops a gutter before its left", &wide, {-100, 300}, 1, {-56, 300}},
        {"and a gutter after its right", &wide, {5000, 300}, 1, {780, 300}},
        {"the top may show the padding", &kTall, {0, -500}, 1, {-138, -101}},
        {"the bottom too", &kTall, {0, 10000}, 1, {-138, 4271}},
        {"an image shorter than the view starts under the top bar", &shortImage, {0, 50}, 1, {-138, -101}},
        {"zoom 2 halves the view in image points", &wide, {0, -500}, 2, {0, -50.5}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.layout->constrain(c.origin, c.zoom, view), c.expected) << c.name;

    const Point atZero = kTall.constrain({0, 0}, 0, view);
    EXPECT_TRUE(std::isfinite(atZero.x) && std::isfinite(atZero.y)) << "zoom 0 is taken as 0.0001";

    // Image row 1000 is put 50 view points below the top, so the origin is 1000 - 50.
    EXPECT_EQ(kTall.origin(1000, 50, 1), (Point{-138, 950}));
    EXPECT_EQ(kTall.openingOrigin(2000.0, 0, 1), (Point{-138, 2000 - 900 * 0.38}));
    // An opening row is placed 105 below the view's top, which would give -105 here. The scroll
    // limit raises it to -101.
    EXPECT_EQ(kTall.openingOrigin(std::nullopt, 0, 1), (Point{-138, -101})) << "row 0 landed under the bar, constrained";
    EXPECT_EQ(kTall.openingOrigin(std::nullopt, 1000, 1), (Point{-138, 1000 - 105}));
    EXPECT_EQ(values(kTall.imageFrame({-138, 950}, 1)), values(Rect(138, -950, 1000, 5000)));
    EXPECT_EQ(values(kTall.imageFrame({10, 20}, 0.5)), values(Rect(-5, -10, 500, 2500)));
    EXPECT_EQ(kTall.originY(1093, 1), 1000);
    // The top inset is a view distance, so it is divided by the zoom before it is subtracted: 93 /
    // 0.5 = 186.
    EXPECT_EQ(kTall.originY(1093, 0.5), 1093 - 186);
}

TEST(LongScreenshotLightboxLayout, VisibleRanges) {
    const WindowSize view{1276, 900};
    struct Case {
        std::string name;
        double originY;
        VerticalRange expected;
    };
    // The insets trim the view first, then the image bounds clamp both ends: 1000 + 93 = 1093 and
    // 1000 + 900 - 155 = 1745.
    const Case cases[] = {
        {"middle", 1000, {1093, 1745}},
        {"above the image", -500, {0, 245}},
        {"far above: an empty range at 0", -2000, {0, 0}},
        {"below the image", 6000, {5000, 5000}},
    };
    for (const auto& c : cases) EXPECT_EQ(kTall.visible({0, c.originY}, 1, view), c.expected) << c.name;
}

TEST(LongScreenshotLightboxLayout, AutoScroll) {
    // visibleInsets (68, 180) with the 900-high view.
    struct Case {
        double pointer;
        double step;
    };
    // Scrolling starts 28 inside the visible edges, at 68 + 28 = 96 and 720 - 28 = 692. The step
    // is half the distance past that line, so 90 gives -3 and 700 gives 4, until it stops growing
    // at 26.
    for (const auto& c : {Case{90, -3}, Case{0, -26}, Case{96, 0}, Case{300, 0}, Case{692, 0}, Case{700, 4}, Case{900, 26}}) {
        EXPECT_EQ(kFlush.autoscroll(c.pointer, 900), c.step) << c.pointer;
    }
    // Top edge 124, bottom edge 616.
    for (const auto& c : {Case{68, -16}, Case{12, -28}, Case{123, -1}, Case{124, 0}, Case{300, 0}, Case{616, 0},
                          Case{646, 5}, Case{1000, 28}}) {
        EXPECT_EQ(kFlush.marqueeAutoscroll(c.pointer), c.step) << c.pointer;
    }
}

TEST(LongScreenshotLightboxLayout, CurrentPage) {
    struct Page {
        double top;
    };
    const std::vector<Page> pages = {{0}, {1000}, {2000}};
    // Page 1 is current although its top lies 100 below the start of the range, so a page need not
    // have reached the top of the view.
    EXPECT_EQ(Layout::currentPage({900, 1300}, pages), 1u);
    EXPECT_EQ(Layout::currentPage({0, 100}, pages), 0u);
    EXPECT_EQ(Layout::currentPage({2000, 2100}, pages), 2u);
    EXPECT_EQ(Layout::currentPage({0, 100}, std::vector<Page>{{50}, {1000}}), 0u) << "no page qualifies";
    EXPECT_EQ(Layout::currentPage({0, 100}, std::vector<Page>{}), std::nullopt);
}

TEST(LightboxPanel, Placement) {
    using P = IslandMetrics::LightboxPanelPlacement;
    const P docked = IslandMetrics::lightboxPanel(true, {0, 0, 1144, 800}, {100, 180});
    // ASSERT stops the test here on a mismatch, before the optional frame is dereferenced below.
    ASSERT_EQ(docked.kind, P::Kind::docked);
    // The panel sits 16 from the right: 1144 - 16 - 352 = 776. One point less of width, as in the
    // next case, turns it into a drawer.
    EXPECT_EQ(values(*docked.frame()), values(Rect(776, 16, 352, 764)));
    EXPECT_TRUE(docked.docked().has_value());
    EXPECT_FALSE(docked.isDrawer());

    const P drawer = IslandMetrics::lightboxPanel(true, {0, 0, 1143, 800}, {100, 180});
    ASSERT_TRUE(drawer.isDrawer());
    // The drawer fills the given vertical range less 8 at both ends, 108 to 172. A range of 10
    // would leave -6, so its height is held at 0.
    EXPECT_EQ(values(*drawer.frame()), values(Rect(775, 108, 352, 64)));
    EXPECT_FALSE(drawer.docked().has_value());
    EXPECT_EQ(IslandMetrics::lightboxPanel(true, {0, 0, 1143, 800}, {100, 110}).frame()->size.height, 0);

    const P hidden = IslandMetrics::lightboxPanel(false, {0, 0, 1144, 800}, {100, 180});
    EXPECT_EQ(hidden, P::hidden());
    EXPECT_FALSE(hidden.frame().has_value());
    EXPECT_FALSE(hidden.isDrawer());
    EXPECT_EQ(docked, P::docked(Rect(776, 16, 352, 764)));
    EXPECT_FALSE(docked == P::drawer(Rect(776, 16, 352, 764)));
    EXPECT_FALSE(docked == P::docked(Rect(776, 16, 352, 765)));
}

TEST(RecordingLightbox, Layouts) {
    struct Case {
        std::string name;
        Rect area;
        WindowSize recorded;
        std::optional<Rect> panel;
        Rect column;
        Rect player;
        double barWidth;
    };
    // The fitted movie is 694 * 1.6 = 1110.4 wide, cut to 1110, and is centred at 32 + (1376 -
    // 1110) / 2 = 165. The bar follows the player's width but is at least 760, and the column's
    // width caps it even below that minimum.
    const Case cases[] = {
        {"full-size movie fitted by height", {0, 0, 1440, 900}, {1280, 800}, std::nullopt, {32, 72, 1376, 694},
         {165, 72, 1110, 694}, 1110},
        {"a small movie keeps its size and the bar its minimum", {0, 0, 1440, 900}, {400, 250}, std::nullopt,
         {32, 72, 1376, 694}, {520, 294, 400, 250}, 760},
        {"a narrow column caps the bar", {0, 0, 700, 900}, {400, 250}, std::nullopt, {32, 72, 636, 694},
         {150, 294, 400, 250}, 636},
        {"a docked panel takes the right", {0, 0, 1440, 900}, {400, 250}, Rect(1072, 16, 352, 864), {32, 72, 1008, 694},
         {336, 294, 400, 250}, 760},
        {"no room: empty column and player", {0, 0, 50, 100}, {400, 250}, std::nullopt, {32, 72, 0, 0}, {32, 72, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        const auto layout = IslandMetrics::recordingLightboxLayout(c.area, c.recorded, 1.6, c.panel);
        EXPECT_EQ(values(layout.column), values(c.column)) << c.name;
        EXPECT_EQ(values(layout.player), values(c.player)) << c.name;
        EXPECT_EQ(layout.barWidth, c.barWidth) << c.name;
        EXPECT_EQ(layout, (IslandMetrics::RecordingLightboxLayout{c.column, c.player, c.barWidth})) << c.name;
    }
    EXPECT_EQ(IslandMetrics::recordingLightboxBetweenBars({0, 0, 1440, 900}), (VerticalRange{60, 782}));
    // The lower limit would be 100 - 118 = -18. It is raised to the upper one, giving an empty
    // range instead of a reversed one.
    EXPECT_EQ(IslandMetrics::recordingLightboxBetweenBars({0, 0, 100, 100}), (VerticalRange{60, 60}));
}

}  // namespace
}  // namespace qel
