/*
 * Checks how a pointer position becomes a list of selectable areas. First the window under the
 * pointer is found and cut to what the displays show. Then a chain of element nodes, ordered from
 * the innermost outwards, is reduced to distinct targets that end with the window itself. The same
 * chain also maps a target back to node indices and finds the scroll area that belongs to a
 * selection. The node that matches the window is the boundary: what follows it in the chain is
 * ignored.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Capture/ElementChain.h"

namespace qel {
namespace {

using namespace ElementChain;

// Order counts as well as content, because targets are expected from smallest to largest.
bool sameRects(const std::vector<Rect>& a, const std::vector<Rect>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameStoredForm(a[i], b[i])) return false;
    }
    return true;
}

// Two displays side by side, together covering x 0 to 2000 and y 0 to 800.
const std::vector<Rect> kDisplays{Rect(0, 0, 1000, 800), Rect(1000, 0, 1000, 800)};

TEST(ElementChain, TopmostWindowAndArea) {
    const Window thin{1, 10, Rect(0, 0, 500, 4)};
    const Window back{2, 11, Rect(0, 0, 500, 500)};
    // Windows are listed front to back. The front one holds the point too, but at 4 high it is
    // passed over for the one behind.
    EXPECT_EQ(topmostWindow({10, 2}, {thin, back}), back);
    EXPECT_FALSE(windowArea({10, 2}, thin, kDisplays, false));
    EXPECT_FALSE(topmostWindow({500, 10}, {back}));  // the maximum edge is outside
    EXPECT_EQ(topmostWindow({0, 0}, {back}), back);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(topmostWindow({1, 1}, {Window{3, 1, Rect(0, 0, nan, 100)}}));

    const Window spanning{4, 12, Rect(900, 700, 200, 200)};  // out of the displays below y 800
    struct Case {
        const char* name;
        Point at;
        Window window;
        bool separate;
        std::optional<Rect> expected;
    };
    // The spanning window shows 100 x 100 on each display, from y 700 to 800. Without separate
    // spaces the two parts join to 200 x 100; with them the display under the pointer decides
    // alone. A window with no display to cut it keeps its whole frame.
    const Case cases[] = {
        {"union of both visible parts", {950, 750}, spanning, false, Rect(900, 700, 200, 100)},
        {"only the part under the pointer", {950, 750}, spanning, true, Rect(900, 700, 100, 100)},
        {"pointer outside the visible part", {950, 850}, spanning, false, std::nullopt},
        {"off every display keeps its frame", {5050, 50}, Window{5, 1, Rect(5000, 0, 100, 100)}, false, Rect(5000, 0, 100, 100)},
        {"no display under the pointer with spaces", {950, 850}, spanning, true, Rect(900, 700, 200, 200)},
        {"a visible part thinner than 5", {950, 797}, Window{6, 1, Rect(900, 797, 200, 100)}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Rect> area = windowArea(c.at, c.window, kDisplays, c.separate);
        ASSERT_EQ(area.has_value(), c.expected.has_value()) << c.name;
        if (area) {
            EXPECT_TRUE(sameStoredForm(*area, *c.expected)) << c.name;
        }
    }
}

TEST(ElementChain, TargetsFromSmallestToTheWindow) {
    const Window w{7, 1, Rect(100, 100, 400, 300)};
    const Point at{200, 200};
    const std::vector<Node> chain{
        {"AXButton", Rect(190, 190, 20, 20)},
        {"AXGroup", Rect(189.5, 189.5, 21, 20.5)},   // within 1 of the button: one target
        {"AXUnknown", Rect(150, 150, 100, 100)},     // denied
        {"AXGroup", Rect(50, 150, 200, 4)},          // too thin
        {"AXScrollArea", Rect(50, 150, 300, 200)},   // clipped to the window
        {"AXGroup", Rect(100.5, 100.5, 399, 299.5)}, // fills the window within 1: no target of its own
        {"AXWindow", Rect(101, 99, 400, 302)},       // the window, 2 points off at most
        {"AXGroup", Rect(195, 195, 10, 10)},         // after the boundary: never offered
    };
    const auto list = targets(at, w, kDisplays, false, chain);
    // Eight nodes give three targets. The scroll area runs from x 50 to 350, and the window starts
    // at 100, which leaves 250 x 200.
    EXPECT_TRUE(sameRects(list, {Rect(190, 190, 20, 20), Rect(100, 150, 250, 200), Rect(100, 100, 400, 300)}));

    // Both merged nodes are returned for the one target they form. The denied node and the
    // window's own area give no index.
    EXPECT_EQ(elementIndices(Rect(190, 190, 20, 20), at, w, kDisplays, false, chain), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(elementIndices(Rect(100, 150, 250, 200), at, w, kDisplays, false, chain), (std::vector<std::size_t>{4}));
    EXPECT_TRUE(elementIndices(Rect(150, 150, 100, 100), at, w, kDisplays, false, chain).empty());
    EXPECT_TRUE(elementIndices(Rect(100, 100, 400, 300), at, w, kDisplays, false, chain).empty());

    // No chain, an empty one, or no verified window node: the window area alone.
    std::vector<Node> offWindow = chain;
    // The frame is now 3 off in x, beyond the tolerance of 2, so no node marks the window and the
    // elements before it are not offered either.
    offWindow[6].frame = Rect(103, 100, 400, 300);
    for (const auto& c : {std::optional<std::vector<Node>>(), std::optional<std::vector<Node>>(std::vector<Node>{}),
                          std::optional<std::vector<Node>>(offWindow)}) {
        EXPECT_TRUE(sameRects(targets(at, w, kDisplays, false, c), {Rect(100, 100, 400, 300)}));
    }
    EXPECT_TRUE(elementIndices(Rect(190, 190, 20, 20), at, w, kDisplays, false, offWindow).empty());
    EXPECT_TRUE(targets({50, 50}, w, kDisplays, false, chain).empty());
}

TEST(ElementChain, ScrollAreaInsideTheWindowAndSelection) {
    const Window w{7, 1, Rect(100, 100, 400, 300)};
    const std::vector<Node> chain{
        {"AXScrollArea", Rect(100, 100, 400, 20)},   // overlap 400 x 20 with the selection below: too short
        {"AXScrollArea", Rect(100, 100, 300, 300)},
        {"AXWindow", Rect(100, 100, 400, 300)},
        {"AXScrollArea", Rect(100, 100, 400, 300)},  // past the boundary
    };
    // The last argument is the least overlap needed. The first area overlaps by 20 in height,
    // which fails 30 but passes 10 on the next line.
    EXPECT_EQ(scrollAreaIndex(chain, w, Rect(100, 100, 400, 300), 30), 1u);
    EXPECT_EQ(scrollAreaIndex(chain, w, Rect(100, 100, 400, 300), 10), 0u);
    // The selection misses both areas before the window node. The one after it would overlap, but
    // the search has ended by then.
    EXPECT_FALSE(scrollAreaIndex(chain, w, Rect(450, 130, 50, 270), 10));
    EXPECT_FALSE(scrollAreaIndex({chain[1], chain[2]}, w, Rect(400, 100, 50, 300), 0));  // touching only
    // The overlap would be enough here, but without a window node in the chain there is no answer.
    EXPECT_FALSE(scrollAreaIndex({chain[0]}, w, Rect(100, 100, 400, 300), 10));
}

}  // namespace
}  // namespace qel
