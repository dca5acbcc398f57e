#pragma once
// Screen geometry in double-precision points: y grows downward from the main display's top-left corner.
// A rectangle may be stored with a negative width or height; every measure (minimum, mid, maximum, width,
// height), containment and comparison is taken of its standardized form. Nothing here fails: NaN flows
// through and makes comparisons false.

#include <optional>

namespace qel::geometry {

struct Point {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
    // As vectors: sums, differences and scaling.
    friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Point operator*(double k, Point a) { return {k * a.x, k * a.y}; }
};

struct Size {
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// Deliberately no operator==: two stored forms of one rectangle are equal, so compare with `equalTo`.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    // The null rectangle ("no rectangle", e.g. an empty intersection): origin at +infinity, size 0.
    static Rect null();
    // The rectangle that holds every point: origin -DBL_MAX/2, size DBL_MAX.
    static Rect infinite();

    bool isNull() const;
    bool isInfinite() const;
    // A rectangle one can draw in or map: not null, not infinite, finite minimum edges, width and
    // height, and a width and height above 0.
    bool isUsable() const;

    // Same region with width and height at least 0 (a negative extent moves the origin). Null stays null.
    Rect standardized() const;

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;   // magnitude of the stored width
    double height() const;  // magnitude of the stored height

    // Null when either side is null or holds NaN, or the two do not overlap; rectangles that only touch share an edge
    // of zero width or height.
    Rect intersection(const Rect& other) const;
    // Moved by (dx, dy); null and infinite stay as they are.
    Rect offsetBy(double dx, double dy) const;
    // Standardized, then every edge moved inward by dx (left, right) and dy (top, bottom); a negative
    // inset grows the rectangle. A negative width or height comes out null; null stays null.
    Rect insetBy(double dx, double dy) const;
    // The smallest rectangle holding both; a null side is ignored.
    Rect unionWith(const Rect& other) const;
    // The smallest rectangle with integer edges that holds this one; null and infinite stay as they are.
    Rect integral() const;
    // At or beyond the minimum edges and before the maximum edges; never inside the null rectangle.
    bool contains(Point point) const;
    // Both null, or equal standardized forms (NaN is never equal).
    bool equalTo(const Rect& other) const;
    // Overlap with positive width and height; rectangles that only touch do not intersect.
    bool intersects(const Rect& other) const;
};

// The same stored form, origin and size as written: unlike `equalTo`, a flipped rectangle differs.
constexpr bool sameStoredForm(const Rect& a, const Rect& b) { return a.origin == b.origin && a.size == b.size; }
// Both absent, or both present in the same stored form.
constexpr bool sameStoredForm(const std::optional<Rect>& a, const std::optional<Rect>& b) {
    return a.has_value() == b.has_value() && (!a || sameStoredForm(*a, *b));
}

// x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static AffineTransform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // This transform, then `next`.
    AffineTransform concatenating(const AffineTransform& next) const;
    Point apply(Point p) const;
    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace qel::geometry
