#pragma once
// Pointer physics of the mini panel: the magnet that decides whether a drag from another application is
// over the drop zone (a larger zone to stay in than to enter, a short grace on leaving), the snap that
// turns a panel drag's samples into a release velocity and picks the display, edge and position to land
// on, the rubber-band stretch of a fast drag, and the flyout's scrollbar. Times are seconds; points are
// screen points except the scrollbar's, which are the card's own with y measured downward from its top.

#include <optional>
#include <span>
#include <string>

#include "MiniPanel/MiniPanelLayout.h"
#include "platform/geometry/Geometry.h"

namespace qel {

struct MiniPanelMagnet {
    static constexpr double enterMargin = 16;
    static constexpr double holdMargin = 24;
    static constexpr double leaveDelay = 0.12;

    bool isTargeted = false;
    std::optional<double> outsideSince;  // when a targeted drag left the hold zone

    bool isTiming() const { return outsideSince.has_value(); }
    void reset();
    // Whether the drag at `point` is targeted now.
    bool update(geometry::Point point, const ScreenRect& invite, const ScreenRect& target, double at);
    // The zone a drag must be in: the target's hold zone once targeted, else the invite's entry zone.
    static ScreenRect dropZone(const ScreenRect& invite, const ScreenRect& target, bool targeted);

    friend bool operator==(const MiniPanelMagnet&, const MiniPanelMagnet&) = default;
};

struct MiniPanelDisplay {
    std::optional<std::string> id;  // the shell's display identifier
    ScreenRect frame;               // the whole display
    ScreenRect workArea;
    friend bool operator==(const MiniPanelDisplay&, const MiniPanelDisplay&) = default;
};

namespace MiniPanelSnap {
inline constexpr double projectionTime = 0.499;
inline constexpr double sampleWindow = 0.08;

struct Sample {
    double time = 0;
    geometry::Point point;
    friend bool operator==(const Sample&, const Sample&) = default;
};

struct Target {
    std::size_t display = 0;  // index into the displays given
    MiniPanelPlacement placement;
    friend bool operator==(const Target&, const Target&) = default;
};

// Points per second, from the oldest sample of the last 0.08 s to the release point; zero when there
// is none or it is under 4 ms old. Samples come in time order.
geometry::Point velocity(std::span<const Sample> samples, double releasedAt, geometry::Point point);
// The release point thrown forward by 0.499 s of its velocity.
geometry::Point projected(geometry::Point point, geometry::Point velocity);
// The display nearest the point (by full frame), the nearer edge of its work area (a tie goes left)
// and the pill position under the point.
std::optional<Target> target(geometry::Point point, std::span<const MiniPanelDisplay> displays);
}  // namespace MiniPanelSnap

namespace MiniPanelStretch {
inline constexpr double maximum = 0.08;
inline constexpr double fullSpeed = 3000;

struct Factors {
    double x = 1;
    double y = 1;
    friend bool operator==(const Factors&, const Factors&) = default;
};

// speed / 3000 capped at 1; 0 for zero, negative, infinite or NaN speeds.
double intensity(double speed);
// dx² / (dx² + dy²); none for a zero vector.
std::optional<double> horizontalShare(geometry::Point vector);
// Stretched along the motion by up to 8 %, squeezed across it by half that.
Factors factors(double intensity, double horizontalShare);
Factors factors(geometry::Point velocity);
}  // namespace MiniPanelStretch

struct MiniPanelScrollbar {
    static constexpr double minThumb = 18;
    static constexpr double laneReach = 4;  // for the shell's wider hit test of the lane

    WindowSize card;
    double offset = 0;   // current scroll offset of the rows
    double content = 0;  // height of all rows
    double shown = 0;    // visible height of the rows

    double range() const;
    double thumbLength() const;
    ScreenRect thumb() const;
    ScreenRect lane() const;
    // The scroll offset for a thumb dragged to `thumbTop` (named apart from the `offset` member).
    double offsetFor(double thumbTop) const;
};

}  // namespace qel
