#pragma once
// What a text-capture payload may carry: the paragraph ids ("p1", "p2", ...), a paragraph box on the
// selection's 0 to 1000 grid, and the size budget that decides how many leading paragraphs are sent
// (at most 4000 paragraphs and 100000 UTF-16 code units, each entry costing its id and text plus 24,
// and 2 more after the first). The budget is counted from lengths, never by encoding the payload.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/geometry/Geometry.h"

namespace qel::CaptureTextBudget {

inline constexpr std::size_t kMaxParagraphs = 4000;
inline constexpr std::size_t kMaxSelectionLength = 100000;

struct GridBounds {
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;
    std::int64_t x2 = 0;
    std::int64_t y2 = 0;
    friend bool operator==(const GridBounds&, const GridBounds&) = default;
};

// "p" + (index + 1).
std::string paragraphID(std::size_t index);

// (v - origin) / span on the 0 to 1000 grid, rounded half away from zero and held to the grid; 0 when
// not finite.
std::int64_t gridValue(double v, double origin, double span);
// The box on the selection's grid; none for a null or empty selection, a null box, or a box whose
// opposite edges meet on the grid.
std::optional<GridBounds> normalizedBounds(const geometry::Rect& box, const geometry::Rect& selection);

// How many of the leading (id, text) entries fit the budget.
std::size_t fitting(const std::vector<std::pair<std::string, std::string>>& entries);
// How many of the leading texts fit when they are sent as p1, p2, ...
std::size_t capacity(const std::vector<std::string>& texts);

}  // namespace qel::CaptureTextBudget
