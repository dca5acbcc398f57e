// The deadlines of a lane's requests, kept by the caller (no keeping thread): a request's deadline waits
// while one ahead of it on its lane is open, and is handed on when that one ends or expires; the end of
// the input shuts every gate and answers what is open. Requests are read "long ago" so that a deadline
// run from their reading is already past, and one handed on is not.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "Server/RequestDeadlines.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using driver::RequestDeadlines;

constexpr auto deadline = 200ms;

// The requests armed in one test and what their expiries were told.
struct Lane {
    RequestDeadlines deadlines;
    std::vector<std::shared_ptr<RequestDeadlines::Guard>> guards;
    std::vector<std::optional<RequestDeadlines::Expired>> expired;

    std::size_t arm(std::int64_t lane) {
        const auto at = guards.size();
        expired.emplace_back();
        guards.push_back(deadlines.arm(lane, RequestDeadlines::Clock::now() - 10s, deadline, [] {},
                                       [this, at](RequestDeadlines::Expired what) { expired[at] = what; }));
        return at;
    }
    bool start(std::size_t at) { return deadlines.start(guards[at], 1h, 1h); }
};

TEST(RequestDeadlines, ADeadlineWaitsBehindItsLaneAndIsHandedOnWhenTheOneAheadEnds) {
    const struct {
        const char* name;
        bool aheadRan;       // the one ahead ran and its application answered; otherwise it was refused unrun
        bool behindExpires;  // at once: its deadline ran from its reading
    } cases[] = {
        {"after one that ran, from when it ended", true, false},
        {"after one that never ran, from its own reading", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        const auto ahead = lane.arm(1);
        const auto behind = lane.arm(1);
        const auto other = lane.arm(2);
        if (c.aheadRan) {
            ASSERT_TRUE(lane.start(ahead));
        }
        EXPECT_TRUE(lane.guards[ahead]->finish());
        lane.deadlines.expireDue();
        // Another lane's request was never behind anything: its deadline ran from its reading.
        EXPECT_TRUE(lane.expired[other]);
        EXPECT_FALSE(lane.expired[ahead]);
        EXPECT_EQ(lane.expired[behind].has_value(), c.behindExpires);
        if (!c.behindExpires) {
            // It has a deadline of its own all the same.
            std::this_thread::sleep_for(deadline + 50ms);
            lane.deadlines.expireDue();
            ASSERT_TRUE(lane.expired[behind]);
        }
        EXPECT_FALSE(lane.expired[behind]->started);
        EXPECT_FALSE(lane.start(behind));
    }
}

TEST(RequestDeadlines, ADeadlineIsHandedOnWhenTheOneAheadExpires) {
    Lane lane;
    const auto ahead = lane.arm(1);
    const auto behind = lane.arm(1);
    ASSERT_TRUE(lane.start(ahead));
    lane.deadlines.expireDue();
    ASSERT_TRUE(lane.expired[ahead]);
    EXPECT_TRUE(lane.expired[ahead]->started);
    EXPECT_FALSE(lane.guards[ahead]->finish());
    // The one behind waited for an application that did not answer: its deadline begins now.
    EXPECT_FALSE(lane.expired[behind]);
    std::this_thread::sleep_for(deadline + 50ms);
    lane.deadlines.expireDue();
    EXPECT_TRUE(lane.expired[behind]);
}

TEST(RequestDeadlines, InputMovesTheDeadlineOnUntilTheGateShuts) {
    Lane lane;
    const auto request = lane.arm(1);
    ASSERT_TRUE(lane.start(request));
    auto& gate = *lane.guards[request];
    EXPECT_FALSE(gate.dispatched());
    ASSERT_TRUE(gate.pass(0ms));
    lane.deadlines.expireDue();
    EXPECT_FALSE(lane.expired[request]) << "input that went out gives the reads after it the deadline again";
    EXPECT_TRUE(gate.dispatched());
    lane.deadlines.closeInput();
    EXPECT_FALSE(gate.pass(0ms));
    EXPECT_TRUE(gate.inputEnded());
    // Still open: the end of the conversation answers it.
    lane.deadlines.expireOpen(false);
    ASSERT_TRUE(lane.expired[request]);
    EXPECT_TRUE(lane.expired[request]->ended);
    EXPECT_TRUE(lane.expired[request]->dispatched);
    EXPECT_FALSE(gate.inputEnded());
}

TEST(RequestDeadlines, AtTheEndWhatWaitsForAThreadIsAnsweredFirstAndTheRestOnlyWhenAsked) {
    Lane lane;
    const auto running = lane.arm(1);
    const auto queued = lane.arm(1);
    const auto elsewhere = lane.arm(2);
    ASSERT_TRUE(lane.start(running));
    // Handed on from the request that runs: not past.
    lane.guards[running]->pass(1h);
    lane.deadlines.closeInput();
    lane.deadlines.expireOpen(true);
    EXPECT_FALSE(lane.expired[running]);
    ASSERT_TRUE(lane.expired[queued] && lane.expired[elsewhere]);
    EXPECT_TRUE(lane.expired[queued]->ended);
    EXPECT_FALSE(lane.expired[queued]->started);
    EXPECT_TRUE(lane.guards[running]->finish());
    EXPECT_FALSE(lane.expired[running]);
    // Nothing is left open for the end to answer.
    lane.deadlines.expireOpen(false);
    EXPECT_FALSE(lane.expired[running]);
}

// The deadline of a request not yet started stands still while the client keeps the room for answers
// taken, and runs on from where it stood once there is room: however the client's holding falls
// against the moment the deadline is looked at, a request is cut only for the time it was not held.
// The client's holding is a clock the test turns by hand.
TEST(RequestDeadlines, ADeadlineStandsStillWhileTheClientHoldsTheRoom) {
    const struct {
        const char* name;
        RequestDeadlines::Clock::duration held;  // since it was read 10 s ago
        bool started;                            // it runs, holding its application
        bool cut;
    } cases[] = {
        {"held all along, let go just now", 10s, false, false},
        {"held far longer than it waited", 1h, false, false},
        {"held for less than it overran", 9s, false, true},
        {"never held", 0s, false, true},
        {"running: its application holds it, not the client", 1h, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<RequestDeadlines::Clock::rep> held{0};
        RequestDeadlines deadlines({}, [&] { return RequestDeadlines::Clock::duration(held.load()); });
        std::optional<RequestDeadlines::Expired> expired;
        const auto guard = deadlines.arm(1, RequestDeadlines::Clock::now() - 10s, deadline, [] {},
                                         [&](RequestDeadlines::Expired what) { expired = what; });
        if (c.started) {
            ASSERT_TRUE(deadlines.start(guard, 1h, 1h));
        }
        held = c.held.count();
        deadlines.expireDue();
        EXPECT_EQ(expired.has_value(), c.cut);
        if (!c.cut) {
            // Looked at again, the same holding is not counted twice: it still stands where it was.
            deadlines.expireDue();
            EXPECT_FALSE(expired);
            EXPECT_TRUE(guard->queued());
        }
    }
}

// The client starts holding the room just before a request's deadline and holds it on: the deadline
// stands still, and the keeping thread looks at it again in steps of `heldLookStep`, not as often as the
// last bit of holding was short (which would keep a thread spinning while the client pauses).
TEST(RequestDeadlines, ADeadlineHeldByTheClientIsLookedAtInSteps) {
    const auto readAt = RequestDeadlines::Clock::now();
    constexpr auto span = 20ms;
    const auto holdingSince = readAt + span - 100us;
    std::atomic<int> looks{0};
    RequestDeadlines deadlines({}, [&] {
        ++looks;
        const auto now = RequestDeadlines::Clock::now();
        return now > holdingSince ? now - holdingSince : RequestDeadlines::Clock::duration::zero();
    });
    ASSERT_TRUE(deadlines.start());
    std::atomic<bool> expired{false};
    const auto guard = deadlines.arm(1, readAt, span, [] {}, [&](RequestDeadlines::Expired) { expired = true; });
    std::this_thread::sleep_for(300ms);
    deadlines.stop();
    EXPECT_FALSE(expired);
    // 300 ms in steps of 50 ms, and the arming: far fewer than a look every 100 us.
    EXPECT_LT(looks.load(), 100);
    EXPECT_GT(looks.load(), 1);
}

// An expiry that throws still leaves its request answered and its lane handed on (a request finishing
// then does not wait for it for good), and the keeping thread goes on: the request behind it on its
// lane gets its deadline and expires.
TEST(RequestDeadlines, AnExpiryThatThrowsStillHandsItsLaneOn) {
    RequestDeadlines deadlines;
    ASSERT_TRUE(deadlines.start());
    std::mutex lock;
    std::condition_variable changed;
    bool behindExpired = false;
    const auto first = deadlines.arm(1, RequestDeadlines::Clock::now(), 10ms, [] {},
                                     [](RequestDeadlines::Expired) { throw std::runtime_error("no"); });
    const auto behindGuard = deadlines.arm(1, RequestDeadlines::Clock::now(), 10ms, [] {}, [&](RequestDeadlines::Expired) {
        {
            std::lock_guard guard(lock);
            behindExpired = true;
        }
        changed.notify_all();
    });
    {
        std::unique_lock guard(lock);
        EXPECT_TRUE(changed.wait_for(guard, 10s, [&] { return behindExpired; }));
    }
    deadlines.stop();
    if (behindExpired) {
        EXPECT_FALSE(first->finish());
    }
}

}  // namespace
}  // namespace qel
