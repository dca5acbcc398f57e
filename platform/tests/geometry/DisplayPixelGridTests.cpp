#include "platform/geometry/DisplayPixelGrid.h"

#include <gtest/gtest.h>

namespace qel::geometry {
namespace {

TEST(DisplayPixelGrid, SnapsOutwardWithinTheDisplay) {
    const auto p = DisplayPixelGrid::pixels({100.25, 50.5, 300.3, 200.7}, {1440, 900}, 2);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->equalTo({200, 101, 602, 402}));
    // A negative size is flipped first; the far edge stops at the display's last whole pixel.
    const auto flipped = DisplayPixelGrid::pixels({1440.25, 900, -101, -50}, {1440.25, 900}, 2);
    ASSERT_TRUE(flipped);
    EXPECT_TRUE(flipped->equalTo({2678, 1700, 202, 100}));
}

}  // namespace
}  // namespace qel::geometry
