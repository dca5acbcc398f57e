/*
 * Turns raw uptime readings into UTC text through one fixed pair of clock readings. shared() takes
 * the pair on its first call, and iso8601String adds the distance from the base uptime to the base
 * wall time. Uptimes passed in must come from nowUptimeNs, the clock the base was read from.
 */
#include "Diagnostics/MonotonicTimestampAnchor.h"

#include <time.h>

#include <cmath>
#include <cstdint>

#include "platform/numeric/Numeric.h"
#include "platform/time/Time.h"

namespace qel {

std::string diagnosticsTimestamp(std::int64_t unixMillis) {
    std::string text = time::wireTimestamp({unixMillis});
    if (!text.empty() && text.back() == 'Z') text.pop_back();
    return text;
}

std::uint64_t MonotonicTimestampAnchor::nowUptimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

const MonotonicTimestampAnchor& MonotonicTimestampAnchor::shared() {
    static const MonotonicTimestampAnchor anchor = [] {
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const double ms = static_cast<double>(wall.tv_sec) * 1000.0 + static_cast<double>(wall.tv_nsec) / 1e6;
        MonotonicTimestampAnchor a;
        a.baseWallEpochMs = numeric::roundedInt64(ms).value_or(0);
        a.baseUptimeNs = nowUptimeNs();
        return a;
    }();
    return anchor;
}

std::string MonotonicTimestampAnchor::iso8601String(std::uint64_t uptimeNs) const {
    // Unsigned differences: no overflow whichever side is larger.
    std::int64_t deltaMs = 0;
    if (uptimeNs >= baseUptimeNs) {
        // With a base of 5,000,000,000 ns, an uptime of 5,001,999,999 gives 1 ms and 4,998,000,001
        // gives -1 ms.
        deltaMs = static_cast<std::int64_t>((uptimeNs - baseUptimeNs) / 1000000ULL);
    } else {
        deltaMs = -static_cast<std::int64_t>((baseUptimeNs - uptimeNs) / 1000000ULL);
    }
    std::int64_t ms = 0;
    // Saturates instead of wrapping: the sign of the delta tells which end was passed.
    if (__builtin_add_overflow(baseWallEpochMs, deltaMs, &ms)) ms = deltaMs < 0 ? INT64_MIN : INT64_MAX;
    return diagnosticsTimestamp(ms);
}

}  // namespace qel
