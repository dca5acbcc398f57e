/*
 * Checks the arithmetic applied to a finished recording: which moments become keyframes, how a
 * movie is re-encoded as an attachment, and what its full range is. Candidates are gathered from
 * the steps' frame times over the whole duration, and select then narrows such a list to a range
 * and a maximum count. The expected doubles and bit rates are compared exactly, so a changed order
 * of operations or rounding can fail a case.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Recording/Engine/RecordingResult.h"

namespace qel {
namespace {

using RecordingAttachmentRules::Reencode;

std::vector<RecordingStep> framesAt(std::vector<double> times) {
    std::vector<RecordingStep> steps;
    for (double t : times) steps.push_back(RecordingStep{t, t, t, RecordingStep::ScreenChange{}});
    return steps;
}

TEST(RecordingKeyframePlan, Candidates) {
    struct Case {
        std::vector<double> frames;
        double duration;
        std::vector<double> expected;
    };
    // The start and a point 0.05 s before the end frame the list. In the first case 1.4 and 3.3
    // follow a kept time too closely, 9.8 crowds the final 9.95, and 12.0 lies past the end. A NaN
    // time is dropped, and a zero or negative duration leaves just 0.
    const Case cases[] = {
        {{1.2, 1.4, 3.0, 3.3, 9.8, 12.0}, 10, {0, 1.2, 3.0, 9.95}},
        {{}, 10, {0, 9.95}},
        {{}, 0, {0}},
        {{0.2}, 0.3, {0, 0.25}},
        {{}, -4, {0}},
        {{std::nan("")}, 10, {0, 9.95}},
        {{5.0, 0.3}, 10, {0, 5.0, 9.95}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingKeyframePlan::candidates(framesAt(c.frames), c.duration), c.expected) << c.duration;
    }
}

TEST(RecordingKeyframePlan, Select) {
    struct Case {
        std::vector<double> candidates;
        SecondsRange range;
        std::int64_t limit;
        std::vector<double> expected;
    };
    const std::vector<double> four{0, 1.2, 3.0, 9.95};
    const std::vector<double> eleven{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9.95};
    // The range adds its own start and a point 0.05 s before its end, so 2.0...5.0 gives 2.0, 3.0
    // and 4.95. Over the limit, evenly spread positions are rounded: eleven times cut to 8 use
    // steps of 10/7, giving indexes 0, 1, 3, 4, 6, 7, 9, 10, so both ends survive.
    const Case cases[] = {
        {four, {2.0, 5.0}, 8, {2.0, 3.0, 4.95}},
        {four, {2.0, 5.0}, 1, {2.0}},
        {four, {0, 10}, 3, {0, 3.0, 9.95}},
        {eleven, {0, 10}, 8, {0, 1, 3, 4, 6, 7, 9, 9.95}},
        {{}, {2.0, 2.2}, 8, {2.0}},
        {four, {0, 10}, 0, {}},
        {four, {0, 10}, -1, {}},
        {{}, {2.0, 2.52}, 8, {2.0, 2.47}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingKeyframePlan::select(c.candidates, c.range, c.limit), c.expected)
            << c.range.lower << "..." << c.range.upper << " limit " << c.limit;
    }
}

TEST(RecordingAttachmentRules, Reencode) {
    struct Case {
        double duration;
        std::int64_t width, height;
        double fps;
        std::int64_t tracks;
        std::optional<Reencode> expected;
    };
    // About 456.34 million bits are spread over the duration, less 128,000 bits per second for
    // each audio track: 60 s gives 7,605,671, and one track leaves 7,477,671. Below 250,000 there
    // is no result, which is why 1825 s passes with 250,049 and 1826 s does not. Higher frame
    // rates and longer movies shrink the picture.
    const Case cases[] = {
        {60, 3024, 1964, 30, 1, Reencode{3024, 1964, 7477671}},
        {60, 3024, 1964, 60, 2, Reencode{2170, 1410, 7349671}},
        {300, 3024, 1964, 30, 1, Reencode{1336, 868, 1393134}},
        {1500, 3024, 1964, 30, 1, std::nullopt},
        {1825, 3024, 1964, 30, 0, Reencode{640, 414, 250049}},
        {1826, 3024, 1964, 30, 0, std::nullopt},
        {1800, 640, 400, 60, 0, Reencode{640, 400, 253522}},
        {0, 640, 400, 30, 0, std::nullopt},
        {10, 1, 400, 30, 0, std::nullopt},
        {std::nan(""), 640, 400, 30, 0, std::nullopt},
        {10, 3024, 1964, std::nan(""), 0, Reencode{3024, 1964, 45634027}},
        {1e-300, 3024, 1964, 30, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingAttachmentRules::reencode(c.duration, c.width, c.height, c.fps, c.tracks), c.expected)
            << c.duration << " " << c.width << "x" << c.height;
    }
}

TEST(RecordingResult, FullRange) {
    RecordingResult r;
    r.take.duration = 12.5;
    EXPECT_EQ(r.fullRange(), (SecondsRange{0, 12.5}));
    // A negative duration counts as zero, so the range never ends before it starts.
    r.take.duration = -1;
    EXPECT_EQ(r.fullRange(), (SecondsRange{0, 0}));
}

}  // namespace
}  // namespace qel
