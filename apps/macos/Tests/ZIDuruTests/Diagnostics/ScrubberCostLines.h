#pragma once
// What one line may cost beside an ordinary line of its length, and the lines held to it: units of keys,
// separators, quotes and escapes repeated to a line's length, the costliest of which a search looks for.
// The cost tests count the work (text::WorkMeter, whose units stand for time); the scrubber bench times the
// same lines (scrubber-cost-search ordinary).

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/ScrubberTestSupport.h"

namespace qel::scrubber_test {

// An ordinary log line, as diagnostics logs write them: a time, a level, keys and values, one of them a
// secret's, which the rules take (a line with no key the scan proves clean costs next to nothing, which no
// line of keys can match).
inline constexpr std::string_view kOrdinaryLineUnit = "2026-12-18T03:12:45Z INFO login user=ann password=Hq7Zx2Wv9K status=200 ";

// No line costs more than this many ordinary lines of its length.
inline constexpr std::uint64_t kOrdinaryLines = 20;

// The lengths lines are made at: 64 bytes to 16 KiB (a line's window).
inline constexpr std::size_t kCostLineBytes[] = {64, 256, 1024, 4096, 16384};
// Lengths around the 4 KiB cut, where a line or the JSON object that holds it is read both as its kept
// bytes and as its window.
inline constexpr std::size_t kAroundTheCutBytes[] = {4064, 4160};

// `unit` repeated to exactly `bytes` bytes (the last repeat cut short).
inline std::string repeatedToBytes(std::string_view unit, std::size_t bytes) {
    std::string line;
    if (unit.empty()) return line;
    line.reserve(bytes + unit.size());
    while (line.size() < bytes) line += unit;
    line.resize(bytes);
    return line;
}

inline std::string ordinaryLine(std::size_t bytes) { return repeatedToBytes(kOrdinaryLineUnit, bytes); }

// Units a line is made of: keys (secret and not, header names and scheme words, a flag), separators,
// quotes (plain, escaped once and twice), escapes (written line breaks, backslashes, written and raw escape
// sequences, a broken UTF-8 character between colour codes), blanks, values and marks.
inline constexpr std::string_view kCostSearchUnits[] = {
    // Keys.
    "pwd", "password", "token", "api_key", "secret", "pass", "client_secret", "x", "Cookie", "Authorization", "Bearer ", "-p", "--password",
    "PASS", "user",
    // Separators.
    "=", ":", ": ", " = ", "=>", "&", "?", ";", ",",
    // Quotes.
    "\"", "'", "`", "\\\"", "\\'", "\\\\\\\"",
    // Escapes.
    "\\", "\\\\", "\\n", "\\t", "\\u0022", "\\u001b[1m", "\\x1b[", "\x1b[1m", "\x1b[0m", "\x1b]0;", "\x07", "\x1b\\", "\xE2\x82",
    "\x1b[1m\xE2\x82\x1b[0m",
    // Blanks.
    " ", "\t", "   ",
    // Values and marks.
    "Hq7Zx2Wv9K", "null", "{", "}", "[", "/home/ann", "https://a.example/?token=", "<redacted>",
    // Control strings opened one way and ended another (their end in doubt), and escapes written out.
    "\x1bP", "\x1b_", "\x1b^", "\x1bX", "\xC2\x9C", "\\e]0;", "\\eP", "\\e\\\\", "\\E]", "^[]", "^[\\", "\\033]", "\\x1b\\\\",
    "\\u001b]0;", "\\u{1B}", "\\e", "\\E",
};

// A line of the units `picks` (indexes into kCostSearchUnits) repeated to `bytes`.
inline std::string costSearchLine(const std::vector<std::size_t>& picks, std::size_t bytes) {
    std::string unit;
    for (const std::size_t pick : picks) unit += kCostSearchUnits[pick % std::size(kCostSearchUnits)];
    return repeatedToBytes(unit, bytes);
}

// One to six units drawn at random.
inline std::vector<std::size_t> randomCostPicks(std::mt19937_64& rng) {
    std::vector<std::size_t> picks(1 + rng() % 6);
    for (std::size_t& pick : picks) pick = static_cast<std::size_t>(rng() % std::size(kCostSearchUnits));
    return picks;
}

// The picks changed once: a unit replaced, put in or taken out (one to eight units).
inline std::vector<std::size_t> mutatedCostPicks(std::vector<std::size_t> picks, std::mt19937_64& rng) {
    const std::size_t at = static_cast<std::size_t>(rng() % picks.size());
    const auto unit = static_cast<std::size_t>(rng() % std::size(kCostSearchUnits));
    switch (rng() % 3) {
        case 0: picks[at] = unit; break;
        case 1:
            if (picks.size() < 8) picks.insert(picks.begin() + static_cast<std::ptrdiff_t>(at), unit);
            break;
        default:
            if (picks.size() > 1) picks.erase(picks.begin() + static_cast<std::ptrdiff_t>(at));
            break;
    }
    return picks;
}

// The lines that cost most before the rules bounded the reads of pairs inside pairs by their work: a secret
// key, a separator and an opening quote (plain or escaped), repeated so that each value holds the next key;
// the searched line of a key, a blank run and a query key; a broken UTF-8 character between colour codes
// after a scheme word and blanks.
struct CostFamily {
    const char* name;
    std::string unit;
};

inline std::vector<CostFamily> costlyFamilies() {
    return {
        {"pwd=\"", "pwd=\""},
        {"token=\\\"", "token=\\\""},
        {"key, 1110 blanks, query key", "2FZ9 token: " + std::string(1110, ' ') + "?access_token= "},
        {"scheme, null, broken UTF-8 in colour", "Authorization: Bearer null\x1b[1m\xE2\x82\x1b[0m" + std::string(900, ' ')},
        // Keys dense with quotes where a control string's end is in doubt (opened raw, ended written, or the
        // other way), and dense keys with written escapes.
        {"key, quote, title ended written", "pwd=\"\x1b]0;token=\"\\e\\\\"},
        {"key, quote, title written, ended raw", "pwd=\"\\e]0;token=\"\x07"},
        {"key, DCS, escaped quote, 8-bit end", "token=\\\"\x1bPpwd=\\\"\xC2\x9C"},
        {"key, escaped quote, written colour", "token=\\\"\\e[1m"},
        {"key, quote, written escape", "pwd=\"\\u001b"},
    };
}

}  // namespace qel::scrubber_test
