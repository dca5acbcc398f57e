#include "Server/ClientOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace qel::driver {

namespace {
// The pipe `fd` writes to (`info`), opened again for writing without blocking: an open file description
// of our own, so the flags of the one we were given stay as found. -1 where it cannot be: no /proc, no
// permission on the pipe, no reader left, or a path that no longer names the same pipe.
int ownNonBlockingPipe(int fd, const struct stat& info) {
    char path[32];
    const int length = std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return -1;
    const int own = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (own < 0) return -1;
    struct stat opened {};
    if (fstat(own, &opened) != 0 || !S_ISFIFO(opened.st_mode) || opened.st_dev != info.st_dev ||
        opened.st_ino != info.st_ino) {
        close(own);
        return -1;
    }
    return own;
}
}  // namespace

ClientOutput::ClientOutput(FrameIO& output) : output_(output), tookAt_(ticks(Clock::now())) {
    const int fd = output.descriptor();
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return;
    // The descriptor's flags are left as found: its description may be shared with whoever passed it.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
        return;
    }
    socket_ = S_ISSOCK(info.st_mode);
    fd_ = fd;
    if (!socket_) {
        if (const int own = ownNonBlockingPipe(fd, info); own >= 0) {
            fd_ = own;
            ownPipe_ = true;
        }
    }
}

ClientOutput::~ClientOutput() {
    if (ownPipe_) close(fd_);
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
    // No write waits, whatever the flags of the description we were given: a socket's send is told not
    // to, a pipe of our own is non-blocking, and a pipe we could not open again is written only once
    // poll(2) says it has room, no more than PIPE_BUF at a time, which a pipe with room takes at once.
    bool room = wholeWrites();
    bool lastLook = false;  // the bound has passed: one look for room without waiting, then it fails
    for (;;) {
        if (room) {
            const auto n = socket_    ? ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                           : ownPipe_ ? ::write(fd_, data, size)
                                      : ::write(fd_, data, std::min<std::size_t>(size, PIPE_BUF));
            if (n > 0) {
                tookAt_ = ticks(Clock::now());
                return {static_cast<std::size_t>(n), 0};
            }
            if (n == 0) return {0, 0};
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, errno};
        }
        // The client has no room for it yet.
        int timeout = -1;
        if (const long long bound = boundTicks_; bound >= 0) {
            const auto from = std::max(tookAt_.load(), boundFrom_.load());
            const auto left = Clock::duration(from + bound) - Clock::now().time_since_epoch();
            if (left <= Clock::duration::zero()) {
                if (lastLook) return {0, ETIMEDOUT};
                lastLook = true;
                timeout = 0;
            } else {
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
                timeout = static_cast<int>(std::min<long long>(ms, INT_MAX));
            }
        }
        pollfd events[2] = {{fd_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
        const int ready = poll(events, 2, timeout);
        if (ready < 0 && errno != EINTR) return {0, errno};
        // Room, or a closed or broken pipe, which the write then says.
        room = ready > 0 && events[0].revents != 0;
        if (ready > 0 && events[1].revents != 0) {
            char drained[64];
            while (::read(wake_[0], drained, sizeof drained) > 0) {
            }
        }
    }
}

}  // namespace qel::driver
