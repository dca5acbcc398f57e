// The answer queue writes in posting order on its own thread. A post from the reading thread waits while
// the queue is full; the post of an expiry or a refusal never does; without its thread, the caller writes.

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

TEST(AnswerQueue, AReadingPostWaitsForRoomWhileOtherPostsNeverWait) {
    driver::AnswerQueue queue(2);
    ASSERT_TRUE(queue.start());
    std::mutex lock;
    std::vector<std::string> happened;
    const auto note = [&](const char* what) {
        std::lock_guard guard(lock);
        happened.emplace_back(what);
    };
    WriterHold hold;
    queue.post([&] {
        hold.wait();
        note("answer 1");
    });
    queue.post([&] { note("answer 2"); });
    queue.post([&] { note("answer 3"); });
    // Full: the reading thread's post waits for room, which the first answer's end makes.
    std::thread reading([&] {
        queue.post([&] { note("answer 4"); }, true);
        note("read on");
    });
    queue.post([&] { note("expiry"); });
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
    EXPECT_EQ(answers, (std::vector<std::string>{"answer 1", "answer 2", "answer 3", "expiry", "answer 4"}));
}

TEST(AnswerQueue, WithoutItsThreadTheCallerWrites) {
    driver::AnswerQueue queue;
    const auto caller = std::this_thread::get_id();
    std::thread::id writer;
    queue.post([&] { writer = std::this_thread::get_id(); }, true);
    EXPECT_EQ(writer, caller);
    queue.drain();
}

}  // namespace
}  // namespace qel
