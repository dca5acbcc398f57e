#pragma once
// Frames of an interactive capture's chrome: the capture bar (centred, 28 points above the safe bottom
// edge, moved to the top when it would come within 8 points of the selection there and not at the
// top), the panel stacked against the bar, and the selection's size label (above its top edge, or
// inside it near the display's top, kept 4 points inside the display horizontally).

#include <optional>

#include "platform/geometry/Geometry.h"

namespace qel {

namespace CaptureBarLayout {
inline constexpr double kEdgeGap = 28;
inline constexpr double kClearance = 8;
inline constexpr double kStack = 8;

geometry::Rect frame(geometry::Size size, const geometry::Rect& display, double safeTop, double safeBottom,
                     const std::optional<geometry::Rect>& selection);
geometry::Rect requestFrame(geometry::Size size, const geometry::Rect& bar, const geometry::Rect& display);
}  // namespace CaptureBarLayout

namespace CaptureSizeLabelLayout {
geometry::Rect frame(const geometry::Rect& area, geometry::Size size, const geometry::Rect& display);
}  // namespace CaptureSizeLabelLayout

}  // namespace qel
