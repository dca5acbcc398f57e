// The server's output on a pipe or a socket: a write hands over all the client has room for, never
// blocks in write(2) beyond giveUpAfter()'s bound whatever the client does, and leaves the flags of the
// description it was given as it found them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>

#include "Frames/FrameIO.h"
#include "Server/ClientOutput.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

// Two connected descriptors: the one the server writes, and its client's.
struct Channel {
    int server = -1;
    int client = -1;
    ~Channel() {
        if (server >= 0) close(server);
        if (client >= 0) close(client);
    }
};

enum class Kind { pipe, socket };

Channel open(Kind kind) {
    Channel channel;
    int fds[2];
    if (kind == Kind::pipe) {
        if (pipe2(fds, O_CLOEXEC) == 0) {
            channel.client = fds[0];
            channel.server = fds[1];
        }
    } else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
        channel.server = fds[0];
        channel.client = fds[1];
    }
    return channel;
}

// Fills what the client has room for, through the server's descriptor without changing its flags; the
// bytes filled.
std::size_t fill(Kind kind, int fd) {
    if (kind == Kind::pipe) {
        // An empty pipe takes its whole size in one write, without waiting.
        const int size = fcntl(fd, F_GETPIPE_SZ);
        if (size <= 0) return 0;
        const std::string bytes(static_cast<std::size_t>(size), 'f');
        const auto n = ::write(fd, bytes.data(), bytes.size());
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    std::size_t filled = 0;
    const std::string bytes(4096, 'f');
    for (;;) {
        const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // A stream socket may still take a little once its buffer looks full: what it takes must fit.
    for (;;) {
        const auto n = ::send(fd, bytes.data(), 1, MSG_DONTWAIT);
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

// Reads what waits on the client's side until `done` holds (a write that blocked has returned), for
// `bound` at most.
template <class Done>
void drainUntil(int fd, Done done, std::chrono::seconds bound) {
    char buffer[65536];
    for (const auto until = std::chrono::steady_clock::now() + bound; !done() && std::chrono::steady_clock::now() < until;) {
        pollfd events{fd, POLLIN, 0};
        if (poll(&events, 1, 10) > 0 && ::read(fd, buffer, sizeof buffer) <= 0) return;
    }
}

const struct {
    const char* name;
    Kind kind;
} kinds[] = {{"a pipe", Kind::pipe}, {"a socket", Kind::socket}};

// A client whose buffer is full and who reads nothing: the write gives up once the bound has passed, in
// poll(2) rather than blocked in write(2) or send(2), and the description's flags (blocking, as a shell
// passes them) are as they were.
TEST(ClientOutput, AClientWithoutRoomHoldsAWriteNoLongerThanTheBound) {
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.name);
        Channel channel = open(c.kind);
        ASSERT_GE(channel.server, 0);
        const int flags = fcntl(channel.server, F_GETFL);
        ASSERT_EQ(flags & O_NONBLOCK, 0);
        DescriptorFrameIO descriptor(channel.server);
        driver::ClientOutput output(descriptor);
        ASSERT_TRUE(output.watched());
        ASSERT_GT(fill(c.kind, channel.server), 0u);
        output.giveUpAfter(100ms);
        const std::string answer(1 << 20, 'a');
        auto written = std::async(std::launch::async, [&] { return output.write(answer.data(), answer.size()); });
        // Far beyond the bound: a write blocked in the kernel never returns by itself.
        const bool returned = written.wait_for(20s) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the write blocked beyond its bound";
        if (!returned) {
            drainUntil(channel.client, [&] { return written.wait_for(0s) == std::future_status::ready; }, 60s);
        }
        const auto result = written.get();
        if (returned) {
            EXPECT_EQ(result.count, 0u);
            EXPECT_EQ(result.error, ETIMEDOUT);
        }
        EXPECT_EQ(fcntl(channel.server, F_GETFL), flags);
    }
}

// A client with room for all of it: one write hands it over whole, not a page at a time, and the flags
// stay as found.
TEST(ClientOutput, OneWriteHandsOverAllTheClientHasRoomFor) {
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.name);
        Channel channel = open(c.kind);
        ASSERT_GE(channel.server, 0);
        const int flags = fcntl(channel.server, F_GETFL);
        DescriptorFrameIO descriptor(channel.server);
        driver::ClientOutput output(descriptor);
        // What an empty pipe holds; a socket's buffer takes at least as much.
        const int room = c.kind == Kind::pipe ? fcntl(channel.server, F_GETPIPE_SZ) : 16384;
        ASSERT_GT(room, static_cast<int>(PIPE_BUF));
        const std::string answer(static_cast<std::size_t>(room), 'a');
        const auto result = output.write(answer.data(), answer.size());
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(result.count, answer.size());
        EXPECT_EQ(fcntl(channel.server, F_GETFL), flags);
    }
}

}  // namespace
}  // namespace qel
