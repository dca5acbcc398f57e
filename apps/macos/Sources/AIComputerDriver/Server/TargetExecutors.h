#pragma once
// Where requests for applications run: one serial lane per target process
// ("qel.computer.driver.pid.<pid>") over a bounded set of threads that end when no lane has work.
// Requests for one process run one at a time in arrival order; different processes run side by side,
// up to `maxThreads` at once (more wait for a free thread). A request that cannot run at all (no thread
// runs and none can start) is refused, and the server answers it with a failure instead.
//
// A lane whose request runs long is released: its thread stops counting against the lanes, so other
// applications never wait behind it. Up to `maxReleased` threads are released at once; beyond, the
// oldest waits for a released one to return. One whose request overran its deadline is abandoned as
// well: the requests queued behind it are refused. A hung application holds one lane thread (its later
// requests are refused busy, without a thread), so the lanes hold at most `maxThreads + maxReleased`
// threads, and up to `maxReleased` hung applications leave the whole bound to the others.
//
// The accessibility calls that may hang run on threads of their own, at most `maxHangingCalls` at once
// (running or abandoned); a call beyond them is not made. A call that returned in time has given its
// place back by the time runAbandonable() returns.
//
// The busy mark of processes with an accessibility call that may hang or a request that overran: it
// counts such calls in flight (abandoned ones included) per pid, so a pid stays busy until every one
// has returned; a request read while its pid is busy is refused at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Platform.h"
#include "platform/concurrency/LanePool.h"

namespace qel::driver {

class TargetExecutors {
public:
    static constexpr std::size_t abandonableStackBytes = 1048576;
    // Far more applications than a person drives at once; each busy lane holds one thread.
    static constexpr std::size_t maxThreads = 32;
    // Threads of slow or overrun requests still held by their applications, beside the lanes' bound: far
    // more applications than hang at once.
    static constexpr std::size_t maxReleased = 224;
    static constexpr std::size_t maxHangingCalls = 256;
    static constexpr std::int64_t maxDeadlineMilliseconds = 100LL * 365 * 24 * 3600 * 1000;
    static std::string pidLane(std::int32_t pid);

    template <class T>
    struct AbandonOutcome {
        std::optional<T> completed;  // nothing: abandoned at the deadline, or never started
        bool started = true;         // false: no thread could start, the body did not run
    };

    explicit TargetExecutors(ProcessServices& process);

    using Refusal = concurrency::LanePool::Refusal;
    // Queues `task` on a pid's lane; false when it cannot run (closed, or no thread at all). `refused`
    // answers for a task dropped later, before it ran.
    bool submit(const std::string& lane, std::function<void()> task,
                concurrency::LanePool::Refused refused = {});
    bool isBusy(std::int32_t pid) const;

    // A request of `pid` runs long: its thread stops counting against the lanes while it runs on.
    void releaseSlow(std::int32_t pid);
    // A request of `pid` overran its deadline: the pid is busy until clearOverrun(), and its lane is
    // abandoned (what waits on it is refused).
    void abandonOverrun(std::int32_t pid);
    void clearOverrun(std::int32_t pid);

    // The end of input: queued tasks are dropped unrun; running ones finish. Needs no memory.
    void close() noexcept;
    // Waits up to `bound` until no lane thread runs (released ones aside).
    bool waitDrained(std::chrono::milliseconds bound);
    // Closes, then waits for the running tasks, released ones included (an engine that goes away).
    void shutdown();

    // Runs `body` on a fresh thread with a 1 MiB stack and waits for it until `deadlineMilliseconds`
    // (already rounded) have passed; not started (the body does not run) beyond `maxHangingCalls`. The
    // pid is busy until the body returns, however long that takes.
    // The body may outlive the caller and everything it can reach: it must own what it uses.
    template <class T>
    AbandonOutcome<T> runAbandonable(std::int32_t pid, std::int64_t deadlineMilliseconds, std::function<T()> body);

private:
    struct Busy {
        mutable std::mutex lock;
        std::map<std::int32_t, int> calls;
        void mark(std::int32_t pid) {
            std::lock_guard guard(lock);
            ++calls[pid];
        }
        void unmark(std::int32_t pid) {
            std::lock_guard guard(lock);
            auto it = calls.find(pid);
            if (it != calls.end() && --it->second <= 0) calls.erase(it);
        }
        std::size_t hangingCalls = 0;  // threads of calls that may hang, running or abandoned; under `lock`
        bool takeCall() {
            std::lock_guard guard(lock);
            if (hangingCalls >= maxHangingCalls) return false;
            ++hangingCalls;
            return true;
        }
        void returnCall() {
            std::lock_guard guard(lock);
            --hangingCalls;
        }
    };

    ProcessServices& process_;
    std::shared_ptr<Busy> busy_;
    concurrency::LanePool lanes_;
};

template <class T>
TargetExecutors::AbandonOutcome<T> TargetExecutors::runAbandonable(std::int32_t pid, std::int64_t deadlineMilliseconds,
                                                                   std::function<T()> body) {
    struct Box {
        std::mutex lock;
        std::condition_variable done;
        std::optional<T> value;
        bool finished = false;
        bool abandoned = false;
    };
    auto box = std::make_shared<Box>();
    auto busy = busy_;
    if (!busy->takeCall()) return {std::nullopt, false};
    busy->mark(pid);
    // A bound far beyond any real deadline keeps the clock arithmetic in range.
    const std::int64_t bounded =
        deadlineMilliseconds < maxDeadlineMilliseconds ? deadlineMilliseconds : maxDeadlineMilliseconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bounded);
    // Owns all it touches after the deadline: the box, the busy marks and the body's own captures. A
    // call that returns in time gives its place among the hanging calls back through its caller, before
    // the caller moves on (to its lane's next call, which must find the place free); an abandoned one
    // gives it back itself.
    auto work = [box, busy, pid, body = std::move(body)] {
        std::optional<T> value;
        try {
            value.emplace(body());
        } catch (...) {
            // Not completed: its caller answers as for a call that did not return.
        }
        bool abandoned;
        {
            std::lock_guard guard(box->lock);
            box->value = std::move(value);
            box->finished = true;
            abandoned = box->abandoned;
        }
        box->done.notify_all();
        if (abandoned) {
            busy->unmark(pid);
            busy->returnCall();
        }
    };
    if (!process_.startThread("qel.driver.ax", abandonableStackBytes, std::move(work))) {
        busy->unmark(pid);
        busy->returnCall();
        return {std::nullopt, false};
    }
    std::unique_lock guard(box->lock);
    box->done.wait_until(guard, deadline, [&] { return box->finished; });
    if (box->finished) {
        // Empty when the body threw: answered as a call that did not complete.
        AbandonOutcome<T> outcome{std::move(box->value)};
        guard.unlock();
        busy->unmark(pid);
        busy->returnCall();
        return outcome;
    }
    box->abandoned = true;
    return {};
}

}  // namespace qel::driver
