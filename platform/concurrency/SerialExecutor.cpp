/*
 * Keeps the locking behind jobs and cancellation: state changes happen under a mutex, while jobs
 * and cancellation handlers run after it is released, so they may call back into the same object.
 * A Task has two independent flags: cancel() takes the handler list and runs it, while finish()
 * discards the list uncalled and wakes wait(). SerialExecutor passes jobs from post() to run()
 * through one deque, and its destructor sets stopping_ and lets the loop drain before joining.
 */
#include "platform/concurrency/SerialExecutor.h"

#include <utility>

namespace qel::concurrency {

void Task::cancel() {
    std::vector<std::pair<std::uint64_t, std::function<void()>>> handlers;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        // After the swap forgetCancel() finds nothing, so it cannot stop a handler that is already
        // taken.
        handlers.swap(handlers_);
    }
    for (auto& [id, h] : handlers) h();
}

bool Task::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

std::uint64_t Task::onCancel(std::function<void()> handler) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        // Ids start at 1, so 0 names no handler and forgetCancel(0) changes nothing.
        if (done_) return 0;
        id = nextHandler_++;
        if (!cancelled_) {
            handlers_.emplace_back(id, std::move(handler));
            return id;
        }
    }
    handler();
    return id;
}

void Task::forgetCancel(std::uint64_t handler) {
    std::function<void()> dropped;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
        if (it->first == handler) {
            dropped = std::move(it->second);
            handlers_.erase(it);
            break;
        }
    }
}

void Task::finish() {
    std::vector<std::pair<std::uint64_t, std::function<void()>>> dropped;
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        dropped.swap(handlers_);
    }
    finished_.notify_all();
}

bool Task::isFinished() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void Task::wait() const {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
}

SerialExecutor::SerialExecutor(std::string name) {
    // Spawned in the body, once all members exist, because run() uses the mutex, queue and
    // condition variable at once.
    auto handle = ThreadHandle::spawn(std::move(name), [this] { run(); });
    if (handle) thread_ = std::move(*handle);
}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    if (thread_.valid()) thread_.join();
}

void SerialExecutor::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        // While the queue drains, a running job may still post follow-up work; other threads are
        // turned away.
        if (stopping_ && !isCurrent()) return;
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

bool SerialExecutor::isCurrent() const { return std::this_thread::get_id() == threadId_; }

void SerialExecutor::run() {
    threadId_ = std::this_thread::get_id();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Tests the queue, not stopping_: with three jobs left at shutdown, all three run
            // before the loop returns.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void ManualExecutor::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

bool ManualExecutor::runOne() {
    std::function<void()> job;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    job();
    return true;
}

std::size_t ManualExecutor::runAll() {
    std::size_t ran = 0;
    while (runOne()) ++ran;
    return ran;
}

std::size_t ManualExecutor::queued() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

}  // namespace qel::concurrency
