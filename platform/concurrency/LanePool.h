#pragma once
// Serial lanes over a bounded set of threads. The tasks of one lane run one at a time, in submission
// order; different lanes run side by side on at most `maxThreads` threads. A thread starts when a lane
// has work and the bound allows it, and ends as soon as no lane has work; a lane is forgotten once it
// is empty. So any number of lanes costs no more than the bound, and nothing while idle.
//
// Starting a thread may fail (the starter answers false or throws). The task then waits for a thread
// that already runs; when none runs, it cannot run at all: submit() answers false and drops it, and the
// caller answers for it. A task queued earlier that is left with no thread to run it (its threads were
// abandoned and none can start) is dropped too, and its `refused` callback says why.
//
// A task that runs long can be released: its thread stops counting against the bound (within a
// separate allowance, `maxReleased`) while it runs on. One that hangs can be abandoned: released, the
// tasks queued behind it on its lane refused, and the lane free for new tasks. Once a released task
// returns, its thread counts again and takes queued work if the bound allows, and ends otherwise. A release the allowance refused waits: the first released task to return passes its place
// on, oldest wish first. So the threads never exceed `maxThreads + maxReleased`.
//
// close() ends the pool for good: queued tasks are dropped unrun (and destroyed outside the lock),
// running ones finish. The pool's state is shared with its threads, so a thread that is finishing never
// reaches a destroyed pool; the destructor closes and waits for every thread, abandoned ones included.
// Threads start, and callbacks run, outside the pool's lock.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace qel::concurrency {

class LanePool {
public:
    // Starts `body` on a new thread; false (or an exception) when no thread could start.
    using Starter = std::function<bool(std::function<void()> body)>;
    enum class Refusal {
        noThread,       // no thread runs and none can start
        laneAbandoned,  // the task ahead of it on its lane was abandoned
    };
    using Refused = std::function<void(Refusal)>;

    LanePool(std::size_t maxThreads, Starter start, std::size_t maxReleased = 0);
    ~LanePool();
    LanePool(const LanePool&) = delete;
    LanePool& operator=(const LanePool&) = delete;

    // Queues `task` on `lane`. False when it cannot run: the pool is closed, or no thread runs and none
    // could start (`refused` is then not called). Once queued, `refused` is called if the task is
    // dropped before it runs for one of the reasons above (not at close()). Throws std::bad_alloc, the
    // task dropped, when there is no memory to queue it.
    bool submit(const std::string& lane, std::function<void()> task, Refused refused = {});
    // Lets the task now running on `lane` run on without counting against the bound, while fewer than
    // `maxReleased` threads are released (another may start for waiting lanes); its thread counts
    // again when the task returns, if the bound allows, and ends otherwise. False when nothing runs on
    // the lane, it is released already, or the allowance is used up: then it is released as soon as a
    // released task returns.
    bool release(const std::string& lane);
    // Gives up the task now running on `lane`: it is released as above (at once or when the allowance
    // has room), its thread goes on as a released one's once it returns, and the lane's queued tasks are
    // refused. False when nothing runs on the lane.
    bool abandon(const std::string& lane);
    // Drops every queued task; what runs finishes. Later submissions are refused. Needs no memory.
    void close() noexcept;
    // Waits until no thread is left, abandoned ones included.
    void waitIdle();
    // Waits up to `bound` until no thread counts against the bound; true when none does.
    bool waitDrained(std::chrono::milliseconds bound);
    // Threads counted against the bound now, and released ones (abandoned ones included) still in
    // their task.
    std::size_t threads() const;
    std::size_t released() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qel::concurrency
