#pragma once
// The scrubber's entry points: a whole file's bytes under a budget of the calling thread's processor
// time (`scrubFile`, which never fails: a failure is an omitted outcome with its reason), free text with
// key blocks (`scrubText`), and one-line summaries cut to a byte limit (`scrubInlineSummary`). The
// pipelines they run are declared in ScrubberPipelines.h.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "Diagnostics/Scrubber/Pipelines/ScrubberPipelines.h"

namespace qel::DiagnosticsScrubber {

enum class ScrubKind { json, jsonl, plainText };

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

}  // namespace qel::DiagnosticsScrubber
