#include <gtest/gtest.h>

#include <cmath>

#include "CaptureText/CaptureTextColors.h"

namespace qel {
namespace {

using image::Rgba8Image;

std::vector<std::uint8_t> uniform(std::size_t w, std::size_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return Rgba8Image::filled(w, h, r, g, b, a)->bytes();
}

void paint(std::vector<std::uint8_t>& bytes, std::size_t width, std::size_t x, std::size_t y, std::uint8_t v) {
    const std::size_t at = (y * width + x) * 4;
    bytes[at] = bytes[at + 1] = bytes[at + 2] = v;
    bytes[at + 3] = 255;
}

// A grey of the given luminance (the channels equal, linearised back to sRGB).
AnnotationRGBA greyOfLuminance(double l) {
    const double c = l <= 0.03928 / 12.92 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return AnnotationRGBA(c, c, c, 1);
}

TEST(CaptureTextColors, BackgroundFromTheFrameInkFromWhatContrasts) {
    // 10 x 10 white with a dark 4 x 2 word inside: 8 of 100 pixels.
    auto bytes = uniform(10, 10, 255, 255, 255, 255);
    for (std::size_t x = 3; x < 7; ++x)
        for (std::size_t y = 4; y < 6; ++y) paint(bytes, 10, x, y, 32);
    const CaptureTextColors c = CaptureTextColors::colors(bytes, 10, 10);
    EXPECT_EQ(c.background, AnnotationRGBA::white());
    EXPECT_EQ(c.ink, AnnotationRGBA(32 / 255.0, 32 / 255.0, 32 / 255.0, 1));

    // Premultiplied: half-transparent mid grey reads as the full grey.
    const CaptureTextColors half = CaptureTextColors::colors(uniform(3, 3, 64, 64, 64, 128), 3, 3);
    EXPECT_NEAR(half.background.red(), 64 / 255.0 / (128 / 255.0), 1e-12);
}

TEST(CaptureTextColors, FallbacksAndTies) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t w, h;
        CaptureTextColors expected;
    };
    // Transparent frame, opaque centre: no background.
    auto hole = uniform(6, 6, 0, 0, 0, 0);
    for (std::size_t x = 2; x < 4; ++x)
        for (std::size_t y = 2; y < 4; ++y) paint(hole, 6, x, y, 0);
    // Dark text under 1 %: 1 pixel of 200 (20 x 10): ink falls back to contrasting(white) = black.
    auto sparse = uniform(20, 10, 255, 255, 255, 255);
    paint(sparse, 20, 10, 5, 100);
    // Two frame bins of equal count: 4 x 1 with two black then two white pixels; the smaller key is black.
    auto tie = uniform(4, 1, 255, 255, 255, 255);
    paint(tie, 4, 0, 0, 0);
    paint(tie, 4, 1, 0, 0);
    const Case cases[] = {
        {"fully transparent", uniform(5, 5, 0, 0, 0, 0), 5, 5, CaptureTextColors::fallback()},
        {"transparent frame", hole, 6, 6, CaptureTextColors::fallback()},
        {"uniform white: black ink by contrast", uniform(4, 4, 255, 255, 255, 255), 4, 4,
         {AnnotationRGBA::white(), AnnotationRGBA::black()}},
        {"uniform black: white ink by contrast", uniform(4, 4, 0, 0, 0, 255), 4, 4,
         {AnnotationRGBA::black(), AnnotationRGBA::white()}},
        {"ink under 1 percent", sparse, 20, 10, {AnnotationRGBA::white(), AnnotationRGBA::black()}},
        // Black background; white counts as ink (both count 2, every pixel in the frame).
        {"equal frame bins take the smaller key", tie, 4, 1, {AnnotationRGBA::black(), AnnotationRGBA::white()}},
    };
    for (const Case& c : cases) EXPECT_EQ(CaptureTextColors::colors(c.bytes, c.w, c.h), c.expected) << c.name;
}

TEST(CaptureTextColors, ContrastingPicksTheStrictlyBetterOfBlackAndWhite) {
    EXPECT_EQ(CaptureTextColors::contrasting(greyOfLuminance(0.15)), AnnotationRGBA::white());  // 5.25 against 4.0
    EXPECT_EQ(CaptureTextColors::contrasting(greyOfLuminance(0.18)), AnnotationRGBA::black());  // 4.57 against 4.6
}

TEST(CaptureTextColors, SampleCropsAndScalesTheRegion) {
    // 400 x 200 image: grey everywhere, a white 300 x 100 area at (50, 50) with black text in its middle.
    auto img = Rgba8Image::filled(400, 200, 128, 128, 128, 255);
    for (std::size_t y = 50; y < 150; ++y)
        for (std::size_t x = 50; x < 350; ++x) img->set(x, y, 255, 255, 255, 255);
    for (std::size_t y = 90; y < 110; ++y)
        for (std::size_t x = 120; x < 280; ++x) img->set(x, y, 0, 0, 0, 255);
    const auto c = CaptureTextColors::sample(*img, Rect(350, 150, -300, -100));  // given reversed
    ASSERT_TRUE(c);
    EXPECT_EQ(c->background, AnnotationRGBA::white());
    // The scaled edges of the text blend a little into the darkest bin.
    EXPECT_NEAR(c->ink.red(), 0, 1.0 / 16);
    EXPECT_EQ(c->ink.alpha(), 1);

    EXPECT_FALSE(CaptureTextColors::sample(*img, Rect(500, 0, 10, 10)).has_value());  // outside
    EXPECT_FALSE(CaptureTextColors::sample(*img, Rect(400, 10, 10, 10)).has_value());  // only touches the edge
    EXPECT_TRUE(CaptureTextColors::sample(*img, Rect(10.2, 10.2, 0.3, 0.3)).has_value());  // grows to one pixel
    EXPECT_FALSE(CaptureTextColors::sample(*img, Rect(10, 10, NAN, 5)).has_value());
}

}  // namespace
}  // namespace qel
