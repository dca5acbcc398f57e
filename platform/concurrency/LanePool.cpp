#include "platform/concurrency/LanePool.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace qel::concurrency {

struct LanePool::State {
    struct Task {
        std::function<void()> run;
        Refused refused;
        std::uint64_t serial = 0;
    };
    // One task on its thread. `abandoned`: given up by abandon(); `released`: its thread does not count
    // against the bound (release() or abandon()); `wish`: a release the allowance could not grant yet,
    // queued from `firstWish` through `nextWish`. Lives on the running thread's stack; guarded by `lock`.
    struct Run {
        bool abandoned = false;
        bool released = false;
        bool wish = false;
        Run* nextWish = nullptr;
    };
    // A list, so what is taken out of lanes at an end moves by splicing, needing no memory.
    using Tasks = std::list<Task>;
    struct Lane {
        Tasks tasks;
        Run* running = nullptr;  // the task on a thread now
    };

    std::size_t maxThreads = 1;
    std::size_t maxReleased = 0;
    Starter start;
    mutable std::mutex lock;
    std::condition_variable idle;
    // All guarded by `lock`.
    std::map<std::string, Lane> lanes;  // lanes with queued or running work
    std::deque<std::string> ready;      // lanes with queued work and no thread on them
    std::size_t threads = 0;            // counted against the bound, started or being started
    std::size_t releasedThreads = 0;    // released from the bound, still in their task
    // Runs waiting for a release, oldest first: each counts against the bound, so at most maxThreads.
    Run* firstWish = nullptr;
    std::uint64_t serials = 0;
    bool closed = false;

    static void work(const std::shared_ptr<State>& self);
    // Starts one thread already counted in `threads`; outside the lock. A throwing starter failed.
    static bool startCounted(const std::shared_ptr<State>& self);
    // After a failed start: un-counts it and, when no thread is left, takes out every queued task, since
    // none can run.
    Tasks startFailed();
    // Lets `run`'s thread off the bound, within the allowance, or queues the wish; `granted` says which.
    // True when a thread is now counted to start for the lanes waiting. Holds `lock`.
    bool releaseLocked(Run& run, bool& granted);
    // A released thread returned: the oldest wish takes its place in the allowance. Holds `lock`.
    void grantWish();
    void dropWish(Run& run);
    // Starts that thread, outside the lock; when it cannot and none is left, what waits is refused.
    static void startReleased(const std::shared_ptr<State>& self, bool startOne);
};

void LanePool::State::work(const std::shared_ptr<State>& self) {
    std::unique_lock guard(self->lock);
    bool counted = true;  // against the bound; a released thread is not until it takes work again
    std::string carried;  // a lane that could not be queued again for want of memory goes on here
    while (!self->closed && (!carried.empty() || !self->ready.empty())) {
        std::string name;
        if (!carried.empty()) {
            name.swap(carried);
        } else {
            name = std::move(self->ready.front());
            self->ready.pop_front();
        }
        auto& lane = self->lanes.find(name)->second;
        Task task = std::move(lane.tasks.front());
        lane.tasks.pop_front();
        Run run;
        lane.running = &run;
        guard.unlock();
        try {
            task.run();
        } catch (...) {
            // A task answers for its own failures; one that throws must not stop its lane.
        }
        task = Task{};  // its captures go before the lock is taken again
        guard.lock();
        self->dropWish(run);
        // An abandoned task's lane was handed back when it was abandoned.
        if (!run.abandoned) {
            auto it = self->lanes.find(name);
            it->second.running = nullptr;
            if (it->second.tasks.empty()) {
                self->lanes.erase(it);
            } else {
                try {
                    self->ready.push_back(name);  // behind the lanes that waited meanwhile
                } catch (const std::bad_alloc&) {
                    carried = std::move(name);
                }
            }
        }
        if (run.released) {
            --self->releasedThreads;
            // A wish granted now frees a place in the bound, which this thread then takes.
            self->grantWish();
            // Counted again to go on, unless the bound is taken meanwhile.
            if (self->threads >= self->maxThreads && carried.empty()) {
                counted = false;
                break;
            }
            ++self->threads;
        }
    }
    if (counted) --self->threads;
    guard.unlock();
    self->idle.notify_all();
}

bool LanePool::State::startCounted(const std::shared_ptr<State>& self) {
    try {
        return self->start([self] { State::work(self); });
    } catch (...) {
        return false;
    }
}

LanePool::State::Tasks LanePool::State::startFailed() {
    Tasks stranded;
    {
        std::lock_guard guard(lock);
        --threads;
        if (threads == 0) {
            for (const auto& name : ready) {
                auto it = lanes.find(name);
                stranded.splice(stranded.end(), it->second.tasks);
                lanes.erase(it);
            }
            ready.clear();
        }
    }
    idle.notify_all();
    return stranded;
}

LanePool::LanePool(std::size_t maxThreads, Starter start, std::size_t maxReleased)
    : state_(std::make_shared<State>()) {
    state_->maxThreads = maxThreads == 0 ? 1 : maxThreads;
    state_->maxReleased = maxReleased;
    state_->start = std::move(start);
}

LanePool::~LanePool() {
    close();
    waitIdle();
}

bool LanePool::submit(const std::string& lane, std::function<void()> task, Refused refused) {
    State::Task refusedNow;  // destroyed outside the lock
    std::uint64_t serial = 0;
    {
        std::lock_guard guard(state_->lock);
        if (state_->closed) {
            refusedNow.run = std::move(task);
            refusedNow.refused = std::move(refused);
            return false;
        }
        auto& slot = state_->lanes[lane];
        serial = ++state_->serials;
        slot.tasks.push_back({std::move(task), std::move(refused), serial});
        if (slot.running || slot.tasks.size() > 1) return true;  // its lane is already on the way
        try {
            state_->ready.push_back(lane);
        } catch (const std::bad_alloc&) {
            // Not queued after all: the caller answers for the memory it could not have.
            refusedNow = std::move(slot.tasks.back());
            state_->lanes.erase(lane);
            throw;
        }
        if (state_->threads >= state_->maxThreads) return true;
        ++state_->threads;
    }
    if (State::startCounted(state_)) return true;
    bool queued = true;
    for (auto& stranded : state_->startFailed()) {
        if (stranded.serial == serial) {
            queued = false;  // this task can never run: answered by the caller
        } else if (stranded.refused) {
            stranded.refused(Refusal::noThread);
        }
    }
    return queued;
}

bool LanePool::State::releaseLocked(Run& run, bool& granted) {
    granted = false;
    if (run.released) return false;
    if (releasedThreads >= maxReleased) {
        if (!run.wish) {
            run.wish = true;
            Run** last = &firstWish;
            while (*last) last = &(*last)->nextWish;
            *last = &run;
        }
        return false;
    }
    granted = true;
    run.released = true;
    ++releasedThreads;
    --threads;
    if (closed || ready.empty()) return false;
    ++threads;
    return true;
}

void LanePool::State::grantWish() {
    if (!firstWish || releasedThreads >= maxReleased) return;
    Run& run = *firstWish;
    dropWish(run);
    run.released = true;
    ++releasedThreads;
    --threads;
}

void LanePool::State::dropWish(Run& run) {
    if (!run.wish) return;
    for (Run** at = &firstWish; *at; at = &(*at)->nextWish) {
        if (*at == &run) {
            *at = run.nextWish;
            break;
        }
    }
    run.wish = false;
    run.nextWish = nullptr;
}

void LanePool::State::startReleased(const std::shared_ptr<State>& self, bool startOne) {
    if (!startOne || startCounted(self)) return;
    for (auto& task : self->startFailed()) {
        if (task.refused) task.refused(Refusal::noThread);
    }
}

bool LanePool::release(const std::string& lane) {
    bool startOne = false;
    bool granted = false;
    {
        std::lock_guard guard(state_->lock);
        auto it = state_->lanes.find(lane);
        if (it == state_->lanes.end() || !it->second.running) return false;
        startOne = state_->releaseLocked(*it->second.running, granted);
    }
    State::startReleased(state_, startOne);
    return granted;
}

bool LanePool::abandon(const std::string& lane) {
    State::Tasks behind;
    bool startOne = false;
    {
        std::lock_guard guard(state_->lock);
        auto it = state_->lanes.find(lane);
        if (it == state_->lanes.end() || !it->second.running) return false;
        State::Run& run = *it->second.running;
        run.abandoned = true;
        behind.splice(behind.end(), it->second.tasks);
        state_->lanes.erase(it);
        bool granted = false;
        startOne = state_->releaseLocked(run, granted);
    }
    for (auto& task : behind) {
        if (task.refused) task.refused(Refusal::laneAbandoned);
    }
    State::startReleased(state_, startOne);
    return true;
}

void LanePool::close() noexcept {
    State::Tasks dropped;  // destroyed outside the lock
    {
        std::lock_guard guard(state_->lock);
        state_->closed = true;
        state_->ready.clear();
        for (auto it = state_->lanes.begin(); it != state_->lanes.end();) {
            dropped.splice(dropped.end(), it->second.tasks);
            it = it->second.running ? std::next(it) : state_->lanes.erase(it);
        }
    }
}

void LanePool::waitIdle() {
    std::unique_lock guard(state_->lock);
    state_->idle.wait(guard, [&] { return state_->threads == 0 && state_->releasedThreads == 0; });
}

bool LanePool::waitDrained(std::chrono::milliseconds bound) {
    std::unique_lock guard(state_->lock);
    return state_->idle.wait_for(guard, bound, [&] { return state_->threads == 0; });
}

std::size_t LanePool::threads() const {
    std::lock_guard guard(state_->lock);
    return state_->threads;
}

std::size_t LanePool::released() const {
    std::lock_guard guard(state_->lock);
    return state_->releasedThreads;
}

}  // namespace qel::concurrency
