#pragma once
// The rectangle a person draws, moves and resizes to choose a capture region, in one caller-chosen space
// with y growing downward. The model is a value: the shell keeps the current selection and drag and
// passes them in. Answers stay inside `bounds` and put their edges on the device-pixel grid of the
// displays under them (each edge rounded on its own, never the size; never thinner than one pixel).
// The constrained, centred and fixed-aspect drags reshape a drag to a square or a ratio.

#include <optional>
#include <vector>

#include "Capture/AnnotationGeometry.h"
#include "Capture/AnnotationStyleValues.h"
#include "platform/geometry/Geometry.h"

namespace qel {

// The handle's point on a rectangle: the maximum edge for right and bottom handles, the minimum edge for
// left and top handles, the middle otherwise.
Point handlePoint(SelectionHandle handle, const Rect& rect);

struct SelectionDrag {
    enum class Kind { create, move, resize };
    Kind kind = Kind::create;
    Point point;                                      // create: the origin; move: where it was grabbed
    SelectionHandle handle = SelectionHandle::topLeft;  // resize only
    Rect original;                                    // move and resize: the selection before the drag

    static SelectionDrag create(Point origin) { return {Kind::create, origin, {}, {}}; }
    static SelectionDrag move(Point grab, const Rect& original) { return {Kind::move, grab, {}, original}; }
    static SelectionDrag resize(SelectionHandle handle, const Rect& original) { return {Kind::resize, {}, handle, original}; }

    friend bool operator==(const SelectionDrag& a, const SelectionDrag& b);
};

class SelectionModel {
public:
    static constexpr double kClickTolerance = 4;
    static constexpr double kHandleReach = 6;

    struct Display {
        Rect frame;
        double scale = 1;
        // A scale not above 0 is stored as 1.
        Display(const Rect& frame, double scale);
        friend bool operator==(const Display& a, const Display& b);
    };

    // `scale` is the largest display scale, 1 without displays.
    SelectionModel(const Rect& bounds, std::vector<Display> displays);
    // Bounds (0, 0, size) on one display of that scale.
    SelectionModel(Size size, double scale);

    Rect bounds;
    std::vector<Display> displays;
    double scale = 1;

    Point clamped(Point p) const;
    // The largest scale among displays the rectangle overlaps with area, else the scale of the first
    // display under its centre, else `scale`.
    double scaleOf(const Rect& rect) const;
    // Press and release less than 4 points apart.
    static bool isClick(Point from, Point to);
    // The nearest handle point within 6 (earlier wins ties), else the edge or edges within 6.
    std::optional<SelectionHandle> handle(Point at, const Rect& selection) const;
    SelectionDrag drag(Point startingAt, const std::optional<Rect>& selection) const;
    Rect rect(const SelectionDrag& drag, Point to, bool square) const;
    // Each edge limited to the bounds, then snapped.
    Rect settled(const Rect& rect) const;
    // Moved and slid back inside the bounds; only the position is snapped.
    Rect nudged(const Rect& rect, double dx, double dy) const;
    // The right and bottom edges moved, at least one pixel from the left and top.
    Rect resized(const Rect& rect, double dWidth, double dHeight) const;
    // The left and top edges moved, at least one pixel from the right and bottom.
    Rect resizedLeading(const Rect& rect, double dx, double dy) const;
    // The pointer, or the corner or edge a resize drags.
    Point loupePoint(const SelectionDrag& drag, const Rect& rect, Point pointer) const;

    // `constrained` alone is the 1:1 ratio; `aspect` (width / height) sets another. Moves ignore both.
    Rect rect(const SelectionDrag& drag, Point to, bool constrained, bool centered, std::optional<double> aspect) const;
    // The selection reshaped to the preset about its centre, its width kept where the bounds allow.
    Rect applyingAspectPreset(SelectionAspectPreset preset, const Rect& selection) const;
    // A rectangle of the ratio from the anchor towards the pointer, cut to the room the bounds leave.
    Rect aspectRect(Point from, Point to, double ratio) const;

    friend bool operator==(const SelectionModel& a, const SelectionModel& b);

private:
    Rect snappedEdges(double minX, double minY, double maxX, double maxY) const;
    Rect placed(const Rect& rect) const;
    Point squaredEnd(Point& origin, Point to) const;
};

}  // namespace qel
