/*
 * Steps the hover state and computes how a label shrinks. The caller picks tucked or expanded by
 * the panel's current form, and each clears the other's timestamp, so a stale time cannot fire
 * after a switch.
 */
#include "MiniPanel/MiniPanelHover.h"

#include <algorithm>

namespace qel {

void MiniPanelHover::reset(bool awaitingVisit) {
    enteredAt.reset();
    leftAt.reset();
    awaitsVisit = awaitingVisit;
}

std::optional<MiniPanelHover::Change> MiniPanelHover::tucked(bool inHotZone, double at) {
    leftAt.reset();
    if (inHotZone) {
        if (!enteredAt) {
            // The first update in the zone only starts the dwell, so expanding takes a later one:
            // entering at 1.00 swells, and an update at 1.07 expands.
            enteredAt = at;
            return Change::swell;
        }
        // In click mode the shell expands on the click itself.
        if (openOn == MiniPanelOpenOn::click) return std::nullopt;
        if (at - *enteredAt >= dwell) {
            enteredAt.reset();
            leftAt.reset();
            return Change::expand;
        }
        return std::nullopt;
    }
    if (enteredAt) {
        enteredAt.reset();
        return Change::relax;
    }
    return std::nullopt;
}

std::optional<MiniPanelHover::Change> MiniPanelHover::expanded(bool near, bool held, double at) {
    enteredAt.reset();
    if (near) {
        // One visit lifts the wait for good, until reset sets it again.
        awaitsVisit = false;
        leftAt.reset();
        return std::nullopt;
    }
    if (!held && !awaitsVisit) {
        if (!leftAt) leftAt = at;
        if (at - *leftAt >= collapseDelay) {
            leftAt.reset();
            awaitsVisit = false;
            return Change::collapse;
        }
        return std::nullopt;
    }
    // A hold, or a panel not yet visited, restarts the delay once it ends.
    leftAt.reset();
    return std::nullopt;
}

double MiniPanelLabelPath::scale(double fade) {
    const double f = std::min(fade, 1.0);
    // At fade 0.8 this is 0.5, whose smoothstep is also 0.5, so the scale is 0.904 * 0.5 = 0.452.
    const double a = std::clamp((f - leaveCollapse) / 0.4, 0.0, 1.0);
    return (1 - leaveShrink * f) * (1 - (3 - 2 * a) * (a * a));
}

geometry::Point MiniPanelLabelPath::anchor(const ScreenRect& rect, MiniPanelEdge edge) {
    const double midY = rect.y + rect.height / 2;
    return {edge == MiniPanelEdge::right ? rect.maxX() : rect.x, midY};
}

ScreenRect MiniPanelLabelPath::rect(double fade, const ScreenRect& rest, MiniPanelEdge edge) {
    const double s = std::max(0.0, scale(fade));
    const double width = rest.width * s;
    const double height = rest.height * s;
    const geometry::Point at = anchor(rest, edge);
    // The side facing the panel stays put: a label at x 100, 50 wide, at half scale starts at 125
    // for a right-edge panel and at 100 for a left-edge one.
    return {edge == MiniPanelEdge::right ? at.x - width : at.x, at.y - height / 2, width, height};
}

}  // namespace qel
