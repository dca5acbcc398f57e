/*
 * Pins the rectangle intersection test as a table, running each pair in both orders so the result
 * can't depend on which rectangle comes first.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Capture/PlatformRects.h"

namespace qel {
namespace {

using geometry::Rect;

TEST(PlatformRects, IntersectsComparesEdgesStrictly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Rect a;
        Rect b;
        bool meets;
    };
    // With strict comparison an empty rectangle can still meet another: at x 5, both 0 < 5 and 5 <
    // 10 hold. At x 0 the check 0 < 0 fails.
    const Case cases[] = {
        {"overlap", Rect(0, 0, 10, 10), Rect(9, 9, 5, 5), true},
        {"touching edge", Rect(0, 0, 10, 10), Rect(10, 0, 5, 5), false},
        {"touching corner", Rect(0, 0, 10, 10), Rect(-5, -5, 5, 5), false},
        {"zero size strictly inside", Rect(0, 0, 10, 10), Rect(5, 5, 0, 0), true},
        {"zero width on the edge", Rect(0, 0, 10, 10), Rect(0, 2, 0, 3), false},
        {"negative size standardized", Rect(10, 10, -10, -10), Rect(9, 9, 5, 5), true},
        {"null", Rect(0, 0, 10, 10), Rect::null(), false},
        {"NaN", Rect(0, 0, nan, 10), Rect(0, 0, 10, 10), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatformRects::intersects(c.a, c.b), c.meets) << c.name;
        EXPECT_EQ(PlatformRects::intersects(c.b, c.a), c.meets) << c.name;
    }
}

}  // namespace
}  // namespace qel
