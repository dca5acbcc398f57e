#pragma once
// Conversions between the spaces of an interactive capture: Quartz global points (top-left origin, y
// down), AppKit global points (bottom-left origin, y up), one display's view points, and the pixels of
// its captured image. Each pixel edge is rounded on its own (half away from zero), never the size.
// Pure functions; what cannot exist answers none.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry/Geometry.h"

namespace qel {

struct CapturePixel {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const CapturePixel&, const CapturePixel&) = default;
};

namespace CaptureCoordinates {

using geometry::AffineTransform;
using geometry::Point;
using geometry::Rect;

// Its own inverse: AppKit global <-> Quartz global.
Rect flip(const Rect& rect, double primaryHeight);
Point flip(Point point, double primaryHeight);

Point viewPoint(Point quartz, const Rect& display);
Point quartzPoint(Point view, const Rect& display);
// The part on the display, in its view points; none when it covers no area there.
std::optional<Rect> viewRect(const Rect& quartz, const Rect& display);
Rect quartzRect(const Rect& view, const Rect& display);
// The rectangles on the display in view points, smallest area first (stable).
std::vector<Rect> viewTargets(const std::vector<Rect>& quartz, const Rect& display);

// pixelWidth / pointWidth, or 1 when the point width is not above 0.
double pixelScale(double pixelWidth, double pointWidth);
// The selection's pixel edges clipped to the image; none below one pixel either way.
std::optional<Rect> pixelRect(const Rect& view, double scale, double width, double height);
// From the selection's space to the pixels of its crop.
AffineTransform cropTransform(const Rect& selection, double scale);
// The pixel under the point, always inside the image ((0, 0) for an empty one).
CapturePixel pixel(Point view, double scale, std::int64_t width, std::int64_t height);

// round(value * scale) / scale; unchanged for a scale not above 0.
double snap(double value, double scale);
Rect snap(const Rect& rect, double scale);

}  // namespace CaptureCoordinates

}  // namespace qel
