// The answer queue writes in posting order on its own thread. The reading thread waits for room while
// too many requests and answers wait; work waits while the answers queued fill the bound, counted by
// their own bytes; a post never waits; without its thread, the reading thread writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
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

// A request's work begun on a thread of its own. A start that does not come within the wait is given up
// (the work let go, as when its request is answered meanwhile), so a failing test ends.
class Starting {
public:
    explicit Starting(driver::AnswerQueue& queue) : queue_(queue) {
        thread_ = std::thread([this] {
            queue_.beginWork([this] { return givenUp_.load(); });
            {
                std::lock_guard guard(lock_);
                started_ = true;
            }
            changed_.notify_all();
        });
    }
    ~Starting() {
        givenUp_ = true;
        if (!startedWithin(std::chrono::milliseconds(0))) {
            queue_.opened(0);
            queue_.post([] {}, 0, 0);  // wakes the wait to ask again
        }
        thread_.join();
    }
    bool startedWithin(std::chrono::milliseconds bound) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, bound, [&] { return started_; });
    }

private:
    driver::AnswerQueue& queue_;
    std::atomic<bool> givenUp_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    bool started_ = false;
    std::thread thread_;
};

constexpr auto startBound = std::chrono::seconds(10);

// Work waits only while the answers queued for the client fill the bound: work under way that never
// posts (an application that hangs) holds nothing back, whatever answers went before it. Work waiting
// starts once the client takes what waits.
TEST(AnswerQueue, WorkWaitsOnlyWhileTheAnswersQueuedFillTheBound) {
    constexpr std::size_t byteBound = 1000;
    constexpr std::size_t answer = 600;  // with its entry, two fill the bound
    WriterHold hold;
    driver::AnswerQueue queue({100, byteBound});
    ASSERT_TRUE(queue.start());
    // A large answer, taken by the client.
    queue.opened(10);
    queue.post([] {}, answer, 10);
    queue.drain();
    // Work that hangs: it never posts, and every one starts.
    std::vector<std::unique_ptr<Starting>> hung;
    for (int i = 0; i < 40; ++i) {
        hung.push_back(std::make_unique<Starting>(queue));
        ASSERT_TRUE(hung.back()->startedWithin(startBound)) << i;
    }
    // One answer queued (held in the writer) leaves room still.
    queue.opened(10);
    queue.post([&] { hold.wait(); }, answer, 10);
    {
        Starting next(queue);
        EXPECT_TRUE(next.startedWithin(startBound));
    }
    EXPECT_EQ(queue.stats().workWaited, 0u);
    // Two fill it: the next waits until the client takes them.
    queue.opened(10);
    queue.post([] {}, answer, 10);
    Starting waiting(queue);
    EXPECT_FALSE(waiting.startedWithin(std::chrono::milliseconds(50)));
    EXPECT_EQ(queue.stats().workWaited, 1u);
    hold.release();
    EXPECT_TRUE(waiting.startedWithin(startBound));
    queue.drain();
    // The posts went on while the work waited: the bound is passed by what was under way, no more.
    EXPECT_LE(queue.stats().peakQueuedBytes, 2 * (answer + driver::AnswerQueue::entryBytes));
}

// On generated histories (answers of any size up to three bounds, all taken by the client, beside any
// number of works that hang), the next work starts without waiting.
TEST(AnswerQueue, AClientThatReadsNeverKeepsWorkWaitingWhateverHangs) {
    constexpr std::size_t byteBound = 1000;
    std::mt19937 random(81);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        driver::AnswerQueue queue({1000, byteBound});
        ASSERT_TRUE(queue.start());
        std::vector<std::unique_ptr<Starting>> hung;
        const int steps = std::uniform_int_distribution<int>(1, 12)(random);
        for (int step = 0; step < steps; ++step) {
            if (random() % 2 == 0) {
                queue.opened(10);
                queue.post([] {}, std::uniform_int_distribution<std::size_t>(0, 3 * byteBound)(random), 10);
                queue.drain();
            } else {
                const int count = std::uniform_int_distribution<int>(1, 8)(random);
                for (int i = 0; i < count; ++i) {
                    hung.push_back(std::make_unique<Starting>(queue));
                    ASSERT_TRUE(hung.back()->startedWithin(startBound));
                }
            }
        }
        Starting next(queue);
        ASSERT_TRUE(next.startedWithin(startBound));
        EXPECT_EQ(queue.stats().workWaited, 0u);
    }
}

// The time the client keeps work from starting is counted while the answers queued fill the bound, and
// only then.
TEST(AnswerQueue, ClientHeldCountsOnlyWhileTheAnswersFillTheBound) {
    using namespace std::chrono_literals;
    WriterHold hold;
    driver::AnswerQueue queue({100, 1000});
    ASSERT_TRUE(queue.start());
    queue.opened(10);
    queue.post([&] { hold.wait(); }, 100, 10);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(queue.clientHeld(), driver::AnswerQueue::Clock::duration::zero());
    queue.opened(10);
    queue.post([] {}, 1000, 10);
    std::this_thread::sleep_for(20ms);
    const auto held = queue.clientHeld();
    EXPECT_GE(held, 20ms);
    hold.release();
    queue.drain();
    const auto after = queue.clientHeld();
    EXPECT_GE(after, held);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(queue.clientHeld(), after);
}

// An answer that throws (it answers for its own failures; one that throws all the same) does not stop
// the writing thread: the answers behind it are written.
TEST(AnswerQueue, AnAnswerThatThrowsLeavesTheWritingToGoOn) {
    WriterHold written;
    driver::AnswerQueue queue;
    ASSERT_TRUE(queue.start());
    queue.post([] { throw std::runtime_error("no"); }, 0, 0);
    queue.post([&] { written.release(); }, 0, 0);
    std::unique_lock guard(written.lock);
    EXPECT_TRUE(written.changed.wait_for(guard, std::chrono::seconds(10), [&] { return written.open; }));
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
