#include "Server/RequestDeadlines.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace qel::driver {

RequestDeadlines::~RequestDeadlines() { stop(); }

bool RequestDeadlines::start(const concurrency::ThreadStarter& startThread) {
    std::function<void()> body = [this] { keep(); };
    auto handle = startThread ? startThread("qel.driver.deadlines", std::move(body))
                              : concurrency::ThreadHandle::spawn("qel.driver.deadlines", std::move(body));
    if (handle) keeper_ = std::move(*handle);
    std::lock_guard hold(lock_);
    keeping_ = handle.has_value();
    return keeping_;
}

bool RequestDeadlines::keeping() const {
    std::lock_guard hold(lock_);
    return keeping_;
}

void RequestDeadlines::stop() {
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (keeper_.valid()) keeper_.join();
    std::lock_guard hold(lock_);
    keeping_ = false;
}

void RequestDeadlines::keep() {
    std::unique_lock hold(lock_);
    while (!stopping_) {
        // Finished requests wait here for their deadline only while one ahead of them is still open.
        while (!armed_.empty()) {
            const auto state = armed_.begin()->second.guard->state.load();
            if (state == Guard::State::running || state == Guard::State::queued) break;
            armed_.erase(armed_.begin());
        }
        if (armed_.empty()) {
            changed_.wait(hold);
            continue;
        }
        const auto next = armed_.begin()->first;
        if (Clock::now() < next) {
            changed_.wait_until(hold, next);
            continue;
        }
        hold.unlock();
        expireDue();
        hold.lock();
    }
}

bool RequestDeadlines::Guard::finish() {
    std::unique_lock guard(lock);
    if (state == State::running || state == State::queued) {
        const bool ran = state == State::running;
        state = State::finished;
        guard.unlock();
        owner->leaveLane(*this, ran);
        return true;
    }
    expired.wait(guard, [&] { return state == State::expired; });
    return false;
}


bool RequestDeadlines::Guard::pass(std::chrono::milliseconds wait) {
    std::lock_guard guard(lock);
    if (state != State::running || owner->inputClosed_) return false;
    passed = true;
    deadline = std::max(deadline, Clock::now() + span + wait);
    return true;
}

bool RequestDeadlines::Guard::inputEnded() const {
    std::lock_guard guard(lock);
    return owner->inputClosed_ && (state == State::running || state == State::queued);
}

bool RequestDeadlines::Guard::dispatched() const {
    std::lock_guard guard(lock);
    return passed;
}

void RequestDeadlines::enter(Clock::time_point at, Due due) {
    bool sooner;
    bool keeping;
    {
        std::lock_guard hold(lock_);
        sooner = armed_.empty() || at < armed_.begin()->first;
        armed_.emplace(at, std::move(due));
        keeping = keeping_;
    }
    if (!sooner) return;
    changed_.notify_all();
    if (!keeping && wake_) wake_();
}

std::shared_ptr<RequestDeadlines::Guard> RequestDeadlines::arm(std::int64_t lane, Clock::time_point readAt,
                                                               std::chrono::milliseconds deadline,
                                                               std::function<void()> slow,
                                                               std::function<void(Expired)> expiry) {
    auto guard = std::make_shared<Guard>();
    guard->owner = this;
    guard->lane = lane;
    guard->readAt = readAt;
    guard->span = deadline;
    guard->slow = std::move(slow);
    guard->expiry = std::move(expiry);
    bool first;
    {
        std::lock_guard hold(lanesLock_);
        auto& open = lanes_[lane];
        open.push_back(guard);
        first = open.size() == 1;
    }
    if (first) file(guard, readAt + deadline);
    return guard;
}

void RequestDeadlines::leaveLane(const Guard& guard, bool ran) {
    std::shared_ptr<Guard> next;
    bool none = false;
    {
        std::lock_guard hold(lanesLock_);
        auto it = lanes_.find(guard.lane);
        if (it == lanes_.end()) return;
        auto& open = it->second;
        const bool wasFirst = !open.empty() && open.front().get() == &guard;
        std::erase_if(open, [&](const std::shared_ptr<Guard>& entry) { return entry.get() == &guard; });
        if (open.empty()) {
            lanes_.erase(it);
            none = lanes_.empty();
        } else if (wasFirst) {
            next = open.front();
        }
    }
    if (none) answered_.notify_all();
    if (!next) return;
    // After a request the application answered, the next one's deadline starts now; after one that
    // never ran, it waited for a thread all along, so its deadline runs from when it was read.
    try {
        file(next, ran ? Clock::now() + next->span : next->readAt + next->span);
    } catch (const std::bad_alloc&) {
        // Without its deadline the request is answered when it has run.
    }
}

void RequestDeadlines::file(const std::shared_ptr<Guard>& guard, Clock::time_point deadline) {
    {
        std::lock_guard hold(guard->lock);
        guard->filedAt = Clock::now();
        guard->deadline = deadline;
    }
    enter(deadline, Due{guard, true});
}

bool RequestDeadlines::start(const std::shared_ptr<Guard>& guard, std::chrono::milliseconds slowAfter,
                             std::chrono::milliseconds slowAfterStart) {
    Clock::time_point slowAt;
    {
        std::lock_guard hold(guard->lock);
        if (guard->state != Guard::State::queued) return false;
        guard->state = Guard::State::running;
        slowAt = std::max(guard->filedAt + slowAfter, Clock::now() + slowAfterStart);
    }
    try {
        enter(slowAt, Due{guard, false});
    } catch (const std::bad_alloc&) {
        // Without its slow point the request only keeps its thread in the bound while it runs.
    }
    return true;
}

bool RequestDeadlines::dueNow(const std::shared_ptr<Guard>& guard, bool now) {
    bool force = now;  // or it could not be watched any more: answered now rather than never
    for (;;) {
        Clock::time_point later;
        {
            std::lock_guard hold(guard->lock);
            const auto state = guard->state.load();
            if (state != Guard::State::running && state != Guard::State::queued) return false;
            later = guard->deadline;  // input that passed meanwhile moved it on
            if (!force && state == Guard::State::queued && later <= Clock::now() && waitingForClient_ &&
                waitingForClient_()) {
                // Its work waits for the client to read, not for its application: the deadline starts
                // again.
                guard->filedAt = Clock::now();
                guard->deadline = later = guard->filedAt + guard->span;
            } else if (force || later <= Clock::now()) {
                guard->what.started = state == Guard::State::running;
                guard->what.dispatched = guard->passed;
                guard->what.ended = now;
                guard->state = Guard::State::expiring;
                return true;
            }
        }
        try {
            enter(later, Due{guard, true});
            return false;
        } catch (const std::bad_alloc&) {
            force = true;
        }
    }
}

void RequestDeadlines::expireDue() {
    std::vector<Due> due;
    {
        std::lock_guard hold(lock_);
        const auto now = Clock::now();
        while (!armed_.empty() && armed_.begin()->first <= now) {
            due.push_back(std::move(armed_.begin()->second));
            armed_.erase(armed_.begin());
        }
    }
    for (auto& [guard, expires] : due) {
        if (!expires) {
            // A request that finishes meanwhile costs nothing but a thread let off the bound early.
            if (guard->state == Guard::State::running) guard->slow();
            continue;
        }
        if (dueNow(guard)) expire(guard);
    }
}

void RequestDeadlines::expire(const std::shared_ptr<Guard>& guard) {
    guard->expiry(guard->what);
    leaveLane(*guard, guard->what.started);
    {
        std::lock_guard hold(guard->lock);
        guard->state = Guard::State::expired;
    }
    guard->expired.notify_all();
}

std::optional<RequestDeadlines::Clock::duration> RequestDeadlines::untilNext() {
    std::lock_guard hold(lock_);
    if (armed_.empty()) return std::nullopt;
    return std::max(armed_.begin()->first - Clock::now(), Clock::duration::zero());
}

void RequestDeadlines::closeInput() { inputClosed_ = true; }

bool RequestDeadlines::waitLeft(Clock::time_point until) {
    // Without the keeping thread, a deadline filed meanwhile is noticed this late at most.
    constexpr auto keepingStep = std::chrono::milliseconds(20);
    for (;;) {
        const bool keeper = keeping();
        {
            std::unique_lock hold(lanesLock_);
            auto wakeAt = until;
            if (!keeper) wakeAt = std::min(until, Clock::now() + keepingStep);
            if (answered_.wait_until(hold, wakeAt, [&] { return lanes_.empty(); })) return true;
        }
        if (Clock::now() >= until) return false;
        if (!keeper) expireDue();
    }
}

void RequestDeadlines::expireOpen(bool queuedOnly) {
    std::vector<std::shared_ptr<Guard>> open;
    {
        std::lock_guard hold(lanesLock_);
        for (const auto& [lane, guards] : lanes_) open.insert(open.end(), guards.begin(), guards.end());
    }
    for (const auto& guard : open) {
        if (queuedOnly && guard->state != Guard::State::queued) continue;
        if (dueNow(guard, true)) expire(guard);
    }
}

}  // namespace qel::driver
