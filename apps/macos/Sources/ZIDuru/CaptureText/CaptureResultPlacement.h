#pragma once
// Where the result card of a text capture stands: beside the selection on the first side, in the order
// right, left, below, above, that leaves enough height (the side it already had wins while it fits),
// clear of the selection and the capture bars, inside the work area less an 8-point margin; else in
// the work area's lower right corner. Pure functions of rectangles in points, y down.

#include <optional>

#include "platform/geometry/Geometry.h"

namespace qel::CaptureResultPlacement {

using geometry::Rect;
using geometry::Size;

inline constexpr double kGap = 14;
inline constexpr double kMargin = 8;
inline constexpr double kCardWidth = 352;

enum class Side { right, left, below, above };

struct Placement {
    Rect frame;
    std::optional<Side> side;  // none: the corner fallback
};

Placement capture(Size size, double minimumHeight, const Rect& selection, const std::optional<Rect>& bars, const Rect& workArea,
                  std::optional<Side> keeping);
// The capsule at the wanted top-left corner, kept inside the work area less the margin.
Rect capsule(Size size, const Rect& at, const Rect& workArea);

}  // namespace qel::CaptureResultPlacement
