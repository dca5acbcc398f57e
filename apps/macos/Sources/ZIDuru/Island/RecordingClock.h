#pragma once
// Time texts of a recording (the capsule, the card, the context text): whole seconds as M:SS below an
// hour and H:MM:SS from an hour on; a same-shaped text of zeros that reserves the label's width; a
// trimmed span "0:05–1:20"; and the reader of such times back out of an answer. Nothing fails: a
// negative or NaN time reads as 0, a time past the 64-bit range as the largest one.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace qel::RecordingClock {

inline constexpr std::string_view reserved = "00:00";

std::string text(double seconds);
// "00:00" below an hour, else text(seconds) with every digit written as 0.
std::string reservedFor(double seconds);
// start + "–" (U+2013) + end.
std::string range(double start, double end);
// The same for a trim (any value with `start` and `end` in seconds).
template <class Trim>
    requires requires(const Trim& t) {
        { t.start } -> std::convertible_to<double>;
        { t.end } -> std::convertible_to<double>;
    }
std::string range(const Trim& trim) {
    return range(static_cast<double>(trim.start), static_cast<double>(trim.end));
}
// "1:05", "01:05", "1:00:00", "100:00:00"; none for anything else (signs, spaces, other digits, a field
// past 59, a value past the 64-bit range).
std::optional<double> seconds(std::string_view text);

}  // namespace qel::RecordingClock
