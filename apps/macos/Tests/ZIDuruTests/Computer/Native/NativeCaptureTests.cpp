/*
 * Checks the conversions between screen points, window points and image pixels that a captured
 * window image offers, along with its expiry and its wire form. The pixels per point are derived
 * from the window frame and the source image size, a crop given in window points is turned into
 * whole pixels, and the later conversions build on both. Expiry is decided by an uptime clock that
 * the tests can advance by hand.
 */
#include "Computer/Native/NativeCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qel {
namespace {

using geometry::Rect;

// The width and height are those of the uncropped source image; with a crop, the width and height
// of the result are the crop's.
NativeCapture capture(Rect frame, std::optional<Rect> crop, std::int64_t w, std::int64_t h,
                      std::optional<NativeCapture::UseBy> useBy = std::nullopt) {
    return NativeCapture("cap-1", "t.s0", 501, 82, frame, crop, ComputerImageMime::jpeg, w, h,
                         time::Instant{1'700'000'000'000}, useBy);
}

void expectRect(const Rect& r, double x, double y, double w, double h, const char* name) {
    EXPECT_EQ(r.origin.x, x) << name;
    EXPECT_EQ(r.origin.y, y) << name;
    EXPECT_EQ(r.size.width, w) << name;
    EXPECT_EQ(r.size.height, h) << name;
}

TEST(NativeCapture, Scale) {
    struct Case {
        Rect frame;
        std::int64_t w, h;
        std::optional<double> scale;
    };
    // Both axes must agree on the scale: 1190 / 600 = 1.983 is close enough to 1600 / 800 = 2, and
    // the width's ratio is returned. Zero or NaN sizes give no scale.
    const Case cases[] = {
        {Rect(0, 0, 800, 600), 1600, 1200, 2.0},
        {Rect(0, 0, 800, 600), 1600, 1000, std::nullopt},  // 2.0 and 1.667
        {Rect(0, 0, 800, 600), 1600, 1190, 2.0},           // within 3 %
        {Rect(0, 0, 0, 600), 1600, 1200, std::nullopt},
        {Rect(0, 0, 800, 600), 0, 1200, std::nullopt},
        {Rect(0, 0, std::nan(""), 600), 1600, 1200, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(NativeCapture::scaleOf(c.frame, c.w, c.h), c.scale) << c.w << "x" << c.h;
    // Without a usable scale the capture falls back to 1 pixel per point.
    EXPECT_EQ(capture(Rect(0, 0, 800, 600), std::nullopt, 1600, 1000).scale, 1.0);
    EXPECT_EQ(capture(Rect(0, 0, 0, 600), std::nullopt, 1600, 1200).scale, 1.0);
}

TEST(NativeCapture, CropsInPixels) {
    // At scale 2 the crop spans 20.6 to 220.6 across and 41.2 to 141.2 down. Rounding outwards
    // gives 20 to 221 and 41 to 142, hence 201 × 101.
    const NativeCapture c = capture(Rect(100, 200, 800, 600), Rect(10.3, 20.6, 100, 50), 1600, 1200);
    expectRect(c.sourcePixels(), 20, 41, 201, 101, "rounded outwards");
    EXPECT_EQ(c.width, 201);
    EXPECT_EQ(c.height, 101);
    EXPECT_EQ(c.crop->origin.x, 10.3);  // stored in window points, unchanged

    const NativeCapture outside = capture(Rect(100, 200, 800, 600), Rect(5000, 5000, 10, 10), 1600, 1200);
    expectRect(outside.sourcePixels(), 0, 0, 0, 0, "outside");
    // The source rectangle is empty here, yet the image size is held at 1 or more.
    EXPECT_EQ(outside.width, 1);
    EXPECT_EQ(outside.height, 1);

    // Pixel sizes far beyond 64 bits, and NaN, never reach a cast.
    const NativeCapture huge = capture(Rect(0, 0, 1, 1), Rect(0, 0, 1e300, 1e300), std::numeric_limits<std::int64_t>::max(),
                                       std::numeric_limits<std::int64_t>::max());
    EXPECT_GE(huge.width, 1);
    const NativeCapture nan = capture(Rect(0, 0, 800, 600), Rect(std::nan(""), 0, 10, 10), 1600, 1200);
    EXPECT_EQ(nan.width, 1);
    EXPECT_EQ(capture(Rect(0, 0, 800, 600), std::nullopt, -5, 0).width, 1);
}

TEST(NativeCapture, PointsAndRectangles) {
    const NativeCapture c = capture(Rect(100, 200, 800, 600), Rect(10.3, 20.6, 100, 50), 1600, 1200);
    EXPECT_TRUE(c.contains(0, 0));
    EXPECT_FALSE(c.contains(c.width, 0));
    EXPECT_FALSE(c.contains(-1, 0));
    EXPECT_FALSE(c.contains(0, c.height));
    // Adds the crop's pixel origin: 20 + 1 and 41 + 2. The next line goes on to the screen: 100 +
    // 20 / 2 = 110 and 200 + 41 / 2 = 220.5.
    EXPECT_EQ(c.sourcePoint(1, 2), (geometry::Point{21, 43}));
    EXPECT_EQ(c.screenPoint(0, 0, {100, 200}), (geometry::Point{110, 220.5}));

    // pixelRect goes from screen points to pixels and windowRect from pixels to window points.
    // Both clip to the image and give nothing when no area is left. For the straddling case, 80 to
    // 120 becomes 0 to 20 in the window, then 0 to 40 pixels.
    const NativeCapture whole = capture(Rect(100, 200, 800, 600), std::nullopt, 1600, 1200);
    EXPECT_FALSE(whole.pixelRect(Rect(0, 200, 50, 50)));  // left of the window
    expectRect(*whole.pixelRect(Rect(80, 210, 40, 10)), 0, 20, 40, 20, "straddles the left edge");
    EXPECT_FALSE(whole.pixelRect(Rect(100, 200, 0, 10)));  // empty
    EXPECT_FALSE(whole.windowRect(Rect(0, 0, 0, 10)));
    expectRect(*whole.windowRect(Rect(-10, 10, 30, 20)), 0, 5, 10, 10, "clipped then scaled");
    expectRect(*c.windowRect(Rect(0, 0, 2, 2)), 10, 20.5, 1, 1, "offset by the crop");
    expectRect(whole.pixelRectNormalized(Rect(0.5, 0.25, 0.5, 0.5)), 800, 300, 800, 600, "fractions");

    // Origin and size may each differ by up to 1 point.
    EXPECT_TRUE(whole.matches(geometry::Size{801, 599}));
    EXPECT_FALSE(whole.matches(geometry::Size{801.5, 600}));
    EXPECT_TRUE(whole.matches(Rect(101, 199, 800, 600)));
    EXPECT_FALSE(whole.matches(Rect(900, 200, -800, 600)));  // the width is compared as stored
}

TEST(NativeCapture, UseByOnAClockThatCountsThroughSleep) {
    NativeManualUptimeClock clock(std::chrono::hours(5));
    const time::Instant now{1'700'000'000'000};
    const auto useBy = NativeCapture::UseBy::before(now, clock.now());
    EXPECT_EQ(useBy.date.unixMillis, now.unixMillis + 60'000);
    const NativeCapture c = capture(Rect(0, 0, 800, 600), std::nullopt, 1600, 1200, useBy);
    EXPECT_FALSE(capture(Rect(0, 0, 800, 600), std::nullopt, 1600, 1200).isExpired(clock));
    // The limit is 60 seconds and expiry includes that moment: 59 does not expire, 60 does.
    clock.advance(std::chrono::seconds(59));
    EXPECT_FALSE(c.isExpired(clock));
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(c.isExpired(clock));
    // The production clock runs: a capture made from it now is not expired yet.
    const auto fresh = NativeCapture::UseBy::before(now, NativeUptimeClock::system().now());
    EXPECT_FALSE(capture(Rect(0, 0, 8, 6), std::nullopt, 8, 6, fresh).isExpired());
}

TEST(NativeCapture, Wire) {
    const auto useBy = NativeCapture::UseBy::before(time::Instant{1'700'000'000'000}, std::chrono::seconds(0));
    // Negative sizes are sent as their absolute values, while the origin is not shifted to match.
    const auto wire = capture(Rect(100, 200, -800, 600), Rect(10, 20, 100, -50), 1600, 1200, useBy).wire();
    ASSERT_TRUE(wire);
    EXPECT_EQ(wire->id, "cap-1");
    EXPECT_EQ(wire->surfaceRefId, std::optional<std::string>("t.s0"));
    EXPECT_EQ(wire->mime, ComputerImageMime::jpeg);
    EXPECT_EQ(wire->frame.x, 100);  // the origin as stored
    EXPECT_EQ(wire->frame.width, 800);
    EXPECT_EQ(wire->crop->height, 50);
    EXPECT_EQ(wire->capturedAt, "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(wire->expiresAt, std::optional<std::string>("2023-11-14T22:14:20.000Z"));
    EXPECT_FALSE(capture(Rect(0, 0, 8, 6), std::nullopt, 8, 6).wire()->expiresAt);
}

}  // namespace
}  // namespace qel
