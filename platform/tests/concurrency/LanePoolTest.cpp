#include "platform/concurrency/LanePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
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

// Starts real threads and counts the tries; fails every try once `failing` is set.
struct Starter {
    std::atomic<int> tries{0};
    std::atomic<bool> failing{false};
    LanePool::Starter function() {
        return [this](std::function<void()> body) {
            ++tries;
            if (failing) return false;
            return startDetached("lane-test", 0, std::move(body));
        };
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

}  // namespace
}  // namespace qel::concurrency
