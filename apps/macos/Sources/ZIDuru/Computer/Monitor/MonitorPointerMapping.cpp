/*
 * Carries a target rectangle from screen points to window points, then to buffer pixels, then to
 * picture coordinates. `map` first has `staleness` compare the snapshot with the live window, then
 * checks the frame and the picture, and only then converts, clipping at the window and again at
 * the buffer. The `MonitorFrameGeometry` methods supply the pixel scale and the rectangles for
 * this. The first check that fails gives the reason, so their order decides which one is reported.
 */
#include "Computer/Monitor/MonitorPointerMapping.h"

#include <algorithm>
#include <cmath>

namespace qel {

using geometry::Rect;
using geometry::Size;

Rect MonitorFrameGeometry::contentPixels() const {
    return Rect(contentRect.minX() * scaleFactor, contentRect.minY() * scaleFactor, contentRect.width() * scaleFactor,
                contentRect.height() * scaleFactor);
}

// The buffer's origin is (0, 0), so content that runs past any of its edges is cut off here.
Rect MonitorFrameGeometry::visiblePixels() const {
    return contentPixels().intersection(Rect(0, 0, bufferSize.width, bufferSize.height));
}

// A content rectangle 400 wide with `scaleFactor` 2 and `contentScale` 0.5 has 800 pixels at 1
// pixel per window point, so the window is 800 points wide.
Size MonitorFrameGeometry::windowSize() const {
    const Rect pixels = contentPixels();
    const double perPoint = scaleFactor * contentScale;
    return {pixels.width() / perPoint, pixels.height() / perPoint};
}

// The product of the scales is tested as well as each scale, because two finite positive doubles
// can still overflow to infinity or underflow to zero when multiplied, and `map` divides by it.
bool MonitorFrameGeometry::isValid() const {
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    return positive(contentScale) && positive(scaleFactor) && positive(pixelsPerPoint()) && contentRect.isUsable() &&
           contentPixels().isUsable() && visiblePixels().isUsable();
}

namespace MonitorPointerMapping {

namespace {

// More than `limit` apart; a difference that is not a number counts as more.
bool apart(double a, double b, double limit) { return !(std::fabs(a - b) <= limit); }

}  // namespace

std::optional<Cleared> staleness(const MonitorPointerSnapshot& snapshot, const std::optional<Rect>& liveWindowFrame,
                                 time::Instant now) {
    if (!snapshot.rect.isUsable() || !snapshot.windowFrame.isUsable()) return Cleared::invalidTarget;
    // A snapshot is already stale at the very instant `validUntil` names.
    if (snapshot.validUntil <= now) return Cleared::stale;
    if (!liveWindowFrame || !liveWindowFrame->isUsable()) return Cleared::windowGone;
    const Rect& live = *liveWindowFrame;
    const Rect& then = snapshot.windowFrame;
    // Size is compared before position, so a window that was both resized and moved is reported as
    // resized.
    if (apart(live.width(), then.width(), frameTolerance) || apart(live.height(), then.height(), frameTolerance)) {
        return Cleared::windowResized;
    }
    if (apart(live.minX(), then.minX(), frameTolerance) || apart(live.minY(), then.minY(), frameTolerance)) {
        return Cleared::windowMoved;
    }
    return std::nullopt;
}

Outcome map(const MonitorPointerSnapshot& snapshot, const std::optional<Rect>& liveWindowFrame,
            const std::optional<MonitorFrameGeometry>& frame, Size picture, time::Instant now) {
    if (auto reason = staleness(snapshot, liveWindowFrame, now)) return Outcome::clearedFor(*reason);
    if (!liveWindowFrame) return Outcome::clearedFor(Cleared::windowGone);
    if (!frame) return Outcome::clearedFor(Cleared::noFrame);
    if (!frame->isValid()) return Outcome::clearedFor(Cleared::invalidFrame);

    const Rect& live = *liveWindowFrame;
    const double perPoint = frame->pixelsPerPoint();
    // Two buffer pixels expressed in window points, but at least one point: at 0.5 pixels per
    // point the tolerance is 4 points, at 2 or more it is 1.
    const double tolerance = std::max(2 / perPoint, 1.0);
    const Size windowSize = frame->windowSize();
    if (apart(windowSize.width, live.width(), tolerance) || apart(windowSize.height, live.height(), tolerance)) {
        return Outcome::clearedFor(Cleared::frameMismatch);
    }
    const auto roomy = [](double v) { return std::isfinite(v) && v > 0; };
    if (!roomy(picture.width) || !roomy(picture.height)) return Outcome::clearedFor(Cleared::noRoom);

    // Subtracting the live origin makes the target relative to the window; the part that sticks
    // out of the window is dropped.
    const Rect inWindow =
        snapshot.rect.offsetBy(-live.minX(), -live.minY()).intersection(Rect(0, 0, live.width(), live.height()));
    if (!inWindow.isUsable()) return Outcome::clearedFor(Cleared::outsideWindow);

    const Rect content = frame->contentPixels();
    const Rect visible = frame->visiblePixels();
    // Offsetting by the content's origin matters because the window need not start at the buffer's
    // corner.
    const Rect clipped = Rect(content.minX() + inWindow.minX() * perPoint, content.minY() + inWindow.minY() * perPoint,
                              inWindow.width() * perPoint, inWindow.height() * perPoint)
                             .intersection(visible);
    if (!clipped.isUsable()) return Outcome::clearedFor(Cleared::outsideWindow);

    // The smaller ratio fits both sides. A visible part of 800 by 400 in a 400 by 400 picture
    // gives a scale of 0.5 and offsets of 0 and 100, so a target 100 right and 40 down from the
    // visible corner lands at (50, 120).
    const double s = std::min(picture.width / visible.width(), picture.height / visible.height());
    const double offsetX = (picture.width - visible.width() * s) * 0.5;
    const double offsetY = (picture.height - visible.height() * s) * 0.5;
    return Outcome::of(Rect((clipped.minX() - visible.minX()) * s + offsetX, (clipped.minY() - visible.minY()) * s + offsetY,
                            clipped.width() * s, clipped.height() * s));
}

}  // namespace MonitorPointerMapping

std::optional<MonitorPointerObservation> MonitorPointerObservation::from(
    const std::optional<ComputerGeometryWire>& geometry, const TargetRefWire& ref) {
    if (!geometry) return std::nullopt;
    const auto* screen = std::get_if<ComputerGeometryScreen>(&geometry->value);
    if (screen == nullptr || !ref.native || !ref.native->windowId) return std::nullopt;
    const ComputerRectWire& r = screen->rect;
    return MonitorPointerObservation{Rect(r.x, r.y, r.width, r.height), *ref.native->windowId};
}

}  // namespace qel
