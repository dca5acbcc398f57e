#pragma once
// Key blocks in text: a line that opens a private-key, secret or certificate block is replaced by one
// placeholder line, and the lines after it are dropped until a closing line or for at most 127 lines.
// One filter per text or file, carried from line to line.

#include <cstdint>
#include <string_view>

namespace qel::DiagnosticsScrubber {

// The key-block placeholder line.
inline constexpr std::string_view kRedactedPemBlock = "-----REDACTED PEM BLOCK-----";

class PemFilter {
public:
    enum class Verdict { ordinary, replaced, dropped };

    bool open() const { return budget_ > 0; }

    // Decides the line and counts a hit per replaced line; `examineOpening` is false for lines the
    // caller rules out as openings (it may ask again with true before scrubbing such a line as text).
    Verdict classify(std::string_view line, bool examineOpening, std::int64_t& hits);

private:
    int budget_ = 0;
};

}  // namespace qel::DiagnosticsScrubber
