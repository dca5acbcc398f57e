#pragma once
// Jobs run one after another on one thread, standing in for the main thread of the desktop shell.
// A `Task` is the handle of a piece of work made of several jobs (a loop whose steps wait for
// callbacks): it can be cancelled, it tells when it has ended, and it runs what was registered for its
// cancellation once. Owners that a task must not keep alive are held weakly by the task's jobs.
//
// Promises:
// - jobs posted to one executor run in posting order, never two at a time;
// - `Task::cancel()` only sets a flag and runs the cancellation handlers (once, on the cancelling
//   thread); the task itself reads the flag at its next step and ends;
// - `ManualExecutor` runs nothing until asked, so tests step through a task without timing.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/concurrency/Thread.h"

namespace qel::concurrency {

class Executor {
public:
    virtual ~Executor() = default;
    // Queues `job`; it runs later on the executor's thread, never inside this call. A job posted to an
    // executor that is shutting down is dropped.
    virtual void post(std::function<void()> job) = 0;
};

class Task {
public:
    static std::shared_ptr<Task> make() { return std::shared_ptr<Task>(new Task()); }

    void cancel();
    bool isCancelled() const;
    // `handler` runs once when the task is cancelled (at once when it already is); a handler registered
    // after the task finished never runs. The answer names the handler for forgetCancel().
    std::uint64_t onCancel(std::function<void()> handler);
    // Drops a handler that is no longer needed (its wait ended), so a long-lived task holds nothing.
    void forgetCancel(std::uint64_t handler);

    void finish();
    bool isFinished() const;
    // Blocks until finish() (for callers on another thread than the task's executor).
    void wait() const;

private:
    Task() = default;
    mutable std::mutex mutex_;
    mutable std::condition_variable finished_;
    bool cancelled_ = false;
    bool done_ = false;
    std::uint64_t nextHandler_ = 1;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> handlers_;
};
using TaskHandle = std::shared_ptr<Task>;

// One named thread and a first-in-first-out queue. Destruction runs the jobs already queued, then joins.
class SerialExecutor final : public Executor {
public:
    explicit SerialExecutor(std::string name = "qel.serial");
    ~SerialExecutor() override;
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> job) override;
    // True when called from a job of this executor.
    bool isCurrent() const;

private:
    void run();
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::atomic<std::thread::id> threadId_{};
    ThreadHandle thread_;
};

// Runs queued jobs only when told to, on the calling thread.
class ManualExecutor final : public Executor {
public:
    void post(std::function<void()> job) override;
    // Runs the first queued job; false when none is queued.
    bool runOne();
    // Runs jobs (also those they post) until the queue is empty; answers how many ran.
    std::size_t runAll();
    std::size_t queued() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

}  // namespace qel::concurrency
