/*
 * Turns pointer positions and times into decisions and geometry for drags. The magnet carries
 * state from one update to the next, while the snap, stretch and scrollbar functions compute from
 * their inputs alone. A release velocity can be fed to projected, and the point that gives to
 * target, which names a display and a placement on it.
 */
#include "MiniPanel/MiniPanelDrag.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Windows/DisplaySelection.h"

namespace qel {

using mini_panel::clampInto;
using mini_panel::grown;
using mini_panel::within;

void MiniPanelMagnet::reset() {
    isTargeted = false;
    outsideSince.reset();
}

// The hold margin is wider than the entry margin, so a drag on the boundary does not flicker.
// Leaving starts a clock that only later updates can run out: a drag first seen outside at 2.00 is
// still targeted at 2.10 and dropped at 2.13, and coming back in between clears the clock.
bool MiniPanelMagnet::update(geometry::Point point, const ScreenRect& invite, const ScreenRect& target, double at) {
    if (isTargeted) {
        if (within(target, point, holdMargin)) {
            outsideSince.reset();
            return true;
        }
        if (!outsideSince) outsideSince = at;
        if (at - *outsideSince < leaveDelay) return true;
        // The entry zone is not tested in this call, so a drag already over the invite is targeted
        // at the next update at the earliest.
        isTargeted = false;
        outsideSince.reset();
        return false;
    }
    outsideSince.reset();
    isTargeted = within(invite, point, enterMargin);
    return isTargeted;
}

ScreenRect MiniPanelMagnet::dropZone(const ScreenRect& invite, const ScreenRect& target, bool targeted) {
    return targeted ? grown(target, holdMargin) : grown(invite, enterMargin);
}

geometry::Point MiniPanelSnap::velocity(std::span<const Sample> samples, double releasedAt, geometry::Point point) {
    const auto first = std::find_if(samples.begin(), samples.end(), [&](const Sample& s) {
        return s.time >= releasedAt - sampleWindow && s.time <= releasedAt;
    });
    if (first == samples.end()) return {0, 0};
    const double dt = releasedAt - first->time;
    // The negated test also turns a NaN interval into zero velocity, and a tiny interval would
    // inflate the quotient below. Ten points in 0.05 s give 200 points per second.
    if (!(dt > 0.004)) return {0, 0};
    return {(point.x - first->point.x) / dt, (point.y - first->point.y) / dt};
}

geometry::Point MiniPanelSnap::projected(geometry::Point point, geometry::Point velocity) {
    return {point.x + velocity.x * projectionTime, point.y + velocity.y * projectionTime};
}

std::optional<MiniPanelSnap::Target> MiniPanelSnap::target(geometry::Point point,
                                                           std::span<const MiniPanelDisplay> displays) {
    std::vector<ScreenRect> frames;
    frames.reserve(displays.size());
    for (const auto& d : displays) frames.push_back(d.frame);
    const auto index = DisplaySelection::index(point.x, point.y, frames);
    if (!index) return std::nullopt;
    const ScreenRect& area = displays[*index].workArea;
    // Absolute distances let a point thrown past an edge still land there: with a work area from 0
    // to 1000, x = 1300 is 300 from the right and 1300 from the left.
    const MiniPanelEdge edge =
        std::abs(point.x - area.maxX()) < std::abs(point.x - area.x) ? MiniPanelEdge::right : MiniPanelEdge::left;
    return Target{*index, MiniPanelPlacement(edge, MiniPanelLayout::position(point.y, area))};
}

double MiniPanelStretch::intensity(double speed) {
    if (!(speed > 0) || !std::isfinite(speed)) return 0;
    return std::min(speed / fullSpeed, 1.0);
}

std::optional<double> MiniPanelStretch::horizontalShare(geometry::Point vector) {
    if (vector.x == 0 && vector.y == 0) return std::nullopt;
    const double dx2 = vector.x * vector.x;
    return dx2 / (dx2 + vector.y * vector.y);
}

// At full intensity a horizontal drag gives 1.08 by 0.96, and a diagonal one, with share 0.5,
// gives 1.02 both ways.
MiniPanelStretch::Factors MiniPanelStretch::factors(double intensity, double horizontalShare) {
    const double i = clampInto(intensity, 0, 1);
    const double s = clampInto(horizontalShare, 0, 1);
    return {1 + i * (maximum * s - 0.04 * (1 - s)), 1 + i * (maximum * (1 - s) - 0.04 * s)};
}

MiniPanelStretch::Factors MiniPanelStretch::factors(geometry::Point velocity) {
    // Without this the share below would be 0 / 0.
    if (velocity.x == 0 && velocity.y == 0) return {1, 1};
    const double squared = velocity.x * velocity.x + velocity.y * velocity.y;
    return factors(intensity(std::sqrt(squared)), velocity.x * velocity.x / squared);
}

namespace {

// The 36 is the 18 left free at each end of the card, matching the 18 at which thumb and lane
// start.
double laneLength(const MiniPanelScrollbar& bar) { return std::max(0.0, bar.card.height - 36); }

}  // namespace

double MiniPanelScrollbar::range() const { return std::max(0.0, content - shown); }

double MiniPanelScrollbar::thumbLength() const {
    const double lane = laneLength(*this);
    const double ratio = content > 0 ? std::min(1.0, shown / content) : 1.0;
    // The lane is the outer limit, so a lane shorter than minThumb shortens the thumb instead of
    // letting it stick out.
    return std::min(lane, std::max(minThumb, lane * ratio));
}

ScreenRect MiniPanelScrollbar::thumb() const {
    const double lane = laneLength(*this);
    const double length = thumbLength();
    const double progress = content - shown > 0 ? clampInto(offset / (content - shown), 0, 1) : 0;
    return {card.width - 5, 18 + (lane - length) * progress, 4, length};
}

ScreenRect MiniPanelScrollbar::lane() const { return {card.width - 10, 18, 10, laneLength(*this)}; }

// Inverse of thumb. With a card 200 high, content 400 and shown 200, the lane is 164 and the thumb
// 82; offset 100 puts the thumb's top at 59, and 59 maps back to 100.
double MiniPanelScrollbar::offsetFor(double thumbTop) const {
    const double lane = laneLength(*this);
    const double travel = lane - thumbLength();
    // A thumb that fills its lane has no travel to divide by, and nothing to scroll.
    if (lane <= 0 || travel <= 0) return 0;
    return range() * clampInto((thumbTop - 18) / travel, 0, 1);
}

}  // namespace qel
