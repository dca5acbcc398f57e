#pragma once
// The accessibility tree of one window as DriverElement records: a depth-first walk bounded by an
// element limit (tested before any call on an element) and a depth limit. Elements that only lay out
// others are left out unless they carry text or actions; their children still are visited. Each visited
// element costs one batched read of eight attributes; each emitted element six more calls.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Platform.h"
#include "Protocol/DriverResults.h"

namespace qel::driver::AXSnapshotBuilder {

inline constexpr std::int64_t maxValueCharacters = 1000;

struct Result {
    std::vector<DriverElement> elements;
    std::vector<std::pair<std::int64_t, AXElement>> handles;
    std::optional<std::string> degradedReason;  // "axTreeEmpty", "truncated" or nothing
};

Result build(Accessibility& ax, AXElement window, std::int64_t maxElements, std::int64_t maxDepth);

// A value as the snapshot shows it: text, "true"/"false", a number's shortest text; cut to 1000
// characters. Nothing for other kinds and for empty text.
std::optional<std::string> clampedValue(const AXValue& value, bool& truncated);

}  // namespace qel::driver::AXSnapshotBuilder
