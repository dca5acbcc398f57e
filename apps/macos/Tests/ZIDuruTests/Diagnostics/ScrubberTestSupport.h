#pragma once
// What the scrubber's tests share: processor-time clocks for budget tests, and the pipelines run with no
// anchors and no deadline.

#include <cstdint>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber.h"

namespace qel::scrubber_test {

inline const DiagnosticsScrubber::EnvironmentAnchors kNone;
inline constexpr std::uint64_t kNoDeadline = UINT64_MAX;

inline DiagnosticsScrubber::PipelineResult doc(std::string_view in) {
    return DiagnosticsScrubber::scrubJsonDocument(in, kNone, kNoDeadline);
}
inline DiagnosticsScrubber::PipelineResult lines(std::string_view in,
                                                 const DiagnosticsScrubber::EnvironmentAnchors& a = kNone) {
    return DiagnosticsScrubber::scrubJsonLines(in, a, kNoDeadline);
}
inline DiagnosticsScrubber::PipelineResult text(std::string_view in,
                                                const DiagnosticsScrubber::EnvironmentAnchors& a = kNone) {
    return DiagnosticsScrubber::scrubPlainTextLines(in, a, kNoDeadline);
}

// A clock that never moves: every scrub takes 0 ms.
struct StillClock final : DiagnosticsScrubber::CpuClock {
    std::uint64_t nowNs() const override { return 1'000'000'000; }
};
inline const StillClock kStill{};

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
