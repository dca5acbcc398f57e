#pragma once
// The native engine's reader of the driver's output: fed the bytes as they arrive, in chunks of any
// size, it returns the DriverOutgoing records each chunk completes, in stream order.
//
// A length of 0 or over 67108864 fails with that length before any byte of its body is kept; a body
// that does not read fails with the read error's description, cut to 300 characters. A failure ends
// the stream: the frames the same chunk completed before it still come back with it, and every later
// call reports the failure again without looking at its bytes.
//
// Complete frames are read in place from the chunk, at a moving read offset; only the unfinished frame
// at a chunk's end is copied into the buffer, once, with room for its whole announced length. Nothing
// is ever erased or moved, so the work stays linear in the bytes fed whatever the chunking. One decoder
// per stream, on one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Protocol/DriverEnvelopes.h"

namespace qel {

struct FrameFailure {
    enum class Kind {
        length,  // the announced length is 0 or over the limit
        body,    // the body is not JSON of a DriverOutgoing
    };
    Kind kind = Kind::length;
    std::uint32_t length = 0;  // the announced body length
    std::string message;
};

// The description of a body that does not read: the failing place and the reader's text, cut to
// FrameDecoder::maxMessageCharacters characters (grapheme clusters).
std::string frameBodyMessage(const json::DecodingError& error);

class FrameDecoder {
public:
    static constexpr std::size_t maxMessageCharacters = 300;

    struct Output {
        std::vector<DriverOutgoing> frames;
        std::optional<FrameFailure> failure;
    };

    Output feed(std::string_view chunk);

    const std::optional<FrameFailure>& failure() const { return failure_; }
    // Bytes the decoder copied into its buffer so far, for checks that the work stays linear.
    std::uint64_t bytesCopied() const { return bytesCopied_; }

private:
    // Tops up the unfinished frame from the front of `chunk`; returns the bytes it took.
    std::size_t complete(std::string_view chunk, Output& out);
    // Reads the complete frames at the front of `bytes`; returns the bytes they took.
    std::size_t readFrames(std::string_view bytes, Output& out);
    bool acceptLength(std::uint32_t length);  // records the failure of a bad length
    void decodeBody(std::string_view body, Output& out);
    void keep(std::string_view bytes);

    std::string partial_;  // the start of one unfinished frame
    std::optional<FrameFailure> failure_;
    std::uint64_t bytesCopied_ = 0;
};

}  // namespace qel
