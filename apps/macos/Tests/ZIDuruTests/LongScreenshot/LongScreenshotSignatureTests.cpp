/*
 * Checks the signature of a frame: a grid of hashed cells, rows by segments, with an index from
 * cell value to row and a sample of cells used for voting. The tests build small grids by hand,
 * then read back the index tables, the sample and single lookups. Lookups go through two steps,
 * keyOf and then hashOf, and the answer is a row, -1 for a missing key or -2 for one that occurs
 * in several rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "LongScreenshot/LongScreenshotSignature.h"

namespace qel {
namespace {

// A signature of `rows` x `segments` cells, all informative unless `informative` says otherwise.
LongScreenshotSignature grid(std::int64_t rows, std::int64_t segments, std::vector<std::uint64_t> cells,
                             std::vector<bool> informative = {}) {
    // Omitted flags mean that every cell is informative. The cell count must equal rows *
    // segments, because the result of make is dereferenced without a check.
    if (informative.empty()) informative.assign(cells.size(), true);
    return *LongScreenshotSignature::make(rows, segments, std::move(cells), std::move(informative), {}, {});
}

// Consecutive values never repeat within a grid, so no key becomes ambiguous by accident.
std::vector<std::uint64_t> distinct(std::int64_t count, std::uint64_t from = 1000) {
    std::vector<std::uint64_t> v(static_cast<std::size_t>(count));
    for (auto& x : v) x = from++;
    return v;
}

TEST(LongScreenshotSignature, SlotCountIsAPowerOfTwoAtLeastTwiceTheCells) {
    struct Case {
        std::int64_t rows, segments, slots;
    } cases[] = {{0, 4, 16}, {8, 1, 16}, {9, 1, 32}, {20, 4, 256}};
    // Twice the cells is rounded up to a power of two, with 16 as the floor: 9 cells need 18 slots
    // and get 32, and 20 x 4 = 80 cells need 160 and get 256. The power of two is what lets slots
    // - 1 serve as a bit mask.
    for (const auto& c : cases) {
        const auto s = grid(c.rows, c.segments, distinct(c.rows * c.segments));
        EXPECT_EQ(static_cast<std::int64_t>(s.indexKeys().size()), c.slots) << c.rows << "x" << c.segments;
        EXPECT_EQ(s.indexRows().size(), s.indexKeys().size());
        EXPECT_EQ(s.indexMask(), c.slots - 1);
    }
    const auto empty = grid(0, 4, {});
    EXPECT_TRUE(empty.votesSample().empty());
    EXPECT_TRUE(std::all_of(empty.indexRows().begin(), empty.indexRows().end(), [](auto r) { return r == -1; }));
}

// A row may be sampled once per segment; the set reduces that to distinct rows.
std::set<std::int32_t> sampledRows(const LongScreenshotSignature& s) {
    std::set<std::int32_t> rows;
    for (const auto& v : s.votesSample()) rows.insert(v.row);
    return rows;
}

TEST(LongScreenshotSignature, TallFramesSampleEverySecondOrFourthRowBetweenTheEnds) {
    // 900 rows: every row. 901 rows, all informative: stride 4.
    EXPECT_EQ(sampledRows(grid(900, 1, distinct(900))).size(), 900u);
    const auto dense = sampledRows(grid(1000, 1, distinct(1000)));
    for (std::int32_t r = 0; r < 1000; ++r) {
        // The first and last 64 rows are sampled in full, here 0 to 63 and 936 to 999; between
        // them only multiples of 4 are.
        const bool expected = r < 64 || r >= 936 || r % 4 == 0;
        EXPECT_EQ(dense.count(r) == 1, expected) << r;
    }
    // These rows are not multiples of 4, so only the full sampling near the end can include them.
    EXPECT_TRUE(dense.count(937) && dense.count(938) && dense.count(939));
    // Exactly half informative (not more than half): stride 2.
    std::vector<bool> half(1000);
    for (std::size_t i = 0; i < half.size(); ++i) half[i] = i % 2 == 0;
    const auto sparse = sampledRows(grid(1000, 1, distinct(1000), half));
    // Row 102 is even but not a multiple of 4, which tells stride 2 from stride 4.
    EXPECT_TRUE(sparse.count(100) && sparse.count(102));
    EXPECT_FALSE(sparse.count(101) || sparse.count(104 + 1));
}

TEST(LongScreenshotSignature, IndexMarksRepeatsAmbiguousAndKeysBySegment) {
    // Value 7 appears in segment 0 at rows 0, 2 and 3; value 9 once, in segment 1.
    const auto s = grid(4, 2, {7, 9, 1, 8, 7, 2, 7, 3}, {true, true, true, true, true, true, true, false});
    const auto key7 = LongScreenshotSignature::keyOf(7, 0);
    EXPECT_EQ(s.rowOf(key7, LongScreenshotSignature::hashOf(key7)), -2);
    const auto key9a = LongScreenshotSignature::keyOf(9, 1);
    EXPECT_EQ(s.rowOf(key9a, LongScreenshotSignature::hashOf(key9a)), 0);
    // 9 in segment 0 would be a different key.
    EXPECT_NE(LongScreenshotSignature::keyOf(9, 0), LongScreenshotSignature::keyOf(9, 1));
    // The non-informative cell (row 3, segment 1, value 3) is neither indexed nor sampled.
    const auto key3 = LongScreenshotSignature::keyOf(3, 1);
    EXPECT_EQ(s.rowOf(key3, LongScreenshotSignature::hashOf(key3)), -1);
    // Eight cells less the one that is not informative. The three cells holding 7 stay in the
    // sample although the index calls their key ambiguous.
    EXPECT_EQ(s.votesSample().size(), 7u);
    EXPECT_TRUE(std::none_of(s.votesSample().begin(), s.votesSample().end(),
                             [](const auto& v) { return v.row == 3 && v.segment == 1; }));
}

TEST(LongScreenshotSignature, EqualValuesInTwoSegmentsTakeTwoSlots) {
    const auto s = grid(1, 2, {42, 42});
    // Both slots point to row 0: the segment is part of the key, so equal values in different
    // segments are not a repeat.
    EXPECT_EQ(std::count(s.indexRows().begin(), s.indexRows().end(), 0), 2);
    const auto key = LongScreenshotSignature::keyOf(42, 1);
    EXPECT_EQ(s.votesSample()[1].key, key);
    EXPECT_EQ(s.votesSample()[1].hash, LongScreenshotSignature::hashOf(key));
}

TEST(LongScreenshotSignature, HashIsSplitmixFinalizer) {
    // splitmix64 of state 0 after one increment: the well-known first output 0xE220A8397B1DCDAF.
    EXPECT_EQ(static_cast<std::uint64_t>(LongScreenshotSignature::hashOf(0x9E3779B97F4A7C15ULL)),
              0xE220A8397B1DCDAFULL);
}

TEST(LongScreenshotSignature, MalformedInputIsRefused) {
    using S = LongScreenshotSignature;
    // The first three calls break one length rule each: too few cells, too few cell flags, and two
    // columns with a single column flag.
    EXPECT_FALSE(S::make(2, 2, {1, 2, 3}, {true, true, true}, {}, {}));
    EXPECT_FALSE(S::make(2, 2, {1, 2, 3, 4}, {true, true, true}, {}, {}));
    EXPECT_FALSE(S::make(1, 1, {1}, {true}, {5, 6}, {true}));
    EXPECT_FALSE(S::make(-1, 1, {}, {}, {}, {}));
    EXPECT_FALSE(S::make(1, -1, {}, {}, {}, {}));
    EXPECT_FALSE(S::make(1, 70000, {}, {}, {}, {}));
    // With zero segments the cell count is 0 and matches the empty vectors, so it is the row count
    // itself that is refused.
    EXPECT_FALSE(S::make(std::int64_t{1} << 40, 0, {}, {}, {}, {}));
    // The number of columns is independent of the number of segments; only columns and their flags
    // must agree.
    EXPECT_TRUE(S::make(1, 1, {1}, {true}, {5, 6}, {true, false}));
}

TEST(LongScreenshotSignature, SegmentCountAndColumns) {
    struct Case {
        std::int64_t width, segments;
    } cases[] = {{-5, 1}, {0, 1}, {47, 1}, {96, 2}, {143, 2}, {767, 15}, {768, 16}, {5000, 16}};
    for (const auto& c : cases) EXPECT_EQ(LongScreenshotSignature::segmentCount(c.width), c.segments) << c.width;

    // 100 columns in 3 segments: 0..33, 33..66, 66..100, covering each column once.
    EXPECT_EQ(LongScreenshotSignature::segmentColumns(0, 3, 100), (LongScreenshotRowRange{0, 33}));
    EXPECT_EQ(LongScreenshotSignature::segmentColumns(1, 3, 100), (LongScreenshotRowRange{33, 66}));
    EXPECT_EQ(LongScreenshotSignature::segmentColumns(2, 3, 100), (LongScreenshotRowRange{66, 100}));
    // Zero segments must not divide by zero; an empty or inverted range is accepted.
    EXPECT_TRUE(LongScreenshotSignature::segmentColumns(0, 0, 100).count() <= 0);
}

}  // namespace
}  // namespace qel
