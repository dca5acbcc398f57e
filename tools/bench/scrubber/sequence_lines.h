#pragma once
// Lines of short secret pairs that each carry a terminal escape sequence, and their two plain readings:
// the line with its sequences taken out and with a blank for each, a control string's text kept in
// both. The scrubber's bench times each; scrubber-ratios times the three side by side.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"

namespace qel::ScrubberBench {

struct SequenceUnit {
    std::string_view name;
    std::string_view unit;  // repeated to the line's length
};

inline constexpr std::array<SequenceUnit, 17> kSequenceUnits = {{
    {"PairWithSgr", "password=x\x1b[1my "},
    {"PairWithSgrAndTab", "pwd=x\x1b[1my,\t"},
    {"QuotedKeyBeforeSgr", "\"pwd\": \x1b[1m"},
    {"SgrBeforeKey", "\x1b[1mpassword="},
    {"SgrAsSeparator", "Bearer\x1b[0mTq8Xk9pQ2m "},
    {"HeaderJoinedByCsi", "wor\x1b[1mCookie: a=b; session=x "},
    {"WrittenEscape", "pwd=x\\u{1B}[1my "},
    {"C1Csi", "password=x\xC2\x9B" "1my "},
    {"Title", "pwd=x\x1b]0;t\x07y "},
    {"FinalLeadsKey", "a \x1b[AKIAQ9ZWM2RZT7VLP3NC "},
    {"FinalLeadsKeyWord", "x\x1b[pass"},
    {"KeyWordInsideValue", "password=mon\x1b[01;31m\x1b[Kkey\x1b[m\x1b[K2024 "},
    {"IssuedKeyGluedToWord", "sk_live_Kb4xQ9zW2mR7tL8vN3pY6c\x1b[1m-nk "},
    {"KeyAtTitleEnd", "\x1b]0;password=\x07Pw7qZx "},
    {"AddressGluedToAWord", "ann@example.org\x1b[1mx"},
    {"DenseSgr", "\x1b[1mA\x1b[0m"},
    {"DenseC1Csi", "\xC2\x9B" "1mA"},
}};

// Line lengths: short lines too, where a line's fixed costs weigh most.
inline constexpr std::array<std::size_t, 3> kSequenceLineBytes = {1000, 4000, 16 * 1024};

enum class Reading { withSequences, without, blanked };

// The unit repeated to `bytes`, read one way; without its line break.
inline std::string sequenceLine(std::string_view unit, std::size_t bytes, Reading reading) {
    std::string line;
    line.reserve(bytes + unit.size());
    while (line.size() < bytes) line += unit;
    line.resize(bytes);
    if (reading == Reading::withSequences) return line;
    const ScrubberTerminalEscapes::View stripped = ScrubberTerminalEscapes::stripped(line);
    std::vector<ScrubberTerminalEscapes::Shown> how(stripped.sequences.size());
    for (auto& shown : how) shown = {.body = true, .blank = reading == Reading::blanked};
    return std::string(ScrubberTerminalEscapes::shownWith(stripped, how).text);
}

}  // namespace qel::ScrubberBench
