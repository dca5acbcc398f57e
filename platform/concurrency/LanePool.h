#pragma once
// Serial lanes over a bounded set of threads. The tasks of one lane run one at a time, in submission
// order; different lanes run side by side on at most `maxThreads` threads. A thread starts when a lane
// has work and the bound allows it, and ends as soon as no lane has work; a lane is forgotten once it
// is empty. So any number of lanes costs no more than the bound, and nothing while idle.
//
// Starting a thread may fail. The task then waits for a thread that already runs; when none runs, it
// cannot run at all: submit() answers false and drops it, and the caller answers for it.
//
// close() ends the pool for good: queued tasks are dropped unrun (and destroyed outside the lock),
// running ones finish. The pool's state is shared with its threads, so a thread that is finishing never
// reaches a destroyed pool; the destructor closes and waits for the running tasks.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace qel::concurrency {

class LanePool {
public:
    // Starts `body` on a new thread; false when no thread could start.
    using Starter = std::function<bool(std::function<void()> body)>;

    LanePool(std::size_t maxThreads, Starter start);
    ~LanePool();
    LanePool(const LanePool&) = delete;
    LanePool& operator=(const LanePool&) = delete;

    // Queues `task` on `lane`. False when it cannot run: the pool is closed, or no thread runs and none
    // could start.
    bool submit(const std::string& lane, std::function<void()> task);
    // Drops every queued task; what runs finishes. Later submissions are refused.
    void close();
    // Waits until no task runs and no thread is left.
    void waitIdle();
    // Threads currently started by the pool.
    std::size_t threads() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qel::concurrency
