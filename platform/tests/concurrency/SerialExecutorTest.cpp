/*
 * Checks an executor with its own thread, an executor driven by hand, and a cancellable task. Jobs
 * on the threaded executor write to the test's locals by reference, so the tests read the results
 * only after the executor's destructor has returned. The manual executor runs jobs inside runOne
 * and runAll on the calling thread, so its order can be checked step by step without waiting.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/concurrency/SerialExecutor.h"

namespace qel::concurrency {
namespace {

TEST(SerialExecutor, RunsJobsInOrderOnItsOwnThread) {
    std::vector<int> ran;
    std::promise<void> done;
    std::thread::id jobThread;
    {
        SerialExecutor executor("qel.test");
        EXPECT_FALSE(executor.isCurrent());
        // Jobs posted from one thread keep their order.
        for (int i = 0; i < 100; ++i) executor.post([&, i] { ran.push_back(i); });
        executor.post([&] {
            jobThread = std::this_thread::get_id();
            EXPECT_TRUE(executor.isCurrent());
            // A job may post more work; it runs after the jobs already queued.
            executor.post([&] { done.set_value(); });
        });
        // Returns once the nested job has run. The worker may still be inside set_value at that
        // moment, so `done` is declared outside the block and outlives the executor.
        done.get_future().wait();
    }
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_NE(jobThread, std::this_thread::get_id());
}

TEST(SerialExecutor, DestructionRunsWhatIsQueued) {
    int ran = 0;
    {
        SerialExecutor executor;
        std::promise<void> gate;
        auto opened = gate.get_future().share();
        // The job keeps its own copy of the shared future, because `opened` and `gate` are
        // declared after the executor and are destroyed before its destructor drains the queue.
        // Until the gate opens, this job holds the ten increments behind it.
        executor.post([opened] { opened.wait(); });
        for (int i = 0; i < 10; ++i) executor.post([&] { ++ran; });
        gate.set_value();
    }
    EXPECT_EQ(ran, 10);
}

TEST(ManualExecutor, RunsOnlyWhenAsked) {
    ManualExecutor executor;
    std::string trace;
    executor.post([&] {
        trace += "a";
        executor.post([&] { trace += "c"; });
    });
    executor.post([&] { trace += "b"; });
    EXPECT_EQ(trace, "");
    EXPECT_EQ(executor.queued(), 2u);
    EXPECT_TRUE(executor.runOne());
    EXPECT_EQ(trace, "a");
    // The first job queued "c" behind the waiting "b", so two jobs are left.
    EXPECT_EQ(executor.runAll(), 2u);
    EXPECT_EQ(trace, "abc");
    EXPECT_FALSE(executor.runOne());
}

TEST(Task, CancellationAndFinish) {
    auto task = Task::make();
    int handled = 0;
    task->onCancel([&] { ++handled; });
    task->onCancel([&] { ++handled; });
    task->forgetCancel(task->onCancel([&] { handled += 100; }));  // forgotten: never runs
    EXPECT_FALSE(task->isCancelled());
    task->cancel();
    task->cancel();  // handlers run once
    EXPECT_TRUE(task->isCancelled());
    EXPECT_EQ(handled, 2);
    task->onCancel([&] { ++handled; });  // already cancelled: runs at once
    EXPECT_EQ(handled, 3);

    auto finished = Task::make();
    finished->finish();
    finished->onCancel([&] { ++handled; });
    finished->cancel();
    EXPECT_EQ(handled, 3);  // a finished task's late handler never runs
    finished->wait();
    EXPECT_TRUE(finished->isFinished());

    auto waited = Task::make();
    std::thread other([waited] { waited->finish(); });
    waited->wait();
    other.join();
    EXPECT_TRUE(waited->isFinished());
}

}  // namespace
}  // namespace qel::concurrency
