/*
 * Turns pointer drags and size changes into selection rectangles that respect the bounds and the
 * displays' pixel grids. drag decides at the press whether a gesture resizes, moves or creates,
 * and stores the starting state; rect then computes each result from that state and the current
 * pointer, so rounding does not build up during a drag. Paths that change the size end in
 * snappedEdges, often through settled, while moves and nudges end in placed, which leaves the size
 * alone. The pixel size comes from scaleOf and depends on the displays a rectangle touches.
 */
#include "Capture/SelectionModel.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

using H = SelectionHandle;

// The order settles ties in handle, where the earlier entry wins: on a selection of zero size all
// grips coincide and topLeft is taken.
constexpr H kHandles[] = {H::topLeft, H::top, H::topRight, H::right, H::bottomRight, H::bottom, H::bottomLeft, H::left};

// A corner belongs to two of these edge tests and a side grip to one, which lets resizing treat
// the axes separately.
bool onLeftEdge(H h) { return h == H::topLeft || h == H::bottomLeft || h == H::left; }
bool onRightEdge(H h) { return h == H::topRight || h == H::right || h == H::bottomRight; }
bool onTopEdge(H h) { return h == H::topLeft || h == H::top || h == H::topRight; }
bool onBottomEdge(H h) { return h == H::bottomRight || h == H::bottom || h == H::bottomLeft; }
bool isCorner(H h) { return h == H::topLeft || h == H::topRight || h == H::bottomRight || h == H::bottomLeft; }

// Lower limit first, then upper; NaN limits pass the value through rather than trap.
double limited(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// At scale 2, an edge at 10.3 becomes 20.6 pixels, rounds to 21 and returns as 10.5. The scale
// must not be zero; callers test it first.
double onGrid(double edge, double scale) { return numeric::roundHalfAwayFromZero(edge * scale) / scale; }

// Shrink the half size that is too long for the ratio; halves of at most 1 compare as 1.
void refit(double& hw, double& hh, double r) {
    // For a ratio of 2, halves of 100 and 30 are too wide and become 60 and 30.
    const bool wider = hh <= 1 ? hw > r : hw / hh > r;
    if (wider) {
        hw = r * hh;
    } else {
        hh = hw / r;
    }
}

}  // namespace

// The selection handles are the box grips of the same name, in the same order.
Point handlePoint(SelectionHandle handle, const Rect& rect) { return boxHandles(rect)[static_cast<std::size_t>(handle)].point; }

// Only the fields that the kind uses are compared, so two resizes are equal whatever their points
// hold.
bool operator==(const SelectionDrag& a, const SelectionDrag& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case SelectionDrag::Kind::create: return a.point == b.point;
    case SelectionDrag::Kind::move: return a.point == b.point && a.original.equalTo(b.original);
    case SelectionDrag::Kind::resize: return a.handle == b.handle && a.original.equalTo(b.original);
    }
    return false;
}

// A zero, negative or NaN scale becomes 1, so that dividing by it later gives a usable pixel size.
SelectionModel::Display::Display(const Rect& frame, double scale) : frame(frame), scale(scale > 0 ? scale : 1) {}

bool operator==(const SelectionModel::Display& a, const SelectionModel::Display& b) {
    return a.frame.equalTo(b.frame) && a.scale == b.scale;
}

bool operator==(const SelectionModel& a, const SelectionModel& b) {
    return a.bounds.equalTo(b.bounds) && a.displays == b.displays && a.scale == b.scale;
}

SelectionModel::SelectionModel(const Rect& bounds, std::vector<Display> displays) : bounds(bounds), displays(std::move(displays)) {
    // The parameter of the same name has been moved from, so the member must be read through this.
    // The model's own scale ends as the highest of its displays.
    if (this->displays.empty()) return;
    scale = this->displays.front().scale;
    for (const Display& d : this->displays) scale = std::max(scale, d.scale);
}

SelectionModel::SelectionModel(Size size, double scale)
    : SelectionModel(Rect(0, 0, size.width, size.height), {Display(Rect(0, 0, size.width, size.height), scale)}) {}

Point SelectionModel::clamped(Point p) const {
    return {limited(p.x, bounds.minX(), bounds.maxX()), limited(p.y, bounds.minY(), bounds.maxY())};
}

// The finest display touched wins: a rectangle across a 1x and a 2x display snaps to half points.
// One that intersects no display uses the display holding its centre, then the model's highest
// scale.
double SelectionModel::scaleOf(const Rect& rect) const {
    std::optional<double> best;
    for (const Display& d : displays) {
        if (d.frame.intersects(rect)) best = std::max(best.value_or(d.scale), d.scale);
    }
    if (best) return *best;
    const Point centre{rect.midX(), rect.midY()};
    for (const Display& d : displays) {
        if (d.frame.contains(centre)) return d.scale;
    }
    return scale;
}

bool SelectionModel::isClick(Point from, Point to) { return AnnotationMath::distance(from, to) < kClickTolerance; }

std::optional<SelectionHandle> SelectionModel::handle(Point at, const Rect& selection) const {
    std::optional<H> nearest;
    double nearestDistance = 0;
    for (H h : kHandles) {
        const double d = AnnotationMath::distance(at, handlePoint(h, selection));
        // The strict comparison keeps the earlier grip when two are equally near.
        if (d <= kHandleReach && (!nearest || d < nearestDistance)) {
            nearest = h;
            nearestDistance = d;
        }
    }
    if (nearest) return nearest;
    // No grip is in reach, so the outline is tried next: the pointer must lie in a band of
    // kHandleReach on either side of an edge.
    if (!selection.insetBy(-kHandleReach, -kHandleReach).contains(at)) return std::nullopt;

    const double left = std::fabs(at.x - selection.minX()), right = std::fabs(at.x - selection.maxX());
    const double top = std::fabs(at.y - selection.minY()), bottom = std::fabs(at.y - selection.maxY());
    // -1 is the left edge, 1 the right and 0 neither; a tie goes left, and below it goes to the
    // top. A pointer 0.9 of the reach from both edges at a corner is about 1.27 from the grip
    // itself, yet still gets that corner here.
    const int x = std::min(left, right) <= kHandleReach ? (right < left ? 1 : -1) : 0;
    const int y = std::min(top, bottom) <= kHandleReach ? (bottom < top ? 1 : -1) : 0;
    if (x < 0) return y < 0 ? H::topLeft : y > 0 ? H::bottomLeft : H::left;
    if (x > 0) return y < 0 ? H::topRight : y > 0 ? H::bottomRight : H::right;
    if (y < 0) return H::top;
    if (y > 0) return H::bottom;
    return std::nullopt;
}

SelectionDrag SelectionModel::drag(Point startingAt, const std::optional<Rect>& selection) const {
    if (selection) {
        // Handles come before the move test because their reach extends into the selection; the
        // other order would turn a press just inside an edge into a move.
        if (auto h = handle(startingAt, *selection)) return SelectionDrag::resize(*h, *selection);
        if (selection->contains(startingAt)) return SelectionDrag::move(startingAt, *selection);
    }
    return SelectionDrag::create(clamped(startingAt));
}

Rect SelectionModel::snappedEdges(double minX, double minY, double maxX, double maxY) const {
    // The scale is taken before rounding, so all four edges use one grid. Callers pass the edges
    // in order; a reversed pair would collapse to a single pixel.
    const double s = scaleOf(Rect(minX, minY, maxX - minX, maxY - minY));
    if (s > 0) {
        minX = onGrid(minX, s);
        minY = onGrid(minY, s);
        maxX = onGrid(maxX, s);
        maxY = onGrid(maxY, s);
    }
    const double pixel = 1 / s;
    // Guarantees at least one pixel. At scale 2, edges 10.3 and 10.4 both round to 10.5, and the
    // maximum moves to 11. At a right bound of 100 there is no room, so the minimum moves back to
    // 99.5.
    if (pixel > maxX - minX) {
        maxX = std::min(bounds.maxX(), minX + pixel);
        minX = maxX - pixel;
    }
    if (pixel > maxY - minY) {
        maxY = std::min(bounds.maxY(), minY + pixel);
        minY = maxY - pixel;
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect SelectionModel::placed(const Rect& rect) const {
    const double w = rect.width(), h = rect.height();
    // The upper limit is applied last, so a rectangle wider than the bounds lines up with their
    // right edge and overhangs on the left. Only the origin is snapped below; the size comes back
    // unchanged.
    double x = std::min(bounds.maxX() - w, std::max(rect.minX(), bounds.minX()));
    double y = std::min(bounds.maxY() - h, std::max(rect.minY(), bounds.minY()));
    const double s = scaleOf(Rect(x, y, w, h));
    if (s > 0) {
        x = onGrid(x, s);
        y = onGrid(y, s);
    }
    return Rect(x, y, w, h);
}

Point SelectionModel::squaredEnd(Point& o, Point c) const {
    const double s = scaleOf(Rect(o.x, o.y, 0, 0));
    // The origin is snapped in the caller's variable too. With origin and side both on the grid,
    // the later rounding of the edges does not make the sides unequal.
    if (s > 0) o = {onGrid(o.x, s), onGrid(o.y, s)};
    const double dx = c.x - o.x, dy = c.y - o.y;
    const double rx = dx < 0 ? o.x - bounds.minX() : bounds.maxX() - o.x;
    const double ry = dy < 0 ? o.y - bounds.minY() : bounds.maxY() - o.y;
    // The longer pointer distance sets the side, cut to the room on both axes. In bounds of 100 by
    // 100 at scale 1, dragging from 80,10 to 95,60 asks for 50, but only 20 remain to the right,
    // so the end is 100,30.
    double side = std::min({std::max(std::fabs(dx), std::fabs(dy)), rx, ry});
    if (s > 0) side = onGrid(side, s);
    return {dx < 0 ? o.x - side : o.x + side, dy < 0 ? o.y - side : o.y + side};
}

Rect SelectionModel::rect(const SelectionDrag& drag, Point to, bool square) const {
    const Point c = clamped(to);
    switch (drag.kind) {
    case SelectionDrag::Kind::move: return placed(drag.original.offsetBy(c.x - drag.point.x, c.y - drag.point.y));
    case SelectionDrag::Kind::create: {
        Point o = drag.point;
        const Point end = square ? squaredEnd(o, c) : c;
        return snappedEdges(std::min(o.x, end.x), std::min(o.y, end.y), std::max(o.x, end.x), std::max(o.y, end.y));
    }
    case SelectionDrag::Kind::resize: {
        const Rect& r = drag.original;
        const H h = drag.handle;
        double minX = r.minX(), maxX = r.maxX(), minY = r.minY(), maxY = r.maxY();
        // The opposite edge stays fixed, and the pointer may cross it: with edges 10 and 50,
        // dragging the right one to 4 gives 4 to 10. A top or bottom grip matches neither branch
        // and keeps the horizontal edges.
        if (onRightEdge(h)) {
            minX = std::min(r.minX(), c.x);
            maxX = std::max(r.minX(), c.x);
        } else if (onLeftEdge(h)) {
            minX = std::min(c.x, r.maxX());
            maxX = std::max(c.x, r.maxX());
        }
        if (onTopEdge(h)) {
            minY = std::min(c.y, r.maxY());
            maxY = std::max(c.y, r.maxY());
        } else if (onBottomEdge(h)) {
            minY = std::min(r.minY(), c.y);
            maxY = std::max(r.minY(), c.y);
        }
        return snappedEdges(minX, minY, maxX, maxY);
    }
    }
    return drag.original;
}

// Clamps each edge on its own, so a rectangle reaching outside is cut, where placed would shift
// it.
Rect SelectionModel::settled(const Rect& rect) const {
    const auto inX = [&](double v) { return limited(v, bounds.minX(), bounds.maxX()); };
    const auto inY = [&](double v) { return limited(v, bounds.minY(), bounds.maxY()); };
    return snappedEdges(inX(rect.minX()), inY(rect.minY()), inX(rect.maxX()), inY(rect.maxY()));
}

Rect SelectionModel::nudged(const Rect& rect, double dx, double dy) const { return placed(rect.offsetBy(dx, dy)); }

Rect SelectionModel::resized(const Rect& r, double dWidth, double dHeight) const {
    const double pixel = 1 / scaleOf(r);
    // The edge stops one pixel from the fixed side, then at the bounds. At scale 2, edges 10 and
    // 12 shrunk by 5 give 10.5, not 7.
    const double maxX = std::min(bounds.maxX(), std::max(r.maxX() + dWidth, r.minX() + pixel));
    const double maxY = std::min(bounds.maxY(), std::max(r.maxY() + dHeight, r.minY() + pixel));
    return snappedEdges(r.minX(), r.minY(), maxX, maxY);
}

// The mirror of resized: the left and top edges move while the right and bottom stay fixed.
Rect SelectionModel::resizedLeading(const Rect& r, double dx, double dy) const {
    const double pixel = 1 / scaleOf(r);
    const double minX = std::max(bounds.minX(), std::min(r.minX() + dx, r.maxX() - pixel));
    const double minY = std::max(bounds.minY(), std::min(r.minY() + dy, r.maxY() - pixel));
    return snappedEdges(minX, minY, r.maxX(), r.maxY());
}

Point SelectionModel::loupePoint(const SelectionDrag& drag, const Rect& rect, Point pointer) const {
    Point out = clamped(pointer);
    if (drag.kind != SelectionDrag::Kind::resize) return out;
    const Point grip = handlePoint(drag.handle, rect);
    // A side grip fixes the loupe to its edge on one axis and lets it follow the pointer along the
    // other; a corner fixes both.
    if (drag.handle != H::top && drag.handle != H::bottom) out.x = grip.x;
    if (drag.handle != H::right && drag.handle != H::left) out.y = grip.y;
    return out;
}

// Spans from the fixed point a towards c at width over height r, which must be positive. The axis
// that needs the larger rectangle leads: with r 2, distances of 50 and 40 give 80 by 40. If only
// 70 remain sideways, both shrink to 70 by 35.
Rect SelectionModel::aspectRect(Point a, Point c, double r) const {
    const double dx = c.x - a.x, dy = c.y - a.y;
    const double sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const double rx = dx < 0 ? a.x - bounds.minX() : bounds.maxX() - a.x;
    const double ry = dy < 0 ? a.y - bounds.minY() : bounds.maxY() - a.y;
    // The floor of 0.001 avoids dividing by zero on a level drag, where the width then leads.
    const double current = std::fabs(dy) <= 0.001 ? std::fabs(dx) / 0.001 : std::fabs(dx) / std::fabs(dy);
    double w = 0, h = 0;
    if (current > r) {
        w = std::fabs(dx);
        h = std::fabs(dx) / r;
    } else {
        w = std::fabs(dy) * r;
        h = std::fabs(dy);
    }
    if (rx < w) {
        w = rx;
        h = rx / r;
    }
    if (ry < h) {
        w = r * ry;
        h = ry;
    }
    const Point end{a.x + sx * w, a.y + sy * h};
    return Rect(std::min(end.x, a.x), std::min(end.y, a.y), std::fabs(a.x - end.x), std::fabs(a.y - end.y));
}

Rect SelectionModel::rect(const SelectionDrag& drag, Point to, bool constrained, bool centered,
                          std::optional<double> aspect) const {
    // A plain flag and value: optional<double> here trips a false maybe-uninitialized warning.
    const bool hasRatio = aspect.has_value() || constrained;
    const double r = aspect.value_or(1.0);
    const Point c = clamped(to);
    switch (drag.kind) {
    case SelectionDrag::Kind::move: return rect(drag, to, false);
    case SelectionDrag::Kind::create: {
        const Point o = drag.point;
        if (!centered) return hasRatio ? settled(aspectRect(o, c, r)) : rect(drag, to, false);
        double hw = std::fabs(c.x - o.x);
        double hh = std::fabs(c.y - o.y);
        if (hasRatio) {
            const double hw0 = hw;
            // With a ratio the horizontal distance alone sets the size, and the half height is at
            // least 1. For r 2 and a distance of 1, the height rises from 0.5 to 1 and the width
            // to 2.
            hh = hw0 / r;
            if (!(hh >= 1)) hh = 1;
            hw = r > hw0 / hh ? r * hh : hw0;
        }
        // The nearer bound limits each half, which keeps the centre in place but can break the
        // ratio. For r 2, halves of 60 and 30 with 40 of room sideways become 40 and 30, and refit
        // makes them 40 and 20.
        hw = std::min({hw, o.x - bounds.minX(), bounds.maxX() - o.x});
        hh = std::min({hh, o.y - bounds.minY(), bounds.maxY() - o.y});
        if (hasRatio) refit(hw, hh, r);
        return settled(Rect(o.x - hw, o.y - hh, 2 * hw, 2 * hh));
    }
    case SelectionDrag::Kind::resize: {
        const Rect& r0 = drag.original;
        const H h = drag.handle;
        if (!centered) {
            // Without centring, side grips resize freely even when a ratio is given; only corners
            // follow it.
            if (!hasRatio || !isCorner(h)) return rect(drag, to, false);
            const Point anchor{onLeftEdge(h) ? r0.maxX() : r0.minX(), onTopEdge(h) ? r0.maxY() : r0.minY()};
            return settled(aspectRect(anchor, c, r));
        }
        const Point centre{r0.midX(), r0.midY()};
        const bool vertical = h == H::top || h == H::bottom;
        const bool sideways = h == H::right || h == H::left;
        double hw = vertical ? r0.width() * 0.5 : std::fabs(c.x - centre.x);
        double hh = sideways ? r0.height() * 0.5 : std::fabs(c.y - centre.y);
        if (hasRatio) {
            // A top or bottom grip lets the height lead, while side grips and corners let the
            // width lead.
            if (vertical) {
                hw = r * hh;
            } else {
                hh = hw / r;
            }
        }
        hw = std::min({hw, centre.x - bounds.minX(), bounds.maxX() - centre.x});
        hh = std::min({hh, centre.y - bounds.minY(), bounds.maxY() - centre.y});
        if (hasRatio) refit(hw, hh, r);
        return settled(Rect(centre.x - hw, centre.y - hh, 2 * hw, 2 * hh));
    }
    }
    return drag.original;
}

Rect SelectionModel::applyingAspectPreset(SelectionAspectPreset preset, const Rect& s) const {
    const std::optional<double> r = ratio(preset);
    if (!r) return s;
    double w = s.width();
    // The width is kept if the new height fits. In bounds of 1000 by 500, a width of 800 at ratio
    // 1 would be 800 high, so both become 400. The width check comes second and only shrinks
    // further, so the height still fits.
    double h = w / *r;
    if (h > bounds.height()) {
        h = bounds.height() * 0.8;
        w = *r * h;
    }
    if (w > bounds.width()) {
        w = bounds.width() * 0.8;
        h = w / *r;
    }
    // Keeps the old centre where possible and shifts the result inwards near a bound.
    const double x = std::min(bounds.maxX() - w, std::max(bounds.minX(), s.midX() - w * 0.5));
    const double y = std::min(bounds.maxY() - h, std::max(bounds.minY(), s.midY() - h * 0.5));
    return settled(Rect(x, y, w, h));
}

}  // namespace qel
