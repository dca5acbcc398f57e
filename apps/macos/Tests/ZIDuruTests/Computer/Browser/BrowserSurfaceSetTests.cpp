/*
 * Checks the bookkeeping that gives a browser's root page and its popups stable surface ids, and
 * the arithmetic that places browser windows. A set is bound to one page id; each reconcile call
 * takes the current page list, updates the popups and returns the surface ids that disappeared.
 * Later calls depend on earlier ones, since ids and the root title carry over, so the order of
 * calls within a test matters. The placement functions keep no state and are checked with plain
 * rectangles.
 */
#include "Computer/Browser/BrowserSurfaceSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qel {
namespace {

using Page = BrowserWorkerReply::Page;
const std::vector<std::string> kOrigins{"https://a.example"};

// The opener comes before the URL so that most calls can rely on the defaults, which lie inside
// the allowed origin.
Page page(std::string id, std::optional<std::string> opener, std::string url = "https://a.example/x",
          std::string title = "T") {
    return Page{std::move(id), std::move(url), std::move(title), std::move(opener)};
}

// Flattens each popup to "page=surface/generation", so one comparison covers identity, order and
// generation.
std::vector<std::string> popupPages(const BrowserSurfaceSet& set) {
    std::vector<std::string> out;
    for (const auto& p : set.popups) out.push_back(p.pageId + "=" + p.id + "/" + std::to_string(p.generation));
    return out;
}

TEST(BrowserSurfaceSet, FreshSet) {
    const BrowserSurfaceSet set("t", "B");
    const auto wire = set.wire(42, "start");
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].id, "t.s0");
    EXPECT_FALSE(wire[0].title);
    EXPECT_EQ(wire[0].generation, 1);
    EXPECT_EQ(wire[0].basis, SurfaceRefWire::Basis::root);
    // No surface id means the root, so it resolves to the bound page just as "t.s0" does. An id
    // that was never handed out gives none.
    EXPECT_EQ(set.pageId(std::nullopt), std::optional<std::string>("B"));
    EXPECT_EQ(set.pageId(std::string("t.s0")), std::optional<std::string>("B"));
    EXPECT_EQ(set.pageId(std::string("t.p1")), std::nullopt);
}

TEST(BrowserSurfaceSet, PopupsDescendFromTheBoundPage) {
    BrowserSurfaceSet set("t", "B");
    // Only P1 and P2 qualify. Q has no opener, R's opener is not listed, C1 and C2 open each other
    // and never reach B, and O has a foreign origin. The cycle also shows that the walk up the
    // openers must end.
    EXPECT_TRUE(set.reconcile({page("B", std::nullopt, "https://a.example/", "Home"), page("P1", "B"), page("P2", "P1"),
                               page("Q", std::nullopt), page("R", "X"), page("C1", "C2"), page("C2", "C1"),
                               page("O", "B", "https://other.example/")},
                              kOrigins)
                    .empty());
    EXPECT_EQ(popupPages(set), (std::vector<std::string>{"P1=t.p1/1", "P2=t.p2/1"}));
    EXPECT_EQ(set.pageId(std::string("t.p2")), std::optional<std::string>("P2"));
    const auto wire = set.wire(42, "start");
    ASSERT_EQ(wire.size(), 3u);
    EXPECT_EQ(wire[0].title, std::optional<std::string>("Home"));
    EXPECT_EQ(wire[1].parentId, std::optional<std::string>("t.s0"));
    EXPECT_EQ(wire[2].parentId, std::optional<std::string>("t.p1"));
    EXPECT_EQ(wire[2].basis, SurfaceRefWire::Basis::openedByAction);
    EXPECT_EQ(wire[2].pid, 42);

    // P1 leaves for another origin: it is gone, while P2 still descends through it (P1 is listed) and
    // now hangs from the root; the root title stays without B in the list.
    EXPECT_EQ(set.reconcile({page("P1", "B", "https://other.example/"), page("P2", "P1")}, kOrigins),
              (std::vector<std::string>{"t.p1"}));
    EXPECT_EQ(popupPages(set), (std::vector<std::string>{"P2=t.p2/1"}));
    EXPECT_EQ(set.wire(42, "start")[1].parentId, std::optional<std::string>("t.s0"));
    EXPECT_EQ(set.rootTitle, "Home");
    // Back again: new ids, next generation.
    EXPECT_EQ(set.reconcile({page("B", std::nullopt, "https://a.example/", "New"), page("P1", "B")}, kOrigins),
              (std::vector<std::string>{"t.p2"}));
    // P1 gets t.p3 rather than its old t.p1, so an id held from before cannot silently point at
    // the reopened page.
    EXPECT_EQ(popupPages(set), (std::vector<std::string>{"P1=t.p3/2"}));
    EXPECT_EQ(set.rootTitle, "New");
}

TEST(BrowserSurfaceSet, AtMostFifteenPopups) {
    BrowserSurfaceSet set("t", "B");
    std::vector<Page> pages;
    for (int i = 0; i < 20; ++i) pages.push_back(page("P" + std::to_string(i), "B"));
    set.reconcile(pages, kOrigins);
    ASSERT_EQ(set.popups.size(), 15u);
    EXPECT_EQ(set.popups.back().pageId, "P14");
    // The root is not counted in the limit of 15, hence 16 wire entries.
    EXPECT_EQ(set.wire(1, "s").size(), 16u);
}

TEST(BrowserWindowPlacement, Rectangles) {
    using P = BrowserWindowRect;
    // The window goes 100 beyond its own size from the smallest left and top of all displays:
    // -1920 - 500 - 100 = -2520 and -200 - 375 - 100 = -675.
    EXPECT_EQ(BrowserWindowPlacement::parked({{0, 0, 1440, 900}, {-1920, -200, 1920, 1080}}), (P{-2520, -675, 500, 375}));
    EXPECT_EQ(BrowserWindowPlacement::parked({}), (P{-600, -475, 500, 375}));
    EXPECT_EQ(BrowserWindowPlacement::normal({0, 0, 1440, 900}), (P{144, 90, 1152, 720}));
    // The size is 80% of the display, held between 500x375 and 1200x800, then centred. Here
    // 2048x1132 is capped, and the top is 25 + 615 / 2 = 332 in whole numbers.
    EXPECT_EQ(BrowserWindowPlacement::normal({0, 25, 2560, 1415}), (P{680, 332, 1200, 800}));
    // 80% of 401x300 is below the minimum, so the window is larger than the display and its origin
    // is negative; -99 / 2 gives -49, cut toward zero.
    EXPECT_EQ(BrowserWindowPlacement::normal({0, 0, 401, 300}), (P{-49, -37, 500, 375}));
    // The vertical axis is flipped against the height of 1000: 1000 - (100 + 600.5) = 299.5, which
    // rounds to 300.
    EXPECT_EQ(BrowserWindowPlacement::windowSpace(geometry::Rect(10.5, 100, 800.4, 600.5), 1000), (P{11, 300, 800, 601}));

    const double inf = std::numeric_limits<double>::infinity();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // Converting NaN or a huge double to an integer is undefined in C++, so such values need fixed
    // results: NaN becomes 0 and the rest stop at the integer limits.
    const P odd = BrowserWindowPlacement::windowSpace(geometry::Rect(std::nan(""), -1e300, 1e300, 10), 1000);
    EXPECT_EQ(odd.left, 0);
    EXPECT_EQ(odd.width, kMax);
    EXPECT_EQ(BrowserWindowPlacement::windowSpace(geometry::Rect(0, 0, 10, 10), -inf).top, kMin);
    // Extreme displays saturate instead of wrapping.
    EXPECT_EQ(BrowserWindowPlacement::parked({{kMin, kMin, 10, 10}}).left, kMin);
    EXPECT_EQ(BrowserWindowPlacement::normal({kMax, 0, kMax, 10}).left, kMax);
}

}  // namespace
}  // namespace qel
