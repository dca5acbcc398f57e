#include <gtest/gtest.h>

#include "LongScreenshot/LongScreenshotGeometry.h"

namespace qel {
namespace {

using geometry::Rect;
using R = LongScreenshotRowRange;
using G = LongScreenshotGeometry;

const geometry::Size display{1440, 900};

TEST(LongScreenshotGeometry, MaximumRowsKeepsTheExportUnderAHundredMillionPixels) {
    struct Case {
        std::int64_t width, rows;
    } cases[] = {{1000, 100'000}, {2560, 39'062}, {5120, 78'125}, {0, 100'000'000}, {-3, 100'000'000}};
    for (const auto& c : cases) EXPECT_EQ(G::maximumRows(c.width), c.rows) << c.width;
}

TEST(LongScreenshotGeometry, AreaAndSelectionWithTheSameRightEdgeLeaveOutTheScrollerLane) {
    // Selection 400 points wide inside a taller area with the same right edge, at scale 2: 800 band columns.
    const auto g = G::make({100, 200, 400, 300}, Rect{100, 100, 400, 600}, display, 2);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->sourceRect.equalTo({100, 100, 400, 600}));
    EXPECT_EQ(g->width, 800);
    EXPECT_EQ(g->height, 1200);
    EXPECT_EQ(g->selectionRows, (R{200, 800}));
    EXPECT_EQ(g->areaRows, (R{0, 1200}));
    EXPECT_EQ(g->bandRows, (R{200, 800}));
    EXPECT_EQ(g->headRows(), (R{0, 200}));
    EXPECT_EQ(g->tailRows(), (R{800, 1200}));
    EXPECT_EQ(g->bandColumns, (R{0, 800}));
    EXPECT_EQ(g->matchedColumns, (R{0, 770}));
    EXPECT_EQ(g->liveColumns, (R{0, 770}));
    EXPECT_EQ(g->screenRows, 1200);
    EXPECT_EQ(g->maxRows, G::maximumRows(800));
    EXPECT_EQ(g->screens(600), 0.5);

    // 100 band columns: a quarter of them, 25, beats 30.
    const auto narrow = G::make({100, 200, 50, 300}, Rect{100, 200, 50, 300}, display, 2);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->matchedColumns, (R{0, 75}));
}

TEST(LongScreenshotGeometry, AreaReachingFurtherRightHasNoLane) {
    const auto g = G::make({100, 200, 400, 300}, Rect{100, 200, 420, 300}, display, 2);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bandColumns, (R{0, 800}));
    EXPECT_EQ(g->matchedColumns, g->bandColumns);
    EXPECT_EQ(g->liveColumns, g->bandColumns);
}

TEST(LongScreenshotGeometry, NarrowOverlapIgnoresTheArea) {
    // The area overlaps the selection by 40 points horizontally: as if there were none.
    const auto g = G::make({100, 200, 400, 300}, Rect{460, 100, 400, 600}, display, 2);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->height, 600);
    EXPECT_EQ(g->areaRows, g->selectionRows);
    EXPECT_EQ(g->bandRows, (R{0, 600}));
    EXPECT_EQ(g->bandColumns, (R{0, 800}));
    EXPECT_EQ(g->matchedColumns, (R{0, 770}));
    EXPECT_EQ(g->liveColumns, (R{0, 800}));
}

TEST(LongScreenshotGeometry, SelectionPartlyOutsideTheAreaKeepsOnlyTheOverlapAsBand) {
    // Area left of the selection's right edge and below its top: band columns and rows are the overlap.
    const auto g = G::make({100, 100, 400, 400}, Rect{50, 150, 300, 500}, display, 1);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->sourceRect.equalTo({100, 100, 400, 550}));
    EXPECT_EQ(g->selectionRows, (R{0, 400}));
    EXPECT_EQ(g->areaRows, (R{50, 550}));
    EXPECT_EQ(g->bandRows, (R{50, 400}));
    EXPECT_EQ(g->bandColumns, (R{0, 250}));
    // The selection reaches past the area's right edge, so the area's scroller lane (15 pixels) is left out.
    EXPECT_EQ(g->matchedColumns, (R{0, 235}));
    EXPECT_EQ(g->liveColumns, (R{0, 235}));
}

TEST(LongScreenshotGeometry, UncapturableSelectionsGiveNone) {
    struct Case {
        const char* name;
        Rect selection;
        double scale;
    } cases[] = {
        {"off the display", {2000, 100, 100, 100}, 2},
        {"one pixel tall", {100, 100, 200, 0.5}, 2},
        {"zero scale", {100, 100, 200, 200}, 0},
        {"NaN selection", {std::numeric_limits<double>::quiet_NaN(), 100, 200, 200}, 2},
    };
    for (const auto& c : cases) EXPECT_FALSE(G::make(c.selection, std::nullopt, display, c.scale)) << c.name;
    // A flipped selection is standardized first.
    EXPECT_TRUE(G::make({500, 300, -400, -200}, std::nullopt, display, 1));
}

}  // namespace
}  // namespace qel
