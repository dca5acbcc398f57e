/*
 * Covers the pure rules for screenshots and pasted images: file names from an instant and a time
 * zone, pixel sizes under a long-edge limit, the retries that bring an image under the byte limit,
 * and the size label of a selection. The retry rule is driven in a loop, each answer feeding the
 * next attempt, until it stops asking for a retry. Many cases sit right at a rounding or overflow
 * boundary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Resources/FileDrops.h"
#include "Resources/ScreenshotRules.h"

namespace qel {
namespace {

using Enc = ScreenshotEncoding;
using StepT = ScreenshotEncodingStep;

constexpr time::Instant kNewYear{1767225903000};  // 2026-01-01T00:05:03Z

TEST(ScreenshotRules, Names) {
    EXPECT_EQ(ScreenshotRules::fileName(kNewYear, Enc::png, "UTC"), "Screenshot 2026-01-01 at 00.05.03.png");
    EXPECT_EQ(ScreenshotRules::contextFileName(kNewYear, "UTC"), "Screenshot 2026-01-01 at 00.05.03 context.md");
    // New York is five hours behind UTC in January, so the date moves back a day and into the
    // previous year.
    EXPECT_EQ(ScreenshotRules::stem(kNewYear, "America/New_York"), "Screenshot 2025-12-31 at 19.05.03");
    // Milliseconds are cut, not rounded: 999 of them still read as second 03.
    EXPECT_EQ(ScreenshotRules::stem(time::Instant{1767225903999}, "Asia/Tokyo"), "Screenshot 2026-01-01 at 09.05.03");
    EXPECT_EQ(PastedImageName::fileName(time::Instant{1772719629000}, Enc::jpeg, "UTC"),
              "Pasted image 2026-03-05 at 14.07.09.jpg");
    EXPECT_EQ(PastedImageName::fileName(kNewYear, Enc::png, "Europe/Paris"), "Pasted image 2026-01-01 at 01.05.03.png");
    EXPECT_EQ(ScreenshotRules::stem(time::Instant{253402300800000}, "UTC"), "Screenshot 10000-01-01 at 00.00.00")
        << "the year is not cut to four digits";
}

TEST(ScreenshotRules, PixelSizes) {
    struct Case {
        std::string name;
        std::int64_t w, h, edge;
        ScreenshotPixelSize expected;
    };
    // The long edge shrinks to the limit and the other side follows in proportion: 3000 * 2560 /
    // 5000 = 1536. For the sliver, 1 * 2560 / 10000 would vanish, so it is held at 1, while an
    // empty image stays at zero.
    const Case cases[] = {
        {"landscape", 5000, 3000, 2560, {2560, 1536}},
        {"portrait", 3000, 5000, 2560, {1536, 2560}},
        {"a sliver is raised to 1", 10000, 1, 2560, {2560, 1}},
        {"never enlarged", 800, 600, 2560, {800, 600}},
        {"empty image", 0, 0, 2560, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(ScreenshotRules::pixelSize(c.w, c.h, c.edge), c.expected) << c.name;
    EXPECT_EQ(ScreenshotRules::exportSize(2880, 1800), (ScreenshotPixelSize{2560, 1600}));
    // nullopt means no scaling is needed, which includes an edge of exactly 2560.
    EXPECT_EQ(ScreenshotRules::scaledLongEdge(2560, 100), std::nullopt);
    EXPECT_EQ(ScreenshotRules::scaledLongEdge(2561, 100), 2560);
}

TEST(ScreenshotRules, Ladder) {
    std::vector<StepT> steps;
    ScreenshotAttempt attempt = ScreenshotRules::firstAttempt(5000, 3000);
    EXPECT_EQ(attempt, (ScreenshotAttempt{Enc::png, 2560}));
    // The bound of ten ends the loop even if the rule never gave up; the expected ladder takes six
    // steps.
    for (int k = 0; k < 10; ++k) {
        const StepT step = ScreenshotRules::step(attempt, ScreenshotRules::maxImageBytes + 1);
        steps.push_back(step);
        if (step.kind != StepT::Kind::retry) break;
        attempt = step.attempt;
    }
    // The first retry changes the encoding and keeps the edge. Later ones take three quarters of
    // it: 2560, 1920, 1440, 1080, 810. The next would be 607, under the floor of 640, so the
    // ladder ends.
    EXPECT_EQ(steps, (std::vector<StepT>{StepT::retry({Enc::jpeg, 2560}), StepT::retry({Enc::jpeg, 1920}),
                                         StepT::retry({Enc::jpeg, 1440}), StepT::retry({Enc::jpeg, 1080}),
                                         StepT::retry({Enc::jpeg, 810}), StepT::giveUp()}));

    struct Case {
        std::string name;
        ScreenshotAttempt after;
        std::int64_t bytes;
        StepT expected;
    };
    // Three quarters is rounded down: 853 gives 639.75, so 639, and 854 gives 640.5, so 640. For
    // INT64_MAX, multiplying by 3 before dividing by 4 would overflow.
    const Case cases[] = {
        {"exactly 8 MiB is kept", {Enc::png, 2560}, 8388608, StepT::keep()},
        {"one byte more retries as JPEG", {Enc::png, 2560}, 8388609, StepT::retry({Enc::jpeg, 2560})},
        {"853 gives 639, below the floor", {Enc::jpeg, 853}, 8388609, StepT::giveUp()},
        {"854 gives 640, the floor itself", {Enc::jpeg, 854}, 8388609, StepT::retry({Enc::jpeg, 640})},
        {"a huge edge does not overflow", {Enc::jpeg, INT64_MAX}, 8388609, StepT::retry({Enc::jpeg, 6917529027641081855})},
    };
    for (const auto& c : cases) EXPECT_EQ(ScreenshotRules::step(c.after, c.bytes), c.expected) << c.name;
}

TEST(ScreenshotRules, SizeLabels) {
    struct Case {
        std::string name;
        geometry::Rect selection;
        double scale;
        std::int64_t imageWidth, imageHeight;
        std::string expected;
    };
    // The label gives the selection in points, then its exported pixels where they add something.
    // At scale 2, 1440 by 900 points are 2880 by 1800 pixels, exported as 2560 by 1600. The pixel
    // part is left out when it equals the points, or when clipping leaves nothing usable: from y
    // 1999.8 just 0.2 of a pixel remains in an image 2000 high.
    const Case cases[] = {
        {"retina region", geometry::Rect(10, 10, 100, 50), 2, 3000, 2000, "100 \u00D7 50 \u00B7 200 \u00D7 100 px"},
        {"same pixels as points", geometry::Rect(10, 10, 100, 50), 1, 3000, 2000, "100 \u00D7 50"},
        {"scaled down to the export size", geometry::Rect(0, 0, 1440, 900), 2, 2880, 1800,
         "1440 \u00D7 900 \u00B7 2560 \u00D7 1600 px"},
        {"wholly outside the image", geometry::Rect(5000, 5000, 10, 10), 1, 3000, 2000, "10 \u00D7 10"},
        {"under a pixel after clipping", geometry::Rect(10, 1999.8, 100, 50), 1, 3000, 2000, "100 \u00D7 50"},
        {"halves round away from zero", geometry::Rect(0, 0, 100.5, 49.5), 1, 3000, 2000, "101 \u00D7 50"},
        {"a huge scale does not overflow", geometry::Rect(0, 0, 10, 10), 1e300, 3000, 2000, "10 \u00D7 10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenshotRules::sizeLabel(c.selection, c.scale, c.imageWidth, c.imageHeight), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qel
