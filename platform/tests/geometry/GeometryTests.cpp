/*
 * Checks rectangle and affine transform arithmetic against hand-worked values. Most tests build a
 * local table of cases and loop over it, naming the failing case in the message. The rectangle
 * tests share one idea: a negative extent is another way to store the same region, so results are
 * compared by region and not by stored fields. Null, infinite, empty and NaN rectangles are
 * distinct special cases, and each operation has its own rule for them. No state passes between
 * tests.
 */
#include "platform/geometry/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qel::geometry {
namespace {

// NaN is unequal even to itself, so cases that use it expect a predicate's answer or a null
// rectangle, not a matching coordinate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Prints the stored origin and size, not the standardized measures, so a negative extent stays
// visible in a failure message. std::to_string keeps six decimals, so smaller differences do not
// show.
std::string show(const Rect& r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " +
           std::to_string(r.size.width) + ", " + std::to_string(r.size.height) + ")";
}

TEST(Rect, MeasuresAreOfTheStandardizedRectangle) {
    struct Case {
        const char* name;
        Rect rect;
        // The order is the three x measures, the three y measures, then the extents. All are
        // doubles, so two swapped columns in a row would still compile.
        double minX, midX, maxX, minY, midY, maxY, width, height;
    };
    // Example: x 10 with width -30 spans -20 to 10, so the middle is -5 and the width reads 30.
    // The inputs are small whole numbers, so exact comparison works here.
    const Case cases[] = {
        {"plain", Rect(10, 20, 30, 40), 10, 25, 40, 20, 40, 60, 30, 40},
        {"negative width", Rect(10, 20, -30, 40), -20, -5, 10, 20, 40, 60, 30, 40},
        {"negative height", Rect(10, 20, 30, -40), 10, 25, 40, -20, 0, 20, 30, 40},
        {"both negative", Rect(0, 0, -4, -6), -4, -2, 0, -6, -3, 0, 4, 6},
        {"zero size", Rect(5, 6, 0, 0), 5, 5, 5, 6, 6, 6, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rect.minX(), c.minX);
        EXPECT_EQ(c.rect.midX(), c.midX);
        EXPECT_EQ(c.rect.maxX(), c.maxX);
        EXPECT_EQ(c.rect.minY(), c.minY);
        EXPECT_EQ(c.rect.midY(), c.midY);
        EXPECT_EQ(c.rect.maxY(), c.maxY);
        EXPECT_EQ(c.rect.width(), c.width);
        EXPECT_EQ(c.rect.height(), c.height);
    }
}

TEST(Rect, NullAndInfinite) {
    EXPECT_TRUE(Rect::null().isNull());
    EXPECT_FALSE(Rect::null().isInfinite());
    EXPECT_TRUE(Rect::infinite().isInfinite());
    EXPECT_FALSE(Rect::infinite().isNull());
    EXPECT_TRUE(Rect(kInf, 0, 10, 10).isNull());  // either infinite origin coordinate marks null
    EXPECT_TRUE(Rect(0, kInf, 10, 10).isNull());
    // Only positive infinity in the origin marks null; negative infinity does not.
    EXPECT_FALSE(Rect(-kInf, 0, 10, 10).isNull());
    // An empty rectangle at a finite origin still has a position, so it is not null.
    EXPECT_FALSE(Rect(0, 0, 0, 0).isNull());
    EXPECT_EQ(Rect::null().width(), 0);
    EXPECT_TRUE(Rect::null().standardized().isNull());
    // The infinite rectangle's measures stay finite, so arithmetic on it never overflows.
    EXPECT_TRUE(std::isfinite(Rect::infinite().maxX()));
    // 1e300 is finite and below the double limit of about 1.8e308, so it must count as inside in
    // both directions.
    EXPECT_TRUE(Rect::infinite().contains({1e300, -1e300}));
}

TEST(Rect, Intersection) {
    struct Case {
        const char* name;
        Rect a, b;
        Rect expected;
    };
    // The result runs from the larger minimum to the smaller maximum: 0 to 10 against 5 to 15
    // leaves 5 to 10, a width of 5. Touching edges leave a width of 0, which is still not null;
    // only a real gap gives null.
    const Case cases[] = {
        {"overlap", Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(5, 5, 5, 5)},
        {"inside", Rect(0, 0, 10, 10), Rect(2, 3, 4, 5), Rect(2, 3, 4, 5)},
        {"disjoint", Rect(0, 0, 10, 10), Rect(20, 0, 5, 5), Rect::null()},
        {"touching edge keeps a zero-width strip", Rect(0, 0, 10, 10), Rect(10, 0, 5, 10), Rect(10, 0, 0, 10)},
        {"negative extents are standardized", Rect(10, 10, -10, -10), Rect(5, 5, 10, 10), Rect(5, 5, 5, 5)},
        {"null left", Rect::null(), Rect(0, 0, 10, 10), Rect::null()},
        {"null right", Rect(0, 0, 10, 10), Rect::null(), Rect::null()},
        {"infinite gives the other", Rect::infinite(), Rect(-3, 4, 5, 6), Rect(-3, 4, 5, 6)},
        {"NaN gives null", Rect(kNaN, 0, 10, 10), Rect(0, 0, 10, 10), Rect::null()},
    };
    for (const auto& c : cases) {
        const Rect got = c.a.intersection(c.b);
        EXPECT_TRUE(got.equalTo(c.expected)) << c.name << ": " << show(got);
        // Running each pair both ways round checks that the operand order does not matter,
        // including for null, infinite and NaN.
        EXPECT_TRUE(c.b.intersection(c.a).equalTo(c.expected)) << c.name << " (swapped)";
    }
}

TEST(Rect, OffsetAndIntegral) {
    struct Case {
        const char* name;
        Rect got;
        Rect expected;
    };
    // Integral rounds the edges, not the size: -1.5 to -0.5 becomes -2 to 0, a width of 2 although
    // the original width is 1. Likewise 1.5 to 4.6 becomes 1 to 5, a height of 4.
    const Case cases[] = {
        {"offset", Rect(1, 2, 3, 4).offsetBy(10, -20), Rect(11, -18, 3, 4)},
        {"offset standardizes", Rect(1, 2, -3, 4).offsetBy(1, 1), Rect(-1, 3, 3, 4)},
        {"offset null", Rect::null().offsetBy(5, 5), Rect::null()},
        {"integral grows outward", Rect(0.5, 1.5, 2.2, 3.1).integral(), Rect(0, 1, 3, 4)},
        {"integral of negatives", Rect(-1.5, -0.5, 1.0, 1.0).integral(), Rect(-2, -1, 2, 2)},
        {"integral of whole numbers", Rect(1, 2, 3, 4).integral(), Rect(1, 2, 3, 4)},
        {"integral null", Rect::null().integral(), Rect::null()},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.got.equalTo(c.expected)) << c.name << ": " << show(c.got);
    EXPECT_TRUE(Rect::infinite().offsetBy(1, 1).isInfinite());
    EXPECT_TRUE(Rect::infinite().integral().isInfinite());
}

// The minimum edges belong to the rectangle and the maximum edges do not, so a point on the border
// between two adjacent rectangles lies in just one of them.
TEST(Rect, ContainsIsHalfOpen) {
    const Rect r(0, 0, 10, 20);
    struct Case {
        Point p;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0}, true},    {{9.999, 19.999}, true}, {{10, 5}, false}, {{5, 20}, false},
        {{-0.001, 5}, false}, {{kNaN, 5}, false},   {{5, kNaN}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_TRUE(Rect(10, 20, -10, -20).contains({0, 0}));  // same region, stored the other way
    // This point is the stored origin, but after standardizing it is the maximum corner and so
    // lies outside.
    EXPECT_FALSE(Rect(10, 20, -10, -20).contains({10, 20}));
    EXPECT_FALSE(Rect::null().contains({kInf, kInf}));
    // With no extent, the minimum edge is also the excluded maximum edge, so not even the origin
    // is inside.
    EXPECT_FALSE(Rect(0, 0, 0, 0).contains({0, 0}));
}

TEST(Rect, IsUsable) {
    struct Case {
        const char* name;
        Rect rect;
        bool usable;
    };
    // Usable means finite, neither null nor infinite, and with an area. The sign of the extents
    // does not matter, but a single zero extent is enough to refuse.
    const Case cases[] = {
        {"plain", Rect(0, 0, 10, 10), true},
        {"negative extents", Rect(10, 10, -10, -10), true},
        {"zero width", Rect(0, 0, 0, 10), false},
        {"zero height", Rect(0, 0, 10, 0), false},
        {"NaN origin", Rect(kNaN, 0, 10, 10), false},
        {"NaN height", Rect(0, 0, 10, kNaN), false},
        {"infinite width", Rect(0, 0, kInf, 10), false},
        {"null", Rect::null(), false},
        {"infinite", Rect::infinite(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rect.isUsable(), c.usable) << c.name;
}

TEST(Rect, EqualTo) {
    struct Case {
        const char* name;
        Rect a, b;
        bool equal;
    };
    // The stored form (4, 6, -3, -4) spans x 1 to 4 and y 2 to 6, the same region as (1, 2, 3, 4).
    // Two null rectangles are equal whatever their other fields hold.
    const Case cases[] = {
        {"same", Rect(1, 2, 3, 4), Rect(1, 2, 3, 4), true},
        {"two stored forms of one region", Rect(4, 6, -3, -4), Rect(1, 2, 3, 4), true},
        {"different", Rect(1, 2, 3, 4), Rect(1, 2, 3, 5), false},
        {"both null", Rect::null(), Rect(kInf, 7, 1, 1), true},
        {"null and empty", Rect::null(), Rect(0, 0, 0, 0), false},
        {"NaN is never equal", Rect(kNaN, 0, 1, 1), Rect(kNaN, 0, 1, 1), false},
        {"infinite", Rect::infinite(), Rect::infinite(), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.equalTo(c.b), c.equal) << c.name;
        EXPECT_EQ(c.b.equalTo(c.a), c.equal) << c.name << " (swapped)";
    }
}

TEST(Rect, InsetOutsetAndUnion) {
    // The rectangle is standardized before the inset: x 6 to 10 becomes 7 to 9, and y 10 to 14
    // becomes 11 to 13.
    EXPECT_TRUE(Rect(10, 10, -4, 4).insetBy(1, 1).equalTo(Rect(7, 11, 2, 2)));
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(-2, -3).equalTo(Rect(-2, -3, 14, 16)));  // a negative inset grows
    // An inset of 2 on both sides uses up the width of 4 exactly and leaves an empty rectangle. At
    // 2.5 the width would be -1, and the result is null instead of a flipped rectangle.
    EXPECT_TRUE(Rect(0, 0, 4, 10).insetBy(2, 0).equalTo(Rect(2, 0, 0, 10)));
    EXPECT_TRUE(Rect(0, 0, 4, 10).insetBy(2.5, 0).isNull());
    EXPECT_TRUE(Rect::null().insetBy(-5, -5).isNull());
    // Null adds nothing to a union, whereas in an intersection it makes the result null.
    EXPECT_TRUE(Rect(0, 0, 1, 1).unionWith(Rect::null()).equalTo(Rect(0, 0, 1, 1)));
    EXPECT_TRUE(Rect::null().unionWith(Rect(5, 5, -1, 1)).equalTo(Rect(4, 5, 1, 1)));
    EXPECT_TRUE(Rect(0, 0, 1, 1).unionWith(Rect(3, -2, 1, 1)).equalTo(Rect(0, -2, 4, 3)));
    EXPECT_TRUE(Rect::null().unionWith(Rect::null()).isNull());
}

// This is stricter than asking whether the intersection is null: a shared edge gives a zero-width
// strip there, but does not count as intersecting here.
TEST(Rect, IntersectsNeedsAnArea) {
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersects(Rect(9, 9, 5, 5)));
    EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect(10, 0, 5, 5)));  // touching
    EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect(5, 5, 0, 3)));   // no width
    EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect::null()));
    EXPECT_FALSE(Rect(0, 0, kNaN, 10).intersects(Rect(0, 0, 10, 10)));
}

TEST(AffineTransform, ConcatenationAppliesInOrder) {
    // The receiver is applied first, then the argument: (11, 21) moves to (1, 1) and scales to (2,
    // 3). In the opposite order below, (10, 20) scales to (20, 40) and moves back to (10, 20).
    const AffineTransform t = AffineTransform::translation(-10, -20).concatenating(AffineTransform::scale(2, 3));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(t.apply({10, 20}), (Point{0, 0}));
    EXPECT_EQ(t.apply({11, 21}), (Point{2, 3}));
    const AffineTransform u = AffineTransform::scale(2, 2).concatenating(AffineTransform::translation(-10, -20));
    EXPECT_EQ(u.apply({10, 20}), (Point{10, 20}));
    // Only x is compared: in the usual matrix formula y includes zero times infinity, which is
    // NaN.
    EXPECT_EQ(AffineTransform{}.apply({kInf, 1}).x, kInf);
}

}  // namespace
}  // namespace qel::geometry
