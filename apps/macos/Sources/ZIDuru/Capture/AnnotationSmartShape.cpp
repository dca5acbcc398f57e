/*
 * Turns the sampled points of one stroke into a rectangle, an ellipse, a straight or bent line, or
 * nothing. `classify` measures the bounding box, the path length and the gap between the ends,
 * then hands the stroke to `closed` or `open`. That choice is final: a stroke taken as closed that
 * fits neither box shape is not tried as a line. No state is kept between calls.
 */
#include "Capture/AnnotationSmartShape.h"

#include <algorithm>
#include <cmath>

#include "Capture/AnnotationGeometry.h"

namespace qel::AnnotationSmartShape {

namespace {

namespace M = AnnotationMath;

// Compares two mean errors over the samples: `e`, the distance from the ellipse inscribed in the
// box, and `r`, the distance to the nearest box side.
std::optional<AnnotationShape> closed(const std::vector<Point>& points, const Rect& box) {
    const double w = box.width();
    const double h = box.height();
    if (!(w >= 16) || !(h >= 16)) return std::nullopt;
    const double cx = box.midX(), cy = box.midY(), a = w / 2, b = h / 2;
    double e = 0, r = 0;
    for (Point p : points) {
        const double dx = (p.x - cx) / std::max(a, 1.0);
        const double dy = (p.y - cy) / std::max(b, 1.0);
        // The radial error has no unit, so the shorter half-axis scales it to a length that can be
        // compared with `r`.
        e += std::fabs(std::sqrt(dx * dx + dy * dy) - 1) * std::min(a, b);
        r += std::min({std::fabs(p.x - box.minX()), std::fabs(p.x - box.maxX()), std::fabs(p.y - box.minY()),
                       std::fabs(p.y - box.maxY())});
    }
    const double n = static_cast<double>(points.size());
    e /= n;
    r /= n;
    // A 100 by 60 box gives max(13.2, 14) = 14; the stroke is dropped only when both errors exceed
    // it.
    const double tolerance = std::max(0.22 * std::min(w, h), 14.0);
    if (e > tolerance && r > tolerance) return std::nullopt;
    if (r < 0.92 * e) return AnnotationShape{AnnotationShape::Rectangle{box}};
    return AnnotationShape{AnnotationShape::Ellipse{box}};
}

std::optional<AnnotationShape> open(const std::vector<Point>& points, double length) {
    const Point first = points.front();
    const Point last = points.back();
    const double chord = M::distance(first, last);
    if (!(chord >= 20)) return std::nullopt;
    double farthest = 0;
    for (Point p : points) farthest = std::max(farthest, M::distanceToSegment(p, first, last));
    // For a chord of 200 the samples may stray 16 from it and the path may be 236 long.
    if (farthest <= std::max(0.08 * chord, 10.0) && length <= 1.18 * chord) {
        return AnnotationShape{AnnotationShape::Line{first, last, std::nullopt}};
    }
    if (points.size() < 8) return std::nullopt;
    const Point mid = points[points.size() / 2];
    const double offset = M::distanceToSegment(mid, first, last);
    // A chord of 100 accepts a bend 12 to 45 deep and a path of up to 138.
    if (!(offset >= 12) || !(offset <= 0.45 * chord) || !(length <= 1.38 * chord)) return std::nullopt;
    const Point control = M::quadControl(first, mid, last);
    double worst = 0;
    for (Point p : points) worst = std::max(worst, M::distanceToQuad(p, first, control, last));
    if (!(worst <= std::max(0.08 * chord, 12.0))) return std::nullopt;
    return AnnotationShape{AnnotationShape::Line{first, last, control}};
}

}  // namespace

std::optional<AnnotationShape> classify(const std::vector<Point>& points) {
    // The helpers rely on this check: they read the first and last point and divide by the count.
    if (points.size() < 6) return std::nullopt;
    const Rect box = M::rectEnclosing(points);
    const double diagonal = std::hypot(box.width(), box.height());
    if (!(diagonal >= kMinimumStrokeLength)) return std::nullopt;
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i) length += M::distance(points[i - 1], points[i]);
    if (!(length >= kMinimumStrokeLength)) return std::nullopt;
    const double gap = M::distance(points.front(), points.back());
    // A 100 by 60 box has a diagonal of about 116.6, so closed means a gap of at most 32.7 and a
    // path of at least 221.6.
    if (gap <= std::max(0.28 * diagonal, 24.0) && length >= 1.9 * diagonal) return closed(points, box);
    return open(points, length);
}

}  // namespace qel::AnnotationSmartShape
