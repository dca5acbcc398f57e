#pragma once
// The three scrub pipelines by file kind (JSON document, JSON lines, plain text) and the free-text
// scrub they share with the entry points, all under an absolute deadline of a processor-time clock.
// The pipelines throw ScrubberAbort (cpuBudgetExceeded at a budget check, utf8OrJsonInvalid for bytes
// that are not what their kind promises) and return nothing partial.
//
// Documents and changed JSON lines are written compact, keys sorted by bytes, "/" as "\/"; 64-bit
// integers stay exact. A budget is read from the world passed in (`ScrubContext`): the calling
// thread's CPU clock and a cancellation flag unless a test injects its own.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "Diagnostics/Scrubber/Pipelines/ScrubberAbortReason.h"
#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"
#include "Diagnostics/Scrubber/Rules/ScrubberPemFilter.h"

namespace qel::DiagnosticsScrubber {

// A processor-time clock in nanoseconds.
class CpuClock {
public:
    virtual ~CpuClock() = default;
    virtual std::uint64_t nowNs() const = 0;
    // The calling thread's clock (CLOCK_THREAD_CPUTIME_ID).
    static const CpuClock& thread();
};

// What a budget check reads. Defaults: the calling thread's CPU clock, never cancelled.
struct ScrubContext {
    const CpuClock* clock = nullptr;
    const std::atomic<bool>* cancelled = nullptr;

    std::uint64_t nowNs() const { return (clock ? *clock : CpuClock::thread()).nowNs(); }
    bool isCancelled() const { return cancelled != nullptr && cancelled->load(std::memory_order_relaxed); }
    // Throws ScrubberAbort(cpuBudgetExceeded) when cancelled or the clock has reached the deadline.
    void checkBudget(std::uint64_t deadlineCpuNs) const;
};

struct PipelineResult {
    std::string bytes;
    std::int64_t hits = 0;
    friend bool operator==(const PipelineResult&, const PipelineResult&) = default;
};

struct ScrubbedText {
    std::string text;
    std::int64_t redactionHits = 0;
    friend bool operator==(const ScrubbedText&, const ScrubbedText&) = default;
};

// Free text of any length: key blocks become one placeholder line, every other line the single-line rules.
ScrubbedText scrubTextLines(std::string_view text, const EnvironmentAnchors& anchors);

// deadlineCpuNs is an absolute reading of the context's clock.
PipelineResult scrubJsonDocument(std::string_view rawBytes, const EnvironmentAnchors& anchors, std::uint64_t deadlineCpuNs,
                                 const ScrubContext& context = {});
PipelineResult scrubJsonLines(std::string_view rawBytes, const EnvironmentAnchors& anchors, std::uint64_t deadlineCpuNs,
                              const ScrubContext& context = {});
PipelineResult scrubPlainTextLines(std::string_view rawBytes, const EnvironmentAnchors& anchors, std::uint64_t deadlineCpuNs,
                                   const ScrubContext& context = {});

}  // namespace qel::DiagnosticsScrubber
