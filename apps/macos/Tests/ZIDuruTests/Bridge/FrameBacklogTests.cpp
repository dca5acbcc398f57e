// The frame backlog on a monotonic clock read by the test: readings and the answers they must give.

#include <gtest/gtest.h>

#include <vector>

#include "Bridge/FrameBacklog.h"

namespace qel {
namespace {

using std::chrono::milliseconds;
// Builds an instant from a plain number, so no test waits for real time.
time::MonotonicInstant at(std::int64_t ms) { return time::MonotonicInstant(milliseconds(ms)); }

struct Reading {
    std::int64_t pending;
    std::int64_t atMs;
    bool exceeded;
};
// The readings go to one backlog in order, because each answer depends on when the current stretch
// above the limit began.
struct Case {
    const char* name;
    FrameBacklog backlog;
    std::vector<Reading> readings;
};

TEST(FrameBacklog, Readings) {
    constexpr std::int64_t limit = FrameBacklog::defaultLimitBytes;
    // In the second case the stretch begins at 0 and is reported at 10000. That report ends it, so
    // the reading at 10500 begins another, due at 20500. In the last case, dividing by 1,000,000
    // keeps each end within 64-bit nanoseconds, while the distance between the ends is not.
    const std::vector<Case> cases = {
        {"the limit itself is never a backlog", FrameBacklog(), {{limit, 0, false}, {limit, 20000, false}}},
        {"reported at the grace, then a new stretch starts",
         FrameBacklog(),
         {{limit + 1, 0, false}, {limit + 1, 9900, false}, {limit + 1, 10000, true}, {limit + 1, 10500, false},
          {limit + 1, 20499, false}, {limit + 1, 20500, true}}},
        {"a reading at or below the limit restarts the grace",
         FrameBacklog(),
         {{limit + 1, 0, false}, {limit, 5000, false}, {limit + 1, 6000, false}, {limit + 1, 15000, false},
          {limit + 1, 16000, true}}},
        {"a grace of zero reports on the second reading above, never the first",
         FrameBacklog(100, milliseconds(0)),
         {{101, 0, false}, {101, 0, true}, {101, 0, false}}},
        {"an instant before the stretch began reports nothing",
         FrameBacklog(100, milliseconds(10)),
         {{101, 1000, false}, {101, 0, false}, {101, 1010, true}}},
        {"readings from both ends of the clock do not overflow",
         FrameBacklog(100, milliseconds(10)),
         {{101, INT64_MIN / 1000000, false}, {101, INT64_MAX / 1000000, true}}},
    };
    // Copied because exceeded() changes the backlog, while the table is const.
    for (Case c : cases) {
        for (std::size_t i = 0; i < c.readings.size(); ++i) {
            const Reading& r = c.readings[i];
            EXPECT_EQ(c.backlog.exceeded(r.pending, at(r.atMs)), r.exceeded) << c.name << ", reading " << i + 1;
        }
    }
}

}  // namespace
}  // namespace qel
