#pragma once
// Processor-time clocks for scrub budget tests.

#include <cstdint>
#include <vector>

#include "Diagnostics/Scrubber.h"

namespace qel::scrubber_test {

// Answers `first` on the first reading and `later` on every reading after it; counts readings.
class TwoStepClock : public DiagnosticsScrubber::CpuClock {
public:
    TwoStepClock(std::uint64_t first, std::uint64_t later) : first_(first), later_(later) {}
    std::uint64_t nowNs() const override { return reads_++ == 0 ? first_ : later_; }
    std::uint64_t reads() const { return reads_; }

private:
    std::uint64_t first_, later_;
    mutable std::uint64_t reads_ = 0;
};

// Advances by `step` after every reading.
class SteppingClock : public DiagnosticsScrubber::CpuClock {
public:
    explicit SteppingClock(std::uint64_t step) : step_(step) {}
    std::uint64_t nowNs() const override {
        const std::uint64_t now = now_;
        now_ += step_;
        ++reads_;
        return now;
    }
    std::uint64_t reads() const { return reads_; }

private:
    std::uint64_t step_;
    mutable std::uint64_t now_ = 0;
    mutable std::uint64_t reads_ = 0;
};

}  // namespace qel::scrubber_test
