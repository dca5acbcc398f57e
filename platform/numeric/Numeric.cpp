#include "platform/numeric/Numeric.h"
#include <cmath>
namespace qel::numeric {
std::optional<std::int64_t> exactInt64(double v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return std::nullopt;
    if (std::trunc(v) != v) return std::nullopt;
    return static_cast<std::int64_t>(v);
}
std::optional<std::int64_t> truncatedInt64(double v) { return exactInt64(std::trunc(v)); }
double roundHalfAwayFromZero(double v) { return std::round(v); }
std::optional<std::int64_t> roundedInt64(double v) { return exactInt64(std::round(v)); }
std::int64_t clampedInt64(double v, std::int64_t lo, std::int64_t hi) {
    if (std::isnan(v)) return lo;
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(v);
}
}
