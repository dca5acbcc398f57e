#pragma once
// The serial queue the shell log writer does all encoding and file work on: blocks run one at a time in
// the order they became due. Delayed blocks can be cancelled until they start. A manual form lets tests
// decide when blocks run and how far time moves.

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace qel {

// One block of delayed work; cancelling it before it starts keeps it from running.
struct ShellLogWorkItem {
    explicit ShellLogWorkItem(std::function<void()> body) : body(std::move(body)) {}
    std::function<void()> body;
    std::atomic<bool> cancelled{false};
    void cancel() { cancelled.store(true); }
};

class ShellLogQueue {
public:
    virtual ~ShellLogQueue() = default;
    // Runs `item` at now + `delay` (at once when the delay is 0), unless it was cancelled by then.
    virtual void schedule(std::shared_ptr<ShellLogWorkItem> item, std::chrono::nanoseconds delay) = 0;
    void async(std::function<void()> body) {
        schedule(std::make_shared<ShellLogWorkItem>(std::move(body)), std::chrono::nanoseconds(0));
    }
    // True on the queue's own thread (a block of this queue is running on the caller's stack).
    virtual bool isCurrent() const = 0;
};

// One thread named like the queue's label, utility priority. Destroying it runs nothing more; blocks
// already due are dropped.
class ThreadShellLogQueue final : public ShellLogQueue {
public:
    ThreadShellLogQueue();
    ~ThreadShellLogQueue() override;
    void schedule(std::shared_ptr<ShellLogWorkItem> item, std::chrono::nanoseconds delay) override;
    bool isCurrent() const override;

private:
    using Clock = std::chrono::steady_clock;
    // Shared with the thread, which may outlive the queue when the queue is destroyed from its own block.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::multimap<std::pair<Clock::time_point, std::uint64_t>, std::shared_ptr<ShellLogWorkItem>> due;
        std::uint64_t order = 0;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

// For tests: blocks run only in runReady()/advance(), on the calling thread, which then counts as
// the queue's own.
class ManualShellLogQueue final : public ShellLogQueue {
public:
    void schedule(std::shared_ptr<ShellLogWorkItem> item, std::chrono::nanoseconds delay) override;
    bool isCurrent() const override { return running_; }
    // Runs every block due now, including ones they schedule; returns how many ran.
    int runReady();
    // Moves time forward, then runs what became due.
    int advance(std::chrono::nanoseconds by);
    std::size_t pending() const { return due_.size(); }

private:
    std::int64_t nowNs_ = 0;
    std::uint64_t order_ = 0;
    bool running_ = false;
    std::multimap<std::pair<std::int64_t, std::uint64_t>, std::shared_ptr<ShellLogWorkItem>> due_;
};

}  // namespace qel
