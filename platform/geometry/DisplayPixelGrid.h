#pragma once
// A display's device-pixel grid: areas in points from the display's top-left corner snapped to whole
// device pixels. Screen recording and long screenshots cut their pixels by the same grid.

#include <optional>

#include "platform/geometry/Geometry.h"

namespace qel::geometry {

struct DisplayPixelGrid {
    // The rectangle, clipped to the display, grown outward to whole pixels and kept inside the display's
    // pixel bounds; none for a non-positive scale or display size, or a rectangle off the display.
    static std::optional<Rect> pixels(const Rect& rect, Size displaySize, double scale);
};

}  // namespace qel::geometry
