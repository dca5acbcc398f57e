#pragma once
// The shell's side of the driver's framing: a request frame becomes the bytes to write to the driver's
// standard input, and one long-lived Decoder per connection turns what is read from its standard output,
// in chunks of any size, into whole DriverOutgoing records. No I/O here; the shell owns the pipes.
//
// The decoder is the driver kit's FrameDecoder: frames completed before a failure in the same chunk
// still come back with it, and after a failure every later call reports it again. Encoding refuses a
// record that cannot be written (a non-finite double) and a body over maxFrameBytes, which the driver
// would take as the end of the conversation, before any byte exists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Frames/FrameDecoder.h"
#include "Frames/FrameFormat.h"
#include "Frames/FrameWriter.h"
#include "Protocol/DriverEnvelopes.h"

namespace qel::DriverFrameCodec {

inline constexpr std::uint64_t maxFrameBytes = FrameFormat::maxBodyLength;

using Failure = FrameFailure;

struct Encoded {
    std::string bytes;                         // the 4-byte big-endian length, then the JSON body
    std::optional<FrameWriteFailure> failure;  // unencodable or tooLarge; `bytes` is then empty
};

Encoded encode(const DriverRequestFrame& frame);
// As `encode`, with the body limit given (tests use a small one).
Encoded encode(const DriverRequestFrame& frame, std::uint64_t maxBodyBytes);

class Decoder {
public:
    using Output = FrameDecoder::Output;
    // Every record the bytes complete, in stream order, and the failure that ended the stream, if any.
    Output append(std::string_view bytes) { return decoder_.feed(bytes); }
    const std::optional<Failure>& failure() const { return decoder_.failure(); }

private:
    FrameDecoder decoder_;
};

}  // namespace qel::DriverFrameCodec
