// The calls that may hang are capped; a call that returned in time is no longer counted by the time its
// caller moves on, so a lane's next call at the cap's edge finds its place free.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <new>

#include "Server/TargetExecutors.h"
#include "Support/SimFixture.h"

namespace qel {
namespace {

// Counts calls still in their body; they return once opened.
struct HeldCalls {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int inside = 0;
    void hold() {
        std::unique_lock guard(lock);
        ++inside;
        changed.wait(guard, [&] { return open; });
        --inside;
        changed.notify_all();
    }
    void openAndWait() {
        std::unique_lock guard(lock);
        open = true;
        changed.notify_all();
        changed.wait(guard, [&] { return inside == 0; });
    }
};

TEST(TargetExecutors, AtTheCapACallThatReturnedLeavesItsPlaceToTheNext) {
    test::SimFixture sim(R"({"processes":[],"windows":[]})");
    auto& executors = sim.engine->executors;
    using Executors = driver::TargetExecutors;
    auto held = std::make_shared<HeldCalls>();
    // Whatever the test's outcome, the held calls return before it ends.
    struct OpenAtEnd {
        std::shared_ptr<HeldCalls> held;
        ~OpenAtEnd() { held->openAndWait(); }
    } openAtEnd{held};
    const auto heldCall = std::function<int()>([held] {
        held->hold();
        return 0;
    });
    // Every place but one is taken by a call abandoned at once, which goes on until opened.
    for (std::size_t i = 0; i + 1 < Executors::maxHangingCalls; ++i) {
        auto outcome = executors.runAbandonable<int>(7, 0, heldCall);
        ASSERT_TRUE(outcome.started) << i;
    }
    // The last place: taken by each call in turn, each returning at once.
    for (int round = 0; round < 200; ++round) {
        auto outcome = executors.runAbandonable<int>(8, 60000, std::function<int()>([] { return 1; }));
        ASSERT_TRUE(outcome.started) << "round " << round;
        EXPECT_EQ(outcome.completed, std::optional<int>(1));
    }
    // The last place taken for good, a call beyond the cap is not made.
    EXPECT_TRUE(executors.runAbandonable<int>(8, 0, heldCall).started);
    EXPECT_FALSE(executors.runAbandonable<int>(9, 60000, std::function<int()>([] { return 1; })).started);
}

// A call whose body throws ends on its own thread without ending the process: it did not complete, its
// place is given back and its pid is not left busy.
TEST(TargetExecutors, ACallThatThrowsIsNotCompletedAndLeavesItsPidFree) {
    test::SimFixture sim(R"({"processes":[],"windows":[]})");
    auto& executors = sim.engine->executors;
    for (int round = 0; round < 3; ++round) {
        const auto outcome = executors.runAbandonable<int>(7, 60000, std::function<int()>([]() -> int {
            throw std::bad_alloc();
        }));
        EXPECT_TRUE(outcome.started);
        EXPECT_FALSE(outcome.completed);
        EXPECT_FALSE(executors.isBusy(7));
    }
}

}  // namespace
}  // namespace qel
