#pragma once
// One serial queue per target process, and the busy mark of processes with an accessibility call that
// may hang. The mark counts the calls in flight (abandoned ones included) per pid, so a pid stays busy
// until every such call has returned; a request read while its pid is busy is refused at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Threads.h"

namespace qel::driver {

class TargetExecutors {
public:
    static constexpr std::size_t abandonableStackBytes = 1048576;
    static constexpr std::int64_t maxDeadlineMilliseconds = 100LL * 365 * 24 * 3600 * 1000;

    template <class T>
    struct AbandonOutcome {
        std::optional<T> completed;  // nothing: abandoned at the deadline
    };

    TargetExecutors() : shared_(std::make_shared<Shared>()) {}

    // The serial queue of one pid, created on first use ("qel.computer.driver.pid.<pid>").
    SerialQueue& queue(std::int32_t pid);
    bool isBusy(std::int32_t pid) const;

    // Runs `body` on a fresh thread with a 1 MiB stack and waits for it until `deadlineMilliseconds`
    // (already rounded) have passed. The pid is busy until the body returns, however long that takes.
    template <class T>
    AbandonOutcome<T> runAbandonable(std::int32_t pid, std::int64_t deadlineMilliseconds, std::function<T()> body);

    // Stops the queues after their submitted tasks (tests; the program never does).
    void shutdown();

private:
    struct Shared {
        mutable std::mutex lock;
        std::map<std::int32_t, std::unique_ptr<SerialQueue>> queues;
        std::map<std::int32_t, int> busy;
        void mark(std::int32_t pid) {
            std::lock_guard guard(lock);
            ++busy[pid];
        }
        void unmark(std::int32_t pid) {
            std::lock_guard guard(lock);
            auto it = busy.find(pid);
            if (it != busy.end() && --it->second <= 0) busy.erase(it);
        }
    };
    std::shared_ptr<Shared> shared_;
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
    auto shared = shared_;
    shared->mark(pid);
    // A bound far beyond any real deadline keeps the clock arithmetic in range.
    const std::int64_t bounded =
        deadlineMilliseconds < maxDeadlineMilliseconds ? deadlineMilliseconds : maxDeadlineMilliseconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bounded);
    auto work = [box, shared, pid, body = std::move(body)] {
        T value = body();
        bool abandoned;
        {
            std::lock_guard guard(box->lock);
            box->value = std::move(value);
            box->finished = true;
            abandoned = box->abandoned;
        }
        box->done.notify_all();
        if (abandoned) shared->unmark(pid);
    };
    if (!spawnDetached(abandonableStackBytes, work)) {
        work();  // no thread to spare: run here, without a bound
    }
    std::unique_lock guard(box->lock);
    box->done.wait_until(guard, deadline, [&] { return box->finished; });
    if (box->finished) {
        AbandonOutcome<T> outcome{std::move(box->value)};
        guard.unlock();
        shared->unmark(pid);
        return outcome;
    }
    box->abandoned = true;
    return {};
}

}  // namespace qel::driver
