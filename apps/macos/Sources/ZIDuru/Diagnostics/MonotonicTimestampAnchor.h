#pragma once
// Turns the raw uptime stamped on decision entries into wall-clock text. The anchor pairs one wall-clock
// reading (milliseconds since 1970, rounded half away from zero) with the uptime clock read right after;
// `shared()` takes that pair once per process. Conversion never fails: an uptime below the base gives an
// earlier time (the difference truncated toward zero, in whole milliseconds).

#include <cstdint>
#include <string>

namespace qel {

struct MonotonicTimestampAnchor {
    std::int64_t baseWallEpochMs = 0;
    std::uint64_t baseUptimeNs = 0;

    static const MonotonicTimestampAnchor& shared();
    // The raw uptime clock (CLOCK_MONOTONIC_RAW here: it does not jump with the wall clock).
    static std::uint64_t nowUptimeNs();

    // YYYY-MM-DDTHH:MM:SS.mmm in UTC, no zone designator.
    std::string iso8601String(std::uint64_t uptimeNs) const;

    friend bool operator==(const MonotonicTimestampAnchor&, const MonotonicTimestampAnchor&) = default;
};

// Milliseconds since 1970 as YYYY-MM-DDTHH:MM:SS.mmm (UTC, no zone designator): the stamp every
// diagnostics recorder and document writes.
std::string diagnosticsTimestamp(std::int64_t unixMillis);

}  // namespace qel
