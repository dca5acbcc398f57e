#pragma once
// Member rules that several bridge records share, so that one rule reads the same everywhere.

#include <limits>

#include "Bridge/BridgeCoding.h"

namespace qel::bridge_rules {

using json::decl::Int;
using json::decl::Number;
using json::decl::Text;

// Identifiers of files, shortcuts and tasks.
inline constexpr Text kIdentifier{1, 128, "^[a-zA-Z0-9_-]+$"};
// The identifier the page gives a relay socket.
inline constexpr Text kSocketId{1, 64};
// WebSocket close codes.
inline constexpr Int kCloseCode{1000, 4999};
// Counts and sizes without an upper bound of their own.
inline constexpr Int kCount{0, json::kMaxInt};
// Release-note versions.
inline constexpr Text kVersion{0, 64};
// Lengths and positions that may grow without bound.
inline constexpr Number kNonNegative{0, std::numeric_limits<double>::infinity()};
// Any number (JSON has no NaN or infinities, so nothing fails).
inline constexpr Number kAnyNumber{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};

}  // namespace qel::bridge_rules
