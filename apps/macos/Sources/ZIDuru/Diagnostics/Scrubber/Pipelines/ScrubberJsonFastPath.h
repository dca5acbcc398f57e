#pragma once
// Proves without any pattern that a JSON line needs no change, so the JSON-lines pipeline copies it
// unchanged; splits a buffer into line ranges; tells whether a line is one balanced JSON container.
// A "clean" answer is only given when no rule could change the line; "not clean" is always safe.
// Byte loops only, no allocation (apart from the ranges array).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"

namespace qel::DiagnosticsScrubberJsonFastPath {

struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive
    std::size_t size() const { return end - start; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The line needs no change. False for lines of fewer than 2 or more than 4096 bytes, and for any line
// holding a backslash, "/", "@" or a 0 byte.
bool isProvablyCleanUnescapedJsonBytes(std::string_view buffer, ByteRange range,
                                       const DiagnosticsScrubber::EnvironmentAnchors& anchors);
// The test proper, on `count` bytes (any length; the 4096 limit is the caller's).
bool isProvablyCleanNullTerminatedJsonBytes(const std::uint8_t* bytes, std::size_t count,
                                            const DiagnosticsScrubber::EnvironmentAnchors& anchors);

// One range per line feed, plus the bytes after the last one (empty when the buffer ends with a line
// feed); no ranges for an empty buffer.
std::vector<ByteRange> splitLineRanges(std::string_view data);

// One JSON object or array, balanced, with nothing after it (blanks and tabs around are allowed).
bool isBalancedTopLevelJsonContainer(std::string_view buffer, ByteRange range);

// A run of at least 32 token characters holding an upper-case letter, a lower-case letter and a digit,
// found by sampling one byte in 16 outside runs.
bool mayHave32ByteMixedTokenRun(const std::uint8_t* bytes, std::size_t count);

}  // namespace qel::DiagnosticsScrubberJsonFastPath
