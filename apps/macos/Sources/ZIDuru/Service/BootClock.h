#pragma once
// A monotonic clock that keeps counting while the machine sleeps (CLOCK_BOOTTIME), for cooldowns and
// rate windows that must not stretch over a sleep. Callers hand readings in; tests build instants.

#include <chrono>

namespace qel {

struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

using BootInstant = BootClock::time_point;

}  // namespace qel
