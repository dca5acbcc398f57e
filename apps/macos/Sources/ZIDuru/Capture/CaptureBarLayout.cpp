/*
 * Computes each frame by taking a preferred place and switching to a second one when the first is
 * crowded; every call works from its arguments alone.
 */
#include "Capture/CaptureBarLayout.h"

#include <algorithm>

#include "Capture/PlatformRects.h"
#include "platform/numeric/Numeric.h"

namespace qel {

using geometry::Rect;
using geometry::Size;

namespace CaptureBarLayout {

Rect frame(Size size, const Rect& display, double safeTop, double safeBottom, const std::optional<Rect>& selection) {
    const double x = numeric::roundHalfAwayFromZero(display.midX() - size.width / 2);
    const Rect bottom(x, display.maxY() - safeBottom - kEdgeGap - size.height, size.width, size.height);
    if (!selection || !PlatformRects::intersects(bottom.insetBy(-kClearance, -kClearance), *selection)) return bottom;
    const Rect top(x, display.minY() + safeTop + kEdgeGap, size.width, size.height);
    if (!PlatformRects::intersects(top.insetBy(-kClearance, -kClearance), *selection)) return top;
    // Both places crowd the selection, so the preferred bottom one stands.
    return bottom;
}

Rect requestFrame(Size size, const Rect& bar, const Rect& display) {
    const double x = numeric::roundHalfAwayFromZero(display.midX() - size.width / 2);
    // The panel goes on the side of the bar that faces the display's middle.
    const double y = display.midY() > bar.midY() ? bar.maxY() + kStack : bar.minY() - kStack - size.height;
    return Rect(x, y, size.width, size.height);
}

}  // namespace CaptureBarLayout

namespace CaptureSizeLabelLayout {

Rect frame(const Rect& area, Size size, const Rect& display) {
    Rect r = area.intersection(display);
    // An area wholly off the display has no intersection and is used as it is.
    if (r.isNull()) r = area;
    double y = r.minY() - size.height - 6;
    if (!(y >= display.minY() + 4)) y = r.minY() + 6;
    double x = r.minX();
    if (x <= display.minX() + 4) x = display.minX() + 4;
    // The right limit is applied last, so it wins when the label is too wide for both.
    x = std::min(display.maxX() - size.width - 4, x);
    return Rect(x, y, size.width, size.height).integral();
}

}  // namespace CaptureSizeLabelLayout

}  // namespace qel
