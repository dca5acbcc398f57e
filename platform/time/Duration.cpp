/*
 * Turns real seconds, when they fit, and steady-clock readings into whole nanosecond counts.
 */
#include "platform/time/Duration.h"

#include "platform/numeric/Numeric.h"

#include <cmath>

namespace qel::time {

std::optional<Duration> Duration::fromSeconds(double seconds) {
    // Split into whole seconds and a fraction so a large count keeps its nanoseconds exact.
    if (!std::isfinite(seconds)) return std::nullopt;
    const double whole = std::trunc(seconds);
    const auto wholeCount = numeric::exactInt64(whole);
    // Both parts carry the sign of the input: -1.5 gives -1 and -500,000,000, which add up to
    // -1,500,000,000 below.
    const auto fractionNanos = numeric::roundedInt64((seconds - whole) * 1e9);
    if (!wholeCount || !fractionNanos) return std::nullopt;
    std::int64_t nanos = 0;
    // The int64 range ends near 9.22e9 seconds, so a whole count that fits can still overflow
    // here.
    if (__builtin_mul_overflow(*wholeCount, std::int64_t{1'000'000'000}, &nanos) ||
        __builtin_add_overflow(nanos, *fractionNanos, &nanos)) {
        return std::nullopt;
    }
    return Duration::nanoseconds(nanos);
}

Uptime SteadyClock::now() const {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return Uptime{Duration::fromChrono(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch))};
}

}  // namespace qel::time
