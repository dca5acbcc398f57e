/*
 * Implements rectangle and affine arithmetic on plain values, with no shared state. Most rectangle
 * operations first deal with null, which is marked by an infinite origin, then work on the
 * standardized form, so a rectangle stored with negative extents behaves like its upright twin.
 * The edge accessors standardize for themselves, and intersects builds on intersection.
 */
#include "platform/geometry/Geometry.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace qel::geometry {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
}  // namespace

Rect Rect::null() { return Rect(kInf, kInf, 0, 0); }

// Starting at minus half the maximum keeps the far edge finite: -kMax/2 + kMax is kMax/2, so maxX
// and maxY do not overflow.
Rect Rect::infinite() { return Rect(-kMax / 2, -kMax / 2, kMax, kMax); }

// One coordinate at +infinity is enough, so a rectangle with just one such coordinate counts as
// null as well.
bool Rect::isNull() const { return origin.x == kInf || origin.y == kInf; }

bool Rect::isInfinite() const {
    const Rect s = standardized();
    const Rect inf = infinite();
    return s.origin == inf.origin && s.size == inf.size;
}

bool Rect::isUsable() const {
    if (isNull() || isInfinite()) return false;
    for (const double v : {minX(), minY(), width(), height()}) {
        if (!std::isfinite(v)) return false;
    }
    return width() > 0 && height() > 0;
}

// An origin x of 10 with width -4 becomes x 6 with width 4: the same span from 6 to 10.
Rect Rect::standardized() const {
    if (isNull()) return null();
    Rect r = *this;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

double Rect::minX() const { return standardized().origin.x; }
double Rect::minY() const { return standardized().origin.y; }
double Rect::width() const { return std::fabs(size.width); }
double Rect::height() const { return std::fabs(size.height); }
double Rect::maxX() const { return minX() + width(); }
double Rect::maxY() const { return minY() + height(); }
double Rect::midX() const { return minX() + width() / 2; }
double Rect::midY() const { return minY() + height() / 2; }

// A NaN anywhere gives null rather than a rectangle with a NaN edge.
Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) return null();
    const Rect a = standardized();
    const Rect b = other.standardized();
    // Checked before the edges are compared because fmax and fmin ignore a NaN operand and would
    // return the other rectangle's edge as if it were the answer.
    for (const Rect* r : {&a, &b}) {
        if (std::isnan(r->origin.x) || std::isnan(r->origin.y) || std::isnan(r->size.width) ||
            std::isnan(r->size.height)) {
            return null();
        }
    }
    const double x1 = std::fmax(a.minX(), b.minX());
    const double y1 = std::fmax(a.minY(), b.minY());
    const double x2 = std::fmin(a.maxX(), b.maxX());
    const double y2 = std::fmin(a.maxY(), b.maxY());
    // The comparison is strict, so touching rectangles give a zero extent instead of null: spans 0
    // to 5 and 5 to 9 give x 5, width 0.
    if (x2 < x1 || y2 < y1) return null();
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

Rect Rect::offsetBy(double dx, double dy) const {
    // Moving the infinite rectangle would change its origin, and isInfinite, which compares
    // exactly, might no longer recognize it.
    if (isNull() || isInfinite()) return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return *this;
    const Rect s = standardized();
    const double width = s.size.width - 2 * dx;
    const double height = s.size.height - 2 * dy;
    // A width of 10 with dx 6 leaves -2 and gives null, while dx 5 leaves a valid width of 0.
    if (width < 0 || height < 0) return null();
    return Rect(s.origin.x + dx, s.origin.y + dy, width, height);
}

Rect Rect::unionWith(const Rect& other) const {
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    const double x1 = std::fmin(minX(), other.minX());
    const double y1 = std::fmin(minY(), other.minY());
    const double x2 = std::fmax(maxX(), other.maxX());
    const double y2 = std::fmax(maxY(), other.maxY());
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// Edges are rounded, not the width: a span from 1.2 to 3.5 becomes 1 to 4, so the width grows from
// 2.3 to 3.
Rect Rect::integral() const {
    if (isNull() || isInfinite()) return *this;
    const Rect s = standardized();
    const double x1 = std::floor(s.minX());
    const double y1 = std::floor(s.minY());
    const double x2 = std::ceil(s.maxX());
    const double y2 = std::ceil(s.maxY());
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// Maximum edges are excluded, so a point on the border shared by two adjacent rectangles belongs
// to one of them.
bool Rect::contains(Point point) const {
    if (isNull()) return false;
    const Rect s = standardized();
    return point.x >= s.minX() && point.x < s.maxX() && point.y >= s.minY() && point.y < s.maxY();
}

bool Rect::equalTo(const Rect& other) const {
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    const Rect a = standardized();
    const Rect b = other.standardized();
    return a.origin == b.origin && a.size == b.size;
}

bool Rect::intersects(const Rect& other) const {
    const Rect i = intersection(other);
    return !i.isNull() && i.width() > 0 && i.height() > 0;
}

// Order matters, as the existing offset also passes through `n`: translation by (3, 0) followed by
// scale 2 gives tx 6, so x = 1 maps to 2 * 1 + 6 = 8, the same as 2 * (1 + 3).
AffineTransform AffineTransform::concatenating(const AffineTransform& n) const {
    return {a * n.a + b * n.c,         a * n.b + b * n.d,         c * n.a + d * n.c,
            c * n.b + d * n.d,         tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
}

Point AffineTransform::apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

}  // namespace qel::geometry
