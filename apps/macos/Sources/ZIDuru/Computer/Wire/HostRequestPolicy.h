#pragma once
// What the computer host asks before it serves a request: may this host serve it (lock, host,
// generation), when does its deadline fall on the monotonic clock, and what a repeated action identifier
// means. Plus the two small pieces of state the host keeps while serving: cancelled runs and the last
// service epoch. All pure; the host supplies every time reading.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/ActionJournal.h"
#include "Computer/Wire/ActionResults.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/ExecutionEnvelope.h"
#include "platform/time/Monotonic.h"
#include "platform/time/Time.h"

namespace qel {

namespace HostRequestPolicy {

// The answer for an act whose action identifier the host may have seen before.
struct Repeat {
    struct Replay {  // settled with this result: answer with it, do not act again
        ActionResultWire result;
        friend bool operator==(const Replay& a, const Replay& b) { return a.result == b.result; }
    };
    struct Run {  // new to the journal: perform the act
        friend bool operator==(const Run&, const Run&) = default;
    };
    struct Join {  // being performed now: wait for that performance
        friend bool operator==(const Join&, const Join&) = default;
    };
    struct Unknown {  // known, but no usable result
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    struct Conflict {  // journalled for another run or operation
        friend bool operator==(const Conflict&, const Conflict&) = default;
    };
    std::variant<Replay, Run, Join, Unknown, Conflict> value;
    friend bool operator==(const Repeat&, const Repeat&) = default;
};

// A reading of the host's monotonic clock.
using MonotonicInstant = time::MonotonicInstant;

// Refuses a request this host must not serve, or nothing. `generation` is none while the host does not
// hold the computer host lock.
std::optional<ComputerErrorWire> verify(const HostIdentityWire& identity, std::string_view hostId,
                                        std::optional<std::int64_t> generation);

// The deadline on the monotonic clock: `clockNow` plus the whole milliseconds from `now` to the
// deadline (none, past or present deadlines give `clockNow`). `now` and `clockNow` are read together.
MonotonicInstant instant(std::optional<time::Instant> deadline, time::Instant now, MonotonicInstant clockNow);

// `journal` is the latest entry for the action identifier, `inFlight` whether the host performs an act
// with it right now.
Repeat repeatDecision(std::string_view runId, std::string_view operationId,
                      const std::optional<HostJournalEntry>& journal, bool inFlight);

}  // namespace HostRequestPolicy

// The last service epoch seen in requests.
class ServiceEpochTracker {
public:
    struct Change {
        struct Changed {
            std::string previous;
            friend bool operator==(const Changed&, const Changed&) = default;
        };
        struct Same {
            friend bool operator==(const Same&, const Same&) = default;
        };
        struct First {
            friend bool operator==(const First&, const First&) = default;
        };
        std::variant<Changed, Same, First> value;
        friend bool operator==(const Change&, const Change&) = default;
    };

    const std::optional<std::string>& current() const { return current_; }
    Change observe(std::string epoch);

private:
    std::optional<std::string> current_;
};

// The runs and operations the agent service cancelled, bounded to the latest `capacity` runs.
class CancelledRuns {
public:
    static constexpr std::int64_t capacity = 512;

    // `operationId` none cancels the whole run.
    void cancel(const std::string& runId, const std::optional<std::string>& operationId, ComputerCancelReason reason);
    bool isCancelled(const std::string& runId, const std::string& operationId) const;

    struct Target {
        std::string runId;
        std::string operationId;
    };
    // Whether a cancel of (runId, operationId) reaches the target; no operation covers the whole run.
    static bool covers(std::string_view runId, const std::optional<std::string>& operationId, const Target& target);

private:
    // Identifiers are compared by canonical equivalence: keys are stored normalized.
    std::map<std::string, ComputerCancelReason> runs_;
    std::map<std::string, std::set<std::string>> operations_;
    std::vector<std::string> order_;  // every run either map holds, oldest first cancel first
};

}  // namespace qel
