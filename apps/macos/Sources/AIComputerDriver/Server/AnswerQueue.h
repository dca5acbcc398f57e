#pragma once
// Answers that need no application (hello, cancel, busy refusals, out-of-range targets) and the answers
// of deadlines and refusals, made and written in the order they are posted by one thread of its own, so
// neither the reading of the input nor the keeping of deadlines ever waits for the output. That thread
// is not one of the lanes' (a limit on the threads the driver may start for applications leaves it be).
// When it cannot start, a post runs on the caller's thread instead.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/concurrency/Thread.h"

namespace qel::driver {

class AnswerQueue {
public:
    // Beyond this many answers waiting for the output, a reading post waits for room: a client that
    // never reads costs a bounded amount of memory.
    static constexpr std::size_t defaultMaxWaiting = 1 << 20;

    explicit AnswerQueue(std::size_t maxWaiting = defaultMaxWaiting) : maxWaiting_(maxWaiting) {}
    // Writes what is queued, then stops.
    ~AnswerQueue();
    AnswerQueue(const AnswerQueue&) = delete;
    AnswerQueue& operator=(const AnswerQueue&) = delete;

    // Starts the writing thread; false when it cannot start.
    bool start();
    // Queues `answer`. `mayWait`: the caller (the reading thread) waits while `maxWaiting` answers wait
    // already; otherwise (an expiry, a refusal) it is queued at once. Runs it here when no thread runs
    // them.
    void post(std::function<void()> answer, bool mayWait = false);
    // Waits until everything posted before has been written.
    void drain();
    void stop();

private:
    void run();

    const std::size_t maxWaiting_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;  // guarded by lock_
    bool writing_ = false;                       // guarded by lock_: one is being written
    bool running_ = false;                       // guarded by lock_
    bool stopping_ = false;                      // guarded by lock_
    concurrency::ThreadHandle thread_;
};

}  // namespace qel::driver
