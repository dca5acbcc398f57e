#include "platform/numeric/Numeric.h"

#include <cmath>

namespace qel::numeric {
namespace {

// 2^63 and -2^63 are exact doubles; INT64_MAX is not (it rounds up to 2^63), so the upper test is `<`.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Whole doubles in [-2^63, 2^63) convert exactly; everything else (NaN included) is refused.
std::optional<std::int64_t> wholeToInt64(double whole) {
    if (!(whole >= -kTwoTo63 && whole < kTwoTo63)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

}  // namespace

std::optional<std::int64_t> exactInt64(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
    return wholeToInt64(value);
}

std::optional<std::int64_t> truncatedInt64(double value) {
    if (std::isnan(value)) return std::nullopt;
    return wholeToInt64(std::trunc(value));
}

double roundHalfAwayFromZero(double value) { return std::round(value); }

std::optional<std::int64_t> roundedInt64(double value) {
    if (std::isnan(value)) return std::nullopt;
    return wholeToInt64(std::round(value));
}

std::int64_t clampedInt64(double value, std::int64_t lo, std::int64_t hi) {
    if (std::isnan(value) || hi < lo) return lo;
    std::int64_t truncated;
    if (value >= kTwoTo63) {
        truncated = hi;
    } else if (value < -kTwoTo63) {
        truncated = lo;
    } else {
        truncated = static_cast<std::int64_t>(std::trunc(value));
    }
    if (truncated < lo) return lo;
    if (truncated > hi) return hi;
    return truncated;
}

}  // namespace qel::numeric
