/*
 * Answers the geometric questions an editor asks about one annotation, without keeping any state
 * between calls. paintedWidth supplies the stroke width that bounds adds around a shape and that
 * contains adds to the tolerance. bounds in turn serves boundsContain, the hit test and grips of
 * text, and resizedTextFrame, so those agree on where the plate ends. handleAt searches the list
 * that handles builds. Functions that walk the kinds test them one by one and treat what is left
 * as a step.
 */
#include "Capture/AnnotationGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

using Shape = AnnotationShape;


Rect outset(const Rect& r, double d) { return r.insetBy(-d, -d); }

// Tests the outline of a rectangle, not its inside: p must lie within r outside the edge but not
// deeper than r inside it. For a 100 by 50 rectangle at the origin and r = 4, (2, 25) hits, while
// (50, 25) lies in the hollow and misses.
bool inBand(const Rect& rect, Point p, double r) {
    const Rect outer = outset(rect, r);
    if (!outer.contains(p)) return false;
    const Rect inner = rect.insetBy(r, r);
    // When the inset leaves no hollow, the whole outer rectangle counts, so a small box can be hit
    // anywhere.
    if (inner.isNull()) return true;
    return !inner.contains(p);
}

// The bend is the control point of a quadratic curve, so the curve is pulled towards it without
// passing through it. The box therefore comes from samples of the curve and does not take in the
// bend itself.
Rect lineBase(Point from, Point to, const std::optional<Point>& bend) {
    if (bend) return AnnotationMath::quadBounds(from, *bend, to);
    return AnnotationMath::rectCorners(from, to);
}

double lineDistance(Point p, Point from, Point to, const std::optional<Point>& bend) {
    if (bend) return AnnotationMath::distanceToQuad(p, from, *bend, to);
    return AnnotationMath::distanceToSegment(p, from, to);
}

Rect movedRect(const Rect& r, Point by) {
    // A null rectangle stays null instead of being standardized and shifted into an ordinary one.
    if (r.isNull()) return r;
    return r.standardized().offsetBy(by.x, by.y);
}

std::vector<Point> movedPoints(const std::vector<Point>& points, Point by) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (Point p : points) out.push_back(p + by);
    return out;
}

std::optional<Point> movedPoint(const std::optional<Point>& p, Point by) {
    if (!p) return std::nullopt;
    return *p + by;
}

Rect badge(Point center, double diameter) {
    return Rect(center.x - diameter / 2, center.y - diameter / 2, diameter, diameter);
}

}  // namespace

// The cast is right only because both enums list the eight box grips in the same order and left is
// the last of them. A value inserted before left in one enum alone would shift the mapping.
std::optional<SelectionHandle> boxHandle(AnnotationHandle handle) {
    const auto raw = static_cast<int>(handle);
    if (raw > static_cast<int>(AnnotationHandle::left)) return std::nullopt;
    return static_cast<SelectionHandle>(raw);
}

int horizontal(AnnotationHandle handle) {
    switch (handle) {
    case AnnotationHandle::topLeft:
    case AnnotationHandle::bottomLeft:
    case AnnotationHandle::left: return -1;
    case AnnotationHandle::topRight:
    case AnnotationHandle::right:
    case AnnotationHandle::bottomRight: return 1;
    // Besides top and bottom, the start, end, bend and cornerRadius grips land here, as they pull
    // no vertical edge.
    default: return 0;
    }
}

int vertical(AnnotationHandle handle) {
    switch (handle) {
    case AnnotationHandle::topLeft:
    case AnnotationHandle::top:
    case AnnotationHandle::topRight: return -1;
    case AnnotationHandle::bottomRight:
    case AnnotationHandle::bottom:
    case AnnotationHandle::bottomLeft: return 1;
    default: return 0;
    }
}

namespace AnnotationMath {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

double distanceToSegment(Point p, Point a, Point b) {
    const Point d = b - a;
    // This is the squared length, which makes t below the fraction of the way from a to b without
    // a square root.
    const double length = d.x * d.x + d.y * d.y;
    Point nearest = a;
    // The check avoids dividing by zero when a and b coincide; nearest then stays at a.
    if (length > 0) {
        double t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / length;
        // Clamping keeps the nearest point on the segment rather than on its endless line. With a
        // (0, 0), b (10, 0) and p (13, 4), t is 1.3 and becomes 1, the nearest point is b and the
        // distance is 5.
        if (t < 0) t = 0;
        if (t >= 1) t = 1;
        nearest = a + t * d;
    }
    return distance(p, nearest);
}

Rect rectEnclosing(const std::vector<Point>& points) {
    if (points.empty()) return Rect::null();
    // Starting from the first point rather than from zero keeps the origin out of the box when it
    // is not among the points.
    double x1 = points[0].x, y1 = points[0].y, x2 = x1, y2 = y1;
    for (Point p : points) {
        x1 = std::min(x1, p.x);
        y1 = std::min(y1, p.y);
        x2 = std::max(x2, p.x);
        y2 = std::max(y2, p.y);
    }
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

Rect rectCorners(Point a, Point b) {
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

// The three weights add up to 1; t = 0 gives from and t = 1 gives to.
Point quadPoint(Point from, Point control, Point to, double t) {
    const double u = 1 - t;
    return (u * u) * from + (2 * u * t) * control + (t * t) * to;
}

// The derivative of the curve, not scaled to unit length. It is the zero vector at t = 0 when
// control equals from, so a caller that needs a direction must allow for that.
Point quadTangent(Point from, Point control, Point to, double t) {
    return (2 * (1 - t)) * (control - from) + (2 * t) * (to - control);
}

// Solves mid = from/4 + control/2 + to/4 for the control point. From (0, 0) through (5, 4) to (10,
// 0), the control point is (5, 8).
Point quadControl(Point from, Point mid, Point to) { return 2 * mid - 0.5 * (from + to); }

Rect quadBounds(Point from, Point control, Point to) {
    std::vector<Point> points{from, to};
    // The two ends are already in the list, so the samples run from 1/16 to 15/16.
    for (int k = 1; k <= 15; ++k) points.push_back(quadPoint(from, control, to, k / 16.0));
    return rectEnclosing(points);
}

double distanceToQuad(Point p, Point from, Point control, Point to) {
    double best = std::numeric_limits<double>::infinity();
    Point previous = from;
    for (int i = 1; i <= 24; ++i) {
        const Point next = quadPoint(from, control, to, i / 24.0);
        best = std::min(best, distanceToSegment(p, previous, next));
        // Each chord starts where the last one ended, so the chords leave no gaps along the curve.
        previous = next;
    }
    return best;
}

Point snap45(Point a, Point p) {
    const double d = distance(a, p);
    const double theta = std::atan2(p.y - a.y, p.x - a.x);
    const double quarter = std::numbers::pi / 4;
    // The angle is counted in eighths of a turn, rounded to a whole count and turned back. For p
    // at (10, 3) from a, about 16.7 degrees is 0.37 of a step, so it snaps to 0 and p lands about
    // 10.44 to the right. When p equals a, the distance is 0 and the result is a.
    const double snapped = numeric::roundHalfAwayFromZero(theta / quarter) * quarter;
    return {a.x + d * std::cos(snapped), a.y + d * std::sin(snapped)};
}

// Measures along the ray from the centre through p, not to the closest point of the curve. The two
// agree on the axes but can differ elsewhere. For a 100 by 60 box at the origin and p (50, 10), d
// is 20 and rho is 30, which gives 10.
double ellipseDistance(Point p, const Rect& rect) {
    const double a = rect.width() / 2;
    const double b = rect.height() / 2;
    const Point c{rect.midX(), rect.midY()};
    if (a > 0 && b > 0) {
        const Point v = p - c;
        const double d = std::hypot(v.x, v.y);
        if (d > 0) {
            const Point u{v.x / d, v.y / d};
            // rho is the distance from the centre to the ellipse in the direction u.
            const double rho = 1 / std::sqrt((u.x / a) * (u.x / a) + (u.y / b) * (u.y / b));
            return std::fabs(d - rho);
        }
        // At the exact centre there is no direction to follow, so the shorter half axis is the
        // answer.
        return std::min(a, b);
    }
    // An ellipse without width or height has collapsed to a line, and dividing by a or b would
    // fail, so it is measured as a segment.
    return distanceToSegment(p, {rect.minX(), rect.minY()}, {rect.maxX(), rect.maxY()});
}

double polylineDistance(Point p, const std::vector<Point>& points) {
    if (points.empty()) return std::numeric_limits<double>::infinity();
    // A single point has no segments; without this case the loop would not run and a lone dot
    // would be infinitely far away.
    if (points.size() == 1) return distance(p, points[0]);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        best = std::min(best, distanceToSegment(p, points[i], points[i + 1]));
    }
    return best;
}

}  // namespace AnnotationMath

// The result is a pair of margins, x for left and right and y for top and bottom. A font size of
// 16 gives 5.6 and 2.4, rounded to 6 and 2.
Point textPlateMargins(double fontSize) {
    return {numeric::roundHalfAwayFromZero(0.35 * fontSize), numeric::roundHalfAwayFromZero(0.15 * fontSize)};
}

double arrowHeadLength(double lineWidth) { return 3.2 * lineWidth + 6; }

double paintedWidth(const Annotation& a) {
    switch (a.shape.kind()) {
    case Shape::Kind::rectangle:
    case Shape::Kind::ellipse:
    case Shape::Kind::arrow:
    case Shape::Kind::line:
    case Shape::Kind::pen: return a.style.stroke.lineWidth();
    case Shape::Kind::highlighter:
    case Shape::Kind::mosaicBrush: return a.style.stroke.highlighterWidth();
    // Text, mosaic, spotlight and step have no stroke around an outline; bounds and contains work
    // out their extents separately.
    default: return 0;
    }
}

std::optional<Point> stepTailStart(Point center, Point tip, double diameter) {
    const double radius = diameter / 2;
    const double d = AnnotationMath::distance(center, tip);
    // Written as a negated comparison so that a distance that is not a number also gives no tail.
    // The division by d below relies on this test as well, since it rules out d = 0.
    if (!(d > radius + 2)) return std::nullopt;
    // With a diameter of 22 and a tip 40 to the right, the factor is 10/40 and the tail starts 10
    // from the centre, under a rim at 11.
    return center + ((radius - 1) / d) * (tip - center);
}

std::optional<Point> stepTailStart(const Annotation& a, Point center, Point tip) {
    return stepTailStart(center, tip, a.style.stroke.stepDiameter());
}

Rect bounds(const Annotation& a) {
    const double w = paintedWidth(a);
    const Shape& s = a.shape;
    // The stroke is centred on the edge, so only half of its width lies outside the rectangle.
    if (auto* r = s.as<Shape::Rectangle>()) return outset(r->rect, w / 2);
    if (auto* r = s.as<Shape::Ellipse>()) return outset(r->rect, w / 2);
    if (auto* points = s.freehandPoints()) {
        const Rect r = AnnotationMath::rectEnclosing(*points);
        // An empty stroke has null bounds, and growing them could turn nothing into a small box.
        return r.isNull() ? r : outset(r, w / 2);
    }
    if (auto* r = s.as<Shape::Mosaic>()) return r->rect;
    if (auto* r = s.as<Shape::Spotlight>()) return r->rect;
    if (auto* t = s.as<Shape::Text>()) {
        // The frame holds the text alone; the plate, when there is one, reaches beyond it by the
        // margins.
        if (!a.style.hasTextPlate()) return t->frame;
        const Point m = textPlateMargins(a.style.textFontSize());
        return t->frame.insetBy(-m.x, -m.y);
    }
    if (auto* l = s.as<Shape::Line>()) return outset(lineBase(l->from, l->to, l->bend), w / 2);
    if (auto* l = s.as<Shape::Arrow>()) {
        // The head can point in any direction, so its full length is added on every side. At a
        // width of 4 that is 18.8 against a half width of 2.
        return outset(lineBase(l->from, l->to, l->bend), std::max(w / 2, arrowHeadLength(w)));
    }
    // The other kinds have all returned by now. std::get throws for anything but a step, so a new
    // kind needs its own branch above.
    const auto& step = std::get<Shape::Step>(s.value);
    const double diameter = a.style.stroke.stepDiameter();
    const Rect square = badge(step.center, diameter);
    // A tip too close to the badge gives no tail, so it must not widen the bounds either; contains
    // applies the same test.
    if (!step.tip || !stepTailStart(a, step.center, *step.tip)) return square;
    const Rect tail = outset(AnnotationMath::rectCorners(step.center, *step.tip), a.style.stroke.stepTailHeadLength());
    return tail.unionWith(square);
}

// Chooses what to shift from the members a kind has, at compile time. A kind with none of the
// tested members falls to the last branch and must have center and tip, otherwise it does not
// compile.
AnnotationShape moved(const AnnotationShape& shape, Point by) {
    return std::visit(
        [&](const auto& k) -> AnnotationShape {
            using K = std::decay_t<decltype(k)>;
            // Starting from a copy carries over members that do not move, such as the string of a
            // text.
            K out = k;
            if constexpr (requires { out.rect; }) {
                out.rect = movedRect(k.rect, by);
            } else if constexpr (requires { out.points; }) {
                out.points = movedPoints(k.points, by);
            } else if constexpr (requires { out.frame; }) {
                out.frame = movedRect(k.frame, by);
            } else if constexpr (requires { out.bend; }) {
                out.from = k.from + by;
                out.to = k.to + by;
                out.bend = movedPoint(k.bend, by);
            } else {
                out.center = k.center + by;
                out.tip = movedPoint(k.tip, by);
            }
            return AnnotationShape{out};
        },
        shape.value);
}

Annotation moved(const Annotation& a, Point by) { return Annotation{a.id, moved(a.shape, by), a.style}; }

bool contains(const Annotation& a, Point p, double tolerance) {
    // The tolerance is added to half the painted width, so a thick stroke can be hit across all of
    // its paint. For spotlight the width is 0 and the band is the tolerance alone.
    const double r = tolerance + paintedWidth(a) / 2;
    const Shape& s = a.shape;
    if (auto* k = s.as<Shape::Rectangle>()) return inBand(k->rect, p, r);
    if (auto* k = s.as<Shape::Spotlight>()) return inBand(k->rect, p, r);
    if (auto* k = s.as<Shape::Ellipse>()) return AnnotationMath::ellipseDistance(p, k->rect) <= r;
    if (auto* k = s.as<Shape::Arrow>()) return lineDistance(p, k->from, k->to, k->bend) <= r;
    if (auto* k = s.as<Shape::Line>()) return lineDistance(p, k->from, k->to, k->bend) <= r;
    // The empty check makes a stroke without points miss even when the tolerance is infinite.
    if (auto* points = s.freehandPoints()) return !points->empty() && AnnotationMath::polylineDistance(p, *points) <= r;
    // Text and mosaic are hit anywhere inside, unlike the outlined shapes; for text the area
    // includes the plate.
    if (s.as<Shape::Text>()) return outset(bounds(a), tolerance).contains(p);
    if (auto* k = s.as<Shape::Mosaic>()) return outset(k->rect, tolerance).contains(p);
    const auto& step = std::get<Shape::Step>(s.value);
    const double diameter = a.style.stroke.stepDiameter();
    if (AnnotationMath::distance(p, step.center) <= diameter / 2 + tolerance) return true;
    if (!step.tip || !stepTailStart(a, step.center, *step.tip)) return false;
    // Measured from the centre rather than from the tail's start, which changes little because the
    // badge around the centre has already been tested.
    return AnnotationMath::distanceToSegment(p, step.center, *step.tip) <= a.style.stroke.stepTailWidth() / 2 + tolerance;
}

bool boundsContain(const Annotation& a, Point p, double padding) { return outset(bounds(a), padding).contains(p); }

// Lists the grips clockwise from the top left. The order matters to handleAt, which settles ties
// by it.
HandleList boxHandles(const Rect& rect) {
    const double x1 = rect.minX(), x2 = rect.maxX(), xm = rect.midX();
    const double y1 = rect.minY(), y2 = rect.maxY(), ym = rect.midY();
    return {{AnnotationHandle::topLeft, {x1, y1}},     {AnnotationHandle::top, {xm, y1}},
            {AnnotationHandle::topRight, {x2, y1}},    {AnnotationHandle::right, {x2, ym}},
            {AnnotationHandle::bottomRight, {x2, y2}}, {AnnotationHandle::bottom, {xm, y2}},
            {AnnotationHandle::bottomLeft, {x1, y2}},  {AnnotationHandle::left, {x1, ym}}};
}

// The bend and cornerRadius grips are never in this list; the latter has its own function,
// cornerRadiusHandlePoint.
HandleList handles(const Annotation& a) {
    const Shape& s = a.shape;
    if (auto box = s.boxRect()) return boxHandles(*box);
    if (auto* k = s.as<Shape::Arrow>()) return {{AnnotationHandle::start, k->from}, {AnnotationHandle::end, k->to}};
    if (auto* k = s.as<Shape::Line>()) return {{AnnotationHandle::start, k->from}, {AnnotationHandle::end, k->to}};
    if (auto* k = s.as<Shape::Step>()) {
        if (!k->tip) return {};
        return {{AnnotationHandle::start, k->center}, {AnnotationHandle::end, *k->tip}};
    }
    // Text has grips only when fixedWidth is set. They sit on the bounds, plate included, which is
    // the box resizedTextFrame starts from.
    if (s.as<Shape::Text>() && a.style.fixedWidth) return boxHandles(bounds(a));
    return {};
}

std::optional<AnnotationHandle> handleAt(const Annotation& a, Point p, double tolerance) {
    std::optional<AnnotationHandle> best;
    double bestDistance = 0;
    for (const HandlePoint& h : handles(a)) {
        const double d = AnnotationMath::distance(p, h.point);
        if (!(d <= tolerance)) continue;
        // The strict comparison keeps the earlier grip on a tie. On a box of zero size all eight
        // coincide and topLeft wins.
        if (!best || d < bestDistance) {
            best = h.handle;
            bestDistance = d;
        }
    }
    return best;
}

std::optional<Point> cornerRadiusHandlePoint(const Annotation& a) {
    std::optional<Rect> rect;
    if (auto* k = a.shape.as<Shape::Rectangle>()) rect = k->rect;
    if (auto* k = a.shape.as<Shape::Spotlight>(); k && a.style.spotlightShape == AnnotationSpotlightShape::sharp) {
        rect = k->rect;
    }
    if (!rect) return std::nullopt;
    const double m = std::min(rect->width(), rect->height());
    if (!(m >= 36)) return std::nullopt;
    // The grip sits this far in from the left and top edges, at least 10 so that it stays clear of
    // the corner, at most half the shorter side. A 100 by 40 box with radius 0 puts it at 10, with
    // radius 30 at 20.
    const double rho = std::min(m * 0.5, std::max(a.style.cornerRadiusFor(*rect), 10.0));
    return Point{rect->minX() + rho, rect->minY() + rho};
}

double draggedCornerRadius(const Rect& rect, Point p) {
    const double maxRadius = std::max(0.0, std::min(rect.width(), rect.height()) * 0.5);
    const double dx = std::max(0.0, p.x - rect.minX());
    const double dy = std::max(0.0, p.y - rect.minY());
    // The mean of both offsets lets a drag along either axis change the radius. On a 100 by 40 box
    // at the origin, p (12, 9) gives 10.5 and p (60, 30) is capped at 20.
    const double rho = std::min(maxRadius, (dx + dy) / 2);
    if (!(rho >= 0.5)) return 0;
    return roundedTo(rho, 2);
}

// Works on the bounds, where the grips are, and takes the plate's margins off again at the end. At
// a font size of 20 with a plate, the margins are 7 and 3, so a dragged box of 114 by 46 gives a
// frame of 100 by 40, if the minimum width allows it.
Rect resizedTextFrame(const Annotation& a, AnnotationHandle handle, Point p) {
    const Rect b = bounds(a);
    double left = b.minX(), top = b.minY(), right = b.maxX(), bottom = b.maxY();
    if (horizontal(handle) < 0) left = p.x;
    if (horizontal(handle) > 0) right = p.x;
    if (vertical(handle) < 0) top = p.y;
    if (vertical(handle) > 0) bottom = p.y;
    // A grip dragged past the opposite edge swaps the two sides instead of giving a negative size.
    const Rect box(std::min(left, right), std::min(top, bottom), std::fabs(left - right), std::fabs(top - bottom));
    const double fs = a.style.textFontSize();
    const Point m = a.style.hasTextPlate() ? textPlateMargins(fs) : Point{0, 0};
    // The origin follows the box even when a minimum applies, so a frame held at its minimum
    // extends to the right and down from there. The minimum width grows with the font size.
    return Rect(box.origin.x + m.x, box.origin.y + m.y,
                std::max(box.size.width - 2 * m.x, Annotation::kMinimumTextBoxWidth * fs),
                std::max(box.size.height - 2 * m.y, 1.0));
}

}  // namespace qel
