#include <gtest/gtest.h>

#include "platform/image/Rgba8Image.h"

namespace qel::image {
namespace {

TEST(Rgba8Image, MakeRefusesSizesThatDoNotMatchTheBytes) {
    EXPECT_FALSE(Rgba8Image::make(0, 1, {}).has_value());
    EXPECT_FALSE(Rgba8Image::make(2, 2, std::vector<std::uint8_t>(15)).has_value());
    EXPECT_TRUE(Rgba8Image::make(2, 2, std::vector<std::uint8_t>(16)).has_value());
    EXPECT_FALSE(Rgba8Image::filled(SIZE_MAX / 2, 3, 0, 0, 0, 0).has_value());  // the byte count would overflow
}

TEST(Rgba8Image, CropCopiesTheAreaAndRefusesWhatLeavesTheImage) {
    auto img = Rgba8Image::filled(4, 3, 0, 0, 0, 255);
    ASSERT_TRUE(img);
    img->set(2, 1, 10, 20, 30, 255);
    img->set(9, 9, 1, 1, 1, 1);  // outside: ignored
    const auto crop = img->cropped(2, 1, 2, 2);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width(), 2u);
    EXPECT_EQ((std::vector<std::uint8_t>(crop->bytes().begin(), crop->bytes().begin() + 8)),
              (std::vector<std::uint8_t>{10, 20, 30, 255, 0, 0, 0, 255}));
    EXPECT_FALSE(img->cropped(3, 0, 2, 1).has_value());
    EXPECT_FALSE(img->cropped(0, 0, 0, 1).has_value());
    EXPECT_FALSE(img->cropped(4, 0, 1, 1).has_value());
}

TEST(Rgba8Image, BoxFilterAveragesCoveredAreas) {
    // Left half white, right half black, 4 x 2: down to 2 x 1 keeps the halves, down to 1 x 1 averages them.
    auto img = Rgba8Image::filled(4, 2, 0, 0, 0, 255);
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 2; ++x) img->set(x, y, 255, 255, 255, 255);
    const auto half = img->scaled(2, 1);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->bytes(), (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 255}));
    EXPECT_EQ(img->scaled(1, 1)->bytes(), (std::vector<std::uint8_t>{128, 128, 128, 255}));
    // 3 -> 2: the middle pixel is split between the two targets.
    auto three = Rgba8Image::filled(3, 1, 0, 0, 0, 255);
    three->set(1, 0, 90, 90, 90, 255);
    EXPECT_EQ(three->scaled(2, 1)->bytes(), (std::vector<std::uint8_t>{30, 30, 30, 255, 30, 30, 30, 255}));
    // Up-scaling repeats pixels; a uniform image stays exactly its colour.
    EXPECT_EQ(Rgba8Image::filled(1, 1, 7, 8, 9, 200)->scaled(3, 2)->bytes(),
              Rgba8Image::filled(3, 2, 7, 8, 9, 200)->bytes());
    EXPECT_FALSE(img->scaled(0, 2).has_value());
}

}  // namespace
}  // namespace qel::image
