#include "platform/concurrency/LanePool.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace qel::concurrency {

struct LanePool::State {
    struct Lane {
        std::deque<std::function<void()>> tasks;
        bool running = false;
    };

    std::size_t maxThreads = 1;
    Starter start;
    std::mutex lock;
    std::condition_variable idle;
    std::map<std::string, Lane> lanes;  // lanes with queued or running work
    std::deque<std::string> ready;      // lanes with queued work and no thread on them
    std::size_t threads = 0;
    bool closed = false;

    static void work(const std::shared_ptr<State>& self);
};

void LanePool::State::work(const std::shared_ptr<State>& self) {
    std::unique_lock guard(self->lock);
    while (!self->closed && !self->ready.empty()) {
        std::string name = std::move(self->ready.front());
        self->ready.pop_front();
        auto& lane = self->lanes[name];
        auto task = std::move(lane.tasks.front());
        lane.tasks.pop_front();
        lane.running = true;
        guard.unlock();
        try {
            task();
        } catch (...) {
            // A task answers for its own failures; one that throws must not stop its lane.
        }
        task = nullptr;  // its captures go before the lock is taken again
        guard.lock();
        auto it = self->lanes.find(name);
        it->second.running = false;
        if (it->second.tasks.empty()) {
            self->lanes.erase(it);
        } else {
            self->ready.push_back(std::move(name));  // behind the lanes that waited meanwhile
        }
    }
    --self->threads;
    guard.unlock();
    self->idle.notify_all();
}

LanePool::LanePool(std::size_t maxThreads, Starter start) : state_(std::make_shared<State>()) {
    state_->maxThreads = maxThreads == 0 ? 1 : maxThreads;
    state_->start = std::move(start);
}

LanePool::~LanePool() {
    close();
    waitIdle();
}

bool LanePool::submit(const std::string& lane, std::function<void()> task) {
    std::function<void()> refused;  // destroyed outside the lock
    std::unique_lock guard(state_->lock);
    if (state_->closed) {
        refused = std::move(task);
        return false;
    }
    auto& slot = state_->lanes[lane];
    slot.tasks.push_back(std::move(task));
    if (slot.running || slot.tasks.size() > 1) return true;  // its lane is already on the way
    state_->ready.push_back(lane);
    if (state_->threads >= state_->maxThreads) return true;
    ++state_->threads;
    if (state_->start([self = state_] { State::work(self); })) return true;
    --state_->threads;
    if (state_->threads > 0) return true;  // a running thread will come to it
    // Nothing runs and nothing could start: this task can never run.
    refused = std::move(slot.tasks.back());
    slot.tasks.pop_back();
    state_->ready.pop_back();
    if (slot.tasks.empty()) state_->lanes.erase(lane);
    return false;
}

void LanePool::close() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard guard(state_->lock);
        state_->closed = true;
        state_->ready.clear();
        for (auto it = state_->lanes.begin(); it != state_->lanes.end();) {
            for (auto& task : it->second.tasks) dropped.push_back(std::move(task));
            it->second.tasks.clear();
            it = it->second.running ? std::next(it) : state_->lanes.erase(it);
        }
    }
}

void LanePool::waitIdle() {
    std::unique_lock guard(state_->lock);
    state_->idle.wait(guard, [&] { return state_->threads == 0; });
}

std::size_t LanePool::threads() const {
    std::lock_guard guard(state_->lock);
    return state_->threads;
}

}  // namespace qel::concurrency
