/*
 * Passes posted closures to one writer at a time, in order, and keeps the counts that the reader
 * and the lanes wait on. A request counts as open from opened() until post() or settle(), and its
 * queued answer is charged until its closure has run. One mutex guards the counts and one
 * condition variable serves every kind of waiter, so changes wake all of them and each tests its
 * own condition again.
 */
#include "Server/AnswerQueue.h"

#include <algorithm>
#include <new>
#include <utility>

namespace qel::driver {

AnswerQueue::AnswerQueue(Bound bound, std::function<void()> wake) : bound_(bound), wake_(std::move(wake)) {}

AnswerQueue::~AnswerQueue() { stop(); }

bool AnswerQueue::start(const concurrency::ThreadStarter& startThread) {
    std::function<void()> body = [this] { run(); };
    auto handle = startThread ? startThread("qel.driver.answers", std::move(body))
                              : concurrency::ThreadHandle::spawn("qel.driver.answers", std::move(body));
    std::lock_guard hold(lock_);
    running_ = handle.has_value();
    if (handle) thread_ = std::move(*handle);
    return running_;
}

bool AnswerQueue::writing() const {
    std::lock_guard hold(lock_);
    return running_;
}

void AnswerQueue::stop() {
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The thread leaves its loop only when nothing is queued, so the join also waits for the
    // remaining answers. The writeQueued() below covers a queue whose thread never ran.
    if (thread_.valid()) thread_.join();
    {
        std::lock_guard hold(lock_);
        running_ = false;
    }
    writeQueued();
}

bool AnswerQueue::hasRoom() const {
    // Both tests are strict and made before the next request is read. With the default count of
    // 32768, a total of 32767 still admits one more, and that request's bytes may carry openBytes_
    // past its bound.
    return openCount_ + waiting_.size() < bound_.count && openBytes_ < bound_.bytes;
}

bool AnswerQueue::hasWorkRoom() const { return waitingBytes_ < bound_.bytes; }

void AnswerQueue::heldChanged() {
    const bool full = !hasWorkRoom();
    // Only a crossing of the bound matters. If the queue fills at 10 s and gets room at 13 s,
    // heldBefore_ grows by 3 s, however many answers came and went between.
    if (full == full_) return;
    const auto now = Clock::now();
    if (full) {
        fullSince_ = now;
    } else {
        heldBefore_ += now - fullSince_;
    }
    full_ = full;
}

AnswerQueue::Clock::duration AnswerQueue::clientHeld() const {
    std::lock_guard hold(lock_);
    return full_ ? heldBefore_ + (Clock::now() - fullSince_) : heldBefore_;
}

void AnswerQueue::opened(std::size_t bytes) {
    std::lock_guard hold(lock_);
    ++openCount_;
    openBytes_ += bytes;
}

void AnswerQueue::beginWork(const std::function<bool()>& dropped) {
    std::unique_lock hold(lock_);
    if (hasWorkRoom()) return;
    ++workWaited_;
    ++waitingToWork_;
    // `dropped` must not call back into this queue, since lock_ is not recursive. The return does
    // not say which condition ended the wait.
    changed_.wait(hold, [&] { return hasWorkRoom() || dropped(); });
    --waitingToWork_;
}

void AnswerQueue::closeRequest(std::size_t requestBytes) {
    // An answer nobody opened (a test's) settles nothing.
    if (openCount_ > 0) --openCount_;
    // Clamped so the unsigned total cannot wrap: closing 150 bytes with 100 open leaves 0.
    openBytes_ -= std::min(openBytes_, requestBytes);
}

void AnswerQueue::post(std::function<void()> answer, std::size_t bytes, std::size_t requestBytes) {
    Entry entry{std::move(answer), bytes + entryBytes};
    bool queued = false;
    bool running;
    {
        std::lock_guard hold(lock_);
        // Closed under the same hold of the lock that queues the answer, so hasRoom() never sees
        // the request missing from both counts.
        closeRequest(requestBytes);
        ++posted_;
        running = running_;
        try {
            // Leaves `entry` as it was when it throws: nothing is moved before the room is had.
            waiting_.push_back(std::move(entry));
            waitingBytes_ += bytes + entryBytes;
            peakBytes_ = std::max(peakBytes_, waitingBytes_);
            heldChanged();
            queued = true;
        } catch (const std::bad_alloc&) {
            // Written below rather than not at all.
        }
    }
    if (!queued) {
        entry.answer();
        changed_.notify_all();
        return;
    }
    changed_.notify_all();
    if (!running && wake_) wake_();
}

void AnswerQueue::settle(std::size_t requestBytes) noexcept {
    {
        std::lock_guard hold(lock_);
        closeRequest(requestBytes);
    }
    changed_.notify_all();
}

bool AnswerQueue::waitAnswered(Clock::time_point until) {
    std::unique_lock hold(lock_);
    return changed_.wait_until(hold, until, [&] { return openCount_ == 0; });
}

AnswerQueue::Stats AnswerQueue::stats() const {
    std::lock_guard hold(lock_);
    return {waitingBytes_, peakBytes_, openCount_, waitingToWork_, workWaited_, posted_};
}

bool AnswerQueue::waitForRoom(Clock::time_point until) {
    std::unique_lock hold(lock_);
    for (;;) {
        if (!running_ && !waiting_.empty()) {
            // writeQueued() takes lock_ itself. The state may change while it is released, so the
            // loop tests everything afresh.
            hold.unlock();
            writeQueued();
            hold.lock();
            continue;
        }
        if (hasRoom()) return true;
        if (changed_.wait_until(hold, until) == std::cv_status::timeout) return hasRoom();
    }
}

bool AnswerQueue::take(Entry& entry) {
    if (waiting_.empty()) return false;
    entry = std::move(waiting_.front());
    waiting_.pop_front();
    // Set under the same lock as the removal, so drain() cannot mistake an answer in hand for one
    // already written. Its bytes stay charged until written().
    writingOne_ = true;
    return true;
}

void AnswerQueue::write(Entry& entry) noexcept {
    try {
        entry.answer();
    } catch (...) {
        // An answer answers for its own failures (the one that needs no memory); one that throws all
        // the same must not stop the answers behind it.
    }
    // Frees what the closure captured before its bytes stop being counted.
    entry.answer = nullptr;
    written(entry.bytes);
}

void AnswerQueue::written(std::size_t bytes) {
    {
        std::lock_guard hold(lock_);
        waitingBytes_ -= bytes;
        writingOne_ = false;
        heldChanged();
    }
    changed_.notify_all();
}

void AnswerQueue::writeQueued() {
    for (;;) {
        Entry entry;
        {
            std::lock_guard hold(lock_);
            // Yields to the writing thread or to another caller in the middle of an answer, which
            // keeps the output in order with a single writer.
            if (running_ || writingOne_ || !take(entry)) return;
        }
        write(entry);
    }
}

void AnswerQueue::drain() {
    writeQueued();
    std::unique_lock hold(lock_);
    // Without a thread this holds at once. It also ends if the thread stops, and the last
    // writeQueued() then takes what is left.
    changed_.wait(hold, [&] { return !running_ || (waiting_.empty() && !writingOne_); });
    hold.unlock();
    writeQueued();
}

void AnswerQueue::run() {
    std::unique_lock hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return stopping_ || !waiting_.empty(); });
        Entry entry;
        if (!take(entry)) break;
        hold.unlock();
        // Taking an entry lowers the count hasRoom() tests, so the reader may go on before this
        // answer is written.
        changed_.notify_all();
        write(entry);
        hold.lock();
    }
    // Cleared under the same hold of the lock that found the queue empty, so a later post sees no
    // writer and calls wake_.
    running_ = false;
    hold.unlock();
    changed_.notify_all();
}

}  // namespace qel::driver
