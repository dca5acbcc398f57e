/*
 * Checks how RecordingStreamPlan::make turns a recording area, a display size, a scale and the fps
 * and width settings into a capture plan. Both tests run tables through config(), so just the
 * rectangle, fps and width bound vary in the configuration, while display and scale go to make
 * directly. The first table compares whole plans; the second expects no plan at all.
 */
#include <gtest/gtest.h>

#include "Recording/Engine/RecordingStreamPlan.h"

namespace qel {
namespace {

using geometry::Rect;
using geometry::Size;

RecordingConfig config(Rect rect, std::int64_t fps, std::optional<std::int64_t> maxWidth = std::nullopt) {
    return RecordingConfig(1, rect, fps, maxWidth, std::nullopt, false, true, false, false, std::nullopt);
}

TEST(RecordingStreamPlan, WorkedPlans) {
    struct Case {
        const char* name;
        Rect rect;
        Size display;
        double scale;
        std::int64_t fps;
        std::optional<std::int64_t> maxWidth;
        // The source stays in display units while width and height are pixels. For the fractional
        // area at scale 2, pixels 200.5 to 801.1 widen to 200 to 802, giving x 100, width 301 and
        // 602 pixels.
        Rect source;
        // At 30 fps the bit rate is width * height * 3, so 3024 * 1964 * 3 = 17'817'408. At 60 fps
        // it is 1.6 times that with the fraction dropped, and small areas get the floor of
        // 1'000'000.
        std::int64_t width, height, planFps, bitRate;
    } cases[] = {
        {"full display", {0, 0, 1512, 982}, {1512, 982}, 2, 30, {}, {0, 0, 1512, 982}, 3024, 1964, 30, 17'817'408},
        {"full display at 60", {0, 0, 1512, 982}, {1512, 982}, 2, 60, {}, {0, 0, 1512, 982}, 3024, 1964, 60,
         28'507'852},
        {"scaled to the caps", {0, 0, 2560, 1440}, {2560, 1440}, 2, 30, {}, {0, 0, 2560, 1440}, 4096, 2304, 30,
         28'311'552},
        {"bound 1920", {0, 0, 1512, 982}, {1512, 982}, 2, 30, 1920, {0, 0, 1512, 982}, 1662, 1080, 30, 5'384'880},
        {"bound 1280", {0, 0, 1512, 982}, {1512, 982}, 2, 30, 1280, {0, 0, 1512, 982}, 1108, 720, 30, 2'393'280},
        {"portrait bound 1280", {0, 0, 1080, 1920}, {1080, 1920}, 1, 30, 1280, {0, 0, 1080, 1920}, 720, 1280, 30,
         2'764'800},
        {"fractional area", {100.25, 50.5, 300.3, 200.7}, {1440, 900}, 2, 30, {}, {100, 50.5, 301, 201}, 602, 402, 30,
         1'000'000},
        {"clipped", {-50, -20, 400, 300}, {1440, 900}, 1, 30, {}, {0, 0, 350, 280}, 350, 280, 30, 1'000'000},
        {"59 fps", {0, 0, 1512, 982}, {1512, 982}, 2, 59, {}, {0, 0, 1512, 982}, 3024, 1964, 30, 17'817'408},
        {"120 fps", {0, 0, 1512, 982}, {1512, 982}, 2, 120, {}, {0, 0, 1512, 982}, 3024, 1964, 60, 28'507'852},
        {"odd pixels cropped", {0, 0, 1001, 601}, {1440, 900}, 1, 30, {}, {0, 0, 1000, 600}, 1000, 600, 30,
         1'800'000},
    };
    for (const auto& c : cases) {
        const auto plan = RecordingStreamPlan::make(config(c.rect, c.fps, c.maxWidth), c.display, c.scale);
        // Must be fatal, because the next line dereferences the plan.
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(*plan, (RecordingStreamPlan{c.source, c.width, c.height, c.planFps, c.bitRate})) << c.name;
    }
}

// The narrow area covers pixels 20 to 20.8, which widen to a single column, and cropping to an
// even width then leaves nothing.
TEST(RecordingStreamPlan, UnusableAreasHaveNoPlan) {
    struct Case {
        const char* name;
        Rect rect;
        Size display;
        double scale;
    } cases[] = {
        {"one pixel column", {10, 10, 0.4, 100}, {1440, 900}, 2},
        {"off the display", {2000, 10, 100, 100}, {1440, 900}, 2},
        {"zero scale", {0, 0, 100, 100}, {1440, 900}, 0},
        {"NaN scale", {0, 0, 100, 100}, {1440, 900}, std::numeric_limits<double>::quiet_NaN()},
        {"empty display", {0, 0, 100, 100}, {0, 0}, 2},
        {"NaN area", {std::numeric_limits<double>::quiet_NaN(), 0, 100, 100}, {1440, 900}, 2},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(RecordingStreamPlan::make(config(c.rect, 30), c.display, c.scale)) << c.name;
}

}  // namespace
}  // namespace qel
