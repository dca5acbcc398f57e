#pragma once
// The driver's blocking reader of its standard input: one frame at a time until the reading ends.
//
// Exact reads: the prefix and body are read in as many calls as needed, each asking for at most 65536
// bytes; interrupted reads are retried. Bytes may be read ahead into one 64 KiB buffer; a body that
// does not fit in what is buffered is read straight into its own storage, which grows as the body's
// bytes arrive rather than to the announced length at once. The reading ends for good at the end of
// input, a read error, a length of 0 or over 67108864 (refused before its body is read), a body that
// does not read as a request, or a body whose storage or reading needs memory that cannot be had.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Frames/FrameIO.h"
#include "Protocol/DriverEnvelopes.h"

namespace qel {

class FrameReader {
public:
    struct End {
        enum class Why {
            input,       // end of input between frames
            truncated,   // end of input inside a frame
            readError,   // `error` holds the errno value
            badLength,   // `length` is 0 or over the limit
            badBody,     // `message` holds the read error's description
            outOfMemory, // the frame of `length` bytes could not be stored or read
        };
        Why why = Why::input;
        std::uint32_t length = 0;
        int error = 0;
        std::string message;
    };

    // Grows a body's storage as realloc does (nothing when the memory cannot be had); passed in so a test
    // can refuse it.
    using Reallocate = std::function<void*(void*, std::size_t)>;
    // `reallocate`: empty for std::realloc.
    explicit FrameReader(FrameIO& in, Reallocate reallocate = {});
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The next frame's body, valid until the next call; nothing once the reading has ended.
    std::optional<std::string_view> nextBody();
    // The next request; a body that does not read ends the reading.
    std::optional<DriverRequestFrame> nextRequest();

    // The length of the last body read.
    std::uint32_t lastLength() const { return lastLength_; }
    // Why the reading ended; nothing while it goes on.
    const std::optional<End>& end() const { return end_; }
    // True when no byte follows the frames read so far: nothing is buffered and the input ends.
    // Blocks on a read when nothing is buffered.
    bool atEndOfInput();

private:
    // Fills `out` with exactly `size` bytes from the buffer and then the input; false when it ended.
    bool readExactly(char* out, std::size_t size);
    // Reads a body of `length` bytes into body_, growing it as the bytes come; false when it ended.
    bool readLargeBody(std::uint32_t length);
    void releaseBody();
    bool fill();  // one read into the emptied buffer; false at the end of input or an error

    struct FreeBody {
        void operator()(char* p) const;
    };

    FrameIO& in_;
    const Reallocate reallocate_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;  // buffered bytes are [begin_, end_)
    std::size_t bufferEnd_ = 0;
    std::unique_ptr<char, FreeBody> body_;  // bodies that do not fit in what is buffered (malloc'd)
    std::size_t bodyCapacity_ = 0;
    bool inFrame_ = false;
    std::uint32_t lastLength_ = 0;
    std::optional<End> end_;
};

}  // namespace qel
