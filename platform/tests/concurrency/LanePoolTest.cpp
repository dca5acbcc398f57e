#include "platform/concurrency/LanePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/concurrency/Thread.h"

namespace qel::concurrency {
namespace {

using namespace std::chrono_literals;

// A gate tasks wait at until the test opens it.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    void pass() {
        std::unique_lock guard(lock);
        ++waiting;
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
    }
    bool waitForWaiting(int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 20s, [&] { return waiting >= count; });
    }
    void openUp() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

// Starts real threads and counts the tries; fails every try once `failing` is set, throws instead
// while `throwing` is set.
struct Starter {
    std::atomic<int> tries{0};
    std::atomic<bool> failing{false};
    std::atomic<bool> throwing{false};
    LanePool::Starter function() {
        return [this](std::function<void()> body) {
            ++tries;
            if (throwing) throw std::runtime_error("no thread");
            if (failing) return false;
            return startDetached("lane-test", 0, std::move(body));
        };
    }
};

// Runs `call` on its own thread and tells whether it returned within the bound; a call that never
// returns is left behind rather than hanging the test.
bool returnsWithin(std::function<void()> call, std::chrono::seconds limit = 20s) {
    auto done = std::make_shared<std::promise<void>>();
    auto returned = done->get_future();
    std::thread([call = std::move(call), done] {
        call();
        done->set_value();
    }).detach();
    return returned.wait_for(limit) == std::future_status::ready;
}

// Collects the refusals of queued tasks by name.
struct Refusals {
    std::mutex lock;
    std::map<std::string, LanePool::Refusal> seen;
    LanePool::Refused of(const std::string& name) {
        return [this, name](LanePool::Refusal why) {
            std::lock_guard guard(lock);
            seen[name] = why;
        };
    }
    std::map<std::string, LanePool::Refusal> all() {
        std::lock_guard guard(lock);
        return seen;
    }
};

TEST(LanePool, OneLaneRunsInOrderWhileLanesRunSideBySide) {
    Starter starter;
    LanePool pool(4, starter.function());
    std::mutex lock;
    std::vector<int> order;
    std::promise<void> otherLaneRan;
    auto ran = otherLaneRan.get_future();
    // Lane a's first task waits for lane b: only lanes side by side let it end.
    bool sawOther = false;
    ASSERT_TRUE(pool.submit("a", [&] { sawOther = ran.wait_for(20s) == std::future_status::ready; }));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(pool.submit("a", [&, i] {
            std::lock_guard guard(lock);
            order.push_back(i);
        }));
    }
    ASSERT_TRUE(pool.submit("b", [&] { otherLaneRan.set_value(); }));
    std::promise<void> last;
    auto end = last.get_future();
    ASSERT_TRUE(pool.submit("a", [&] { last.set_value(); }));
    ASSERT_EQ(end.wait_for(20s), std::future_status::ready);
    pool.waitIdle();
    EXPECT_TRUE(sawOther);
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]);
}

TEST(LanePool, ManyLanesShareAtMostTheBoundAndThreadsEndWhenIdle) {
    Starter starter;
    LanePool pool(3, starter.function());
    Gate gate;
    std::atomic<int> done{0};
    for (int lane = 0; lane < 40; ++lane) {
        ASSERT_TRUE(pool.submit("lane." + std::to_string(lane), [&] {
            gate.pass();
            ++done;
        }));
    }
    ASSERT_TRUE(gate.waitForWaiting(3));
    EXPECT_EQ(pool.threads(), 3u);
    EXPECT_EQ(starter.tries.load(), 3);
    gate.openUp();
    pool.waitIdle();
    EXPECT_EQ(done.load(), 40);
    EXPECT_EQ(pool.threads(), 0u);
}

TEST(LanePool, ATaskWaitsForARunningThreadAndIsRefusedWhenNoneRuns) {
    Starter starter;
    LanePool pool(4, starter.function());
    Gate gate;
    std::atomic<int> done{0};
    ASSERT_TRUE(pool.submit("a", [&] { gate.pass(); }));
    ASSERT_TRUE(gate.waitForWaiting(1));
    starter.failing = true;
    // No new thread, but lane a's thread takes lane b's task when it is free.
    ASSERT_TRUE(pool.submit("b", [&] { ++done; }));
    gate.openUp();
    pool.waitIdle();
    EXPECT_EQ(done.load(), 1);

    // No thread left, none can start: refused, and the task is gone unrun.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> held = token;
    EXPECT_FALSE(pool.submit("c", [&, token] { ++done; }));
    token.reset();
    EXPECT_TRUE(held.expired());
    starter.failing = false;
    ASSERT_TRUE(pool.submit("c", [&] { ++done; }));
    pool.waitIdle();
    EXPECT_EQ(done.load(), 2);
}

TEST(LanePool, CloseDropsWhatIsQueuedAndLetsWhatRunsFinish) {
    Starter starter;
    LanePool pool(1, starter.function());  // lane b waits behind lane a
    Gate gate;
    std::atomic<int> finished{0}, started{0};
    ASSERT_TRUE(pool.submit("a", [&] {
        gate.pass();
        ++finished;
    }));
    ASSERT_TRUE(gate.waitForWaiting(1));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit(i % 2 ? "a" : "b.queued", [&] { ++started; }));
    pool.close();
    EXPECT_FALSE(pool.submit("a", [&] { ++started; }));
    gate.openUp();
    pool.waitIdle();
    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(started.load(), 0);
}

TEST(LanePool, AStarterThatThrowsCountsAsNoThreadAndRunsOutsideTheLock) {
    Starter starter;
    starter.throwing = true;
    auto pool = std::make_shared<LanePool>(2, starter.function());
    std::atomic<int> done{0};
    // Refused, not counted: waiting for the pool and destroying it return.
    bool accepted = true;
    EXPECT_NO_THROW(accepted = pool->submit("a", [&] { ++done; }));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(pool->threads(), 0u);
    EXPECT_TRUE(returnsWithin([pool] { pool->waitIdle(); }));

    // A starter that asks the pool about itself would deadlock under the pool's lock.
    starter.throwing = false;
    LanePool* curiousPool = nullptr;
    std::atomic<std::size_t> seenThreads{99};
    LanePool curious(2, [&, start = starter.function()](std::function<void()> body) {
        seenThreads = curiousPool->threads();
        return start(std::move(body));
    });
    curiousPool = &curious;
    EXPECT_TRUE(returnsWithin([&] { EXPECT_TRUE(curious.submit("a", [&] { ++done; })); }));
    curious.waitIdle();
    EXPECT_EQ(seenThreads.load(), 1u);
    EXPECT_EQ(done.load(), 1);
    EXPECT_TRUE(returnsWithin([last = std::move(pool)]() mutable { last.reset(); }));
}

TEST(LanePool, AnAbandonedTaskFreesItsThreadAndRefusesWhatWaitsBehindIt) {
    Starter starter;
    LanePool pool(1, starter.function(), 1);
    Gate gate;
    Refusals refusals;
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.submit("hung", [&] { gate.pass(); }));
    ASSERT_TRUE(gate.waitForWaiting(1));
    ASSERT_TRUE(pool.submit("hung", [&] { ++ran; }, refusals.of("behind")));
    std::promise<void> otherRan;
    auto other = otherRan.get_future();
    ASSERT_TRUE(pool.submit("other", [&] { otherRan.set_value(); }, refusals.of("other")));
    EXPECT_FALSE(pool.abandon("idle"));

    ASSERT_TRUE(pool.abandon("hung"));
    // The bound of one thread no longer holds the hung task: the other lane runs beside it.
    ASSERT_EQ(other.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(refusals.all(), (std::map<std::string, LanePool::Refusal>{{"behind", LanePool::Refusal::laneAbandoned}}));
    EXPECT_EQ(pool.released(), 1u);
    // The lane takes new work at once.
    std::promise<void> laneAgain;
    auto again = laneAgain.get_future();
    ASSERT_TRUE(pool.submit("hung", [&] { laneAgain.set_value(); }));
    ASSERT_EQ(again.wait_for(20s), std::future_status::ready);
    gate.openUp();
    pool.waitIdle();
    EXPECT_EQ(pool.released(), 0u);
    EXPECT_EQ(ran.load(), 0);
}

TEST(LanePool, AReleasedTaskRunsOnBesideTheBoundAndItsLaneKeepsItsOrder) {
    Starter starter;
    LanePool pool(1, starter.function(), 1);
    Gate gate;
    std::mutex lock;
    std::vector<std::string> order;
    const auto note = [&](const char* what) {
        std::lock_guard guard(lock);
        order.emplace_back(what);
    };
    ASSERT_TRUE(pool.submit("slow", [&] {
        gate.pass();
        note("slow");
    }));
    ASSERT_TRUE(gate.waitForWaiting(1));
    ASSERT_TRUE(pool.submit("slow", [&] { note("after slow"); }));
    std::promise<void> otherRan;
    auto other = otherRan.get_future();
    ASSERT_TRUE(pool.submit("other", [&] { otherRan.set_value(); }));
    ASSERT_TRUE(pool.release("slow"));
    EXPECT_FALSE(pool.release("slow"));  // already released
    ASSERT_EQ(other.wait_for(20s), std::future_status::ready);
    gate.openUp();
    pool.waitIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"slow", "after slow"}));
    EXPECT_EQ(pool.threads(), 0u);
    EXPECT_EQ(pool.released(), 0u);
}

TEST(LanePool, BeyondTheAllowanceAnAbandonedThreadStillCounts) {
    Starter starter;
    LanePool pool(1, starter.function(), 0);
    Gate gate;
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.submit("hung", [&] { gate.pass(); }));
    ASSERT_TRUE(gate.waitForWaiting(1));
    ASSERT_TRUE(pool.submit("other", [&] { ++ran; }));
    ASSERT_TRUE(pool.abandon("hung"));
    EXPECT_EQ(pool.threads(), 1u);
    EXPECT_EQ(pool.released(), 0u);
    EXPECT_EQ(starter.tries.load(), 1);
    // Its thread goes on with the waiting lane once the hung task returns.
    gate.openUp();
    pool.waitIdle();
    EXPECT_EQ(ran.load(), 1);
}

// Two tasks hang on a bound of one thread and an allowance of one: the second one's release waits for
// the first to return, and then lets the third lane run while the second still hangs.
TEST(LanePool, AReleaseBeyondTheAllowanceIsGrantedWhenAReleasedTaskReturns) {
    Starter starter;
    LanePool pool(1, starter.function(), 1);
    Gate first;
    Gate second;
    ASSERT_TRUE(pool.submit("first", [&] { first.pass(); }));
    ASSERT_TRUE(first.waitForWaiting(1));
    ASSERT_TRUE(pool.release("first"));
    ASSERT_TRUE(pool.submit("second", [&] { second.pass(); }));
    ASSERT_TRUE(second.waitForWaiting(1));
    std::promise<void> thirdRan;
    auto third = thirdRan.get_future();
    ASSERT_TRUE(pool.submit("third", [&] { thirdRan.set_value(); }));
    EXPECT_FALSE(pool.release("second"));  // the allowance is used up
    EXPECT_EQ(pool.released(), 1u);
    EXPECT_EQ(pool.threads(), 1u);

    first.openUp();
    ASSERT_EQ(third.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(pool.released(), 1u);  // the second task, still hanging
    EXPECT_FALSE(pool.release("second"));  // released already
    second.openUp();
    pool.waitIdle();
    EXPECT_EQ(pool.released(), 0u);
}

// Abandoned beyond the allowance, a hung task keeps its place in the bound only until a released one
// returns.
TEST(LanePool, AnAbandonedTaskBeyondTheAllowanceIsReleasedWhenThereIsRoom) {
    Starter starter;
    LanePool pool(1, starter.function(), 1);
    Gate first;
    Gate second;
    ASSERT_TRUE(pool.submit("first", [&] { first.pass(); }));
    ASSERT_TRUE(first.waitForWaiting(1));
    ASSERT_TRUE(pool.abandon("first"));
    ASSERT_TRUE(pool.submit("second", [&] { second.pass(); }));
    ASSERT_TRUE(second.waitForWaiting(1));
    ASSERT_TRUE(pool.abandon("second"));
    std::promise<void> thirdRan;
    auto third = thirdRan.get_future();
    ASSERT_TRUE(pool.submit("third", [&] { thirdRan.set_value(); }));
    EXPECT_EQ(third.wait_for(100ms), std::future_status::timeout);
    first.openUp();
    ASSERT_EQ(third.wait_for(20s), std::future_status::ready);
    second.openUp();
    pool.waitIdle();
}

TEST(LanePool, QueuedTasksLeftWithoutAnyThreadAreRefused) {
    Starter starter;
    LanePool pool(1, starter.function(), 4);
    Gate gate;
    Refusals refusals;
    ASSERT_TRUE(pool.submit("hung", [&] { gate.pass(); }));
    ASSERT_TRUE(gate.waitForWaiting(1));
    for (const char* lane : {"b", "c"}) ASSERT_TRUE(pool.submit(lane, [] {}, refusals.of(lane)));
    starter.throwing = true;
    ASSERT_TRUE(pool.abandon("hung"));
    EXPECT_EQ(refusals.all(), (std::map<std::string, LanePool::Refusal>{{"b", LanePool::Refusal::noThread},
                                                                         {"c", LanePool::Refusal::noThread}}));
    EXPECT_EQ(pool.threads(), 0u);
    EXPECT_TRUE(pool.waitDrained(0ms));
    gate.openUp();
    pool.waitIdle();
}

}  // namespace
}  // namespace qel::concurrency
