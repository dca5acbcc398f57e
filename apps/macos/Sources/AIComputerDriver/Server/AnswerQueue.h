#pragma once
// Every answer of the driver leaves through this queue, written in the order it was posted by one thread
// of its own, so neither the reading of the input, nor the keeping of deadlines, nor the lanes of the
// applications ever wait for the output. That thread is not one of the lanes' (a limit on the threads
// the driver may start for applications leaves it be).
//
// What waits is bounded by count and by bytes: the answers queued, and the requests read and not yet
// answered (each answer will join the queue). Posting never waits; the reading thread asks for room
// before it reads another request, so a client that does not read its answers stops the reading instead
// of growing the driver's memory. One answer or request larger than the whole bound is still taken, alone.
//
// When the thread cannot start, what is posted waits for writeQueued() on the caller's side (the reading
// thread), which `wake` calls for.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/concurrency/Thread.h"

namespace qel::driver {

class AnswerQueue {
public:
    using Clock = std::chrono::steady_clock;
    struct Bound {
        std::size_t count = 0;  // answers queued plus requests open
        std::size_t bytes = 0;  // what they hold
    };
    // Far more than a client keeps in flight; reached only by one that does not read.
    static constexpr Bound defaultBound{std::size_t{1} << 15, std::size_t{64} << 20};
    // What a queued answer costs beside the bytes it holds (its entry and its closure).
    static constexpr std::size_t entryBytes = 128;

    // `wake`: called (outside the lock) for an answer posted while no thread writes.
    explicit AnswerQueue(Bound bound = defaultBound, std::function<void()> wake = {});
    // Writes what is queued, then stops.
    ~AnswerQueue();
    AnswerQueue(const AnswerQueue&) = delete;
    AnswerQueue& operator=(const AnswerQueue&) = delete;

    // Starts the writing thread (through `startThread`, or ThreadHandle::spawn when it is empty); false
    // when it cannot start.
    bool start(const concurrency::ThreadStarter& startThread = {});
    bool writing() const;

    // A request holding `bytes` was read: it counts against the bound until its answer is posted.
    void opened(std::size_t bytes);
    // Queues the answer of a request opened with `requestBytes`; the answer holds `bytes`. Never waits
    // (out of memory to queue it, it is written here).
    void post(std::function<void()> answer, std::size_t bytes, std::size_t requestBytes);
    // The answer of a request opened with `requestBytes` went out without the queue.
    void settle(std::size_t requestBytes) noexcept;
    // On the reading thread before it reads another request: true once there is room, false when
    // `until` came first. Without the writing thread, writes what is queued here first.
    bool waitForRoom(Clock::time_point until = Clock::time_point::max());
    // Writes what is queued on the calling thread (nothing when the writing thread runs).
    void writeQueued();
    // Waits until everything posted before has been written (writing it here without the thread).
    void drain();
    void stop();

private:
    struct Entry {
        std::function<void()> answer;
        std::size_t bytes = 0;
    };
    void run();
    bool hasRoom() const;  // under lock_
    // Takes the next answer to write; false when none waits. Under lock_.
    bool take(Entry& entry);
    void written(std::size_t bytes);

    const Bound bound_;
    const std::function<void()> wake_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Entry> waiting_;     // guarded by lock_
    std::size_t waitingBytes_ = 0;  // guarded by lock_: of waiting_ and the one being written
    std::size_t openCount_ = 0;     // guarded by lock_: requests read, not yet answered
    std::size_t openBytes_ = 0;     // guarded by lock_
    bool writingOne_ = false;       // guarded by lock_: one is being written
    bool running_ = false;          // guarded by lock_
    bool stopping_ = false;         // guarded by lock_
    concurrency::ThreadHandle thread_;
};

}  // namespace qel::driver
