#pragma once
// The descriptor calls the frame reader and writer make, behind an interface so tests can interrupt,
// shorten and fail them. One call maps to one read(2) or write(2); nothing is retried here.

#include <cstddef>

namespace qel {

class FrameIO {
public:
    // count bytes moved, or error (an errno value) with count 0. A read of count 0 without error is
    // the end of input.
    struct Result {
        std::size_t count = 0;
        int error = 0;
    };

    virtual ~FrameIO() = default;
    virtual Result read(char* buffer, std::size_t size) = 0;
    virtual Result write(const char* data, std::size_t size) = 0;
    // The descriptor behind it, for a caller that waits for input together with other events; -1 when
    // there is none.
    virtual int descriptor() const { return -1; }
};

// A descriptor of the process (a pipe end, standard input or output); not owned, never closed here.
class DescriptorFrameIO final : public FrameIO {
public:
    explicit DescriptorFrameIO(int fd) : fd_(fd) {}
    Result read(char* buffer, std::size_t size) override;
    Result write(const char* data, std::size_t size) override;
    int descriptor() const override { return fd_; }

private:
    int fd_;
};

}  // namespace qel
