#include "Server/RequestDeadlines.h"

#include <algorithm>
#include <new>
#include <utility>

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
    guard->heldAt = clientHeld();
    bool first;
    {
        std::lock_guard hold(lanesLock_);
        auto& open = lanes_[lane];
        open.push_back(guard);
        first = open.size() == 1;
    }
    if (first) file(guard, readAt + deadline, false);
    return guard;
}

void RequestDeadlines::leaveLane(const Guard& guard, bool ran) {
    std::shared_ptr<Guard> next;
    {
        std::lock_guard hold(lanesLock_);
        auto it = lanes_.find(guard.lane);
        if (it == lanes_.end()) return;
        auto& open = it->second;
        const bool wasFirst = !open.empty() && open.front().get() == &guard;
        std::erase_if(open, [&](const std::shared_ptr<Guard>& entry) { return entry.get() == &guard; });
        if (open.empty()) {
            lanes_.erase(it);
        } else if (wasFirst) {
            next = open.front();
        }
    }
    if (!next) return;
    // After a request the application answered, the next one's deadline starts now; after one that
    // never ran, it waited for a thread all along, so its deadline runs from when it was read (less what
    // the client held it up meanwhile, counted from then).
    try {
        file(next, ran ? Clock::now() + next->span : next->readAt + next->span, ran);
    } catch (const std::bad_alloc&) {
        // Without its deadline the request is answered when it has run.
    }
}

void RequestDeadlines::file(const std::shared_ptr<Guard>& guard, Clock::time_point deadline, bool fromNow) {
    {
        std::lock_guard hold(guard->lock);
        guard->filedAt = Clock::now();
        guard->deadline = deadline;
        if (fromNow) guard->heldAt = clientHeld();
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
        Clock::time_point lookAgain;
        {
            std::lock_guard hold(guard->lock);
            const auto state = guard->state.load();
            if (state != Guard::State::running && state != Guard::State::queued) return false;
            later = guard->deadline;  // input that passed meanwhile moved it on
            lookAgain = later;
            if (!force && state == Guard::State::queued && later <= Clock::now()) {
                // The time the client kept work from starting since it was last counted: the deadline
                // stood still meanwhile.
                const auto held = clientHeld();
                if (held > guard->heldAt) {
                    guard->deadline = later = later + (held - guard->heldAt);
                    guard->heldAt = held;
                    // While the client still holds the room, looked at again in steps no shorter than
                    // this, however short the last holding was (the deadline itself stays exact).
                    lookAgain = std::max(later, Clock::now() + heldLookStep);
                }
            }
            if (force || later <= Clock::now()) {
                guard->what.started = state == Guard::State::running;
                guard->what.dispatched = guard->passed;
                guard->what.ended = now;
                guard->state = Guard::State::expiring;
                return true;
            }
        }
        try {
            enter(lookAgain, Due{guard, true});
            return false;
        } catch (const std::bad_alloc&) {
            force = true;
        }
    }
}

void RequestDeadlines::expireDue() {
    // One at a time, as of when it was called (what its own expiries file again waits for the next
    // call), and without memory of its own.
    const auto now = Clock::now();
    for (;;) {
        Due due;
        {
            std::lock_guard hold(lock_);
            if (armed_.empty() || armed_.begin()->first > now) return;
            due = std::move(armed_.begin()->second);
            armed_.erase(armed_.begin());
        }
        if (!due.expires) {
            // A request that finishes meanwhile costs nothing but a thread let off the bound early.
            if (due.guard->state == Guard::State::running) due.guard->slow();
            continue;
        }
        if (dueNow(due.guard)) expire(due.guard);
    }
}

void RequestDeadlines::expire(const std::shared_ptr<Guard>& guard) {
    try {
        guard->expiry(guard->what);
    } catch (...) {
        // An expiry answers for its own failures; one that throws all the same still leaves its request
        // expired and its lane handed on, or a request finishing meanwhile would wait for it for good.
    }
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

void RequestDeadlines::expireOpen(bool queuedOnly) {
    // One at a time: each expiry takes its request out of its lane, so the next one asked for is
    // another. A request that finishes meanwhile leaves its lane by itself.
    for (;;) {
        std::shared_ptr<Guard> next;
        {
            std::lock_guard hold(lanesLock_);
            for (const auto& [lane, guards] : lanes_) {
                for (const auto& guard : guards) {
                    const auto state = guard->state.load();
                    if (state == Guard::State::queued || (!queuedOnly && state == Guard::State::running)) {
                        next = guard;
                        break;
                    }
                }
                if (next) break;
            }
        }
        if (!next) return;
        if (dueNow(next, true)) expire(next);
    }
}

}  // namespace qel::driver
