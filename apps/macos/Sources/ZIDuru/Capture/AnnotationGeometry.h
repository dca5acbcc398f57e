#pragma once
// The geometry of one annotation as the editor needs it: painted width, bounds (paint included),
// moving, hit testing within a tolerance, handles, the text frame a dragged grip gives, the rounded
// corner grip and the start of a step's tail. Pure functions of their arguments; nothing fails.
// Curves are sampled, not solved: 16 parts for bounds and 24 chords for distance fix the answers.

#include <optional>
#include <vector>

#include "Capture/AnnotationModel.h"

namespace qel {

enum class AnnotationHandle {
    topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left, start, end, bend, cornerRadius
};

// The eight handles of a capture selection, named as the box grips.
enum class SelectionHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

// The first eight map to the selection handle of the same name; the others to none.
std::optional<SelectionHandle> boxHandle(AnnotationHandle handle);
// Which edge a grip pulls: -1 minimum, +1 maximum, 0 neither.
int horizontal(AnnotationHandle handle);
int vertical(AnnotationHandle handle);

struct HandlePoint {
    AnnotationHandle handle;
    Point point;
    friend bool operator==(const HandlePoint&, const HandlePoint&) = default;
};
using HandleList = std::vector<HandlePoint>;

namespace AnnotationMath {

double distance(Point a, Point b);
// To the closed segment a-b (a zero-length segment is the point a).
double distanceToSegment(Point p, Point a, Point b);
// Null for no points; otherwise the span of the points (a single point gives size zero).
Rect rectEnclosing(const std::vector<Point>& points);
// The standardized rectangle with a and b as opposite corners.
Rect rectCorners(Point a, Point b);

Point quadPoint(Point from, Point control, Point to, double t);
Point quadTangent(Point from, Point control, Point to, double t);
// The control point of the curve from `from` to `to` through `mid` at t = 0.5.
Point quadControl(Point from, Point mid, Point to);
// Enclosing `from`, `to` and the curve at k/16, k = 1..15.
Rect quadBounds(Point from, Point control, Point to);
// The least distance to the 24 chords of the curve.
double distanceToQuad(Point p, Point from, Point control, Point to);
// p moved onto the nearest multiple of 45 degrees around a, at the same distance.
Point snap45(Point a, Point p);

double ellipseDistance(Point p, const Rect& rect);
// +infinity for no points.
double polylineDistance(Point p, const std::vector<Point>& points);

}  // namespace AnnotationMath

double paintedWidth(const Annotation& a);
Rect bounds(const Annotation& a);
// The whole shape moved by the vector; moved rectangles come out standardized.
Annotation moved(const Annotation& a, Point by);
AnnotationShape moved(const AnnotationShape& shape, Point by);
bool contains(const Annotation& a, Point p, double tolerance);
bool boundsContain(const Annotation& a, Point p, double padding);
HandleList boxHandles(const Rect& rect);
HandleList handles(const Annotation& a);
// The nearest handle within the tolerance (inclusive); ties go to the earlier one.
std::optional<AnnotationHandle> handleAt(const Annotation& a, Point p, double tolerance);

// The start of a step's tail, one point inside the rim of a badge of diameter D towards the tip; none
// when the tip lies within the badge or at most 2 points beyond its rim.
std::optional<Point> stepTailStart(Point center, Point tip, double diameter);
// The same with the annotation's own stroke.
std::optional<Point> stepTailStart(const Annotation& a, Point center, Point tip);

// The rounded-corner grip of a rectangle (or a sharp spotlight) at least 36 on its shorter side.
std::optional<Point> cornerRadiusHandlePoint(const Annotation& a);
// The radius a drag of the corner grip to p gives, in two decimals (0 below half a point).
double draggedCornerRadius(const Rect& rect, Point p);

// The frame of a text annotation after the box grip `handle` (on its bounds) is dragged to p.
Rect resizedTextFrame(const Annotation& a, AnnotationHandle handle, Point p);

// (round(0.35 fs), round(0.15 fs)): the plate's margins around a text frame.
Point textPlateMargins(double fontSize);
// 3.2 w + 6: the head length of an arrow of line width w.
double arrowHeadLength(double lineWidth);

}  // namespace qel
