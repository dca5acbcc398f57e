/*
 * Computes where an annotation's grips sit and what the annotation becomes when one is dragged to
 * a point. Callers get the grips from interactiveHandles and pass the chosen one to resized, which
 * returns a new annotation and leaves its argument untouched. The shorter resized moves edges or
 * end points plainly; the longer one adds the constrained and centered modes, bending of lines,
 * and adding or removing a step's tail. Shapes without grips, such as freehand strokes, come back
 * unchanged.
 */
#include "Capture/AnnotationResize.h"

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

using Shape = AnnotationShape;

Point midpoint(Point a, Point b) { return 0.5 * (a + b); }

// The edges the grip drives follow p; a drag past the opposite edge flips the box.
Rect edgeDragged(const Rect& rect, AnnotationHandle handle, Point p) {
    // Only the driven sides change: a box spanning x 10 to 30 whose left grip goes to 50 ends up
    // spanning 30 to 50, with a positive width.
    double left = rect.minX(), top = rect.minY(), right = rect.maxX(), bottom = rect.maxY();
    if (horizontal(handle) < 0) left = p.x;
    if (horizontal(handle) > 0) right = p.x;
    if (vertical(handle) < 0) top = p.y;
    if (vertical(handle) > 0) bottom = p.y;
    return Rect(std::min(left, right), std::min(top, bottom), std::fabs(left - right), std::fabs(top - bottom));
}

// Keeps the centre fixed and works in half extents, so the side opposite the grip mirrors the
// pointer. An axis the grip does not drive keeps its size unless constrained.
Rect centeredBox(const Rect& rect, AnnotationHandle handle, Point p, bool constrained) {
    const double cx = rect.midX(), cy = rect.midY(), w = rect.width(), h = rect.height();
    const bool drivesX = horizontal(handle) != 0;
    const bool drivesY = vertical(handle) != 0;
    double hw = drivesX ? std::fabs(p.x - cx) : w / 2;
    double hh = drivesY ? std::fabs(p.y - cy) : h / 2;
    if (constrained) {
        if (drivesX && drivesY) {
            hw = hh = std::max(hw, hh);
        } else if (drivesY) {
            // An edge grip scales the other axis to keep the proportions: a 40 by 20 box with hh
            // dragged to 30 gets hw 60, so 120 by 60. The floor of 1 prevents division by zero for
            // a flat box.
            hw = w / std::max(1.0, h) * hh;
        } else if (drivesX) {
            hh = h / std::max(1.0, w) * hw;
        }
    }
    return Rect(cx - hw, cy - hh, 2 * hw, 2 * hh);
}

// The square anchored at the corner opposite the grip, opening towards the pointer's quadrant.
Rect anchoredSquare(const Rect& rect, AnnotationHandle handle, Point p) {
    const Point anchor{horizontal(handle) < 0 ? rect.maxX() : rect.minX(), vertical(handle) < 0 ? rect.maxY() : rect.minY()};
    // The larger distance sets the side: from an anchor at (0, 0), a pointer at (30, -10) gives s
    // 30 and the corner (30, -30).
    const double s = std::max(std::fabs(p.x - anchor.x), std::fabs(p.y - anchor.y));
    const Point corner{p.x < anchor.x ? anchor.x - s : anchor.x + s, p.y < anchor.y ? anchor.y - s : anchor.y + s};
    return AnnotationMath::rectCorners(anchor, corner);
}

// Centering takes precedence over the anchored square. Without it, constrained affects corner
// grips only, and an edge grip drags freely.
Rect boxResized(const Rect& rect, AnnotationHandle handle, Point p, bool constrained, bool centered) {
    if (centered) return centeredBox(rect, handle, p, constrained);
    if (constrained && isCornerHandle(handle)) return anchoredSquare(rect, handle, p);
    return edgeDragged(rect, handle, p);
}

// Moves one end of a line or arrow, or reshapes its curve through the bend grip. Any grip other
// than bend and start is treated as the end.
template <class L>
L lineResized(L line, AnnotationHandle handle, Point p, bool constrained) {
    const Point chordMid = midpoint(line.from, line.to);
    if (handle == AnnotationHandle::bend) {
        // Dropping the grip close to the middle of the chord makes the line straight again by
        // clearing the bend.
        if (AnnotationMath::distance(p, chordMid) <= kStraightenReach) {
            line.bend.reset();
        } else {
            line.bend = AnnotationMath::quadControl(line.from, p, line.to);
        }
        return line;
    }
    const bool start = handle == AnnotationHandle::start;
    const Point anchor = start ? line.to : line.from;
    const Point q = constrained ? AnnotationMath::snap45(anchor, p) : p;
    // The bend shifts by as much as the chord's midpoint, so the curve follows the moved end.
    // Dragging the end from (10, 0) to (20, 0) with the start at (0, 0) shifts it by (5, 0). This
    // must use the midpoint taken before the end is overwritten.
    if (line.bend) line.bend = *line.bend + (midpoint(q, anchor) - chordMid);
    (start ? line.from : line.to) = q;
    return line;
}

// The plain variant: no snapping, and a stored bend stays where it is.
template <class L>
L lineDragged(L line, AnnotationHandle handle, Point p) {
    (handle == AnnotationHandle::start ? line.from : line.to) = p;
    return line;
}

template <class B>
B withRect(B box, const Rect& rect) {
    box.rect = rect;
    return box;
}

// Carries over the id and style, so the result is still the same annotation to anything that looks
// it up by id.
Annotation withShape(const Annotation& a, Shape::Value shape) { return Annotation{a.id, Shape{std::move(shape)}, a.style}; }

}  // namespace

bool isCornerHandle(AnnotationHandle handle) { return horizontal(handle) != 0 && vertical(handle) != 0; }

// The grip sits on the curve at parameter 0.5, not at the stored bend, which is a control point.
// Arrows and lines always yield a value, and interactiveHandles relies on that when it
// dereferences the result.
std::optional<Point> curveBendHandlePoint(const Annotation& a) {
    auto bendPoint = [](Point from, Point to, const std::optional<Point>& bend) {
        if (!bend) return midpoint(from, to);
        return AnnotationMath::quadPoint(from, *bend, to, 0.5);
    };
    if (auto* k = a.shape.as<Shape::Arrow>()) return bendPoint(k->from, k->to, k->bend);
    if (auto* k = a.shape.as<Shape::Line>()) return bendPoint(k->from, k->to, k->bend);
    return std::nullopt;
}

HandleList interactiveHandles(const Annotation& a) {
    const Shape& s = a.shape;
    if (auto box = s.boxRect()) return boxHandles(*box);
    if (auto* k = s.as<Shape::Arrow>()) {
        return {{AnnotationHandle::start, k->from}, {AnnotationHandle::end, k->to}, {AnnotationHandle::bend, *curveBendHandlePoint(a)}};
    }
    if (auto* k = s.as<Shape::Line>()) {
        return {{AnnotationHandle::start, k->from}, {AnnotationHandle::end, k->to}, {AnnotationHandle::bend, *curveBendHandlePoint(a)}};
    }
    if (auto* k = s.as<Shape::Step>()) {
        if (k->tip) return {{AnnotationHandle::start, k->center}, {AnnotationHandle::end, *k->tip}};
        // Without a tip, the end grip floats to the right of the disc, beyond its radius, so that
        // a tail can be pulled out of it.
        const double reach = a.style.stroke.stepDiameter() / 2 + kStepTailGripOffset;
        return {{AnnotationHandle::end, {k->center.x + reach, k->center.y}}};
    }
    if (s.as<Shape::Text>()) {
        const Rect b = bounds(a);
        // Text of fixed width has the full set of box grips; other text offers only its two sides,
        // the same two that the longer resized accepts for it.
        if (a.style.fixedWidth) return boxHandles(b);
        return {{AnnotationHandle::right, {b.maxX(), b.midY()}}, {AnnotationHandle::left, {b.minX(), b.midY()}}};
    }
    return {};
}

// Leaves a step without a tip and text without a fixed width unchanged, and ignores the corner
// radius grip.
Annotation resized(const Annotation& a, AnnotationHandle handle, Point p) {
    if (handle == AnnotationHandle::cornerRadius) return a;
    const Shape& s = a.shape;
    if (auto* k = s.as<Shape::Rectangle>()) return withShape(a, withRect(*k, edgeDragged(k->rect, handle, p)));
    if (auto* k = s.as<Shape::Ellipse>()) return withShape(a, withRect(*k, edgeDragged(k->rect, handle, p)));
    if (auto* k = s.as<Shape::Mosaic>()) return withShape(a, withRect(*k, edgeDragged(k->rect, handle, p)));
    if (auto* k = s.as<Shape::Spotlight>()) return withShape(a, withRect(*k, edgeDragged(k->rect, handle, p)));
    if (auto* k = s.as<Shape::Arrow>()) return withShape(a, lineDragged(*k, handle, p));
    if (auto* k = s.as<Shape::Line>()) return withShape(a, lineDragged(*k, handle, p));
    if (auto* k = s.as<Shape::Step>()) {
        if (!k->tip) return a;
        Shape::Step step = *k;
        (handle == AnnotationHandle::start ? step.center : *step.tip) = p;
        return withShape(a, step);
    }
    if (auto* k = s.as<Shape::Text>()) {
        if (!a.style.fixedWidth) return a;
        return withShape(a, Shape::Text{k->text, resizedTextFrame(a, handle, p)});
    }
    return a;
}

// The modes reach only some shapes: centered affects boxes alone, while constrained also snaps
// line ends and step tips. Text ignores both.
Annotation resized(const Annotation& a, AnnotationHandle handle, Point p, bool constrained, bool centered) {
    const Shape& s = a.shape;
    if (auto* k = s.as<Shape::Rectangle>()) return withShape(a, withRect(*k, boxResized(k->rect, handle, p, constrained, centered)));
    if (auto* k = s.as<Shape::Ellipse>()) return withShape(a, withRect(*k, boxResized(k->rect, handle, p, constrained, centered)));
    if (auto* k = s.as<Shape::Mosaic>()) return withShape(a, withRect(*k, boxResized(k->rect, handle, p, constrained, centered)));
    if (auto* k = s.as<Shape::Spotlight>()) return withShape(a, withRect(*k, boxResized(k->rect, handle, p, constrained, centered)));
    if (auto* k = s.as<Shape::Arrow>()) return withShape(a, lineResized(*k, handle, p, constrained));
    if (auto* k = s.as<Shape::Line>()) return withShape(a, lineResized(*k, handle, p, constrained));
    if (auto* k = s.as<Shape::Step>()) {
        Shape::Step step = *k;
        // Moving the centre leaves an existing tip in place, so the tail stretches or turns
        // instead of travelling along.
        if (handle != AnnotationHandle::end) {
            step.center = p;
            return withShape(a, step);
        }
        const Point q = constrained ? AnnotationMath::snap45(step.center, p) : p;
        // Measured after snapping. With a diameter of 20, a tip 12 or less from the centre removes
        // the tail; farther out it is set, even if the step had none.
        if (AnnotationMath::distance(step.center, q) <= a.style.stroke.stepDiameter() / 2 + 2) {
            step.tip.reset();
        } else {
            step.tip = q;
        }
        return withShape(a, step);
    }
    if (s.as<Shape::Text>()) {
        if (a.style.fixedWidth) return resized(a, handle, p);
        if (handle != AnnotationHandle::left && handle != AnnotationHandle::right) return a;
        // Dragging a side turns the text into a fixed-width one. The flag must be set on the copy
        // before the call, because the shorter resized returns text without it unchanged.
        Annotation fixed = a;
        fixed.style.fixedWidth = true;
        return resized(fixed, handle, p);
    }
    return a;
}

}  // namespace qel
