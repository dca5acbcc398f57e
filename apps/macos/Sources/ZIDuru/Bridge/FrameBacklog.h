#pragma once
// Tells when a count of socket-frame bytes waiting for the page (the outbox's pendingFrameBytes) has
// stayed above a limit for at least a grace period. A burst is tolerated; a lasting backlog is reported
// once per stretch, and the next call above the limit starts a new stretch. The caller passes readings
// of a monotonic clock; an instant earlier than the stretch's start reports nothing.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/time/Monotonic.h"

namespace qel {

class FrameBacklog {
public:
    static constexpr std::int64_t defaultLimitBytes = 16777216;
    static constexpr time::MonotonicDuration defaultGrace = std::chrono::seconds(10);

    // Stored as given, with no clamping.
    FrameBacklog(std::int64_t limitBytes = defaultLimitBytes, time::MonotonicDuration grace = defaultGrace)
        : limitBytes_(limitBytes), grace_(grace) {}

    std::int64_t limitBytes() const { return limitBytes_; }
    time::MonotonicDuration grace() const { return grace_; }

    bool exceeded(std::int64_t pendingBytes, time::MonotonicInstant at) {
        if (pendingBytes <= limitBytes_) {
            overSince_.reset();
            return false;
        }
        if (!overSince_) {
            overSince_ = at;
            return false;
        }
        // Wide arithmetic: readings from both ends of the clock's range must not overflow.
        const __int128 elapsed = static_cast<__int128>(at.time_since_epoch().count()) - overSince_->time_since_epoch().count();
        if (elapsed < grace_.count()) return false;
        overSince_.reset();
        return true;
    }

private:
    std::int64_t limitBytes_;
    time::MonotonicDuration grace_;
    std::optional<time::MonotonicInstant> overSince_;
};

}  // namespace qel
