/*
 * Checks the conversions from double to 64-bit integers and the rounding helper at the points
 * where a plain cast would be undefined or a naive formula wrong. One table runs each value
 * through the exact, truncating and rounding conversions, which report failure as an empty
 * optional; a second covers the clamping conversion, which has an answer for every input listed.
 */
#include "platform/numeric/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace qel::numeric {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// INT64_MAX is 2^63 - 1, which no double can hold, so converting it rounds up to this value. The
// doubles that fit therefore run from -2^63 up to, but not including, 2^63.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// The largest double below 2^63.
const double kBelowTwoTo63 = std::nextafter(kTwoTo63, 0.0);

using Opt = std::optional<std::int64_t>;

TEST(Numeric, GuardedConversions) {
    struct Case {
        double value;
        Opt exact;
        Opt truncated;
        Opt rounded;
    };
    const Case cases[] = {
        {3.0, 3, 3, 3},
        {-0.0, 0, 0, 0},
        {3.5, std::nullopt, 3, 4},
        {2.5, std::nullopt, 2, 3},
        {-2.5, std::nullopt, -2, -3},
        {-3.7, std::nullopt, -3, -4},
        {0.49999999999999994, std::nullopt, 0, 0},  // rounding must not add 0.5 and floor
        {kNaN, std::nullopt, std::nullopt, std::nullopt},
        {kInf, std::nullopt, std::nullopt, std::nullopt},
        {-kInf, std::nullopt, std::nullopt, std::nullopt},
        {kTwoTo63, std::nullopt, std::nullopt, std::nullopt},  // (double)INT64_MAX lands here
        {static_cast<double>(kMax), std::nullopt, std::nullopt, std::nullopt},
        {kBelowTwoTo63, 9223372036854774784, 9223372036854774784, 9223372036854774784},
        {-kTwoTo63, kMin, kMin, kMin},
        {std::nextafter(-kTwoTo63, -kInf), std::nullopt, std::nullopt, std::nullopt},
        {1e300, std::nullopt, std::nullopt, std::nullopt},
        {9007199254740993.0, 9007199254740992, 9007199254740992, 9007199254740992},  // the double nearest
    };
    // An empty optional never equals one holding 0, so a refused conversion cannot pass for a zero
    // result. For 3.5 the three calls give nothing, 3 and 4.
    for (const auto& c : cases) {
        EXPECT_EQ(exactInt64(c.value), c.exact) << c.value;
        EXPECT_EQ(truncatedInt64(c.value), c.truncated) << c.value;
        EXPECT_EQ(roundedInt64(c.value), c.rounded) << c.value;
    }
}

TEST(Numeric, RoundHalfAwayFromZero) {
    EXPECT_EQ(roundHalfAwayFromZero(2.5), 3.0);
    EXPECT_EQ(roundHalfAwayFromZero(-2.5), -3.0);
    EXPECT_EQ(roundHalfAwayFromZero(0.5), 1.0);
    // This is the largest double below 1.5, so it must still round down.
    EXPECT_EQ(roundHalfAwayFromZero(1.4999999999999998), 1.0);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(roundHalfAwayFromZero(kNaN)));
}

TEST(Numeric, Clamped) {
    struct Case {
        double value;
        std::int64_t lo;
        std::int64_t hi;
        std::int64_t expected;
    };
    // Fractions are dropped toward zero, so -5.9 gives -5, and values past a bound give that
    // bound. NaN gives the lower bound, set to 3 here so that a result of 0 would fail.
    const Case cases[] = {
        {5.9, 0, 10, 5},
        {-5.9, -10, 10, -5},
        {11.0, 0, 10, 10},
        {-1.0, 0, 10, 0},
        {kNaN, 3, 10, 3},
        {kInf, 0, 10, 10},
        {-kInf, 0, 10, 0},
        {kTwoTo63, kMin, kMax, kMax},
        {1e300, kMin, kMax, kMax},
        {-1e300, kMin, kMax, kMin},
        {-kTwoTo63, kMin, kMax, kMin},
    };
    for (const auto& c : cases) EXPECT_EQ(clampedInt64(c.value, c.lo, c.hi), c.expected) << c.value;
}

}  // namespace
}  // namespace qel::numeric
