#pragma once
// Every answer of the driver leaves through this queue, written in the order it was posted by one thread
// of its own, so neither the reading of the input, nor the keeping of deadlines, nor the lanes of the
// applications ever wait for the output. That thread is not one of the lanes' (a limit on the threads
// the driver may start for applications leaves it be).
//
// What waits for the client is bounded, answers counted by their own bytes:
// - The reading: the requests read and not yet answered, with the answers queued, are at most
//   `Bound::count`, and the requests at most `Bound::bytes` by their frames' length. The reading thread
//   asks for room before it reads another request (waitForRoom), so a client that does not read stops
//   the reading once that many wait.
// - The start of work: a request's work (on its application's lane) waits only while the answers queued
//   for the client to read hold `Bound::bytes` or more (beginWork). Nothing else holds it back: work
//   under way, hung or slow, is not charged for the answer it may post, so an application that hangs
//   never delays another's request. Work waiting for room has not started: it holds nothing of its
//   application, and the time the client keeps the room taken does not count against the deadline of
//   any request not yet started (clientHeld). Work under way always finishes and posts its answer,
//   whatever its size: posting never waits. One answer larger than the whole bound is still taken.
// So the answers queued stay below `Bound::bytes` plus one answer of each request whose work was under
// way as they filled it, and the entries of short answers (refusals, expiries: `entryBytes` each, made as
// they are written, at most `Bound::count` of them). Work runs one request per application at a time, and
// at most `TargetExecutors::maxThreads + maxReleased` (256) requests at once whatever the number of
// applications, each answer at most one frame (64 MiB; a larger one is written as a short failure): at
// worst 64 MiB plus 256 answers of 64 MiB, about 16 GiB; in practice 64 MiB plus 256 times the largest
// answer an application gives. No tighter bound holds without one application's request waiting on
// another's work that may hang: an answer's size is known only once its work has made it, and work that
// is about to make one cannot be told from work that hangs (when as many requests as may run arrive
// together, each must start, and each may then answer at once), so the bound is what each start may
// add, not a reservation taken from it.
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
        std::size_t count = 0;  // requests open plus answers queued, for the reading
        std::size_t bytes = 0;  // answers queued, for the start of work; requests open, apart
    };
    // Far more than a client keeps in flight; reached only by one that does not read.
    static constexpr Bound defaultBound{std::size_t{1} << 15, std::size_t{64} << 20};
    // What a queued answer costs beside the bytes it holds (its entry and its closure).
    static constexpr std::size_t entryBytes = 128;

    // What waits now, for tests and benchmarks.
    struct Stats {
        std::size_t queuedBytes = 0;      // answers queued or being written
        std::size_t peakQueuedBytes = 0;  // the most they ever held
        std::size_t open = 0;             // requests read, not yet answered
        std::size_t waitingToWork = 0;    // work waiting for room
        std::size_t workWaited = 0;       // work that found no room as it was to start, all told
        std::size_t posted = 0;           // answers posted, all told
    };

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

    // A request holding `bytes` was read: it counts against the reading's bound until its answer is
    // posted.
    void opened(std::size_t bytes);
    // Before a request's work starts: waits while the answers queued fill the bound, until the client
    // takes some or `dropped()` says the work will not run (answered meanwhile). `dropped` is called
    // under the queue's lock, and a post wakes the wait to ask it again.
    void beginWork(const std::function<bool()>& dropped);
    // How long, in all, the answers queued have filled the bound (the client kept work from starting),
    // up to now.
    Clock::duration clientHeld() const;
    // Queues the answer of a request opened with `requestBytes`; the answer holds `bytes`. Never waits
    // (out of memory to queue it, it is written here).
    void post(std::function<void()> answer, std::size_t bytes, std::size_t requestBytes);
    // The answer of a request opened with `requestBytes` went out without the queue.
    void settle(std::size_t requestBytes) noexcept;
    // On the reading thread before it reads another request: true once there is room, false when
    // `until` came first. Without the writing thread, writes what is queued here first.
    bool waitForRoom(Clock::time_point until = Clock::time_point::max());
    // Waits until every request opened has its answer posted, or `until`; true when all have.
    bool waitAnswered(Clock::time_point until);
    // Writes what is queued on the calling thread (nothing when the writing thread runs).
    void writeQueued();
    // Waits until everything posted before has been written (writing it here without the thread).
    void drain();
    void stop();
    Stats stats() const;

private:
    struct Entry {
        std::function<void()> answer;
        std::size_t bytes = 0;
    };
    void run();
    bool hasRoom() const;      // for reading; under lock_
    bool hasWorkRoom() const;  // for starting work; under lock_
    // After waitingBytes_ changed: starts or ends a span of clientHeld(). Under lock_.
    void heldChanged();
    // Takes the next answer to write; false when none waits. Under lock_.
    bool take(Entry& entry);
    // Writes a taken answer (`answer` runs outside the lock), then counts it written.
    void write(Entry& entry) noexcept;
    void written(std::size_t bytes);
    void closeRequest(std::size_t requestBytes);  // under lock_

    const Bound bound_;
    const std::function<void()> wake_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Entry> waiting_;     // guarded by lock_
    std::size_t waitingBytes_ = 0;  // guarded by lock_: of waiting_ and the one being written
    std::size_t peakBytes_ = 0;     // guarded by lock_
    std::size_t openCount_ = 0;     // guarded by lock_: requests read, not yet answered
    std::size_t openBytes_ = 0;     // guarded by lock_
    std::size_t waitingToWork_ = 0;  // guarded by lock_
    std::size_t workWaited_ = 0;     // guarded by lock_
    std::size_t posted_ = 0;         // guarded by lock_
    // guarded by lock_: the spans the answers filled the bound, ended ones and the one now (`full_`).
    Clock::duration heldBefore_{0};
    Clock::time_point fullSince_;
    bool full_ = false;
    bool writingOne_ = false;  // guarded by lock_: one is being written
    bool running_ = false;     // guarded by lock_
    bool stopping_ = false;    // guarded by lock_
    concurrency::ThreadHandle thread_;
};

}  // namespace qel::driver
