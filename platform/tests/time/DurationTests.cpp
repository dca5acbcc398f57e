/*
 * Pins down how duration arithmetic and the clocks behave at their edges. Arithmetic that leaves
 * the nanosecond range is clamped to its nearer end, while conversion from a floating-point count
 * of seconds refuses such values with an empty optional. The clocks are read through now(), and
 * their readings can be ordered or subtracted to give a duration.
 */
#include "platform/time/Duration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace qel::time {
namespace {

TEST(Duration, ArithmeticSaturatesInsteadOfOverflowing) {
    struct Case {
        std::string name;
        Duration got;
        Duration expected;
    };
    // The range has one more value below zero than above it, so the minimum has no positive
    // counterpart: negating it or dividing it by -1 must land on max() instead of overflowing.
    const Case cases[] = {
        {"sum of exact constants", Duration::milliseconds(350) + Duration::milliseconds(150), Duration::milliseconds(500)},
        {"sum past the top", Duration::max() + Duration::nanoseconds(1), Duration::max()},
        {"difference past the bottom", Duration::min() - Duration::nanoseconds(1), Duration::min()},
        {"negating the minimum", -Duration::min(), Duration::max()},
        {"seconds beyond the range", Duration::seconds(INT64_MAX / 10), Duration::max()},
        {"negative minutes beyond the range", Duration::minutes(-(INT64_MAX / 100)), Duration::min()},
        {"multiple", Duration::milliseconds(40) * 25, Duration::seconds(1)},
        {"division truncates", Duration::nanoseconds(7) / 2, Duration::nanoseconds(3)},
        {"division by zero keeps the sign", Duration::seconds(-1) / 0, Duration::min()},
        {"minimum divided by minus one", Duration::min() / -1, Duration::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(Duration, FromRealSeconds) {
    struct Case {
        std::string name;
        double seconds;
        std::optional<Duration> expected;
    };
    // 9e9 s is 9e18 ns, still under the signed 64-bit limit of about 9.22e18, while 1e10 s is 1e19
    // ns and is refused. 0.6 ns becomes 1, where truncation would give 0.
    const Case cases[] = {
        {"a limit written as a decimal", 0.35, Duration::milliseconds(350)},
        {"negative", -1.5, Duration::milliseconds(-1500)},
        {"rounded to the nearest nanosecond", 1e-9 * 0.6, Duration::nanoseconds(1)},
        {"large whole count keeps its nanoseconds", 9e9, Duration::seconds(9'000'000'000)},
        {"NaN", std::nan(""), std::nullopt},
        {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
        {"beyond the range", 1e10, std::nullopt},
        {"far beyond the range", -1e300, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Duration::fromSeconds(c.seconds), c.expected) << c.name;
}

TEST(Duration, RatioIsTheRatioOfCounts) {
    EXPECT_DOUBLE_EQ(ratio(Duration::milliseconds(480), Duration::milliseconds(1200)), 0.4);
    // NaN compares unequal even to itself, so an equality check could not confirm this result.
    EXPECT_TRUE(std::isnan(ratio(Duration::zero(), Duration::zero())));
}

TEST(ManualClock, MovesOnlyWhenMoved) {
    ManualClock clock(Uptime{Duration::seconds(10)});
    const Uptime start = clock.now();
    EXPECT_EQ(clock.now(), start);
    clock.advance(Duration::milliseconds(40));
    EXPECT_EQ(clock.now() - start, Duration::milliseconds(40));
    // A manual clock may be set backwards: here from 10.04 s to a default Uptime, before the 10 s
    // start.
    clock.set(Uptime{});
    EXPECT_LT(clock.now(), start);
}

TEST(SteadyClock, NeverGoesBack) {
    const SteadyClock clock;
    const Uptime first = clock.now();
    // Two readings may fall on the same tick, so equality has to pass.
    EXPECT_GE(clock.now(), first);
}

}  // namespace
}  // namespace qel::time
