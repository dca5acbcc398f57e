#include "Server/RequestDeadlines.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <vector>

namespace qel::driver {

namespace {
// Without a wake pipe, a request armed while the reader waits is noticed this late at most.
constexpr std::chrono::milliseconds unwokenWait{50};
}  // namespace

RequestDeadlines::RequestDeadlines() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

RequestDeadlines::~RequestDeadlines() {
    for (int fd : wake_) {
        if (fd >= 0) close(fd);
    }
}

void RequestDeadlines::consumeWake() {
    char drained[64];
    while (read(wake_[0], drained, sizeof drained) > 0) {
    }
}

bool RequestDeadlines::Guard::finish() {
    std::unique_lock guard(lock);
    if (state == State::running || state == State::queued) {
        state = State::finished;
        return true;
    }
    expired.wait(guard, [&] { return state == State::expired; });
    return false;
}

bool RequestDeadlines::Guard::pass(std::chrono::milliseconds wait) {
    std::lock_guard guard(lock);
    if (state != State::running) return false;
    passed = true;
    deadline = std::max(deadline, Clock::now() + readDeadline + wait);
    return true;
}

bool RequestDeadlines::Guard::dispatched() const {
    std::lock_guard guard(lock);
    return passed;
}

void RequestDeadlines::file(Clock::time_point at, Due due) {
    bool wake = false;
    {
        std::lock_guard hold(lock_);
        armed_.emplace(at, std::move(due));
        if (at < waitingUntil_) {
            waitingUntil_ = at;
            wake = true;
        }
    }
    if (wake && wake_[1] >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up.
        (void)!write(wake_[1], &byte, 1);
    }
}

std::shared_ptr<RequestDeadlines::Guard> RequestDeadlines::arm(Clock::time_point deadline,
                                                               std::chrono::milliseconds readDeadline,
                                                               std::function<void()> slow,
                                                               std::function<void(Expired)> expiry) {
    auto guard = std::make_shared<Guard>();
    guard->deadline = deadline;
    guard->readDeadline = readDeadline;
    guard->slow = std::move(slow);
    guard->expiry = std::move(expiry);
    file(deadline, Due{guard, true});
    return guard;
}

bool RequestDeadlines::start(const std::shared_ptr<Guard>& guard, Clock::time_point slowAt) {
    {
        std::lock_guard hold(guard->lock);
        if (guard->state != Guard::State::queued) return false;
        guard->state = Guard::State::running;
    }
    try {
        file(slowAt, Due{guard, false});
    } catch (const std::bad_alloc&) {
        // Without its slow point the request only keeps its thread in the bound while it runs.
    }
    return true;
}

bool RequestDeadlines::dueNow(const std::shared_ptr<Guard>& guard) {
    bool force = false;  // it could not be watched any more: answered now rather than never
    for (;;) {
        Clock::time_point later;
        {
            std::lock_guard hold(guard->lock);
            const auto state = guard->state.load();
            if (state != Guard::State::running && state != Guard::State::queued) return false;
            later = guard->deadline;  // input that passed meanwhile moved it on
            if (force || later <= Clock::now()) {
                guard->what.started = state == Guard::State::running;
                guard->what.dispatched = guard->passed;
                guard->state = Guard::State::expiring;
                return true;
            }
        }
        try {
            file(later, Due{guard, true});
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
        if (!dueNow(guard)) continue;
        guard->expiry(guard->what);
        {
            std::lock_guard hold(guard->lock);
            guard->state = Guard::State::expired;
        }
        guard->expired.notify_all();
    }
}

std::optional<std::chrono::milliseconds> RequestDeadlines::untilNext() {
    std::lock_guard hold(lock_);
    // Finished requests wait here for their deadline only while one ahead of them is still open.
    while (!armed_.empty()) {
        const auto state = armed_.begin()->second.guard->state.load();
        if (state == Guard::State::running || state == Guard::State::queued) break;
        armed_.erase(armed_.begin());
    }
    waitingUntil_ = armed_.empty() ? Clock::time_point::max() : armed_.begin()->first;
    if (armed_.empty()) return wake_[0] >= 0 ? std::nullopt : std::optional(unwokenWait);
    const auto left = armed_.begin()->first - Clock::now();
    if (left <= Clock::duration::zero()) return std::chrono::milliseconds(0);
    // Rounded up, so the wait ends after the deadline rather than just before it.
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

FrameIO::Result DeadlineWatchedInput::read(char* buffer, std::size_t size) {
    const int input = input_.descriptor();
    for (;;) {
        deadlines_.expireDue();
        if (input < 0) return input_.read(buffer, size);
        const auto wait = deadlines_.untilNext();
        const int timeout =
            wait ? static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait->count(), INT_MAX)) : -1;
        pollfd events[2] = {{input, POLLIN, 0}, {deadlines_.wakeDescriptor(), POLLIN, 0}};
        const int ready = poll(events, 2, timeout);
        // A descriptor that cannot be polled is read, so its read reports what is wrong.
        if (ready < 0 && errno != EINTR) return input_.read(buffer, size);
        if (ready > 0 && events[1].revents != 0) deadlines_.consumeWake();
        if (ready > 0 && events[0].revents != 0) return input_.read(buffer, size);
    }
}

}  // namespace qel::driver
