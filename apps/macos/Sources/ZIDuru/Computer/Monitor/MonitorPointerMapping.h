#pragma once
// The monitor view shows the person a live picture of the agent's window. A step's target rectangle (in
// screen points, with the window's frame at that time) is mapped into the picture's coordinates, or
// refused with a reason whenever the mapping could be wrong: a stale report, a window that moved, was
// resized or is gone, a capture frame that does not match the window, a target outside what is shown.
// Pure: the shell supplies the live window frame, the frame geometry, the picture size and the time.

#include <cstdint>
#include <optional>

#include "Computer/Wire/Progress.h"
#include "Computer/Wire/TargetRefs.h"
#include "platform/geometry/Geometry.h"
#include "platform/time/Time.h"

namespace qel {

// The geometry of one capture frame.
struct MonitorFrameGeometry {
    geometry::Rect contentRect;  // the window's content, in the frame's point space
    double contentScale = 1;     // frame points per window point
    double scaleFactor = 1;      // buffer pixels per frame point
    geometry::Size bufferSize;   // the buffer in pixels

    double pixelsPerPoint() const { return contentScale * scaleFactor; }  // buffer pixels per window point
    geometry::Rect contentPixels() const;
    geometry::Rect visiblePixels() const;  // the content pixels inside the buffer
    geometry::Size windowSize() const;     // the content's size in window points
    bool isValid() const;
};

struct MonitorPointerSnapshot {
    geometry::Rect rect;         // the target, screen points
    geometry::Rect windowFrame;  // the target window's frame when the target was found
    time::Instant validUntil;
    friend bool operator==(const MonitorPointerSnapshot& a, const MonitorPointerSnapshot& b) {
        return a.rect.equalTo(b.rect) && a.windowFrame.equalTo(b.windowFrame) && a.validUntil == b.validUntil;
    }
};

namespace MonitorPointerMapping {

// How far, in points, the live window frame may differ from the reported one.
inline constexpr double frameTolerance = 1.0;

enum class Cleared {
    stale,
    invalidTarget,
    windowGone,
    windowMoved,
    windowResized,
    noFrame,
    invalidFrame,
    frameMismatch,
    outsideWindow,
    noRoom,
};

struct Outcome {
    std::optional<geometry::Rect> target;  // in picture coordinates; none when cleared
    std::optional<Cleared> cleared;

    static Outcome of(geometry::Rect target) { return {target, std::nullopt}; }
    static Outcome clearedFor(Cleared reason) { return {std::nullopt, reason}; }
    friend bool operator==(const Outcome& a, const Outcome& b) {
        if (a.cleared != b.cleared || a.target.has_value() != b.target.has_value()) return false;
        return !a.target || a.target->equalTo(*b.target);
    }
};

// Why the snapshot can no longer be trusted, or none.
std::optional<Cleared> staleness(const MonitorPointerSnapshot& snapshot,
                                 const std::optional<geometry::Rect>& liveWindowFrame, time::Instant now);

// The target in the picture: the visible part of the frame fitted into the picture, aspect kept and
// letterboxed. `liveWindowFrame` is none when the window is gone, `frame` none when no frame is shown.
Outcome map(const MonitorPointerSnapshot& snapshot, const std::optional<geometry::Rect>& liveWindowFrame,
            const std::optional<MonitorFrameGeometry>& frame, geometry::Size picture, time::Instant now);

}  // namespace MonitorPointerMapping

// Where a step's target is on the screen, and in which window.
struct MonitorPointerObservation {
    geometry::Rect rect;
    std::int64_t windowId = 0;

    // Only a screen geometry of a native target with a window number gives an observation.
    static std::optional<MonitorPointerObservation> from(const std::optional<ComputerGeometryWire>& geometry,
                                                         const TargetRefWire& ref);
    friend bool operator==(const MonitorPointerObservation& a, const MonitorPointerObservation& b) {
        return a.rect.equalTo(b.rect) && a.windowId == b.windowId;
    }
};

}  // namespace qel
