// The deadlines of a lane's requests, kept by the caller (no keeping thread): a request's deadline waits
// while one ahead of it on its lane is open, and is handed on when that one ends or expires; the end of
// the input shuts every gate and answers what is open. Requests are read "long ago" so that a deadline
// run from their reading is already past, and one handed on is not.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <random>
#include <mutex>
#include <new>
#include <stdexcept>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "Server/RequestDeadlines.h"
#include "Support/AllocationFailPoint.h"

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

// The client's holding never counts against a request, however the request waits (behind its lane, for
// a thread, for room), starts or is filed (at its reading, after one ahead that ran, after one ahead
// that never ran). Checked on a clock the test moves in ticks, against a model that spends a request's
// budget one tick at a time from when its deadline begins: every tick but those the client holds while
// the request has not started. A request is cut no sooner than the model says, and no later than one
// look of the held deadline after it.
class HoldingTimeline {
public:
    static constexpr auto tick = 10ms;
    static constexpr int spanTicks = 20;

    HoldingTimeline()
        : deadlines_({}, [this] { return RequestDeadlines::Clock::duration(heldTicks_ * tick); },
                     [this] { return origin_ + ticks_ * tick; }) {}

    // A request of `lane` read now; `hangs`: once started it never answers.
    std::size_t read(std::int64_t lane) {
        const auto at = requests_.size();
        auto& request = requests_.emplace_back();
        request.lane = lane;
        request.readTick = ticks_;
        auto& open = lanes_[lane];
        request.begun = open.empty();
        open.push_back(at);
        request.guard = deadlines_.arm(lane, now(), tick * spanTicks, [] {},
                                       [this, at](RequestDeadlines::Expired what) { expired(at, what); });
        return at;
    }
    void hold(bool on) { holding_ = on; }
    bool holding() const { return holding_; }
    // The first open request of `lane`, if any.
    std::optional<std::size_t> first(std::int64_t lane) const {
        const auto it = lanes_.find(lane);
        if (it == lanes_.end() || it->second.empty()) return std::nullopt;
        return it->second.front();
    }
    // Starts the first request of its lane.
    void start(std::size_t at) {
        auto& request = requests_[at];
        ASSERT_TRUE(deadlines_.start(request.guard, 1h, 1h)) << "request " << at;
        request.started = true;
    }
    // The request answers for itself (it ran, or it is refused before it ran).
    void finish(std::size_t at) {
        auto& request = requests_[at];
        ASSERT_TRUE(request.guard->finish()) << "request " << at << " was answered by its expiry";
        EXPECT_TRUE(request.dueTick < 0 || ticks_ <= request.dueTick + lateTicks())
            << "request " << at << " outlived its deadline, due at tick " << request.dueTick;
        request.answered = true;
        leave(at);
    }
    // Every request answered, by itself or its deadline.
    bool settled() const {
        for (const auto& request : requests_) {
            if (!request.answered && !request.cut) return false;
        }
        return true;
    }
    bool open(std::size_t at) const { return !requests_[at].answered && !requests_[at].cut; }
    bool started(std::size_t at) const { return requests_[at].started; }

    // Looks at the deadlines now, then moves the clock on by one tick.
    void advance() {
        deadlines_.expireDue();
        for (auto& request : requests_) {
            if (request.cut || request.answered) continue;
            // A deadline that has not begun (behind its lane) still counts this tick for the case the
            // one ahead ends without running: its deadline then runs from its reading.
            const bool spends = request.started || !holding_;
            if (spends) ++request.sinceRead;
            if (request.begun && spends) ++request.spent;
            if (request.begun && request.spent >= spanTicks && request.dueTick < 0) request.dueTick = ticks_ + 1;
        }
        ++ticks_;
        if (holding_) ++heldTicks_;
    }
    int ticks() const { return ticks_; }
    std::size_t size() const { return requests_.size(); }

private:
    struct Request {
        std::int64_t lane = 0;
        int readTick = 0;
        std::shared_ptr<RequestDeadlines::Guard> guard;
        bool begun = false;  // its deadline runs
        int spent = 0;       // ticks of its deadline spent, once begun
        int sinceRead = 0;   // ticks it would have spent from its reading
        int dueTick = -1;    // when the model cuts it
        bool started = false;
        bool answered = false;
        bool cut = false;
    };

    RequestDeadlines::Clock::time_point now() const { return origin_ + ticks_ * tick; }
    // Looked at again in steps while the client held it: this late at most.
    static int lateTicks() { return static_cast<int>(RequestDeadlines::heldLookStep / tick) + 1; }

    void expired(std::size_t at, RequestDeadlines::Expired what) {
        auto& request = requests_[at];
        EXPECT_FALSE(request.cut || request.answered) << "request " << at << " answered twice";
        EXPECT_EQ(what.started, request.started) << "request " << at;
        EXPECT_TRUE(request.begun) << "request " << at << " cut while its deadline waited behind its lane";
        EXPECT_GE(request.spent, spanTicks) << "request " << at << " cut at tick " << ticks_ << " after "
                                            << request.spent << " ticks of its deadline";
        EXPECT_LE(ticks_, request.dueTick + lateTicks())
            << "request " << at << " cut late; due at tick " << request.dueTick;
        request.cut = true;
        leave(at);
    }
    // The request left its lane: the deadline of the next one begins now after one that ran, or from
    // its own reading after one that never did.
    void leave(std::size_t at) {
        auto& open = lanes_[requests_[at].lane];
        const bool wasFirst = !open.empty() && open.front() == at;
        std::erase(open, at);
        if (!wasFirst || open.empty()) return;
        auto& next = requests_[open.front()];
        next.begun = true;
        next.spent = requests_[at].started ? 0 : next.sinceRead;
        if (next.spent >= spanTicks) next.dueTick = ticks_;
    }

    const RequestDeadlines::Clock::time_point origin_ = RequestDeadlines::Clock::time_point() + 1h;
    int ticks_ = 0;
    int heldTicks_ = 0;
    bool holding_ = false;
    std::vector<Request> requests_;
    std::map<std::int64_t, std::vector<std::size_t>> lanes_;
    RequestDeadlines deadlines_;
};

// Named timelines, in ticks of 10 ms with a deadline of 20 ticks: what the client holds before a
// request's deadline began, while it waited behind its lane, for a thread or for room, and as it starts.
TEST(RequestDeadlines, TheClientsHoldingNeverCountsAgainstARequestInNamedTimelines) {
    using Timeline = HoldingTimeline;
    // Each step at its tick: hold or let go, read a request of a lane (it hangs once started), start or
    // end the first request of a lane, refuse one before it ran.
    enum class Do { hold, letGo, read, start, answer, refuse };
    struct Step {
        int tick;
        Do what;
        std::int64_t lane = 1;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"it starts as the client lets go, long after its deadline would have passed",
         {{0, Do::read}, {5, Do::hold}, {200, Do::letGo}, {200, Do::start}}},
        {"it starts while the client still holds, before its deadline fell due",
         {{0, Do::read}, {2, Do::hold}, {18, Do::start}, {30, Do::letGo}}},
        {"it starts a while after the client let go",
         {{0, Do::read}, {3, Do::hold}, {90, Do::letGo}, {95, Do::start}}},
        {"its deadline began after the one ahead ran, while the client held before that",
         {{0, Do::read}, {0, Do::start}, {1, Do::read}, {2, Do::hold}, {14, Do::letGo}, {15, Do::answer},
          {25, Do::start}}},
        {"its deadline began after the one ahead ran, and it waits on past it without starting",
         {{0, Do::read}, {0, Do::start}, {1, Do::read}, {2, Do::hold}, {14, Do::letGo}, {15, Do::answer}}},
        {"the client held before and after the one ahead ran",
         {{0, Do::read}, {0, Do::start}, {1, Do::read}, {2, Do::hold}, {12, Do::letGo}, {14, Do::answer},
          {16, Do::hold}, {40, Do::letGo}, {45, Do::start}}},
        {"the one ahead never ran: its deadline runs from its reading, less what the client held since",
         {{0, Do::read}, {0, Do::read}, {5, Do::hold}, {25, Do::letGo}, {30, Do::refuse}, {30, Do::start}}},
        {"the one ahead never ran, and the client held from before it was read",
         {{0, Do::hold}, {0, Do::read}, {10, Do::read}, {40, Do::letGo}, {45, Do::refuse}, {50, Do::start}}},
        {"the one ahead was cut while it ran, with the client holding throughout",
         {{0, Do::read}, {0, Do::start}, {1, Do::read}, {5, Do::hold}, {120, Do::letGo}, {125, Do::start}}},
        {"two lanes, one running and one waiting for room",
         {{0, Do::read, 1}, {0, Do::read, 2}, {0, Do::start, 1}, {4, Do::hold}, {60, Do::letGo},
          {60, Do::start, 2}}},
    };
    const auto failures = [] { return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failedBefore = failures();
        Timeline timeline;
        std::size_t next = 0;
        // Requests hang once started; those left queued start well after the last step.
        const int quiet = c.steps.back().tick + 2 * Timeline::spanTicks;
        for (int tick = 0; tick < 1000 && !(next == c.steps.size() && timeline.settled()); ++tick) {
            for (; next < c.steps.size() && c.steps[next].tick == tick; ++next) {
                const auto& step = c.steps[next];
                const auto first = timeline.first(step.lane);
                switch (step.what) {
                    case Do::hold:
                        timeline.hold(true);
                        break;
                    case Do::letGo:
                        timeline.hold(false);
                        break;
                    case Do::read:
                        timeline.read(step.lane);
                        break;
                    case Do::start:
                        ASSERT_TRUE(first && !timeline.started(*first));
                        timeline.start(*first);
                        break;
                    case Do::answer:
                    case Do::refuse:
                        ASSERT_TRUE(first);
                        timeline.finish(*first);
                        break;
                }
            }
            if (tick >= quiet) {
                for (const std::int64_t lane : {1, 2}) {
                    if (const auto first = timeline.first(lane); first && !timeline.started(*first)) {
                        timeline.start(*first);
                    }
                }
            }
            timeline.advance();
            if (failures() > failedBefore) break;
        }
        EXPECT_TRUE(timeline.settled());
    }
}

// Generated timelines: requests of two lanes read at random, some hanging once started, started,
// answered or refused at random, while the client holds the room and lets go at random. The seed varies
// per run and is printed.
TEST(RequestDeadlines, TheClientsHoldingNeverCountsAgainstARequestInGeneratedTimelines) {
    const auto seed = std::random_device()();
    std::printf("seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    for (int timelineAt = 0; timelineAt < 300; ++timelineAt) {
        SCOPED_TRACE(testing::Message() << "timeline " << timelineAt);
        HoldingTimeline timeline;
        std::vector<bool> hangs;
        for (int tick = 0; tick < 400; ++tick) {
            if (chance(0.05)) timeline.hold(!timeline.holding());
            for (const std::int64_t lane : {1, 2}) {
                if (timeline.size() < 14 && chance(0.03)) {
                    timeline.read(lane);
                    hangs.push_back(chance(0.4));
                }
                const auto first = timeline.first(lane);
                if (!first) continue;
                if (!timeline.started(*first)) {
                    if (chance(0.04)) {
                        timeline.start(*first);
                    } else if (chance(0.005)) {
                        timeline.finish(*first);
                    }
                } else if (!hangs[*first] && chance(0.06)) {
                    timeline.finish(*first);
                }
            }
            // Now and then a request behind its lane is refused before it ran.
            if (chance(0.004)) {
                for (std::size_t at = 0; at < timeline.size(); ++at) {
                    if (timeline.open(at) && !timeline.started(at) && timeline.first(1) != at &&
                        timeline.first(2) != at) {
                        timeline.finish(at);
                        break;
                    }
                }
            }
            timeline.advance();
        }
        // The client lets go for good; what waits starts, and what hangs is cut.
        timeline.hold(false);
        for (int tick = 0; tick < 2000 && !timeline.settled(); ++tick) {
            for (const std::int64_t lane : {1, 2}) {
                const auto first = timeline.first(lane);
                if (!first) continue;
                if (!timeline.started(*first)) {
                    timeline.start(*first);
                } else if (!hangs[*first]) {
                    timeline.finish(*first);
                }
            }
            timeline.advance();
        }
        EXPECT_TRUE(timeline.settled());
        if (testing::Test::HasFailure()) break;
    }
}

// Arming is the only step of a request's deadlines that needs memory: an arming that fails (at each of
// its allocations in turn) leaves nothing behind, so the next request of the lane has its deadline at
// once and expires by it; and nothing after an arming allocates, however the requests start, finish,
// fall due or are handed their deadlines.
TEST(RequestDeadlines, OnlyArmingNeedsMemoryAndAFailedArmingLeavesNothingBehind) {
    const auto origin = RequestDeadlines::Clock::time_point() + 1h;
    bool armed = false;
    for (std::size_t nth = 1; !armed; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth << " of the arming fails");
        RequestDeadlines::Clock::time_point now = origin;
        RequestDeadlines deadlines({}, {}, [&] { return now; });
        std::array<int, 3> expired{};
        std::size_t expiries = 0;
        const auto arm = [&](int which) {
            return deadlines.arm(1, now, deadline, [] {}, [&expired, &expiries, which](RequestDeadlines::Expired) {
                expired[expiries++ % expired.size()] = which;
            });
        };
        std::shared_ptr<RequestDeadlines::Guard> first;
        test::allocation::failOn(std::this_thread::get_id(), nth);
        try {
            first = arm(1);
        } catch (const std::bad_alloc&) {
        }
        test::allocation::disarm();
        armed = !test::allocation::failed();
        EXPECT_EQ(first != nullptr, armed);
        const auto second = arm(2);
        const auto third = arm(3);
        // From here nothing allocates (what is seen is checked once the fail point is off).
        test::allocation::failOn(std::this_thread::get_id(), 1);
        bool firstRan = true;
        if (first) {
            firstRan = deadlines.start(first, 1h, 1h);
            now += deadline / 2;
            deadlines.expireDue();
            firstRan = firstRan && first->finish();
        }
        // The second runs and hangs: it expires by its deadline (from when the first ended, or from its
        // reading), and the third's is handed on from then.
        const bool secondStarted = deadlines.start(second, 1h, 1h);
        now += deadline;
        deadlines.expireDue();
        now += deadline / 2;
        deadlines.expireDue();
        const auto expiredFirst = expiries;
        now += deadline / 2;
        deadlines.expireDue();
        const bool secondFinished = second->finish();
        const bool thirdFinished = third->finish();
        test::allocation::disarm();
        EXPECT_EQ(test::allocation::counted(), 0u) << "a step after arming allocated";
        EXPECT_TRUE(firstRan);
        EXPECT_TRUE(secondStarted);
        EXPECT_EQ(expiredFirst, 1u);
        EXPECT_EQ(expiries, 2u);
        EXPECT_EQ(expired[0], 2);
        EXPECT_EQ(expired[1], 3);
        EXPECT_FALSE(secondFinished);
        EXPECT_FALSE(thirdFinished);
        if (HasFailure()) break;
    }
}

// The client starts holding the room just before a request's deadline and holds it on: the deadline
// stands still, and the keeping thread looks at it again in steps of `heldLookStep`, not as often as the
// last bit of holding was short (which would keep a thread spinning while the client pauses).
TEST(RequestDeadlines, ADeadlineHeldByTheClientIsLookedAtInSteps) {
    constexpr auto span = 20ms;
    // Set once the keeping thread runs, however long it took to start.
    RequestDeadlines::Clock::time_point readAt;
    RequestDeadlines::Clock::time_point holdingSince;
    std::atomic<int> looks{0};
    RequestDeadlines deadlines({}, [&] {
        ++looks;
        const auto now = RequestDeadlines::Clock::now();
        return now > holdingSince ? now - holdingSince : RequestDeadlines::Clock::duration::zero();
    });
    ASSERT_TRUE(deadlines.start());
    readAt = RequestDeadlines::Clock::now();
    holdingSince = readAt + span - 100us;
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

// A slow step that runs out of memory (releasing a lane builds its name) is tried again until it goes,
// and the keeping thread keeps its duty: the request is still cut at its deadline, and a request armed
// afterwards on another lane is cut at its own.
TEST(RequestDeadlines, ASlowStepThatRunsOutOfMemoryIsTriedAgainAndTheDeadlinesGoOn) {
    constexpr auto span = 300ms;
    RequestDeadlines deadlines;
    ASSERT_TRUE(deadlines.start());
    std::mutex lock;
    std::condition_variable changed;
    int slowCalls = 0;
    std::vector<int> expiredLanes;
    const auto expiry = [&](int lane) {
        return [&, lane](RequestDeadlines::Expired) {
            {
                std::lock_guard guard(lock);
                expiredLanes.push_back(lane);
            }
            changed.notify_all();
        };
    };
    // The first two tries find no memory.
    const auto slow = [&] {
        {
            std::lock_guard guard(lock);
            if (++slowCalls <= 2) throw std::bad_alloc();
        }
        changed.notify_all();
    };
    const auto hung = deadlines.arm(1, RequestDeadlines::Clock::now(), span, slow, expiry(1));
    ASSERT_TRUE(deadlines.start(hung, 10ms, 0ms));
    std::unique_lock guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, 10s, [&] { return slowCalls >= 3; })) << "the slow step was not tried again";
    guard.unlock();
    const auto later = deadlines.arm(2, RequestDeadlines::Clock::now(), span, [] {}, expiry(2));
    ASSERT_TRUE(deadlines.start(later, 10ms, 0ms));
    guard.lock();
    EXPECT_TRUE(changed.wait_for(guard, 10s, [&] { return expiredLanes.size() == 2; }))
        << expiredLanes.size() << " of the 2 requests cut";
    EXPECT_EQ(slowCalls, 3);
    guard.unlock();
    deadlines.stop();
    EXPECT_FALSE(hung->finish());
    EXPECT_FALSE(later->finish());
}

}  // namespace
}  // namespace qel
