#pragma once
// The deadlines of requests that run on target lanes, kept by the thread that reads the input: it
// waits for input only until the next deadline (a request armed meanwhile wakes it), so an application
// that never answers cannot keep its request unanswered. A request finishes first (and answers for
// itself) or expires first (and is answered by its expiry); never both.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Frames/FrameIO.h"

namespace qel::driver {

class RequestDeadlines {
public:
    using Clock = std::chrono::steady_clock;

    class Guard {
    public:
        // True when the request answers for itself; false when its expiry already answered it.
        bool finish();

    private:
        friend class RequestDeadlines;
        // expiring: the expiry runs (outside the lock); a request finishing meanwhile waits for it, so
        // it cannot move on while its lane is being abandoned.
        enum class State { running, finished, expiring, expired };
        std::mutex lock;
        std::condition_variable expired;
        std::atomic<State> state{State::running};  // changed under `lock`
        std::function<void()> slow;
        std::function<void()> expiry;
    };

    RequestDeadlines();
    ~RequestDeadlines();
    RequestDeadlines(const RequestDeadlines&) = delete;
    RequestDeadlines& operator=(const RequestDeadlines&) = delete;

    // Watches a request that starts now: on the reading thread, `slow` runs if it still runs at
    // `slowAt`, and `expiry` if the deadline passes before it finishes.
    std::shared_ptr<Guard> arm(Clock::time_point slowAt, std::function<void()> slow, Clock::time_point deadline,
                               std::function<void()> expiry);
    // Runs what is due: `slow` of requests past their slow point, the expiry of those past their deadline.
    void expireDue();
    // Time until the next deadline of a running request; nothing when none is armed. The caller waits
    // that long, or until wakeDescriptor() is readable (then consumeWake()).
    std::optional<std::chrono::milliseconds> untilNext();
    int wakeDescriptor() const { return wake_[0]; }
    void consumeWake();

private:
    std::mutex lock_;
    struct Due {
        std::shared_ptr<Guard> guard;
        bool expires = false;  // the deadline; otherwise the slow point
    };
    std::multimap<Clock::time_point, Due> armed_;                     // guarded by lock_
    Clock::time_point waitingUntil_ = Clock::time_point::max();      // guarded by lock_
    int wake_[2] = {-1, -1};                                          // a pipe: read end, write end
};

// The server's input: each read first waits only until the next deadline, expiring what is due.
class DeadlineWatchedInput final : public FrameIO {
public:
    DeadlineWatchedInput(FrameIO& input, RequestDeadlines& deadlines) : input_(input), deadlines_(deadlines) {}
    Result read(char* buffer, std::size_t size) override;
    Result write(const char* data, std::size_t size) override { return input_.write(data, size); }

private:
    FrameIO& input_;
    RequestDeadlines& deadlines_;
};

}  // namespace qel::driver
