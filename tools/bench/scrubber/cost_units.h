#pragma once
// Short units that coloured log lines are made of, for lines the fixed rows of the bench do not hold:
// scheme words and header names, tmux's passthrough, sequences whose final letters start a secret's
// lead or a key's name, key words, secrets, separators and plain words. A line is a list of units
// repeated to its length. scrubber-cost-search climbs over such lists towards the costliest line.

#include <array>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/ScrubberCostLines.h"

namespace qel::ScrubberBench {

// Blanks for the runs of hundreds that stand between a key and its value in padded output.
inline constexpr std::array<char, 512> kBlanks = [] {
    std::array<char, 512> blanks{};
    blanks.fill(' ');
    return blanks;
}();

inline constexpr std::string_view kCostUnits[] = {
    // Scheme words and header names.
    "Bearer", "Bearer ", "Basic ", "Authorization: ", "Cookie: ", "Set-Cookie: ", "Digest ",
    // tmux's passthrough, its escapes doubled, and other control strings.
    "\x1bPtmux;\x1b\x1b[1m\x1b\\", "\x1bPtmux;\x1b\x1b]0;t\x07\x1b\\", "\x1b]0;password=\x07", "\x1b]8;;https://a.example/\x1b\\",
    "\x1bP", "\x1b\\", "\x1b]0;C:\\Users\\ann\x07",
    // Sequences whose final letters start a lead or a key's name, and plain colour.
    "\x1b[A", "\x1b[B", "\x1b[p", "\x1b[s", "\x1b[t", "\x1b[k", "\x1b[/U", "\x1b[g", "\x1b[x", "\x1b[e", "\x1b[1m", "\x1b[0m",
    "\x1b[K", "\x1b[ /V", "\xC2\x9B" "1m", "\\u001b[1m", "\\x1b[A", "\\e[1m", "\\\\u001b[0 q",
    // Key words and pieces of them.
    "t", "k", "s", "p", "/U", "password=", "token=", "key: ", "pwd=", "secret", "assword=", "sers/ann/", "\"client_secret\": ",
    // Secrets and what leads them.
    "Kb4xQ9zW2mR7tL8vN3pY", "AKIAQ9ZWM2RZT7VLP3NC", "sk_live_Kb4xQ9zW2mR7tL8vN3", "ghp_", "xoxb-", "eyJhbGciOi", "ann@example.org",
    // Separators and plain words.
    " ", "=", ":", "\"", "\t", "@", ".", "/", "\\", "word", "x",
    // Keys before long blank runs, query keys, and control strings that hold a key (a DCS, an SOS).
    "2FZ9 token: ", "?access_token= ", std::string_view(kBlanks.data(), 240), std::string_view(kBlanks.data(), 512),
    "\x1bPq#0;2;0;0;0\x1b\\", "\x1bXtoken: \x1b\\",
};

// `unit` repeated to `bytes`.
inline std::string costLine(std::string_view unit, std::size_t bytes) { return scrubber_test::repeatedToBytes(unit, bytes); }

// A line of the units `picks` (indexes into kCostUnits) repeated to `bytes`.
inline std::string costLine(const std::vector<std::size_t>& picks, std::size_t bytes) {
    std::string unit;
    for (std::size_t pick : picks) unit += kCostUnits[pick % std::size(kCostUnits)];
    return costLine(unit, bytes);
}

// A list of `count` units drawn at random.
inline std::vector<std::size_t> randomPicks(std::mt19937_64& rng, std::size_t count) {
    std::vector<std::size_t> picks(count);
    for (std::size_t& pick : picks) pick = static_cast<std::size_t>(rng() % std::size(kCostUnits));
    return picks;
}

// The list changed once: a unit replaced, put in, taken out, or two swapped (one to eight units long).
inline std::vector<std::size_t> mutated(std::vector<std::size_t> picks, std::mt19937_64& rng) {
    constexpr std::size_t kMinUnits = 1, kMaxUnits = 8;
    const std::size_t at = picks.empty() ? 0 : static_cast<std::size_t>(rng() % picks.size());
    const auto unit = static_cast<std::size_t>(rng() % std::size(kCostUnits));
    switch (rng() % 4) {
        case 0:
            if (!picks.empty()) picks[at] = unit;
            break;
        case 1:
            if (picks.size() < kMaxUnits) picks.insert(picks.begin() + static_cast<std::ptrdiff_t>(at), unit);
            break;
        case 2:
            if (picks.size() > kMinUnits) picks.erase(picks.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        default:
            if (picks.size() > 1) std::swap(picks[at], picks[static_cast<std::size_t>(rng() % picks.size())]);
            break;
    }
    return picks;
}

}  // namespace qel::ScrubberBench
