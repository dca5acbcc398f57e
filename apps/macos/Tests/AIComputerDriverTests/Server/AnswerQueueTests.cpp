// The answer queue writes in posting order on its own thread. The reading thread waits for room while
// the queue is full; a post never waits; without its thread, the reading thread writes.

#include <gtest/gtest.h>

#include <algorithm>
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

// What is full: answers waiting and requests read but not answered, by count and by bytes; one item
// larger than the whole bound fills it alone.
TEST(AnswerQueue, TheBoundCountsAnswersAndOpenRequestsByCountAndBytes) {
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
        {"an answer holding the bytes", {}, {byteBound}, false},
        {"an answer just under the bytes", {}, {byteBound - 3 * driver::AnswerQueue::entryBytes}, true},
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
