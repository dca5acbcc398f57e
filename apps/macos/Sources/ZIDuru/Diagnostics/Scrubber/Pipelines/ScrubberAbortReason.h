#pragma once
// Why a file was left out of a diagnostics bundle, and what became of each file. Both are wire enums
// (their raw texts appear in the bundle manifest); ScrubberAbortReason is also thrown as an error by
// the scrub pipelines and the bundle steps.

#include <array>
#include <exception>
#include <string_view>

#include "platform/enums/RawValues.h"

namespace qel {

enum class ScrubberAbortReason { cpuBudgetExceeded, utf8OrJsonInvalid, scrubberException, stagingCapExceeded };

enum class BundleFileStatus { included, omittedRedactionError, omittedNotOptedIn, omittedUnavailable, omittedSizeCap };

// The thrown form of a ScrubberAbortReason.
class ScrubberAbort : public std::exception {
public:
    explicit ScrubberAbort(ScrubberAbortReason reason) : reason_(reason) {}
    ScrubberAbortReason reason() const { return reason_; }
    const char* what() const noexcept override;

private:
    ScrubberAbortReason reason_;
};

}  // namespace qel

template <>
struct qel::RawValues<qel::ScrubberAbortReason> {
    static constexpr std::string_view name = "ScrubberAbortReason";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::ScrubberAbortReason>>({
        {qel::ScrubberAbortReason::cpuBudgetExceeded, "cpu_budget_exceeded"},
        {qel::ScrubberAbortReason::utf8OrJsonInvalid, "utf8_or_json_invalid"},
        {qel::ScrubberAbortReason::scrubberException, "scrubber_exception"},
        {qel::ScrubberAbortReason::stagingCapExceeded, "staging_cap_exceeded"},
    });
};

template <>
struct qel::RawValues<qel::BundleFileStatus> {
    static constexpr std::string_view name = "BundleFileStatus";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::BundleFileStatus>>({
        {qel::BundleFileStatus::included, "included"},
        {qel::BundleFileStatus::omittedRedactionError, "omitted_redaction_error"},
        {qel::BundleFileStatus::omittedNotOptedIn, "omitted_not_opted_in"},
        {qel::BundleFileStatus::omittedUnavailable, "omitted_unavailable"},
        {qel::BundleFileStatus::omittedSizeCap, "omitted_size_cap"},
    });
};
