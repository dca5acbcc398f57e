/*
 * Turns pointer gestures into shapes and shapes into path geometry. A press gives a starting
 * shape, pointer moves rebuild it from the press point and the current point, and a size test
 * tells whether the result is worth keeping; a click on an element can give a box instead.
 * Freehand strokes are the exception to rebuilding: they grow from the points in the shape passed
 * in, so the caller must hand back the previous result. The functions keep no state between calls.
 */
#include "Capture/AnnotationDrawing.h"

#include <cmath>
#include <numbers>

#include "platform/numeric/Numeric.h"
#include "platform/text/Characters.h"

namespace qel {

namespace AnnotationPath {

namespace {
// Tangent of 25 degrees, half the angle at an arrow's tip. Each wing lies this share of the head
// length to the side of the shaft.
constexpr double kTan25 = 0.46630765815499864;
}  // namespace

Point dragEnd(Point from, Point to, bool snap) { return snap ? AnnotationMath::snap45(from, to) : to; }

Rect dragRect(Point a, Point b, bool square) {
    if (square) {
        const double dx = std::fabs(b.x - a.x);
        const double dy = std::fabs(b.y - a.y);
        // The longer side sets the square, and each axis keeps its own direction from a. From (10,
        // 10) to (4, 30) the sides are 6 and 20, so b becomes (-10, 30). An axis without movement
        // counts as positive.
        const double s = dx <= dy ? dy : dx;
        b.x = b.x < a.x ? a.x - s : a.x + s;
        b.y = b.y < a.y ? a.y - s : a.y + s;
    }
    return AnnotationMath::rectCorners(a, b);
}

std::vector<Point> appending(std::vector<Point> points, Point p, double minimumDistance) {
    if (!points.empty() && AnnotationMath::distance(points.back(), p) < minimumDistance) return points;
    points.push_back(p);
    return points;
}

bool isSubstantial(const AnnotationShape& shape) {
    if (auto box = shape.boxRect()) return box->width() >= kMinimumExtent && box->height() >= kMinimumExtent;
    // The detour over the bend counts, since a curve may end close to where it began: ends 1 apart
    // with a bend 5 from both measure 10 and pass.
    const auto lineLong = [](Point from, Point to, const std::optional<Point>& bend) {
        double length = AnnotationMath::distance(from, to);
        if (bend) length = std::max(length, AnnotationMath::distance(from, *bend) + AnnotationMath::distance(*bend, to));
        return length >= kMinimumExtent;
    };
    if (auto* a = shape.as<AnnotationShape::Arrow>()) return lineLong(a->from, a->to, a->bend);
    if (auto* l = shape.as<AnnotationShape::Line>()) return lineLong(l->from, l->to, l->bend);
    // One point is enough, because smoothed gives a single point a path of its own.
    if (auto* points = shape.freehandPoints()) return !points->empty();
    if (auto* t = shape.as<AnnotationShape::Text>()) return !text::trimmingWhitespaceAndNewlines(t->text).empty();
    return true;  // a step
}

std::optional<Rect> elementBox(const std::vector<Rect>& rects, Point p, const Rect& within) {
    for (const Rect& r : rects) {
        if (!r.contains(p)) continue;
        const Rect c = r.intersection(within);
        // The first rectangle containing the point decides. If its visible part is too small the
        // answer is none and later rectangles are not tried, so the order of the list matters.
        if (c.isNull() || !(c.width() >= kMinimumExtent) || !(c.height() >= kMinimumExtent)) return std::nullopt;
        return c;
    }
    return std::nullopt;
}

std::vector<Segment> smoothed(const std::vector<Point>& p) {
    using K = Segment::Kind;
    if (p.empty()) return {};
    // A line back to the same point makes a zero-length stroke, which round caps show as a dot.
    if (p.size() == 1) return {{K::move, p[0], {}}, {K::line, p[0], {}}};
    std::vector<Segment> out{{K::move, p[0], {}}};
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        // Curves meet halfway between points, where both share a tangent, so the joins have no
        // corners. Points at 0, 10, 20 and 30 give curves ending at 15 and 25, then a line to 30.
        // Two points skip the loop and give a straight line.
        out.push_back({K::quad, {(p[i].x + p[i + 1].x) * 0.5, (p[i].y + p[i + 1].y) * 0.5}, p[i]});
    }
    out.push_back({K::line, p.back(), {}});
    return out;
}

std::optional<Arrow> arrow(Point a, Point b, double lineWidth, std::optional<double> headLength) {
    const double length = AnnotationMath::distance(a, b);
    // Guards the divisions by length below; the negated form also refuses NaN.
    if (!(length > 0)) return std::nullopt;
    const double h = headLength ? *headLength : arrowHeadLength(lineWidth);
    // A short arrow gets a smaller head: at length 10 a wanted head of 20 shrinks to 6.
    const double m = std::min(0.6 * length, h);
    const Point u{(b.x - a.x) / length, (b.y - a.y) / length};
    const Point base{b.x - m * u.x, b.y - m * u.y};
    const double w = m * kTan25;
    // The shaft ends inside the head, past its base and short of the tip, so it neither leaves a
    // gap nor blunts the point. From (0, 0) to (100, 0) with a head of 10, the base is at x 90,
    // the shaft ends at 92 and the wings lie about 4.66 to either side.
    return Arrow{{b.x - 0.8 * m * u.x, b.y - 0.8 * m * u.y},
                 {b, {base.x - w * u.y, base.y + w * u.x}, {base.x + w * u.y, base.y - w * u.x}}};
}

Rect textPlate(const Rect& frame, double fontSize) {
    const Point m = textPlateMargins(fontSize);
    return frame.insetBy(-m.x, -m.y);
}

double textPlateRadius(double fontSize) { return numeric::roundHalfAwayFromZero(0.3 * fontSize); }

}  // namespace AnnotationPath

std::optional<AnnotationShape> initialShape(AnnotationTool tool, Point p) {
    using S = AnnotationShape;
    // Boxes and lines start with no extent, so a press without a drag fails isSubstantial. Pen,
    // highlighter and step pass it from the start.
    const Rect dot(p, Size{0, 0});
    switch (tool) {
    case AnnotationTool::rectangle: return S{S::Rectangle{dot}};
    case AnnotationTool::ellipse: return S{S::Ellipse{dot}};
    case AnnotationTool::arrow: return S{S::Arrow{p, p, std::nullopt}};
    case AnnotationTool::line: return S{S::Line{p, p, std::nullopt}};
    case AnnotationTool::pen: return S{S::Pen{{p}}};
    case AnnotationTool::highlighter: return S{S::Highlighter{{p}}};
    case AnnotationTool::mosaic: return S{S::Mosaic{dot}};
    case AnnotationTool::spotlight: return S{S::Spotlight{dot}};
    case AnnotationTool::step: return S{S::Step{p, std::nullopt}};
    case AnnotationTool::select:
    case AnnotationTool::text: return std::nullopt;
    }
    return std::nullopt;
}

// Must name the same tools as the elementBox overload below, which answers none for the rest.
bool boxesElements(AnnotationTool tool) {
    return tool == AnnotationTool::rectangle || tool == AnnotationTool::ellipse || tool == AnnotationTool::mosaic ||
           tool == AnnotationTool::spotlight;
}

std::optional<AnnotationShape> elementBox(AnnotationTool tool, const Rect& r) {
    using S = AnnotationShape;
    switch (tool) {
    case AnnotationTool::rectangle: return S{S::Rectangle{r}};
    case AnnotationTool::ellipse: return S{S::Ellipse{r}};
    case AnnotationTool::mosaic: return S{S::Mosaic{r}};
    case AnnotationTool::spotlight: return S{S::Spotlight{r}};
    default: return std::nullopt;
    }
}

AnnotationShape dragged(const AnnotationShape& shape, Point a, Point b, bool constrained) {
    using S = AnnotationShape;
    const Point e = AnnotationPath::dragEnd(a, b, constrained);
    const Rect r = AnnotationPath::dragRect(a, b, constrained);
    const auto freehand = [&](const std::vector<Point>& points) {
        // Constraining drops the points gathered so far for a straight stroke from a to e. If that
        // result is passed back, a later free move goes on from those two points.
        return constrained ? std::vector<Point>{a, e} : AnnotationPath::appending(points, b, AnnotationPath::kFreehandThinning);
    };
    switch (shape.kind()) {
    case S::Kind::rectangle: return {S::Rectangle{r}};
    case S::Kind::ellipse: return {S::Ellipse{r}};
    case S::Kind::mosaic: return {S::Mosaic{r}};
    case S::Kind::spotlight: return {S::Spotlight{r}};
    case S::Kind::arrow: return {S::Arrow{a, e, std::nullopt}};
    case S::Kind::line: return {S::Line{a, e, std::nullopt}};
    case S::Kind::pen: return {S::Pen{freehand(std::get<S::Pen>(shape.value).points)}};
    case S::Kind::highlighter: return {S::Highlighter{freehand(std::get<S::Highlighter>(shape.value).points)}};
    case S::Kind::mosaicBrush: return {S::MosaicBrush{freehand(std::get<S::MosaicBrush>(shape.value).points)}};
    case S::Kind::text: return shape;
    case S::Kind::step: {
        std::optional<Point> tip;
        // A small wobble during a click leaves the step without a tip. The distance is taken to
        // the raw pointer, while the tip gets the snapped point.
        if (AnnotationMath::distance(a, b) > AnnotationPath::kClickReach) tip = e;
        return {S::Step{a, tip}};
    }
    }
    return shape;
}

}  // namespace qel
