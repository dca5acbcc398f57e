/*
 * Checks the clock text in both directions and the level meter of the recording capsule.
 * Formatting accepts whatever number it gets and falls back to 0:00, while parsing is strict and
 * returns no value for text outside the m:ss and h:mm:ss forms. The meter turns microphone, pause
 * and level into four bar heights.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Island/RecordingCapsule.h"
#include "Island/RecordingClock.h"

namespace qel {
namespace {

TEST(RecordingClock, Text) {
    // Fractions are dropped, not rounded, so 59.99 stays at 0:59 and 3599.5 does not tip over into
    // an hour.
    const std::pair<double, const char*> cases[] = {
        {-5, "0:00"},       {0, "0:00"},          {7, "0:07"},        {65, "1:05"},         {59.99, "0:59"},
        {3599.5, "59:59"},  {3600, "1:00:00"},    {3725, "1:02:05"},  {43200, "12:00:00"},  {360000, "100:00:00"},
        {std::nan(""), "0:00"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(RecordingClock::text(s), text) << s;
    EXPECT_FALSE(RecordingClock::text(1e300).empty());
}

TEST(RecordingClock, ReservedAndRange) {
    EXPECT_EQ(RecordingClock::reserved, "00:00");
    EXPECT_EQ(RecordingClock::reservedFor(600), "00:00");
    // The placeholder has as many digits as the longest text for that duration: 7200 needs one
    // hour digit and 36000 needs two.
    EXPECT_EQ(RecordingClock::reservedFor(7200), "0:00:00");
    EXPECT_EQ(RecordingClock::reservedFor(3725), "0:00:00");
    EXPECT_EQ(RecordingClock::reservedFor(36000), "00:00:00");
    EXPECT_EQ(RecordingClock::range(5, 80), "0:05\u20131:20");
    // A local type shows that range accepts an object with start and end members, not just
    // RecordingTrim.
    struct Trim {
        double start;
        double end;
    };
    EXPECT_EQ(RecordingClock::range(Trim{0, 3725}), "0:00\u20131:02:05");
}

TEST(RecordingClock, Seconds) {
    // Minutes and seconds stay below 60 and seconds need two digits. The last hour count still
    // fits a 64-bit integer, but multiplying it by 3600 would overflow, so it has to be refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1:05", 65},          {"01:05", 65},          {"1:00:00", 3600},      {"100:00:00", 360000},
        {"0:00", 0},           {"1:5", std::nullopt},  {"123:45", std::nullopt}, {"1:60", std::nullopt},
        {":05", std::nullopt}, {"1:05:", std::nullopt}, {" 1:05", std::nullopt}, {"5", std::nullopt},
        {"", std::nullopt},    {"1:05\n", std::nullopt}, {"+1:05", std::nullopt}, {"\u0661:05", std::nullopt},
        {"1:00:00:00", std::nullopt}, {"99999999999999999999:00:00", std::nullopt},
        {"9223372036854775807:00:00", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(RecordingClock::seconds(text), expected) << text;
}

TEST(RecordingCapsule, MeterAndFace) {
    struct Case {
        std::optional<std::string> microphone;
        bool paused;
        double level;
        std::array<double, 4> bars;
    };
    // Without a microphone the bars rest at 2; with one that is paused or silent they rest at 3.
    // The level is limited to 0 to 1, so 7 looks like 1 and -1 like 0, and NaN counts as silence.
    const Case cases[] = {
        {std::nullopt, false, 1, {2, 2, 2, 2}},
        {"mic", true, 1, {3, 3, 3, 3}},
        {"mic", false, 0, {3, 3, 3, 3}},
        {"mic", false, -1, {3, 3, 3, 3}},
        {"mic", false, 1, {9, 14, 12, 8}},
        {"mic", false, 0.5, {6, 9, 7, 5}},
        {"mic", false, 7, {9, 14, 12, 8}},
        {"mic", false, std::nan(""), {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        const RecordingCapsule capsule{12, c.paused, c.microphone, std::nullopt, c.level};
        EXPECT_EQ(capsule.meter(), c.bars) << c.level;
    }
    const RecordingCapsule paused{3, true, std::nullopt, "usb", 0};
    EXPECT_EQ(paused.face(), (RecordingCapsule::Face{true, false}));
    // The width is a constant of its own and has to follow any change to the bar width or the gap.
    EXPECT_EQ(RecordingCapsule::meterWidth, 4 * RecordingCapsule::meterBarWidth + 3 * RecordingCapsule::meterGap);
}

}  // namespace
}  // namespace qel
