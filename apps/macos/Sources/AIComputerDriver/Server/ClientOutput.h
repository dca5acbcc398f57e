#pragma once
// The server's output to its client. On a pipe or a socket it writes without blocking in write(2): a
// write the client has no room for waits in poll(2), where giveUpAfter() can reach it, and each write
// hands over as much as the client has room for. The descriptor's flags are never changed (its open file
// description may be shared with the process that passed it, which finds its standard streams as they
// were): a socket is sent to with MSG_DONTWAIT; a pipe is written through an open file description of
// its own, opened non-blocking on the same pipe, and poll(2) is asked only once a write would block.
// Where the pipe cannot be opened again (no /proc, no permission, no reader), it is written PIPE_BUF at
// most once poll(2) says it has room (a process that writes to the same pipe in between can still make
// such a write wait). Once the
// conversation has ended, giveUpAfter(bound) makes the client's reading a condition of going on: a write
// that the client takes nothing of for `bound` (counted from the last byte it took, or from the call,
// whichever is later) fails, and the frame writer fails every later one, so the drain of the answers
// ends however the client behaves. Anything else (a file, a terminal, a test's FrameIO) is written as
// it stands, blocking.

#include <atomic>
#include <chrono>
#include <cstddef>

#include "Frames/FrameIO.h"

namespace qel::driver {

class ClientOutput final : public FrameIO {
public:
    explicit ClientOutput(FrameIO& output);
    ~ClientOutput() override;
    ClientOutput(const ClientOutput&) = delete;
    ClientOutput& operator=(const ClientOutput&) = delete;

    Result read(char* buffer, std::size_t size) override { return output_.read(buffer, size); }
    Result write(const char* data, std::size_t size) override;
    int descriptor() const override { return output_.descriptor(); }

    // From any thread: from now on the client must take some of what waits within `bound`.
    void giveUpAfter(std::chrono::milliseconds bound);
    // Whether writes wait where giveUpAfter() reaches them (false: they block in write(2)).
    bool watched() const { return fd_ >= 0; }
    // Whether a write hands over all the client has room for (false: a pipe written PIPE_BUF at a time).
    bool wholeWrites() const { return socket_ || ownPipe_; }

private:
    using Clock = std::chrono::steady_clock;
    static long long ticks(Clock::time_point at) { return at.time_since_epoch().count(); }

    FrameIO& output_;
    int fd_ = -1;                // the descriptor written without blocking; -1: through output_
    bool socket_ = false;        // fd_ is a socket; otherwise a pipe
    bool ownPipe_ = false;       // fd_ is the pipe's non-blocking description of our own (closed here)
    int wake_[2] = {-1, -1};     // a pipe that wakes a waiting write
    std::atomic<long long> tookAt_;       // when the client last took bytes (Clock ticks)
    std::atomic<long long> boundTicks_{-1};  // giveUpAfter's bound; -1: none
    std::atomic<long long> boundFrom_{0};
};

}  // namespace qel::driver
