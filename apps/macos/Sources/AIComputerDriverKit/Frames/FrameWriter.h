#pragma once
// Writes records as frames on one descriptor, from any number of threads: a record is encoded and its
// prefix and body go out under one lock, so frames never interleave. Interrupted and partial writes
// are retried until the whole frame is out. The frame is built in one buffer reused from frame to
// frame and leaves in one write when the descriptor takes it.
//
// A record that cannot be written (a non-finite double) and a body over 67108864 bytes, which the peer
// would refuse and end its stream on, are refused before any byte is written. A write error in the
// middle of a frame leaves the stream cut, so every later write fails with that error.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Frames/FrameIO.h"
#include "Protocol/DriverEnvelopes.h"

namespace qel {

struct FrameWriteFailure {
    enum class Kind {
        unencodable,  // the record holds a non-finite double
        tooLarge,     // the body is longer than the frame allows
        io,           // the descriptor failed (`error` holds the errno value)
    };
    Kind kind = Kind::io;
    std::string message;
    int error = 0;
};

class FrameWriter {
public:
    explicit FrameWriter(FrameIO& out) : out_(out) {}
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Nothing when the whole frame was written.
    std::optional<FrameWriteFailure> write(const DriverRequestFrame& frame);
    std::optional<FrameWriteFailure> write(const DriverOutgoing& frame);
    // One frame around an already written body. Needs no memory beyond the buffer's growth: when that
    // cannot be had, the prefix and the body go out in writes of their own.
    std::optional<FrameWriteFailure> writeBody(std::string_view body);
    // One frame around a body of at most `smallBodyLimit` bytes, built on the stack: it needs no memory,
    // for answering once memory has run out. False when the frame was not written whole.
    static constexpr std::size_t smallBodyLimit = 512;
    bool writeSmallBody(std::string_view body) noexcept;

private:
    template <class T>
    std::optional<FrameWriteFailure> encodeAndWrite(const T& record);
    // Puts the prefix in front of the body already in frame_ and writes the frame. Holds lock_.
    std::optional<FrameWriteFailure> sendFrame();
    // Writes the prefix from the stack, then `body` where it stands. Holds lock_.
    std::optional<FrameWriteFailure> sendParts(std::string_view body);
    // Every later write fails with `failure` (kept without its text when there is no memory for it).
    void markBroken(const FrameWriteFailure& failure) noexcept;
    // Writes every byte, retrying interrupted and partial writes. Holds lock_.
    std::optional<FrameWriteFailure> writeAll(std::string_view bytes, std::size_t& written);

    FrameIO& out_;
    std::mutex lock_;
    std::string frame_;                        // 4 bytes of prefix room, then the body
    std::optional<FrameWriteFailure> broken_;  // a frame was cut by a write error
};

}  // namespace qel
