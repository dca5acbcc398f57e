/*
 * Writes seconds as m:ss or h:mm:ss and reads such text back into seconds. Fractions are dropped
 * on writing, so a round trip gives whole seconds. The reserved text is built from the written
 * form, so the two share one layout.
 */
#include "Island/RecordingClock.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/numeric/Numeric.h"

namespace qel::RecordingClock {

namespace {

std::string twoDigits(std::int64_t value) {
    std::string out = std::to_string(value);
    return value < 10 ? "0" + out : out;
}

}  // namespace

// Hours appear from 3600 on: 3725.9 gives 1:02:05, and 59.9 gives 0:59.
std::string text(double seconds) {
    const std::int64_t whole = numeric::clampedInt64(std::floor(seconds), 0, std::numeric_limits<std::int64_t>::max());
    const std::int64_t minutes = whole / 60 % 60;
    const std::int64_t secs = whole % 60;
    if (whole < 3600) return std::to_string(whole / 60) + ":" + twoDigits(secs);
    return std::to_string(whole / 3600) + ":" + twoDigits(minutes) + ":" + twoDigits(secs);
}

// Zeroing the digits keeps the length, so 36000 gives 00:00:00. The negated test also sends NaN to
// the fixed text.
std::string reservedFor(double seconds) {
    if (!(seconds >= 3600)) return std::string(reserved);
    std::string out = text(seconds);
    for (char& c : out) {
        if (c != ':') c = '0';
    }
    return out;
}

std::string range(double start, double end) { return text(start) + "\u2013" + text(end); }

std::optional<double> seconds(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (true) {
        const std::size_t colon = text.find(':', from);
        pieces.push_back(text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    if (pieces.size() != 2 && pieces.size() != 3) return std::nullopt;
    // Without hours the minutes may run to 99, so 75:30 reads as 4530.
    if (pieces[0].empty() || (pieces.size() == 2 && pieces[0].size() > 2)) return std::nullopt;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].size() != 2) return std::nullopt;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::int64_t piece = 0;
        for (char c : pieces[i]) {
            if (c < '0' || c > '9') return std::nullopt;
            const int digit = c - '0';
            // Tested before multiplying, because signed overflow is undefined.
            if (piece > (kMax - digit) / 10) return std::nullopt;
            piece = piece * 10 + digit;
        }
        if (i > 0 && piece > 59) return std::nullopt;
        // value x 60 + piece, refused rather than wrapped past the 64-bit range.
        if (value > (kMax - piece) / 60) return std::nullopt;
        // For 1:02:05 the value goes 1, 62, 3725.
        value = value * 60 + piece;
    }
    return static_cast<double>(value);
}

}  // namespace qel::RecordingClock
