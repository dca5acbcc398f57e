#pragma once
// Readings of a monotonic clock, for rules that measure how long something lasted. The caller reads
// the clock and passes the instant in; nothing here reads it.

#include <chrono>

namespace qel::time {

using MonotonicInstant = std::chrono::steady_clock::time_point;
using MonotonicDuration = MonotonicInstant::duration;

}  // namespace qel::time
