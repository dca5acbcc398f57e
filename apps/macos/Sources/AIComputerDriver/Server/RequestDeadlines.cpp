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
        if (now() < next) {
            changed_.wait_until(hold, next);
            continue;
        }
        hold.unlock();
        try {
            expireDue();
        } catch (...) {
            // Nothing of expireDue() lets a failure out (a slow step that fails is tried again, an expiry
            // answers for its own); should one all the same, the thread goes on keeping the deadlines.
        }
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
    deadline = std::max(deadline, owner->now() + span + wait);
    return true;
}

bool RequestDeadlines::Guard::inputEnded() const {
    std::lock_guard guard(lock);
    return owner->inputClosed_ && (state == State::running || state == State::queued);
}

bool RequestDeadlines::Guard::restoreOverdue() const {
    return owner->inputClosed_ && owner->now() >= owner->restoreBy_.load();
}

void RequestDeadlines::Guard::restoreLost() { ++owner->restoresLost_; }

bool RequestDeadlines::Guard::dispatched() const {
    std::lock_guard guard(lock);
    return passed;
}

void RequestDeadlines::enter(Clock::time_point at, const std::shared_ptr<Guard>& guard, bool expires) noexcept {
    bool sooner;
    bool keeping;
    {
        std::lock_guard hold(lock_);
        auto& entry = expires ? guard->deadlineEntry : guard->slowEntry;
        // Filed already (never twice at once by the callers): looked at when that entry comes, which
        // files it again at the time it then holds.
        if (entry.empty()) return;
        entry.key() = at;
        entry.mapped().guard = guard;
        const auto filed = armed_.insert(std::move(entry));
        sooner = filed == armed_.begin();
        keeping = keeping_;
    }
    if (!sooner) return;
    changed_.notify_all();
    if (!keeping && wake_) wake_();
}

namespace {

// An entry among the deadlines, made before it is needed.
template <class Armed>
typename Armed::node_type madeEntry(bool expires) {
    Armed made;
    made.emplace(typename Armed::key_type(), typename Armed::mapped_type{nullptr, expires});
    return made.extract(made.begin());
}

}  // namespace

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
    guard->deadlineEntry = madeEntry<Armed>(true);
    guard->slowEntry = madeEntry<Armed>(false);
    bool first;
    {
        std::lock_guard hold(lanesLock_);
        auto& open = lanes_[lane];
        try {
            open.push_back(guard);
        } catch (const std::bad_alloc&) {
            if (open.empty()) lanes_.erase(lane);
            throw;
        }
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
    file(next, ran ? now() + next->span : next->readAt + next->span, ran);
}

void RequestDeadlines::file(const std::shared_ptr<Guard>& guard, Clock::time_point deadline,
                            bool fromNow) noexcept {
    {
        std::lock_guard hold(guard->lock);
        guard->filedAt = now();
        guard->deadline = deadline;
        // Holding before its deadline began is none of its own.
        if (fromNow) guard->heldAt = clientHeld();
    }
    enter(deadline, guard, true);
}

bool RequestDeadlines::start(const std::shared_ptr<Guard>& guard, std::chrono::milliseconds slowAfter,
                             std::chrono::milliseconds slowAfterStart) {
    Clock::time_point slowAt;
    {
        std::lock_guard hold(guard->lock);
        if (guard->state != Guard::State::queued) return false;
        guard->state = Guard::State::running;
        // The client's holding not yet counted: the deadline stood still for it until now. (A request
        // starts first on its lane, its deadline filed.)
        const auto held = clientHeld();
        if (held > guard->heldAt && guard->deadline != Clock::time_point::max()) {
            guard->deadline += held - guard->heldAt;
            guard->heldAt = held;
        }
        slowAt = std::max(guard->filedAt + slowAfter, now() + slowAfterStart);
    }
    enter(slowAt, guard, false);
    return true;
}

bool RequestDeadlines::dueNow(const std::shared_ptr<Guard>& guard, bool ending) {
    Clock::time_point lookAgain;
    {
        std::lock_guard hold(guard->lock);
        const auto state = guard->state.load();
        if (state != Guard::State::running && state != Guard::State::queued) return false;
        const auto at = now();
        auto later = guard->deadline;  // input that passed meanwhile moved it on
        lookAgain = later;
        if (!ending && state == Guard::State::queued && later <= at) {
            // The time the client kept work from starting since it was last counted: the deadline
            // stood still meanwhile.
            const auto held = clientHeld();
            if (held > guard->heldAt) {
                guard->deadline = later = later + (held - guard->heldAt);
                guard->heldAt = held;
                // While the client still holds the room, looked at again in steps no shorter than
                // this, however short the last holding was (the deadline itself stays exact).
                lookAgain = std::max(later, at + heldLookStep);
            }
        }
        if (ending || later <= at) {
            guard->what.started = state == Guard::State::running;
            guard->what.dispatched = guard->passed;
            guard->what.ended = ending;
            guard->state = Guard::State::expiring;
            return true;
        }
    }
    enter(lookAgain, guard, true);
    return false;
}

void RequestDeadlines::expireDue() {
    // One at a time, as of when it was called (what its own expiries file again waits for the next
    // call), and without memory of its own: each entry goes back to its guard.
    const auto at = now();
    for (;;) {
        std::shared_ptr<Guard> guard;
        bool expires;
        {
            std::lock_guard hold(lock_);
            if (armed_.empty() || armed_.begin()->first > at) return;
            auto entry = armed_.extract(armed_.begin());
            guard = std::move(entry.mapped().guard);
            expires = entry.mapped().expires;
            (expires ? guard->deadlineEntry : guard->slowEntry) = std::move(entry);
        }
        if (!expires) {
            // A request that finishes meanwhile costs nothing but a thread let off the bound early.
            if (guard->state == Guard::State::running) {
                try {
                    guard->slow();
                } catch (...) {
                    // Out of memory, say: tried again at a later look, in the entry it came in (so no
                    // memory is needed to file it), while its deadline runs on as before.
                    enter(now() + slowRetryStep, guard, false);
                }
            }
            continue;
        }
        if (dueNow(guard)) expire(guard);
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
    return std::max(armed_.begin()->first - now(), Clock::duration::zero());
}

void RequestDeadlines::closeInput(Clock::duration restoreFor) {
    const auto at = now();
    restoreBy_ = restoreFor >= Clock::time_point::max() - at ? Clock::time_point::max() : at + restoreFor;
    inputClosed_ = true;
}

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
