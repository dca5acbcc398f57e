/*
 * Converts a rectangle in points to whole device pixels: it clips in points first, then scales,
 * rounds outward and clamps to the display.
 */
#include "platform/geometry/DisplayPixelGrid.h"

#include <algorithm>
#include <cmath>

namespace qel::geometry {

std::optional<Rect> DisplayPixelGrid::pixels(const Rect& rect, Size displaySize, double scale) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(scale > 0) || !(displaySize.width > 0) || !(displaySize.height > 0)) return std::nullopt;
    const Rect clipped = rect.standardized().intersection(Rect(0, 0, displaySize.width, displaySize.height));
    if (clipped.isNull()) return std::nullopt;
    const double left = std::max(std::floor(clipped.minX() * scale), 0.0);
    const double top = std::max(std::floor(clipped.minY() * scale), 0.0);
    // At scale 1.5, edges 10 and 15 become 15 and 22.5, so the right edge rounds to 23 and the
    // width is 8.
    const double right = std::min(std::ceil(clipped.maxX() * scale), std::floor(displaySize.width * scale));
    const double bottom = std::min(std::ceil(clipped.maxY() * scale), std::floor(displaySize.height * scale));
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return std::nullopt;
    return Rect(left, top, right - left, bottom - top);
}

}  // namespace qel::geometry
