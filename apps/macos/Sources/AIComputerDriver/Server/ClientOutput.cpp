#include "Server/ClientOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace qel::driver {

ClientOutput::ClientOutput(FrameIO& output) : output_(output), tookAt_(ticks(Clock::now())) {
    const int fd = output.descriptor();
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return;
    // The pipe's end is the driver's alone (the shell reads the other end), so its description can be
    // switched to non-blocking writes without touching anyone else's.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return;
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
        return;
    }
    if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        close(wake_[0]);
        close(wake_[1]);
        wake_[0] = wake_[1] = -1;
        return;
    }
    fd_ = fd;
}

ClientOutput::~ClientOutput() {
    for (int fd : wake_) {
        if (fd >= 0) close(fd);
    }
}

void ClientOutput::giveUpAfter(std::chrono::milliseconds bound) {
    boundFrom_ = ticks(Clock::now());
    boundTicks_ = std::chrono::duration_cast<Clock::duration>(bound).count();
    if (wake_[1] >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up.
        (void)!::write(wake_[1], &byte, 1);
    }
}

FrameIO::Result ClientOutput::write(const char* data, std::size_t size) {
    if (fd_ < 0) return output_.write(data, size);
    for (;;) {
        const auto n = ::write(fd_, data, size);
        if (n > 0) {
            tookAt_ = ticks(Clock::now());
            return {static_cast<std::size_t>(n), 0};
        }
        if (n == 0) return {0, 0};
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, errno};
        // The client has no room for it yet.
        int timeout = -1;
        if (const long long bound = boundTicks_; bound >= 0) {
            const auto from = std::max(tookAt_.load(), boundFrom_.load());
            const auto left = Clock::duration(from + bound) - Clock::now().time_since_epoch();
            if (left <= Clock::duration::zero()) return {0, ETIMEDOUT};
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            timeout = static_cast<int>(std::min<long long>(ms, INT_MAX));
        }
        pollfd events[2] = {{fd_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
        const int ready = poll(events, 2, timeout);
        if (ready < 0 && errno != EINTR) return {0, errno};
        if (ready > 0 && events[1].revents != 0) {
            char drained[64];
            while (::read(wake_[0], drained, sizeof drained) > 0) {
            }
        }
    }
}

}  // namespace qel::driver
