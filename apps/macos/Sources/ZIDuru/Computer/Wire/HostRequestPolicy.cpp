/*
 * Decides whether a request may be served, where its deadline falls and how a repeated action is
 * answered, using nothing but the arguments passed in. State lives in two classes:
 * ServiceEpochTracker holds one epoch, and CancelledRuns holds two maps plus a list that bounds
 * them. Identifiers are compared through json::equalText or as canonicalIdentifier keys, not byte
 * by byte.
 */
#include "Computer/Wire/HostRequestPolicy.h"

#include <algorithm>
#include <limits>

#include "platform/json/Record.h"

namespace qel {

namespace HostRequestPolicy {

std::optional<ComputerErrorWire> verify(const HostIdentityWire& identity, std::string_view hostId,
                                        std::optional<std::int64_t> generation) {
    // The lock comes first because without a generation there is nothing to compare the request's
    // generation with below.
    if (!generation) {
        return ComputerErrorWire(ComputerErrorCode::locked, "Another Qel instance holds the computer host lock.",
                                 std::nullopt);
    }
    if (!json::equalText(identity.hostId, hostId)) {
        return ComputerErrorWire(ComputerErrorCode::hostUnavailable, "The request names another host.", std::nullopt);
    }
    if (identity.hostGeneration != *generation) {
        return ComputerErrorWire(ComputerErrorCode::hostUnavailable,
                                 "The request names host generation " + std::to_string(identity.hostGeneration) +
                                     "; this host is generation " + std::to_string(*generation) + ".",
                                 std::nullopt);
    }
    return std::nullopt;
}

MonotonicInstant instant(std::optional<time::Instant> deadline, time::Instant now, MonotonicInstant clockNow) {
    if (!deadline) return clockNow;
    // Whole milliseconds ahead, computed on the integers (no rounding error, no overflow); a past
    // deadline counts as none ahead.
    if (deadline->unixMillis <= now.unixMillis) return clockNow;
    std::int64_t aheadMillis = 0;
    // The deadline is later than now here, so the difference can only overflow upwards, as with a
    // negative now and a huge deadline; the maximum then stands for it.
    if (__builtin_sub_overflow(deadline->unixMillis, now.unixMillis, &aheadMillis)) {
        aheadMillis = std::numeric_limits<std::int64_t>::max();
    }
    // Advance without running past the clock's range: a deadline thousands of years ahead saturates.
    using Duration = MonotonicInstant::duration;
    using Rep = Duration::rep;
    constexpr Rep ticksPerMillisecond = std::chrono::duration_cast<Duration>(std::chrono::milliseconds(1)).count();
    static_assert(ticksPerMillisecond >= 1, "the monotonic clock counts milliseconds or finer");
    Rep aheadTicks = 0;
    Rep at = 0;
    // With nanosecond ticks, 1500 ms ahead becomes 1,500,000,000 ticks added to the clock reading.
    // Overflow in either step yields the latest instant instead of wrapping into the past.
    if (__builtin_mul_overflow(static_cast<Rep>(aheadMillis), ticksPerMillisecond, &aheadTicks) ||
        __builtin_add_overflow(clockNow.time_since_epoch().count(), aheadTicks, &at)) {
        return MonotonicInstant::max();
    }
    return MonotonicInstant(Duration(at));
}

Repeat repeatDecision(std::string_view runId, std::string_view operationId,
                      const std::optional<HostJournalEntry>& journal, bool inFlight) {
    // A running act wins over whatever the journal says, so the identifiers are not compared in
    // that case.
    if (inFlight) return Repeat{Repeat::Join{}};
    if (!journal) return Repeat{Repeat::Run{}};
    if (!json::equalText(journal->runId, runId) || !json::equalText(journal->operationId, operationId)) {
        return Repeat{Repeat::Conflict{}};
    }
    // An entry without a result gives Unknown and not Run, because the act may already have had
    // its effect.
    HostActionRecordWire record(*journal);
    if (record.result) return Repeat{Repeat::Replay{*record.result}};
    return Repeat{Repeat::Unknown{}};
}

}  // namespace HostRequestPolicy

ServiceEpochTracker::Change ServiceEpochTracker::observe(std::string epoch) {
    Change change{Change::First{}};
    if (current_) {
        // The previous epoch is copied into the change before current_ is overwritten below.
        change = json::equalText(*current_, epoch) ? Change{Change::Same{}} : Change{Change::Changed{*current_}};
    }
    current_ = std::move(epoch);
    return change;
}

void CancelledRuns::cancel(const std::string& runId, const std::optional<std::string>& operationId,
                           ComputerCancelReason reason) {
    std::string run = canonicalIdentifier(runId);
    // A run already listed keeps its place, so cancelling it again does not delay its removal.
    if (std::find(order_.begin(), order_.end(), run) == order_.end()) order_.push_back(run);
    if (!operationId) {
        runs_.insert_or_assign(run, reason);
    } else {
        operations_[run].insert(canonicalIdentifier(*operationId));
    }
    // The 513th distinct run pushes out the oldest one. It is erased from both maps, since it may
    // be in either, and the run just added stays because it is last.
    while (static_cast<std::int64_t>(order_.size()) > capacity) {
        runs_.erase(order_.front());
        operations_.erase(order_.front());
        order_.erase(order_.begin());
    }
}

bool CancelledRuns::isCancelled(const std::string& runId, const std::string& operationId) const {
    const std::string run = canonicalIdentifier(runId);
    // A cancelled run covers all its operations, so the operation set matters only when the whole
    // run was not cancelled.
    if (runs_.contains(run)) return true;
    const auto ops = operations_.find(run);
    return ops != operations_.end() && ops->second.contains(canonicalIdentifier(operationId));
}

bool CancelledRuns::covers(std::string_view runId, const std::optional<std::string>& operationId,
                           const Target& target) {
    if (!json::equalText(target.runId, runId)) return false;
    return !operationId || json::equalText(target.operationId, *operationId);
}

}  // namespace qel
