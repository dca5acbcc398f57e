/*
 * Pins the exact text of the names given to a recording's movie, context and keyframe files. A
 * start instant and a zone name give the shared date-and-time stem, and a keyframe adds its offset
 * as minutes, seconds and tenths. A finished name can then go through unique, which asks the
 * caller's predicate about one candidate after another until a name is free or the numbers run
 * out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Recording/Engine/RecordingFileNames.h"
#include "platform/time/Time.h"

namespace qel {
namespace {

// The parse result is dereferenced unchecked, so the literal must be a valid date-time.
time::Instant at(const char* iso) { return *time::parseDateTime(iso); }

TEST(RecordingFileNames, NamesInTheCallersZone) {
    const auto start = at("2025-03-07T09:05:03Z");
    EXPECT_EQ(RecordingFileNames::movie(start, "UTC"), "Screen Recording 2025-03-07 at 09.05.03.mp4");
    EXPECT_EQ(RecordingFileNames::context(start, "UTC"), "Screen Recording 2025-03-07 at 09.05.03 context.md");
    EXPECT_EQ(RecordingFileNames::movie(start, "America/New_York"), "Screen Recording 2025-03-07 at 04.05.03.mp4");
    EXPECT_EQ(RecordingFileNames::movie(at("2025-03-07T00:00:00Z"), "UTC"), "Screen Recording 2025-03-07 at 00.00.00.mp4");
    EXPECT_EQ(RecordingFileNames::movie(at("2025-03-07T13:00:00Z"), "UTC"), "Screen Recording 2025-03-07 at 13.00.00.mp4");
    EXPECT_EQ(RecordingFileNames::keyframe(start, 65.25, "UTC"), "Screen Recording 2025-03-07 at 09.05.03 1m05.3s.jpg");
    // Extended year: a fifth digit when the year needs one.
    EXPECT_EQ(RecordingFileNames::movie(time::Instant{253402300800000}, "UTC"), "Screen Recording 10000-01-01 at 00.00.00.mp4");
}

TEST(RecordingFileNames, KeyframeTimes) {
    // Rounding to tenths comes before the split into minutes, so 59.96 becomes 60.0 and carries to
    // 1m00.0s instead of printing 0m60.0s. Minutes never roll over into hours: 3600 gives
    // 60m00.0s. Negative, NaN and absurdly large offsets all fall back to zero.
    const std::pair<double, const char*> cases[] = {
        {0, "0m00.0s"},      {65.25, "1m05.3s"},   {59.96, "1m00.0s"},         {3600, "60m00.0s"},
        {-2, "0m00.0s"},     {125.04, "2m05.0s"},  {9.95, "0m10.0s"},          {0.04, "0m00.0s"},
        {12.3, "0m12.3s"},   {-0.0, "0m00.0s"},    {std::nan(""), "0m00.0s"},  {1e300, "0m00.0s"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(RecordingFileNames::keyframeTime(seconds), text) << seconds;
}

TEST(RecordingFileNames, Unique) {
    const auto takenAmong = [](std::set<std::string> taken) {
        return [taken = std::move(taken)](const std::string& name) { return taken.count(name) > 0; };
    };
    const std::string movie = "Screen Recording 2025-03-07 at 09.05.03.mp4";
    EXPECT_EQ(RecordingFileNames::unique(movie, takenAmong({})), movie);
    EXPECT_EQ(RecordingFileNames::unique(movie, takenAmong({movie})), "Screen Recording 2025-03-07 at 09.05.03 (2).mp4");
    EXPECT_EQ(RecordingFileNames::unique(movie, takenAmong({movie, "Screen Recording 2025-03-07 at 09.05.03 (2).mp4"})),
              "Screen Recording 2025-03-07 at 09.05.03 (3).mp4");
    EXPECT_EQ(RecordingFileNames::unique("a context.md", takenAmong({"a context.md"})), "a context (2).md");
    EXPECT_EQ(RecordingFileNames::unique("notes", takenAmong({"notes"})), "notes (2)");
    // The number goes before the last dot, even when nothing stands in front of it.
    EXPECT_EQ(RecordingFileNames::unique(".hidden", takenAmong({".hidden"})), " (2).hidden");

    std::vector<std::string> asked;
    // The predicate answers "taken" while fewer than three names have been asked, so the third is
    // accepted and the search must stop there.
    RecordingFileNames::unique("x.mp4", [&](const std::string& name) {
        asked.push_back(name);
        return asked.size() < 3;
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"x.mp4", "x (2).mp4", "x (3).mp4"}));
}

TEST(RecordingFileNames, UniqueGivesUpWhenEveryNameIsTaken) {
    std::int64_t asked = 0;
    const auto result = RecordingFileNames::unique("x.mp4", [&](const std::string&) {
        ++asked;
        return true;
    });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(asked, RecordingFileNames::maxUniqueNumber);  // the plain name, then 2 ... 10,000
}

}  // namespace
}  // namespace qel
