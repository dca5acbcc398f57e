// The host request policy: refusals by lock, host and generation; deadlines on the monotonic clock;
// what a repeated action identifier means; cancelled runs and service epochs.

#include <gtest/gtest.h>

#include <string>

#include "Computer/Wire/HostRequestPolicy.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using HostRequestPolicy::Repeat;

// Checks the decisions taken about a request before its action runs: whether this host serves it,
// how long it may take, and what a repeated action means. These functions receive the generation,
// both clock readings and the journal entry as arguments, so the tests use fixed values and never
// wait. `ServiceEpochTracker` and `CancelledRuns` do keep state, and in their tests each
// expectation depends on the calls before it.
HostIdentityWire identity(std::string host, std::int64_t generation) {
    return HostIdentityWire{"req-1", std::move(host), generation, "epoch-1"};
}

TEST(HostRequestPolicy, Verify) {
    struct Case {
        const char* name;
        HostIdentityWire request;
        // Empty stands for a host lock that is not held; otherwise this is the generation of the
        // running host.
        std::optional<std::int64_t> generation;
        std::optional<ComputerErrorWire> expected;
    };
    // The rows fix the order of the checks. In the first one the host name is wrong as well, yet
    // the answer is `locked`; in the second the generations agree, so only the name can cause the
    // refusal.
    const Case cases[] = {
        {"lock not held wins over another host", identity("other", 3), std::nullopt,
         ComputerErrorWire(ComputerErrorCode::locked, "Another Qel instance holds the computer host lock.")},
        {"another host", identity("other", 3), 3,
         ComputerErrorWire(ComputerErrorCode::hostUnavailable, "The request names another host.")},
        {"another generation", identity("host-a", 7), 8,
         ComputerErrorWire(ComputerErrorCode::hostUnavailable,
                           "The request names host generation 7; this host is generation 8.")},
        {"extreme generations", identity("host-a", json::kMaxInt), -1,
         ComputerErrorWire(ComputerErrorCode::hostUnavailable,
                           "The request names host generation 9223372036854775807; this host is generation -1.")},
        {"served", identity("host-a", 3), 3, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto refusal = HostRequestPolicy::verify(c.request, "host-a", c.generation);
        EXPECT_EQ(refusal, c.expected) << c.name;
        // The served row yields no refusal, so there is nothing to dereference.
        if (refusal) {
            EXPECT_EQ(refusal->reason, std::nullopt) << c.name;
        }
    }
}

TEST(HostRequestPolicy, DeadlineInstant) {
    // Two unrelated clocks: the deadline and `now` are wall time, the result is monotonic time.
    // Only the difference of the wall times crosses over, so a deadline 1999 ms after `now`
    // becomes 5000 s + 1.999 s.
    const auto clockNow = HostRequestPolicy::MonotonicInstant(5000s);
    const time::Instant now{1'700'000'000'000};
    // A missing deadline gives the same result as a past one, the current reading, which means due
    // at once and not unlimited. A past deadline is raised to that reading and never lies before
    // it.
    const struct {
        const char* name;
        std::optional<time::Instant> deadline;
        HostRequestPolicy::MonotonicInstant expected;
    } cases[] = {
        {"no deadline", std::nullopt, clockNow},
        {"past", time::Instant{now.unixMillis - 10'000}, clockNow},
        {"now", now, clockNow},
        {"1 ms ahead", time::Instant{now.unixMillis + 1}, clockNow + 1ms},
        {"1999 ms ahead", time::Instant{now.unixMillis + 1999}, clockNow + 1999ms},
        {"far beyond the clock's range", time::Instant{json::kMaxInt}, HostRequestPolicy::MonotonicInstant::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(HostRequestPolicy::instant(c.deadline, now, clockNow), c.expected) << c.name;

    // A deadline text with a sub-millisecond fraction counts whole milliseconds.
    ExecutionEnvelopeWire envelope;
    // `now` is 22:13:20 on that day, so this deadline lies 1.5 ms ahead and the half millisecond
    // is dropped.
    envelope.deadlineAt = "2023-11-14T22:13:20.0015Z";
    EXPECT_EQ(HostRequestPolicy::instant(envelope.deadline(), now, clockNow), clockNow + 1ms);
    // Unreadable text makes `deadline()` empty, so it counts as no deadline and is due
    // immediately.
    envelope.deadlineAt = "soon";
    EXPECT_EQ(HostRequestPolicy::instant(envelope.deadline(), now, clockNow), clockNow);
    // Readings at the ends of the clock's range saturate instead of wrapping.
    using Monotonic = HostRequestPolicy::MonotonicInstant;
    // Only 1 us is left before the end of the range, so adding 1 ms must stop at the maximum. The
    // next check starts at the minimum, where the same addition fits and must be exact.
    EXPECT_EQ(HostRequestPolicy::instant(time::Instant{now.unixMillis + 1}, now, Monotonic::max() - 1us), Monotonic::max());
    EXPECT_EQ(HostRequestPolicy::instant(time::Instant{now.unixMillis + 1}, now, Monotonic::min()),
              Monotonic::min() + 1ms);
    // Now at the very bottom of the range: no overflow in the difference.
    EXPECT_EQ(HostRequestPolicy::instant(time::Instant{json::kMaxInt}, time::Instant{json::kMinInt}, clockNow),
              HostRequestPolicy::MonotonicInstant::max());
}

const char* kPolicyActionId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Keeps the text as generic JSON, as the journal does, so a row can store a result that
// `ActionResultWire` would refuse.
JSONValue storedResult(const std::string& json) { return json::decode<JSONValue>(json); }

TEST(HostRequestPolicy, RepeatDecision) {
    const std::string valid = std::string(R"({"actionId":")") + kPolicyActionId +
                              R"(","dispatch":"settled","effect":"verified","completedSteps":1,"evidence":[],"retry":"never"})";
    // Cuts off the closing brace and appends one unknown member. The text is still valid JSON but
    // no longer reads as an action result.
    const std::string extraMember = valid.substr(0, valid.size() - 1) + R"(,"later":1})";
    const ActionResultWire result = json::decode<ActionResultWire>(valid);

    // The defaults r1 and o1 are the identifiers the loop asks about, so a row names a run or an
    // operation only when it must differ.
    auto journal = [](OperationPhase phase, std::optional<JSONValue> stored, std::string run = "r1",
                      std::string op = "o1") {
        return std::optional<HostJournalEntry>(HostJournalEntry(kPolicyActionId, std::move(run), std::move(op), 1, phase,
                                                                std::move(stored), time::Instant{0}));
    };
    // The rows fix an order of precedence. An action in flight is joined whatever the journal
    // says; without an entry it runs; an entry of another run or operation is a conflict. After
    // that only a settled entry with a readable result is replayed, and the rest is unknown. The
    // dispatched and unknown rows carry a valid result to show that the phase decides, not the
    // presence of a result.
    const struct {
        const char* name;
        std::optional<HostJournalEntry> entry;
        bool inFlight;
        Repeat expected;
    } cases[] = {
        {"in flight, nothing journalled", std::nullopt, true, Repeat{Repeat::Join{}}},
        {"in flight wins over another run", journal(OperationPhase::settled, storedResult(valid), "r2"), true,
         Repeat{Repeat::Join{}}},
        {"new", std::nullopt, false, Repeat{Repeat::Run{}}},
        {"another run", journal(OperationPhase::intent, std::nullopt, "r2"), false, Repeat{Repeat::Conflict{}}},
        {"another operation", journal(OperationPhase::settled, storedResult(valid), "r1", "o2"), false,
         Repeat{Repeat::Conflict{}}},
        {"settled with a valid result", journal(OperationPhase::settled, storedResult(valid)), false,
         Repeat{Repeat::Replay{result}}},
        {"settled without result", journal(OperationPhase::settled, std::nullopt), false, Repeat{Repeat::Unknown{}}},
        {"settled with a result that does not read", journal(OperationPhase::settled, storedResult(extraMember)),
         false, Repeat{Repeat::Unknown{}}},
        {"intent", journal(OperationPhase::intent, std::nullopt), false, Repeat{Repeat::Unknown{}}},
        {"dispatched", journal(OperationPhase::dispatched, storedResult(valid)), false, Repeat{Repeat::Unknown{}}},
        {"unknown", journal(OperationPhase::unknown, storedResult(valid)), false, Repeat{Repeat::Unknown{}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostRequestPolicy::repeatDecision("r1", "o1", c.entry, c.inFlight), c.expected) << c.name;
    }
}

TEST(ServiceEpochTracker, Observe) {
    using Change = ServiceEpochTracker::Change;
    ServiceEpochTracker tracker;
    EXPECT_EQ(tracker.current(), std::nullopt);
    EXPECT_EQ(tracker.observe("a"), Change{Change::First{}});
    EXPECT_EQ(tracker.observe("a"), Change{Change::Same{}});
    // The change carries the epoch being left, "a", while `current()` has already moved on to "b".
    EXPECT_EQ(tracker.observe("b"), (Change{Change::Changed{"a"}}));
    EXPECT_EQ(tracker.current(), "b");
}

TEST(CancelledRuns, OperationAndWholeRunCancels) {
    CancelledRuns runs;
    runs.cancel("r1", std::string("o1"), ComputerCancelReason::stopped);
    EXPECT_TRUE(runs.isCancelled("r1", "o1"));
    EXPECT_FALSE(runs.isCancelled("r1", "o2"));
    EXPECT_FALSE(runs.isCancelled("r2", "o1"));
    // Without an operation the cancel widens to the whole run, so o2, still allowed above, is now
    // cancelled too.
    runs.cancel("r1", std::nullopt, ComputerCancelReason::revoked);
    EXPECT_TRUE(runs.isCancelled("r1", "o1"));
    EXPECT_TRUE(runs.isCancelled("r1", "o2"));
    // Operation identifiers are free text: canonically equivalent ones meet.
    runs.cancel("r3", std::string("caf\u00e9"), ComputerCancelReason::stopped);
    EXPECT_TRUE(runs.isCancelled("r3", "cafe\u0301"));
}

TEST(CancelledRuns, KeepsTheLatest512Runs) {
    CancelledRuns runs;
    // Runs r0 to r512 are 513 in number, one more than is kept, so only the oldest, r0, is
    // forgotten.
    for (int i = 0; i < 513; ++i) runs.cancel("r" + std::to_string(i), std::nullopt, ComputerCancelReason::finished);
    EXPECT_FALSE(runs.isCancelled("r0", "o"));
    EXPECT_TRUE(runs.isCancelled("r1", "o"));
    EXPECT_TRUE(runs.isCancelled("r512", "o"));

    // A repeated cancel does not make a run younger.
    CancelledRuns again;
    // This run and the 511 after it fill the store to exactly 512, so nothing has been dropped
    // yet.
    again.cancel("first", std::string("o1"), ComputerCancelReason::stopped);
    for (int i = 0; i < 511; ++i) again.cancel("r" + std::to_string(i), std::nullopt, ComputerCancelReason::stopped);
    // The repeat does take effect, as it widens the cancel from o1 to the whole run, but the run
    // keeps its place as the oldest. The next new run is the 513th and pushes it out.
    again.cancel("first", std::nullopt, ComputerCancelReason::timedOut);
    EXPECT_TRUE(again.isCancelled("first", "o9"));
    again.cancel("newest", std::nullopt, ComputerCancelReason::stopped);
    EXPECT_FALSE(again.isCancelled("first", "o1"));
    EXPECT_TRUE(again.isCancelled("newest", "o1"));
}

TEST(CancelledRuns, Covers) {
    // `covers` is asked directly, with no recorded cancels. The run has to match in each case; an
    // empty operation then covers any operation of that run, while a named one covers only itself.
    const struct {
        std::string run;
        std::optional<std::string> op;
        CancelledRuns::Target target;
        bool covers;
    } cases[] = {
        {"r1", std::nullopt, {"r1", "o9"}, true},
        {"r1", "o1", {"r1", "o1"}, true},
        {"r1", "o1", {"r1", "o2"}, false},
        {"r1", "o1", {"r2", "o1"}, false},
        {"r1", std::nullopt, {"r2", "o1"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CancelledRuns::covers(c.run, c.op, c.target), c.covers) << c.run << " " << c.target.operationId;
    }
}

}  // namespace
}  // namespace qel
