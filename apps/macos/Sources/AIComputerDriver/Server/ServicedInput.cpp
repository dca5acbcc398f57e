#include "Server/ServicedInput.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace qel::driver {

namespace {
// Without a wake pipe, work posted while the reading thread waits is noticed this late at most.
constexpr int unwokenWaitMilliseconds = 20;
}  // namespace

ServicedInput::ServicedInput(FrameIO& input) : input_(input) {}

ServicedInput::~ServicedInput() {
    for (int fd : wake_) {
        if (fd >= 0) close(fd);
    }
}

void ServicedInput::serve(AnswerQueue* answers, RequestDeadlines* deadlines) {
    answers_ = answers;
    deadlines_ = deadlines;
    if ((answers_ || deadlines_) && wake_[0] < 0 && pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

void ServicedInput::wake() {
    if (wake_[1] < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    (void)!::write(wake_[1], &byte, 1);
}

FrameIO::Result ServicedInput::read(char* buffer, std::size_t size) {
    const int input = input_.descriptor();
    for (;;) {
        if (answers_) answers_->writeQueued();
        if (deadlines_) deadlines_->expireDue();
        if (input < 0 || (!answers_ && !deadlines_)) return input_.read(buffer, size);
        int timeout = wake_[0] < 0 ? unwokenWaitMilliseconds : -1;
        if (deadlines_) {
            if (const auto wait = deadlines_->untilNext()) {
                // Rounded up, so the deadline has passed when the wait ends.
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
                const int next = static_cast<int>(std::min<std::chrono::milliseconds::rep>(ms, INT_MAX));
                timeout = timeout < 0 ? next : std::min(timeout, next);
            }
        }
        pollfd events[2] = {{input, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = poll(events, wake_[0] < 0 ? 1 : 2, timeout);
        // A descriptor that cannot be polled is read, so its read reports what is wrong.
        if (ready < 0 && errno != EINTR) return input_.read(buffer, size);
        if (ready > 0 && wake_[0] >= 0 && events[1].revents != 0) {
            char drained[64];
            while (::read(wake_[0], drained, sizeof drained) > 0) {
            }
        }
        if (ready > 0 && events[0].revents != 0) return input_.read(buffer, size);
    }
}

}  // namespace qel::driver
