#pragma once
// The scrubber's entry points: a whole file's bytes under a budget of the calling thread's processor
// time (`scrubFile`, which never fails: a failure is an omitted outcome with its reason), free text with
// key blocks (`scrubText`), one-line summaries cut to a byte limit (`scrubInlineSummary`), and the three
// pipelines by file kind. The pipelines throw ScrubberAbort (cpuBudgetExceeded at a budget check,
// utf8OrJsonInvalid for bytes that are not what their kind promises) and return nothing partial.
//
// Documents and changed JSON lines are written compact, keys sorted by bytes, "/" as "\/"; 64-bit
// integers stay exact. A budget is read from the world passed in (`ScrubContext`): the calling
// thread's CPU clock and a cancellation flag unless a test injects its own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "Diagnostics/ScrubberAbortReason.h"
#include "Diagnostics/ScrubberAnchors.h"

namespace qel::DiagnosticsScrubber {

enum class ScrubKind { json, jsonl, plainText };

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

struct ScrubbedFileOutcome {
    struct Included {
        std::string bytes;
        std::string sha256;  // of `bytes`, 64 lower-case hex digits
        std::int64_t redactionHits = 0;
        std::int64_t durationMs = 0;
        friend bool operator==(const Included&, const Included&) = default;
    };
    struct Omitted {
        BundleFileStatus status = BundleFileStatus::omittedRedactionError;
        ScrubberAbortReason errorCode = ScrubberAbortReason::scrubberException;
        std::int64_t durationMs = 0;
        friend bool operator==(const Omitted&, const Omitted&) = default;
    };
    std::variant<Included, Omitted> value;

    const Included* included() const { return std::get_if<Included>(&value); }
    const Omitted* omitted() const { return std::get_if<Omitted>(&value); }
    friend bool operator==(const ScrubbedFileOutcome&, const ScrubbedFileOutcome&) = default;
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

// `path` names the file in the bundle and does not affect the result. Budgets at or below zero give
// omitted(cpuBudgetExceeded) without scrubbing; budgets over one hour count as one hour.
ScrubbedFileOutcome scrubFile(std::string_view path, std::string_view rawBytes, ScrubKind kind,
                              const EnvironmentAnchors& anchors, std::chrono::nanoseconds budget,
                              const ScrubContext& context = {});

// Free text of any length: key blocks become one placeholder line, every other line the single-line rules.
ScrubbedText scrubText(std::string_view text, const EnvironmentAnchors& anchors);

// White space collapsed to single blanks, scrubbed, and cut to at most maxUTF8Bytes (with "…" when the
// limit is 4 or more); "" for an empty result or a limit of 0 or less.
std::string scrubInlineSummary(std::string_view text, std::int64_t maxUTF8Bytes, const EnvironmentAnchors& anchors);

std::string sha256Hex(std::string_view bytes);

// A budget in nanoseconds: 0 for durations at or below zero, capped at one hour.
std::uint64_t durationToNanoseconds(std::chrono::nanoseconds duration);

// The pipelines; deadlineCpuNs is an absolute reading of the context's clock.
PipelineResult scrubJsonDocument(std::string_view rawBytes, const EnvironmentAnchors& anchors, std::uint64_t deadlineCpuNs,
                                 const ScrubContext& context = {});
PipelineResult scrubJsonLines(std::string_view rawBytes, const EnvironmentAnchors& anchors, std::uint64_t deadlineCpuNs,
                              const ScrubContext& context = {});
PipelineResult scrubPlainTextLines(std::string_view rawBytes, const EnvironmentAnchors& anchors, std::uint64_t deadlineCpuNs,
                                   const ScrubContext& context = {});

// The key-block placeholder line.
inline constexpr std::string_view kRedactedPemBlock = "-----REDACTED PEM BLOCK-----";

}  // namespace qel::DiagnosticsScrubber
