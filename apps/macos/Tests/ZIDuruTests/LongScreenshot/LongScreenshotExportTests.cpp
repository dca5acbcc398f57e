/*
 * Tests how a long screenshot is sized, encoded, named and trimmed for export. firstAttempt()
 * picks a PNG at a long edge that respects the width and pixel caps, and pixelSize() turns an
 * attempt into real dimensions. After an encoding, step() looks at the byte count and keeps the
 * result, names the next attempt, or gives up. The caller runs that loop, as two of the tests do,
 * one with an invented byte count and one with the real encoder. The other tests cover file names,
 * the band around a set of rectangles, and the encoder itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "LongScreenshot/ImageEncoder.h"
#include "LongScreenshot/LongScreenshotExport.h"

namespace qel {
namespace {

namespace Rules = LongScreenshotExportRules;
using Enc = ScreenshotEncoding;
using Step = ScreenshotEncodingStep;

TEST(LongScreenshotExport, FirstAttempt) {
    struct Case {
        std::string name;
        std::int64_t width, height;
        std::int64_t longEdge;
        ScreenshotPixelSize size;
    };
    // The caps are 2560 pixels of width and 1e8 pixels in all. For 3000 x 50000 the factor is the
    // root of 1e8 / 1.5e8, about 0.8165, so the edge is cut down to 40824 and the width is 2449.
    // For 2880 x 12000 the width cap gives 12000 x 2560 / 2880 = 10666.
    const Case cases[] = {
        {"within both caps", 1200, 30000, 30000, {1200, 30000}},
        {"pixel cap", 3000, 50000, 40824, {2449, 40824}},
        {"width cap", 2880, 12000, 10666, {2560, 10666}},
        {"wide", 5120, 3000, 2560, {2560, 1500}},
        {"rounding past the pixel cap steps down", 2560, 39063, 39062, {2560, 39062}},
        {"exactly 2560 wide", 2560, 39062, 39062, {2560, 39062}},
        {"one pixel", 1, 1, 1, {1, 1}},
        {"a zero side", 0, 500, 500, {0, 500}},
        {"nothing", 0, 0, 1, {0, 0}},
        // The short side cannot go below one pixel: only the long edge brings it within 1e8 pixels.
        {"one pixel wide and very tall", 1, 1'000'000'000'000, 100000000, {1, 100000000}},
        {"too many pixels to count", 3, std::numeric_limits<std::int64_t>::max(), 100000000, {1, 100000000}},
    };
    for (const auto& c : cases) {
        const ScreenshotAttempt first = Rules::firstAttempt(c.width, c.height);
        EXPECT_EQ(first, (ScreenshotAttempt{Enc::png, c.longEdge})) << c.name;
        EXPECT_EQ(Rules::pixelSize(c.width, c.height, first), c.size) << c.name;
    }
}

TEST(LongScreenshotExport, Ladder) {
    // A 1440 x 60000 source that is always too big.
    std::vector<Step> ladder;
    ScreenshotAttempt attempt = Rules::firstAttempt(1440, 60000);
    EXPECT_EQ(attempt, (ScreenshotAttempt{Enc::png, 60000}));
    // The byte count is one over the limit every time, so the loop walks the whole ladder. It ends
    // because three quarters of 33750 would make the image about 607 pixels wide, below the least
    // allowed width of 640.
    for (;;) {
        const Step next = Rules::step(attempt, 1440, 60000, Rules::maxImageBytes + 1);
        ladder.push_back(next);
        if (next.kind != Step::Kind::retry) break;
        attempt = next.attempt;
    }
    const std::vector<Step> expected = {Step::retry({Enc::jpeg, 60000}), Step::retry({Enc::jpeg, 45000}),
                                        Step::retry({Enc::jpeg, 33750}), Step::giveUp()};
    EXPECT_EQ(ladder, expected);
    EXPECT_EQ(Rules::pixelSize(1440, 60000, {Enc::jpeg, 45000}), (ScreenshotPixelSize{1080, 45000}));
    EXPECT_EQ(Rules::pixelSize(1440, 60000, {Enc::jpeg, 33750}), (ScreenshotPixelSize{810, 33750}));
}

TEST(LongScreenshotExport, StepRules) {
    struct Case {
        std::string name;
        ScreenshotAttempt after;
        std::int64_t width, height, bytes;
        Step expected;
    };
    // The limit of 33554432 bytes, 32 MiB, is itself allowed. A PNG that is too big becomes a JPEG
    // at the same edge whatever its width; only a JPEG shrinks to three quarters, rounded down, so
    // 2566 gives 1924. For the largest edge, multiplying by 3 before dividing by 4 would overflow
    // 64 bits.
    const Case cases[] = {
        {"at the limit", {Enc::png, 5000}, 1000, 5000, 33554432, Step::keep()},
        {"jpeg at the limit", {Enc::jpeg, 5000}, 1000, 5000, 33554432, Step::keep()},
        {"one byte over: jpeg at the same edge", {Enc::png, 5000}, 1000, 5000, 33554433, Step::retry({Enc::jpeg, 5000})},
        {"a small png is still retried as jpeg", {Enc::png, 10}, 5, 10, 33554433, Step::retry({Enc::jpeg, 10})},
        {"three quarters gives exactly 640", {Enc::jpeg, 1000}, 1000, 1000, 33554433, Step::retry({Enc::jpeg, 750})},
        {"three quarters of an odd edge", {Enc::jpeg, 2566}, 1000, 2566, 33554433, Step::retry({Enc::jpeg, 1924})},
        {"639 wide gives up", {Enc::jpeg, 852}, 852, 100, 33554433, Step::giveUp()},
        {"a huge edge does not overflow", {Enc::jpeg, std::numeric_limits<std::int64_t>::max()}, 1000,
         std::numeric_limits<std::int64_t>::max(), 33554433, Step::retry({Enc::jpeg, 6917529027641081855})},
    };
    for (const auto& c : cases) EXPECT_EQ(Rules::step(c.after, c.width, c.height, c.bytes), c.expected) << c.name;
    // 852 x 3 / 4 = 639 pixels wide for an 852-wide source whose long edge is its width.
    EXPECT_EQ(Rules::pixelSize(852, 100, {Enc::jpeg, 639}).width, 639);
    EXPECT_EQ(Rules::pixelSize(1000, 1000, {Enc::jpeg, 750}).width, 750);
}

TEST(LongScreenshotExport, Names) {
    // The instant is in milliseconds, and the name shows it in the given time zone: 14.07 UTC is
    // 23.07 in Tokyo. Dots stand between the time parts because a colon causes trouble in file
    // names.
    const time::Instant at{1709647629000};  // 2024-03-05 14:07:09 UTC
    EXPECT_EQ(Rules::fileName(at, Enc::png, "UTC"), "Screenshot 2024-03-05 at 14.07.09 long.png");
    EXPECT_EQ(Rules::fileName(at, Enc::jpeg, "UTC"), "Screenshot 2024-03-05 at 14.07.09 long.jpg");
    EXPECT_EQ(Rules::contextFileName(at, "UTC"), "Screenshot 2024-03-05 at 14.07.09 long context.md");
    EXPECT_EQ(Rules::contextFileName(at, "Asia/Tokyo"), "Screenshot 2024-03-05 at 23.07.09 long context.md");
}

TEST(LongScreenshotExport, Segment) {
    // The second argument is there to show that the whole annotation document is carried over, not
    // just its list of annotations.
    const LongScreenshotKept kept{100, 1000, AnnotationDocument({}, 0.7)};
    struct Case {
        std::string name;
        std::vector<Rect> rects;
        double top, bottom;
    };
    // The rectangles that reach into the band are joined, padded by 16 points, widened to whole
    // points and clipped to the band. For 400.5..499.5 that is 384.5..515.5, then 384..516. A
    // negative height is read upward, so 620 with -20 covers 600..620. Touching an edge does not
    // count as reaching in, and if no rectangle does, the band stays whole.
    const Case cases[] = {
        {"no rectangles", {}, 100, 1000},
        {"all outside", {{0, 0, 10, 50}, {0, 1200, 10, 5}}, 100, 1000},
        {"touching the edges only", {{0, 80, 10, 20}, {0, 1000, 10, 20}}, 100, 1000},
        {"one inside, padded to whole points", {{0, 400.5, 10, 99}}, 384, 516},
        {"union of several, one stored upside down", {{0, 300, 10, 10}, {5, 620, 10, -20}}, 284, 636},
        {"clipped to the band", {{0, 90, 10, 20}, {0, 990, 10, 40}}, 100, 1000},
        {"one outside is ignored", {{0, 500, 10, 10}, {0, 2000, 10, 10}}, 484, 526},
    };
    for (const auto& c : cases) {
        const LongScreenshotKept out = Rules::segment(c.rects, kept);
        EXPECT_EQ(out.top, c.top) << c.name;
        EXPECT_EQ(out.bottom, c.bottom) << c.name;
        EXPECT_EQ(out.annotations, kept.annotations) << c.name;
    }
    // A band so thin that the padded union would invert it stays as it is.
    const LongScreenshotKept thin{10.2, 10.4, AnnotationDocument{}};
    const LongScreenshotKept same = Rules::segment({{0, 10.25, 1, 0.1}}, thin);
    EXPECT_EQ(same.top, 10.2);
    EXPECT_EQ(same.bottom, 10.4);
}

// The ladder on real encoder output: noise that no PNG can squeeze under 32 MiB.
TEST(LongScreenshotExport, LadderOnRealEncodings) {
    // The constant alpha channel compresses to almost nothing, so the colour alone must pass 32 MiB.
    constexpr std::int64_t width = 2560;
    // The colour bytes are 2560 x 5000 x 3 = 38.4 million, above the limit of about 33.6 million.
    // At 4000 rows they would be 30.7 million and the PNG could fit, so the JPEG step would not be
    // reached.
    constexpr std::int64_t height = 5000;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    // A fixed seed makes the noise the same on every run, so the encoded sizes do not vary from
    // one run to the next.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The bytes are taken from the top of the state, because the low bits of such a generator
        // repeat after short periods and could be compressed.
        pixels[i] = static_cast<std::uint8_t>(seed >> 56);
        pixels[i + 1] = static_cast<std::uint8_t>(seed >> 48);
        pixels[i + 2] = static_cast<std::uint8_t>(seed >> 40);
        pixels[i + 3] = 255;
    }
    const auto source = image::Rgba8Image::make(width, height, std::move(pixels));
    ASSERT_TRUE(source);

    const LibImageEncoder encoder;
    std::vector<ScreenshotAttempt> tried;
    ScreenshotAttempt attempt = Rules::firstAttempt(width, height);
    std::optional<std::vector<std::uint8_t>> bytes;
    // Only a starting value; the loop assigns the real step before anything reads it.
    Step next = Step::giveUp();
    for (;;) {
        tried.push_back(attempt);
        const ScreenshotPixelSize size = Rules::pixelSize(width, height, attempt);
        // The first JPEG attempt has the same size as the PNG, so the source is used as it is.
        // Scaling is needed only once the edge shrinks.
        const auto scaled = size == ScreenshotPixelSize{width, height}
                                ? source
                                : source->scaled(static_cast<std::size_t>(size.width), static_cast<std::size_t>(size.height));
        ASSERT_TRUE(scaled);
        bytes = encoder.encode(*scaled, attempt.encoding);
        ASSERT_TRUE(bytes) << "encoding failed";
        // The step is computed from the original width and height, not from the scaled image. The
        // long edge in the attempt already carries the reduction.
        next = Rules::step(attempt, width, height, static_cast<std::int64_t>(bytes->size()));
        if (next.kind != Step::Kind::retry) break;
        attempt = next.attempt;
    }
    // Must be an ASSERT, since the next lines index the first two attempts.
    ASSERT_GE(tried.size(), 2u);
    EXPECT_EQ(tried[0], (ScreenshotAttempt{Enc::png, 5000}));
    EXPECT_EQ(tried[1], (ScreenshotAttempt{Enc::jpeg, 5000})) << "the PNG of noise is over the limit";
    EXPECT_EQ(next, Step::keep());
    EXPECT_LE(static_cast<std::int64_t>(bytes->size()), Rules::maxImageBytes);
    // The kept bytes are a JPEG.
    ASSERT_GE(bytes->size(), 3u);
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xD8);
}

TEST(ImageEncoder, WritesPngAndJpeg) {
    // The picture is half transparent, which PNG can store and JPEG cannot, so this also checks
    // that an alpha channel does not make the JPEG encoder fail.
    auto picture = image::Rgba8Image::filled(3, 2, 0, 64, 128, 128);
    ASSERT_TRUE(picture);
    const LibImageEncoder encoder;
    const auto png = encoder.encode(*picture, Enc::png);
    ASSERT_TRUE(png);
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));
    const auto jpeg = encoder.encode(*picture, Enc::jpeg);
    ASSERT_TRUE(jpeg);
    // A JPEG stream starts with the marker bytes FF D8.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    // JPEG cannot hold a side above 65500 pixels.
    auto tall = image::Rgba8Image::filled(1, 65501, 0, 0, 0, 255);
    ASSERT_TRUE(tall);
    // The encoder reports a size the format cannot take as nullopt, so a caller has to check the
    // result before using the bytes. The same picture works as PNG, which shows that the format is
    // the cause and not the image.
    EXPECT_EQ(encoder.encode(*tall, Enc::jpeg), std::nullopt);
    EXPECT_TRUE(encoder.encode(*tall, Enc::png));
}

}  // namespace
}  // namespace qel
