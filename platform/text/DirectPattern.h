#pragma once
// The direct matcher behind patternMatches: a small subset of ICU patterns (optional "^", ASCII
// literals and ASCII classes with greedy quantifiers, optional "$") run as an automaton over the
// UTF-8 bytes: a DFA when its states stay few, else the bit-parallel NFA it is built from. Within that subset a search has a match exactly when ICU's find() has one:
// a backtracking search without lazy, possessive or atomic parts finds a match at a start position
// whenever the pattern's language has one, so only the set of reachable states matters.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qel::text::detail {

class DirectPattern {
public:
    // The program for `pattern`, or nothing when the pattern is outside the subset (the caller then
    // asks ICU). `withDfa` false keeps the NFA alone (tests run both engines).
    static std::optional<DirectPattern> compile(std::string_view pattern, bool withDfa = true);

    bool search(std::string_view utf8) const;
    bool usesDfa() const { return !next_.empty(); }

private:
    using Bits = unsigned __int128;

    Bits closure(Bits states) const;
    Bits step(Bits states, std::uint8_t byte) const;
    void buildDfa();
    bool searchNfa(std::string_view utf8, std::size_t beforeTerminator) const;
    bool searchDfa(std::string_view utf8, std::size_t beforeTerminator) const;

    // DFA: states are numbered by their offset into `next_` (state index times `classCount_`), so a
    // transition is one load. Empty when the subset construction grew too large.
    std::array<std::uint8_t, 256> byteClass_{};
    std::vector<std::uint16_t> next_;
    std::vector<std::uint8_t> acceptingState_;  // indexed by state offset
    std::uint16_t classCount_ = 0;
    std::uint16_t dead_ = 0xFFFF;  // offset of the empty state set, if reachable

    // Bit i of a state set means "ready to match position i"; bit `positions` means a whole match.
    std::array<Bits, 128> accepting_{};  // per ASCII byte, the positions that accept it
    Bits repeating_ = 0;                 // positions that may repeat (x* and the tail of x+, x{n,})
    Bits blockLow_ = 0;                  // lowest bit of each run of skippable positions
    Bits blockHigh_ = 0;                 // the bit just above each run
    Bits blockAll_ = 0;                  // every bit of the runs, both ends included
    Bits start_ = 0;                     // closure of the first position
    Bits accept_ = 0;
    bool anchoredStart_ = false;
    bool anchoredEnd_ = false;
};

}  // namespace qel::text::detail
