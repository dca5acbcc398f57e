#pragma once
// The one guarded way from double to integer, and half-away-from-zero rounding.

#include <cstdint>
#include <optional>

namespace qel::numeric {

// The integer a double holds exactly (3.0 -> 3); nothing for fractions, NaN, infinities and values
// outside the int64 range.
std::optional<std::int64_t> exactInt64(double value);

// Truncation toward zero; nothing for NaN and values whose truncation is outside int64.
std::optional<std::int64_t> truncatedInt64(double value);

// Half away from zero (2.5 -> 3, -2.5 -> -3); nothing for NaN and out-of-range results.
std::optional<std::int64_t> roundedInt64(double value);
double roundHalfAwayFromZero(double value);

// Truncation clamped into [lo, hi]; NaN gives `lo`.
std::int64_t clampedInt64(double value, std::int64_t lo, std::int64_t hi);

}  // namespace qel::numeric
