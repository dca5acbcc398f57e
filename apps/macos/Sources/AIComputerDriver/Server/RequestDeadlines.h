#pragma once
// The deadlines of requests that run on target lanes, kept by the thread that reads the input: it
// waits for input only until the next deadline (a request armed meanwhile wakes it), so an application
// that never answers cannot keep its request unanswered. A deadline runs from when its request is read,
// whether it waits for a thread or runs. A request finishes first (and answers for itself) or expires
// first (and is answered by its expiry); never both.
//
// A request's guard is also the gate its input passes: once it expired nothing passes, and what passes
// moves the deadline on (the read deadline counts the reads between inputs, not the input itself).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Events/DispatchGate.h"
#include "Frames/FrameIO.h"

namespace qel::driver {

class RequestDeadlines {
public:
    using Clock = std::chrono::steady_clock;

    // What an expiry knows of its request.
    struct Expired {
        bool started = false;     // it ran on a thread; otherwise it still waited for one
        bool dispatched = false;  // input passed its gate
    };

    class Guard final : public DispatchGate {
    public:
        // True when the request answers for itself (it may not have started: a refusal of a queued
        // request); false when its expiry already answered it.
        bool finish();
        bool pass(std::chrono::milliseconds wait) override;
        bool dispatched() const override;

    private:
        friend class RequestDeadlines;
        // expiring: the expiry runs (outside the lock); a request finishing meanwhile waits for it, so
        // it cannot move on while its lane is being abandoned.
        enum class State { queued, running, finished, expiring, expired };
        mutable std::mutex lock;
        std::condition_variable expired;
        std::atomic<State> state{State::queued};  // changed under `lock`
        Clock::time_point deadline;                // guarded by `lock`; only ever moves later
        std::chrono::milliseconds readDeadline{0};
        bool passed = false;                       // guarded by `lock`
        Expired what;                              // set as it starts expiring, under `lock`
        std::function<void()> slow;
        std::function<void(Expired)> expiry;
    };

    RequestDeadlines();
    ~RequestDeadlines();
    RequestDeadlines(const RequestDeadlines&) = delete;
    RequestDeadlines& operator=(const RequestDeadlines&) = delete;

    // Watches a request read now: on the reading thread, `expiry` runs if `deadline` passes before it
    // finishes. Each input that passes the guard gives the request at least `readDeadline` (plus the
    // wait it names) from then.
    std::shared_ptr<Guard> arm(Clock::time_point deadline, std::chrono::milliseconds readDeadline,
                               std::function<void()> slow, std::function<void(Expired)> expiry);
    // On the lane's thread as the request starts: false when its expiry answered it already (it must not
    // run). `slow` runs on the reading thread if it still runs at `slowAt`.
    bool start(const std::shared_ptr<Guard>& guard, Clock::time_point slowAt);
    // Runs what is due: `slow` of requests past their slow point, the expiry of those past their deadline.
    void expireDue();
    // Time until the next deadline of a waiting or running request; nothing when none is armed. The
    // caller waits that long, or until wakeDescriptor() is readable (then consumeWake()).
    std::optional<std::chrono::milliseconds> untilNext();
    int wakeDescriptor() const { return wake_[0]; }
    void consumeWake();

private:
    struct Due {
        std::shared_ptr<Guard> guard;
        bool expires = false;  // the deadline; otherwise the slow point
    };
    void file(Clock::time_point at, Due due);
    // At its deadline entry: true when `guard` expires now (it is then expiring); false when it is
    // answered already or was filed again at the later deadline its input gave it.
    bool dueNow(const std::shared_ptr<Guard>& guard);

    std::mutex lock_;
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
