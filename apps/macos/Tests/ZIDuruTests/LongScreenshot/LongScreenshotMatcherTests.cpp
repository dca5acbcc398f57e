#include <gtest/gtest.h>

#include "LongScreenshot/LongScreenshotMatcher.h"
#include "LongScreenshot/LongScreenshotStatics.h"
#include "LongScreenshot/Support/SyntheticScroll.h"

namespace qel {
namespace {

using M = LongScreenshotMatcher;
using testing::SyntheticScroll;

TEST(LongScreenshotMatcher, ScrollsEitherWayAreFoundWithTheirFixedBands) {
    const SyntheticScroll scroll({});
    // Header 40 rows, footer 24, the side bar in segment 0 (48 columns).
    const M::Static bands{40, 24, 48, 0};
    struct Case {
        std::int64_t from, to;
    } cases[] = {{100, 160}, {160, 100}, {100, 101}, {0, 300}, {2000, 1700}};
    for (const auto& c : cases) {
        const auto outcome = M::match(scroll.frame(c.to), scroll.frame(c.from), M::Static::none());
        EXPECT_EQ(outcome, M::Outcome(M::Moved{c.to - c.from, bands})) << c.from << " -> " << c.to;
    }
    // Known bands narrow the region and the segments but find the same move.
    EXPECT_EQ(M::match(scroll.frame(160), scroll.frame(100), bands), M::Outcome(M::Moved{60, bands}));
}

TEST(LongScreenshotMatcher, SameFrameIsStillOthersUnmatched) {
    const SyntheticScroll scroll({});
    EXPECT_EQ(M::match(scroll.frame(500), scroll.frame(500), {}), M::Outcome(M::Still{}));

    SyntheticScroll::Options other;
    other.seed = 99;
    const SyntheticScroll unrelated(other);
    EXPECT_EQ(M::match(unrelated.frame(500), scroll.frame(500), {}), M::Outcome(M::Unmatched{}));

    SyntheticScroll::Options shorter;
    shorter.viewRows = 300;
    EXPECT_EQ(M::match(SyntheticScroll(shorter).frame(500), scroll.frame(500), {}), M::Outcome(M::Unmatched{}));

    // Beyond the overlap (the content moved a whole view) nothing can be verified.
    EXPECT_EQ(M::match(scroll.frame(1000), scroll.frame(500), {}), M::Outcome(M::Unmatched{}));
}

TEST(LongScreenshotMatcher, RepeatingContentIsAmbiguous) {
    SyntheticScroll::Options o;
    o.blankRows = 0;
    o.repeatFrom = 0;
    o.repeatRows = o.contentRows;
    o.repeatPeriod = 10;
    const SyntheticScroll scroll(o);
    // Off the pattern's phase nothing tells the offset; a whole number of periods looks still.
    EXPECT_EQ(M::match(scroll.frame(125), scroll.frame(100), {}), M::Outcome(M::Unmatched{}));
    EXPECT_EQ(M::match(scroll.frame(120), scroll.frame(100), {}), M::Outcome(M::Still{}));
}

TEST(LongScreenshotMatcher, MovingSegmentsSkipTheKnownSideBands) {
    struct Case {
        std::int64_t n, c, left, right, lo, hi;
    } cases[] = {
        {16, 768, 0, 0, 0, 16},    {16, 768, 48, 0, 1, 16},  {16, 768, 47, 0, 0, 16},
        {16, 768, 0, 48, 0, 15},   {16, 768, 0, 49, 0, 15},  {16, 768, 400, 400, 0, 16},
        {0, 768, 48, 0, 0, 0},     {4, 0, 10, 10, 0, 4},     {3, 100, 33, 34, 1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::movingSegments(c.n, c.c, {0, 0, c.left, c.right}), (LongScreenshotRowRange{c.lo, c.hi}))
            << c.n << " " << c.c << " " << c.left << " " << c.right;
}

// 400 rows x 4 segments: the first 25 rows informative everywhere; elsewhere cells are blank unless a
// test marks them. `changes` lists (row, segment, informative) cells that differ between the two frames.
struct LocalChange {
    std::int64_t row, segment;
    bool informative;
};

bool stillAfter(const std::vector<LocalChange>& changes) {
    const std::int64_t rows = 400, segments = 4;
    std::vector<std::uint64_t> a(rows * segments), b;
    std::vector<bool> ia(a.size(), false);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = 1000 + i;
    for (std::int64_t i = 0; i < 25 * segments; ++i) ia[static_cast<std::size_t>(i)] = true;
    b = a;
    auto ib = ia;
    for (const auto& c : changes) {
        const auto at = static_cast<std::size_t>(c.row * segments + c.segment);
        b[at] = 7'000'000 + at;
        ia[at] = ib[at] = c.informative;
    }
    const auto sa = LongScreenshotSignature::make(rows, segments, a, ia, std::vector<std::uint64_t>(192, 1),
                                                  std::vector<bool>(192, true));
    const auto sb = LongScreenshotSignature::make(rows, segments, b, ib, std::vector<std::uint64_t>(192, 1),
                                                  std::vector<bool>(192, true));
    return M::isStill(*sa, *sb, {}, 0);
}

TEST(LongScreenshotMatcher, SmallLocalChangeKeepsAFrameStill) {
    // 40 rows with two changed cells each (80 in all): one informative per row, so only 100 of 140
    // informative cells are unchanged, yet the change is small and local.
    std::vector<LocalChange> base;
    for (std::int64_t r = 100; r < 140; ++r) {
        const bool firstHalf = r < 120;
        base.push_back({r, firstHalf ? 0 : 1, true});
        base.push_back({r, firstHalf ? 2 : 3, false});
    }
    EXPECT_TRUE(stillAfter(base));

    auto oneMore = base;
    oneMore.push_back({140, 2, false});  // 81 changed cells
    EXPECT_FALSE(stillAfter(oneMore));

    auto longer = base;
    longer.back().row = 150;  // a 51-row stretch
    EXPECT_FALSE(stillAfter(longer));

    auto busy = base;
    busy.push_back({110, 3, false});  // a row with three changes
    EXPECT_FALSE(stillAfter(busy));
}

TEST(LongScreenshotMatcher, WithoutInformativeCellsStillMeansUnchanged) {
    const std::vector<bool> blank(8, false);
    const auto a = LongScreenshotSignature::make(2, 4, {1, 2, 3, 4, 5, 6, 7, 8}, blank, {}, {});
    const auto b = LongScreenshotSignature::make(2, 4, {1, 2, 3, 4, 5, 6, 7, 9}, blank, {}, {});
    EXPECT_TRUE(M::isStill(*a, *a, {}, 0));
    EXPECT_FALSE(M::isStill(*a, *b, {}, 0));
    EXPECT_FALSE(M::isStill(*a, *a, {}, 16));  // too few informative cells to tell
}

TEST(LongScreenshotStatics, ImplausibleOrMismatchedFramesKeepWhatIsKnown) {
    const SyntheticScroll scroll({});
    const M::Static known{5, 6, 0, 0};
    // The same frame compared at an offset: every row "stayed", leaving no moving rows.
    EXPECT_EQ(LongScreenshotStatics::detect(scroll.frame(100), scroll.frame(100), 60, known), known);
    const auto empty = *LongScreenshotSignature::make(0, 16, {}, {}, {}, {});
    EXPECT_EQ(LongScreenshotStatics::detect(empty, empty, 3, known), known);
    // Frames of other shapes never reach the cells: no bands.
    SyntheticScroll::Options shorter;
    shorter.viewRows = 300;
    EXPECT_EQ(LongScreenshotStatics::detect(SyntheticScroll(shorter).frame(160), scroll.frame(100), 60, known),
              M::Static::none());
}

TEST(LongScreenshotStatics, SideBandNeverTakesTooManyColumns) {
    // Every segment static and every column unchanged: the bands would cover the whole width, so both go.
    SyntheticScroll::Options o;
    const SyntheticScroll scroll(o);
    auto a = scroll.frame(160);
    const auto b = scroll.frame(100);
    const auto sameColumns = *LongScreenshotSignature::make(a.rows(), a.segments(), a.cells(), a.informative(),
                                                            b.columns(), b.columnsInformative());
    const auto bands = LongScreenshotStatics::detect(sameColumns, b, 60, {});
    EXPECT_EQ(bands.top, 40);
    EXPECT_EQ(bands.bottom, 24);
    EXPECT_LE(bands.left + bands.right, 768 - 76);
}

}  // namespace
}  // namespace qel
