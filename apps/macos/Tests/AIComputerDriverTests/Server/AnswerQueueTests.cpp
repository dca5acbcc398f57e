// The answer queue writes in posting order on its own thread. The reading thread waits for room while
// too many requests and answers wait; work waits for room for its answer, counted by the answers' own
// bytes; a post never waits; without its thread, the reading thread writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Server/AnswerQueue.h"

namespace qel {
namespace {

// Holds the writer inside an answer until opened (or, should the queue itself wait on it, for a bound
// that turns a wrong order into a failure rather than a hang).
struct WriterHold {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    void wait() {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return open; });
    }
    void release() {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        changed.notify_all();
    }
};

TEST(AnswerQueue, TheReadingWaitsForRoomWhilePostsNeverWait) {
    std::mutex lock;
    std::vector<std::string> happened;
    WriterHold hold;
    driver::AnswerQueue queue({2, std::size_t{1} << 20});
    ASSERT_TRUE(queue.start());
    const auto note = [&](const char* what) {
        std::lock_guard guard(lock);
        happened.emplace_back(what);
    };
    queue.post(
        [&] {
            hold.wait();
            note("answer 1");
        },
        0, 0);
    queue.post([&] { note("answer 2"); }, 0, 0);
    queue.post([&] { note("answer 3"); }, 0, 0);
    // Full: the reading thread waits for room, which the first answers' ends make.
    std::thread reading([&] {
        queue.waitForRoom();
        note("read on");
    });
    queue.post([&] { note("expiry"); }, 0, 0);
    note("expiry queued");
    hold.release();
    reading.join();
    queue.drain();
    const auto at = [&](const char* what) { return std::find(happened.begin(), happened.end(), what) - happened.begin(); };
    EXPECT_LT(at("expiry queued"), at("answer 1"));
    EXPECT_LT(at("answer 1"), at("read on"));
    std::vector<std::string> answers;
    for (const auto& what : happened) {
        if (what != "read on" && what != "expiry queued") answers.push_back(what);
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"answer 1", "answer 2", "answer 3", "expiry"}));
}

// What stops the reading: requests read but not answered and answers waiting, by count, and requests by
// the bytes of their frames; one request larger than the whole bound fills it alone. The answers' bytes
// do not stop the reading (they stop the start of work, below): a client that writes its requests
// before it reads is still read.
TEST(AnswerQueue, TheReadingBoundCountsRequestsAndAnswersAndTheRequestsBytes) {
    constexpr std::size_t byteBound = 64 * 1024;
    const struct {
        const char* name;
        std::vector<std::size_t> openRequests;  // their bytes
        std::vector<std::size_t> answers;       // held, their bytes
        bool room;
    } cases[] = {
        {"empty", {}, {}, true},
        {"two open requests of a count of three", {10, 10}, {}, true},
        {"three open requests", {10, 10, 10}, {}, false},
        {"two answers and an open request", {10}, {10, 10}, false},
        {"an open request holding the bytes", {byteBound}, {}, false},
        {"an answer holding the bytes", {}, {byteBound}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriterHold hold;  // outlives the queue, whose writer may still be inside it
        driver::AnswerQueue queue({3, byteBound});
        ASSERT_TRUE(queue.start());
        // The first answer holds the writer, so what follows waits in the queue.
        if (!c.answers.empty()) {
            queue.opened(0);
            queue.post([&] { hold.wait(); }, 0, 0);
            queue.waitForRoom();
        }
        for (auto bytes : c.openRequests) queue.opened(bytes);
        for (auto bytes : c.answers) {
            queue.opened(0);
            queue.post([] {}, bytes, 0);
        }
        EXPECT_EQ(queue.waitForRoom(driver::AnswerQueue::Clock::now() + std::chrono::milliseconds(50)), c.room);
        hold.release();
        // Answered and written, every request leaves room again.
        for (auto bytes : c.openRequests) queue.post([] {}, 0, bytes);
        EXPECT_TRUE(queue.waitForRoom(driver::AnswerQueue::Clock::now() + std::chrono::seconds(10)));
        queue.drain();
    }
}

// Work starts only while the answers waiting, with the ones the work under way will post (each at the
// size of the recent answers of work), leave room for its own within the bytes; nothing waiting and
// nothing under way, any work starts. Work waiting for room starts once the client took what waits, or
// is let go when it will not run.
TEST(AnswerQueue, WorkStartsOnlyWithRoomForItsAnswer) {
    constexpr std::size_t byteBound = 1000;
    constexpr std::size_t answer = 600;  // with its entry, two do not fit the bound
    WriterHold hold;
    driver::AnswerQueue queue({100, byteBound});
    ASSERT_TRUE(queue.start());
    const auto never = [] { return false; };
    // Nothing waits: the first work starts at once and posts an answer of 600 bytes (its place given
    // back); the writer is held inside it.
    queue.opened(10);
    queue.beginWork(never);
    EXPECT_EQ(queue.stats().working, 1u);
    queue.post([&] { hold.wait(); }, answer, 10, true);
    EXPECT_EQ(queue.stats().working, 0u);
    EXPECT_TRUE(queue.waitingForClient());
    // The next waits for room: the answer being written leaves none for another of its size.
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    queue.opened(10);
    std::thread lane([&] {
        queue.beginWork(never);
        {
            std::lock_guard guard(lock);
            started = true;
        }
        changed.notify_all();
    });
    const auto waiting = [&] {
        for (int i = 0; i < 1000 && queue.stats().waitingToWork == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // waiting for the lane to wait
        }
        return queue.stats().waitingToWork;
    };
    EXPECT_EQ(waiting(), 1u);
    {
        std::lock_guard guard(lock);
        EXPECT_FALSE(started);
    }
    // The client takes the answer: the work starts.
    hold.release();
    {
        std::unique_lock guard(lock);
        EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return started; }));
    }
    lane.join();
    EXPECT_EQ(queue.stats().working, 1u);
    queue.post([] {}, answer, 10, true);
    queue.drain();
    EXPECT_FALSE(queue.waitingForClient());

    // Work waiting for room is let go once it will not run (answered meanwhile); its place goes back.
    WriterHold second;
    queue.opened(10);
    queue.beginWork(never);
    queue.post([&] { second.wait(); }, answer, 10, true);
    std::atomic<bool> answered{false};
    std::thread dropped([&] {
        queue.beginWork([&] { return answered.load(); });
        queue.abandonWork();
    });
    EXPECT_EQ(waiting(), 1u);
    answered = true;
    queue.opened(0);
    queue.post([] {}, 0, 0);  // the answer that let it go wakes it
    dropped.join();
    EXPECT_EQ(queue.stats().working, 0u);
    second.release();
    queue.drain();
    EXPECT_LE(queue.stats().peakQueuedBytes, 2 * (answer + driver::AnswerQueue::entryBytes));
}

TEST(AnswerQueue, WithoutItsThreadTheReadingThreadWrites) {
    int wakes = 0;
    driver::AnswerQueue queue(driver::AnswerQueue::defaultBound, [&] { ++wakes; });
    const auto caller = std::this_thread::get_id();
    std::thread::id writer;
    std::thread lane([&] { queue.post([&] { writer = std::this_thread::get_id(); }, 0, 0); });
    lane.join();
    // The lane only queued it and woke the reading thread, which writes it.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(writer, std::thread::id());
    queue.writeQueued();
    EXPECT_EQ(writer, caller);
    queue.drain();
}

}  // namespace
}  // namespace qel
