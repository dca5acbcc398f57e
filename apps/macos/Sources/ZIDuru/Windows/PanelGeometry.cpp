/*
 * Computes panel and settings frames from a work area. Anchored frames go through fit(), which
 * settles size and margin together, and PanelAnchor::frame() then positions them. follow() relies
 * on that calculation being repeatable: it recomputes the old anchored frame to learn whether the
 * panel was moved.
 */
#include "Windows/PanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace qel {

ScreenRect PanelAnchor::frame(WindowSize size) const {
    const ScreenRect& a = workArea;
    const auto [fitted, m] = PanelGeometry::fit(size, a);
    const double w = fitted.width;
    const double h = fitted.height;
    if (point == Point::center) {
        return {a.x + std::floor((a.width - w) * 0.5), a.y + std::floor((a.height - h) * 0.5), w, h};
    }
    // Position limits matter when the minimum size eats the margin: in an area 330 wide from x 0,
    // w is 320 and m 16, so x would be -6 and is raised to 0.
    return {std::max(a.x, a.maxX() - w - m), std::min(a.y + m, a.maxY() - h), w, h};
}

namespace PanelGeometry {

WindowSize minimumSizeIn(const ScreenRect& area) {
    return {std::min(area.width, minimumSize.width), std::min(area.height, minimumSize.height)};
}

Fitted fit(WindowSize size, const ScreenRect& area) {
    // A small area gets a smaller margin: a short side of 40 gives floor(10) = 10 instead of 16.
    const double m = std::min(margin, std::floor(std::min(area.width, area.height) * 0.25));
    const WindowSize low = minimumSizeIn(area);
    // The lower bound is applied last, so it wins over the margin.
    const double w = std::max(low.width, std::min(area.width - 2 * m, size.width));
    const double h = std::max(low.height, std::min(area.height - 2 * m, size.height));
    return {{w, h}, m};
}

ScreenRect constrain(const ScreenRect& frame, const ScreenRect& area) {
    const double w = std::min(frame.width, area.width);
    const double h = std::min(frame.height, area.height);
    return {std::max(area.x, std::min(area.maxX() - w, frame.x)), std::max(area.y, std::min(area.maxY() - h, frame.y)), w,
            h};
}

ScreenRect dockedFrame(const ScreenRect& area, WindowSize size) {
    return PanelAnchor{PanelAnchor::Point::bottomRight, area}.frame(size);
}

Followed follow(const ScreenRect& frame, const std::optional<PanelAnchor>& anchor, const ScreenRect& workArea) {
    const WindowSize size{frame.width, frame.height};
    // Equality is exact and uses the anchor's old work area, so the anchor must be the one that
    // produced this frame.
    if (anchor && anchor->frame(size) == frame) {
        const PanelAnchor moved{anchor->point, workArea};
        return {moved.frame(size), moved};
    }
    return {constrain(frame, workArea), std::nullopt};
}

}  // namespace PanelGeometry

namespace SettingsGeometry {

ScreenRect centeredFrame(const ScreenRect& area) {
    const double w = std::min(area.width, preferredSize.width);
    const double h = std::min(area.height, preferredSize.height);
    return {area.x + std::floor((area.width - w) * 0.5), area.y + std::floor((area.height - h) * 0.5), w, h};
}

WindowSize minimumSizeIn(const ScreenRect& area) { return PanelGeometry::minimumSizeIn(area); }

}  // namespace SettingsGeometry

}  // namespace qel
