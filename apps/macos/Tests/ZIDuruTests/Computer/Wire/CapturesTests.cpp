// Rectangles from platform values, and the capture and text box builders: what they build always reads
// back through the strict decoders. Decoding texts are in the fixtures.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Computer/Wire/Captures.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Checks how rectangles, captures and text boxes are built from raw platform numbers. Values that
// can be mended are mended: negative sizes lose their sign, pixel sizes rise to 1, long text is
// clipped and confidence is held between 0 and 1. Values that cannot be mended, such as a zero
// scale or an empty id, give an empty optional. Records built from mended values go through
// expectReadsBack, which ties the builders to the decoders.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Encodes, decodes and compares, so T needs both directions and an equality operator. A value the
// strict decoder refuses throws here and fails the calling test.
template <class T>
void expectReadsBack(const T& value) {
    const std::string text = json::encode(value);
    EXPECT_EQ(json::decode<T>(text), value) << text;
}

// One platform rectangle as four loose numbers, with the wire rectangle it should become.
struct RectCase {
    const char* name;
    double x, y, width, height;
    ComputerRectWire expected;
};

class RectFromPlatform : public ::testing::TestWithParam<RectCase> {};

// The second check matters for the odd inputs: a NaN or an infinity left in the rectangle could
// not be encoded.
TEST_P(RectFromPlatform, KeepsOriginAndTakesMagnitudes) {
    const auto& c = GetParam();
    const ComputerRectWire r = ComputerRectWire::fromRect(c.x, c.y, c.width, c.height);
    EXPECT_EQ(r, c.expected);
    expectReadsBack(r);
}

// A negative width loses its sign while the origin stays put: x 100 with width -20 becomes x 100
// with width 20, not x 80 as standardizing the rectangle would give. A negative origin is a valid
// position and is kept. NaN turns into 0 for its own member only.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectFromPlatform,
    ::testing::Values(RectCase{"negative_width", 100, 50, -20, 10, {100, 50, 20, 10}},
                      RectCase{"negative_origin_kept", -5, -6, 1, 2, {-5, -6, 1, 2}},
                      RectCase{"nan_width", 1, 2, std::nan(""), 3, {1, 2, 0, 3}},
                      // JSON holds no infinity: the null and infinite platform rectangles become zeros
                      RectCase{"infinite_origin", kInf, -kInf, 0, 0, {0, 0, 0, 0}},
                      RectCase{"infinite_size", 0, 0, kInf, -kInf, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Width 0 and height -3 both rise to 1, the crop's width of -3 becomes 3, and the times gain three
// fraction digits, so 07.5 is written as 07.500.
TEST(ComputerCaptureWire, BuilderRaisesSizeAndStampsTimes) {
    const auto capture =
        ComputerCaptureWire::make("cap-1", "surface:1", ComputerImageMime::jpeg, 0, -3, 2.0,
                                  ComputerRectWire{10, 20, 30, 40}, ComputerRectWire{1, 2, -3, 4},
                                  *time::parseDateTime("2026-03-04T05:06:07Z"), *time::parseDateTime("2026-03-04T05:07:07.5Z"));
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->width, 1);
    EXPECT_EQ(capture->height, 1);
    EXPECT_EQ(capture->capturedAt, "2026-03-04T05:06:07.000Z");
    EXPECT_EQ(capture->expiresAt, "2026-03-04T05:07:07.500Z");
    EXPECT_EQ(capture->crop, (ComputerRectWire{1, 2, 3, 4}));
    expectReadsBack(*capture);

    // With no surface, crop or expiry, those keys are left out. json::encode keeps declaration
    // order, so id comes first here instead of the sorted order of the canonical wire text.
    const auto bare = ComputerCaptureWire::make("c", std::nullopt, ComputerImageMime::png, 640, 480, 0.5,
                                                ComputerRectWire{0, 0, 1280, 960}, std::nullopt, time::Instant{0});
    ASSERT_TRUE(bare);
    EXPECT_EQ(json::encode(*bare),
              R"({"id":"c","mime":"image/png","width":640,"height":480,"scale":0.5,)"
              R"("frame":{"x":0,"y":0,"width":1280,"height":960},"capturedAt":"1970-01-01T00:00:00.000Z"})");
}

// Scale has to be finite and above zero, with no lower bound beyond that: 1e-300 passes. An id
// cannot be empty or hold a space, and a surface may be absent but not empty.
TEST(ComputerCaptureWire, BuilderRefusesWhatTheDecoderWouldRefuse) {
    const auto build = [](std::string id, std::optional<std::string> surface, double scale) {
        return ComputerCaptureWire::make(std::move(id), std::move(surface), ComputerImageMime::png, 1, 1, scale,
                                         ComputerRectWire{}, std::nullopt, time::Instant{0});
    };
    EXPECT_FALSE(build("c", std::nullopt, 0));
    EXPECT_FALSE(build("c", std::nullopt, -1));
    EXPECT_FALSE(build("c", std::nullopt, std::nan("")));
    EXPECT_FALSE(build("c", std::nullopt, kInf));
    EXPECT_FALSE(build("", std::nullopt, 1));
    EXPECT_FALSE(build("a b", std::nullopt, 1));
    EXPECT_FALSE(build("c", "", 1));
    EXPECT_TRUE(build("c", "s.1", 1e-300));
}

// 501 characters are cut to 500 and a confidence of 1.5 is lowered to 1.
TEST(ComputerTextBoxWire, BuilderClipsAndClamps) {
    const auto box = ComputerTextBoxWire::make(std::string(501, 'x'), ComputerRectWire{0, 0, -1, 1}, 1.5);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, std::string(500, 'x'));
    EXPECT_EQ(box->confidence, 1.0);
    EXPECT_EQ(box->rect, (ComputerRectWire{0, 0, 1, 1}));
    expectReadsBack(*box);

    EXPECT_EQ(ComputerTextBoxWire::make("t", ComputerRectWire{}, -0.2)->confidence, 0.0);
    EXPECT_EQ(ComputerTextBoxWire::make("t", ComputerRectWire{}, 0.25)->confidence, 0.25);
    // A NaN confidence is dropped and the box is still built, unlike a capture's NaN scale, which
    // refuses the whole record. Empty text, below, does refuse the box.
    EXPECT_FALSE(ComputerTextBoxWire::make("t", ComputerRectWire{}, std::nan(""))->confidence);
    EXPECT_FALSE(ComputerTextBoxWire::make("t", ComputerRectWire{})->confidence);
    EXPECT_FALSE(ComputerTextBoxWire::make("", ComputerRectWire{}, 0.5));
}

}  // namespace
}  // namespace qel
