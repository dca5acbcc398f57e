#include <gtest/gtest.h>

#include <limits>

#include "CaptureText/CaptureTextBudget.h"

namespace qel {
namespace {

namespace B = CaptureTextBudget;
using geometry::Rect;

TEST(CaptureTextBudget, GridBounds) {
    const Rect sel(100, 100, 200, 100);
    EXPECT_EQ(B::normalizedBounds(Rect(150, 125, 100, 50), sel), (B::GridBounds{250, 250, 750, 750}));
    EXPECT_EQ(B::normalizedBounds(Rect(250, 150, 100, 100), sel), (B::GridBounds{750, 500, 1000, 1000}));  // held to the grid
    EXPECT_EQ(B::normalizedBounds(Rect(0, 120, 50, 10), sel), std::nullopt);   // wholly left: x1 = x2 = 0
    EXPECT_EQ(B::normalizedBounds(Rect(150, 125, 100, 50), Rect(100, 100, 0, 100)), std::nullopt);
    EXPECT_EQ(B::normalizedBounds(Rect::null(), sel), std::nullopt);
    EXPECT_EQ(B::normalizedBounds(Rect(150, 125, 0.05, 50), sel), std::nullopt);  // edges meet on the grid
    EXPECT_EQ(B::gridValue(300, 100, 200), 1000);
    EXPECT_EQ(B::gridValue(std::numeric_limits<double>::quiet_NaN(), 0, 1), 0);
    EXPECT_EQ(B::gridValue(1e300, 0, 1e-300), 0);  // not finite
    EXPECT_EQ(B::gridValue(100.25, 100, 1000), 0);  // 0.25 rounds to 0
    EXPECT_EQ(B::gridValue(100.5, 100, 1000), 1);   // a half rounds away from zero
}

TEST(CaptureTextBudget, FittingCountsUtf16Units) {
    EXPECT_EQ(B::fitting({{"p1", std::string(99974, 'a')}}), 1u);
    EXPECT_EQ(B::fitting({{"p1", std::string(99975, 'a')}}), 0u);
    // Two entries: 26 + 26 + 2 = 54.
    EXPECT_EQ(B::fitting({{"p1", std::string(100000 - 54 - 26 + 1, 'a')}, {"p2", ""}, {"p3", ""}}), 2u);
    // A character outside the plane counts 2 whatever its UTF-8 size; one of the plane counts 1.
    std::string wide;
    for (int i = 0; i < 49987; ++i) wide += "\xF0\x9F\x98\x80";
    EXPECT_EQ(B::fitting({{"p1", wide}}), 1u);
    EXPECT_EQ(B::fitting({{"p1", wide + "\xE2\x82\xAC"}}), 0u);
    EXPECT_EQ(B::fitting({}), 0u);
}

TEST(CaptureTextBudget, CapacityEndsByTheBudgetBeforeTheCount) {
    EXPECT_EQ(B::capacity(std::vector<std::string>(5000, "x")), 3159u);
    EXPECT_EQ(B::capacity(std::vector<std::string>(5000, "")), 3261u);
    EXPECT_EQ(B::paragraphID(0), "p1");
    EXPECT_EQ(B::paragraphID(3158), "p3159");
}

}  // namespace
}  // namespace qel
