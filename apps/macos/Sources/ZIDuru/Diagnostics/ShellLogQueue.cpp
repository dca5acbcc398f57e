/*
 * Runs blocks in order of due time, either on a thread of its own or by hand against a counter of
 * nanoseconds. Both forms keep a map sorted by due time and then by a running number, take the
 * first entry out and run it if it was not cancelled.
 */
#include "Diagnostics/ShellLogQueue.h"

#include "platform/concurrency/Thread.h"

namespace qel {

ThreadShellLogQueue::ThreadShellLogQueue() {
    // The thread holds its own reference to the state, so after a detach it can still lock the
    // mutex and see `stopping`.
    thread_ = std::thread([state = state_] { run(state); });
}

ThreadShellLogQueue::~ThreadShellLogQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->due.clear();
    }
    state_->wake.notify_all();
    // Destroyed from one of its own blocks: that block is still on the thread's stack.
    if (std::this_thread::get_id() == thread_.get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void ThreadShellLogQueue::schedule(std::shared_ptr<ShellLogWorkItem> item, std::chrono::nanoseconds delay) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        // The running number settles equal due times: of two blocks due at the same instant,
        // number 4 runs before number 5.
        state_->due.emplace(std::make_pair(Clock::now() + delay, state_->order++), std::move(item));
    }
    // The new block may be due before the one the thread is waiting for, so the wait has to be
    // worked out again.
    state_->wake.notify_all();
}

bool ThreadShellLogQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void ThreadShellLogQueue::run(const std::shared_ptr<State>& state) {
    concurrency::setCurrentThreadName("com.tavimor.ai.shell-log-writer");
    concurrency::setCurrentThreadQos(concurrency::QosClass::Utility);
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
        if (state->due.empty()) {
            state->wake.wait(lock);
            continue;
        }
        const auto first = state->due.begin();
        // A copy: the node may be gone by the time the wait ends.
        const Clock::time_point dueAt = first->first.first;
        if (dueAt > Clock::now()) {
            state->wake.wait_until(lock, dueAt);
            continue;
        }
        auto item = std::move(first->second);
        state->due.erase(first);
        // Blocks run unlocked because they may schedule more work or destroy the queue, and both
        // take this mutex.
        lock.unlock();
        if (!item->cancelled.load()) item->body();
        // Whatever the block captured is released before the lock is taken again, for the same
        // reason.
        item.reset();
        lock.lock();
    }
}

void ManualShellLogQueue::schedule(std::shared_ptr<ShellLogWorkItem> item, std::chrono::nanoseconds delay) {
    due_.emplace(std::make_pair(nowNs_ + delay.count(), order_++), std::move(item));
}

int ManualShellLogQueue::runReady() {
    int ran = 0;
    while (!due_.empty() && due_.begin()->first.first <= nowNs_) {
        auto item = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        if (item->cancelled.load()) continue;
        // Saved rather than set to false, so a block that calls runReady() itself still counts as
        // running afterwards.
        const bool was = running_;
        running_ = true;
        item->body();
        running_ = was;
        ++ran;
    }
    return ran;
}

int ManualShellLogQueue::advance(std::chrono::nanoseconds by) {
    // Time jumps in one step: after advance(100) from 0, a block due at 40 that schedules another
    // with delay 10 puts it at 110, which this call does not reach.
    nowNs_ += by.count();
    return runReady();
}

}  // namespace qel
