#pragma once
// The desktop platform's rectangle-intersection test, which the capture layouts and text picks follow.
// It differs from `Rect::intersects` (a positive overlap area) for zero-size rectangles: a point
// strictly inside a rectangle meets it here.

#include "platform/geometry/Geometry.h"

namespace qel::PlatformRects {

// On the standardized forms: a.minX < b.maxX, b.minX < a.maxX, and the same in y. Rectangles that only
// touch along an edge or at a corner do not meet; a null rectangle or a NaN edge meets nothing.
inline bool intersects(const geometry::Rect& a, const geometry::Rect& b) {
    if (a.isNull() || b.isNull()) return false;
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace qel::PlatformRects
