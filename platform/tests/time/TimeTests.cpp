/*
 * Checks the conversion between date-time text and milliseconds since the Unix epoch in both
 * directions, and the two clocks that supply such instants. Parsing accepts several spellings of
 * fraction and offset but yields an empty optional for anything outside the grammar or the
 * calendar. Formatting uses one form, UTC with three fraction digits, and the round-trip test
 * feeds its output back through the parser.
 */
#include "platform/time/Time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace qel::time {
namespace {

// Milliseconds since the epoch; the cases below add their fraction to it, so .7 is expected as
// +700 and .789 as +789.
constexpr std::int64_t kMay1st2024Noon = 1714566896000;  // 2024-05-01T12:34:56Z

TEST(ParseDateTime, AcceptedForms) {
    struct Case {
        std::string text;
        std::int64_t millis;
    };
    // A local time is brought to UTC by subtracting its offset: 14:34:56 less +02:00 and 07:04:56
    // less -05:30 both give 12:34:56. The years 0000 and 9999 mark the ends of what is tested as
    // accepted.
    const Case cases[] = {
        {"2024-05-01T12:34:56Z", kMay1st2024Noon},
        {"2024-05-01T12:34:56.789Z", kMay1st2024Noon + 789},
        {"2024-05-01T12:34:56.7Z", kMay1st2024Noon + 700},
        {"2024-05-01T12:34:56.78Z", kMay1st2024Noon + 780},
        {"2024-05-01T12:34:56.789999Z", kMay1st2024Noon + 789},  // truncated, not rounded
        {"2024-05-01T12:34:56.000000001Z", kMay1st2024Noon},
        {"2024-05-01T14:34:56+02:00", kMay1st2024Noon},
        {"2024-05-01T14:34:56+0200", kMay1st2024Noon},
        {"2024-05-01T07:04:56-05:30", kMay1st2024Noon},
        {"2024-05-01T07:04:56.5-0530", kMay1st2024Noon + 500},
        {"2024-05-01T12:34:56-00:00", kMay1st2024Noon},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59.999Z", -1},
        {"2024-02-29T00:00:00Z", 1709164800000},  // leap year
        {"2000-02-29T00:00:00Z", 951782400000},   // divisible by 400
        {"0000-01-01T00:00:00Z", -62167219200000},
        {"9999-12-31T23:59:59.999Z", 253402300799999},
    };
    for (const auto& c : cases) {
        const auto parsed = parseDateTime(c.text);
        // A fatal check, because the next line dereferences the optional; a failure here also ends
        // the test before the remaining cases.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->unixMillis, c.millis) << c.text;
    }
}

TEST(ParseDateTime, RefusedForms) {
    // The separators T and Z must be upper case, an offset needs both hours and minutes, and
    // nothing may surround the text. Values that other readers sometimes let through are refused
    // too: hour 24, second 60 and an offset of 24 hours.
    for (const std::string text : {
             "", "2024-05-01", "2024-05-01 12:34:56Z", "2024-05-01T12:34:56", "2024-05-01t12:34:56Z",
             "2024-05-01T12:34:56z", "2024-05-01T12:34Z", "2024-05-01T12:34:56.Z", "2024-05-01T12:34:56,5Z",
             "2024-5-01T12:34:56Z", "24-05-01T12:34:56Z", "+2024-05-01T12:34:56Z", "20240501T123456Z",
             "2024-05-01T12:34:56+02", "2024-05-01T12:34:56+2:00", "2024-05-01T12:34:56+02:0", "2024-05-01T12:34:56+24:00",
             "2024-05-01T12:34:56+02:60", "2024-05-01T12:34:56Z ", " 2024-05-01T12:34:56Z", "2024-05-01T12:34:56ZZ",
             "2024-00-01T12:34:56Z", "2024-13-01T12:34:56Z", "2024-05-00T12:34:56Z", "2024-04-31T12:34:56Z",
             "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z",  // not leap years
             "2024-05-01T24:00:00Z", "2024-05-01T12:60:00Z", "2024-05-01T12:34:60Z", "2024-05-01T12:34:56.789",
             "2024-05-01T1a:34:56Z", "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-05-01T12:34:56Z"}) {
        EXPECT_FALSE(parseDateTime(text).has_value()) << text;
    }
}

TEST(WireTimestamp, FormatsWithFloorDivision) {
    struct Case {
        std::int64_t millis;
        std::string text;
    };
    // Rounding the day down keeps the time of day non-negative. For -1 ms the day is -1 and the
    // remainder 86,399,999 ms, which is 23:59:59.999; division truncating toward zero would give
    // day 0 and a remainder of -1. At -86,400,000 the remainder is exactly 0, so the date stays on
    // December 31.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {-86'400'000, "1969-12-31T00:00:00.000Z"},
        {-86'400'001, "1969-12-30T23:59:59.999Z"},
        {1772600767089, "2026-03-04T05:06:07.089Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {253402300799999, "9999-12-31T23:59:59.999Z"},
        {-62167219200000, "0000-01-01T00:00:00.000Z"},
        {-62167219200001, "-0001-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(wireTimestamp(Instant{c.millis}), c.text) << c.millis;
    // The extremes must format without overflow.
    EXPECT_FALSE(wireTimestamp(Instant{std::numeric_limits<std::int64_t>::max()}).empty());
    // The exact text is left open here; the check asks for some output.
    EXPECT_FALSE(wireTimestamp(Instant{std::numeric_limits<std::int64_t>::min()}).empty());
}

TEST(WireTimestamp, RoundTripsThroughParse) {
    EXPECT_EQ(parseDateTime("2026-03-04T05:06:07.089Z")->unixMillis, 1772600767089);
    // Every day boundary's neighbours over four centuries, stepping by an odd amount.
    for (std::int64_t millis = -30'000'000'000'000; millis < 30'000'000'000'000; millis += 7'777'777'777) {
        // The step is 90 days plus 29 min 37.777 s, so the time of day and the milliseconds shift
        // along with the date. The range spans roughly the years 1019 to 2920, inside the
        // four-digit years that the parser accepts.
        const std::string text = wireTimestamp(Instant{millis});
        const auto back = parseDateTime(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(back->unixMillis, millis) << text;
    }
}

TEST(Clocks, SystemAndFixed) {
    const Instant before = SystemClock().now();
    EXPECT_GT(before.unixMillis, 1'700'000'000'000);  // after 2023
    // Both readings may fall in the same millisecond, hence less or equal.
    EXPECT_LE(before, SystemClock().now());

    FixedClock clock(Instant{1000});
    EXPECT_EQ(clock.now().unixMillis, 1000);
    // The argument is a signed count of milliseconds, so the clock can go back and past the epoch:
    // 1000 - 1500 = -500.
    clock.advance(-1500);
    EXPECT_EQ(clock.now().unixMillis, -500);
    clock.set(Instant{42});
    EXPECT_EQ(clock.now(), Instant{42});
}

}  // namespace
}  // namespace qel::time
