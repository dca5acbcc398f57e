/*
 * Checks the plain value types around a finished long screenshot: how a tall image is cut into
 * pages, which annotations a kept band of rows covers, when two records count as equal, and how
 * pixels become points. Each test builds its values directly and shares no state with the others.
 * The page and band tests are tables of named cases, so a failure prints the case's name.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "LongScreenshot/LongScreenshotRecords.h"

namespace qel {
namespace {

using Rows = std::vector<LongScreenshotRowRange>;

TEST(LongScreenshotPages, WorkedSizes) {
    struct Case {
        std::string name;
        std::int64_t width, height;
        Rows expected;
    };
    // The expected cuts fit a tile side of 1568 after wider images are scaled down to that width:
    // 10000 / 1568 rounds up to 7 pages, while 2000x4000 shrinks to 1568x3136, exactly 2. Cut i of
    // n sits at i * height / n rounded down, so 10000 rows in 7 give 1428, 2857 and so on. An
    // image less than twice as tall as wide stays whole.
    const Case cases[] = {
        {"narrow and tall: seven tiles", 1000, 10000,
         {{0, 1428}, {1428, 2857}, {2857, 4285}, {4285, 5714}, {5714, 7142}, {7142, 8571}, {8571, 10000}}},
        {"a wide image is scaled down first", 3136, 20000,
         {{0, 2857}, {2857, 5714}, {5714, 8571}, {8571, 11428}, {11428, 14285}, {14285, 17142}, {17142, 20000}}},
        {"one tile wide", 1568, 3200, {{0, 1066}, {1066, 2133}, {2133, 3200}}},
        {"scaled to exactly two tiles", 2000, 4000, {{0, 2000}, {2000, 4000}}},
        {"capped at eight pages", 1000, 100000,
         {{0, 12500}, {12500, 25000}, {25000, 37500}, {37500, 50000}, {50000, 62500}, {62500, 75000}, {75000, 87500},
          {87500, 100000}}},
        {"one row short of tall", 500, 999, {{0, 999}}},
        {"tall but one tile", 500, 1000, {{0, 1000}}},
        {"square", 800, 800, {{0, 800}}},
        {"a single pixel", 1, 1, {{0, 1}}},
        {"no width", 0, 1000, {}},
        {"no height", 1000, 0, {}},
        {"negative sides", -5, -5, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LongScreenshotPages::rows(c.width, c.height), c.expected) << c.name;
}

TEST(LongScreenshotPages, HugeImagesStayContiguousWithoutOverflow) {
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // Multiplying such a height by a page index would overflow 64 bits. Eight pages must still
    // meet without gaps and differ by at most one row.
    for (const std::int64_t height : {huge, huge - 1, std::int64_t{1} << 62}) {
        const Rows rows = LongScreenshotPages::rows(1, height);
        ASSERT_EQ(rows.size(), 8u);
        EXPECT_EQ(rows.front().lower, 0);
        EXPECT_EQ(rows.back().upper, height);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].lower, rows[i - 1].upper);
            EXPECT_LE(rows[i - 1].count() - rows[i].count(), 1);
            EXPECT_GE(rows[i - 1].count() - rows[i].count(), -1);
        }
    }
}

TEST(LongScreenshotKept, KeepsAndTouchesAreHalfOpen) {
    const LongScreenshotKept kept{100, 200, AnnotationDocument{}};
    EXPECT_EQ(kept.height(), 100);
    struct Case {
        std::string name;
        Rect rect;
        bool keeps, touches;
    };
    // A rectangle is kept when its centre lies in [100, 200) and touched when it overlaps the
    // band. The first case spans 90 to 110, so its centre 100 counts; the second has its centre at
    // 200, which is already outside, but still overlaps from 190.
    const Case cases[] = {
        {"centre on the top", {0, 90, 10, 20}, true, true},
        {"centre on the bottom", {0, 190, 10, 20}, false, true},
        {"ends at the top", {0, 80, 10, 20}, false, false},
        {"starts at the bottom", {0, 200, 10, 20}, false, false},
        {"inside", {0, 120, 10, 20}, true, true},
        {"stored upside down", {0, 140, 10, -20}, true, true},
        {"spans the band, centre below", {0, 50, 10, 400}, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kept.keeps(c.rect), c.keeps) << c.name;
        EXPECT_EQ(kept.touches(c.rect), c.touches) << c.name;
    }
}

TEST(LongScreenshotRecords, EqualityIsExactFieldByField) {
    EXPECT_EQ(LongScreenshotMessage::end(LongScreenshotTail::excluded), LongScreenshotMessage::end(LongScreenshotTail::excluded));
    EXPECT_NE(LongScreenshotMessage::end(LongScreenshotTail::excluded), LongScreenshotMessage::end(LongScreenshotTail::included));
    EXPECT_NE(LongScreenshotMessage::end(LongScreenshotTail::none), LongScreenshotMessage::start());
    EXPECT_EQ(LongScreenshotMessage::lost(), LongScreenshotMessage::lost());

    // Lines compare their stored rectangles exactly; a scroll area compares its frame as a rectangle.
    EXPECT_NE((LongScreenshotLine{"a", {0, 10, 5, -5}}), (LongScreenshotLine{"a", {0, 5, 5, 5}}));
    // A height of -5 from y 10 covers 5 to 10, the same rectangle as the one stored upright.
    EXPECT_EQ((LongScreenshotScrollArea{{0, 10, 5, -5}, 0.5}), (LongScreenshotScrollArea{{0, 5, 5, 5}, 0.5}));
    EXPECT_NE((LongScreenshotScrollArea{{0, 5, 5, 5}, std::nullopt}), (LongScreenshotScrollArea{{0, 5, 5, 5}, 0.0}));

    const LongScreenshotKept kept{0, 1200, AnnotationDocument{}};
    EXPECT_EQ(LongScreenshotAsk("a", "why?", kept, "old").kept, kept);
    // Both events carry the same payload, so only the kind of event can tell them apart.
    EXPECT_NE((LongScreenshotCardEvent{LongScreenshotCardEvent::Save{kept}}),
              (LongScreenshotCardEvent{LongScreenshotCardEvent::Copy{kept}}));
    EXPECT_NE((LongScreenshotCardEvent{LongScreenshotCardEvent::StopAnswer{"a"}}),
              (LongScreenshotCardEvent{LongScreenshotCardEvent::OpenAnswer{"a"}}));
}

TEST(LongScreenshotImage, PointSizeDividesThePixelsByTheScale) {
    LongScreenshotImage shot;
    shot.image = {1441, 9000};
    // An odd pixel width must give a half point, 1441 / 2 = 720.5, with no rounding.
    shot.scale = 2;
    EXPECT_EQ(shot.pointSize(), (geometry::Size{720.5, 4500}));
}

}  // namespace
}  // namespace qel
