#pragma once
// How pointer input becomes a shape (the start of a press, following the pointer, keeping or dropping
// the result, boxing the element under a click) and the path geometry a painter needs: smoothed
// freehand strokes, arrow heads, text plates. Pure functions; degenerate input answers none.

#include <optional>
#include <vector>

#include "Capture/AnnotationGeometry.h"

namespace qel {

namespace AnnotationPath {

inline constexpr double kClickReach = 4;
inline constexpr double kMinimumExtent = 3;
// Freehand points closer than this to the last one are dropped while drawing.
inline constexpr double kFreehandThinning = 1.5;

struct Segment {
    enum class Kind { move, line, quad };
    Kind kind = Kind::move;
    Point to;
    Point control;  // quad only
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct Arrow {
    Point shaftEnd;
    std::vector<Point> head;  // tip, then the two wings
    friend bool operator==(const Arrow&, const Arrow&) = default;
};

Point dragEnd(Point from, Point to, bool snap);
Rect dragRect(Point from, Point to, bool square);
// The point appended unless it lies less than `minimumDistance` from the last one.
std::vector<Point> appending(std::vector<Point> points, Point p, double minimumDistance);
bool isSubstantial(const AnnotationShape& shape);
// The first rectangle under p, clipped to `within`, when at least the minimum extent both ways.
std::optional<Rect> elementBox(const std::vector<Rect>& rects, Point p, const Rect& within);
// Through the midpoints of consecutive points, the points as control points.
std::vector<Segment> smoothed(const std::vector<Point>& points);
// None for a zero-length arrow; the head takes at most 60 percent of it.
std::optional<Arrow> arrow(Point from, Point to, double lineWidth, std::optional<double> headLength = std::nullopt);
Rect textPlate(const Rect& frame, double fontSize);
double textPlateRadius(double fontSize);

}  // namespace AnnotationPath

std::optional<AnnotationShape> initialShape(AnnotationTool tool, Point at);
bool boxesElements(AnnotationTool tool);
std::optional<AnnotationShape> elementBox(AnnotationTool tool, const Rect& rect);
// The shape in progress after the pointer moved from the press point `from` to `to`.
AnnotationShape dragged(const AnnotationShape& shape, Point from, Point to, bool constrained);

}  // namespace qel
