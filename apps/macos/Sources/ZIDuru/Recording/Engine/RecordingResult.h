#pragma once
// A finished take with its steps, narration and key-frame times; the key-frame plan (candidates from the
// steps' frame times, then an even selection within a trimmed range); and what may go to the assistant
// with a recording (at most 8 key frames, a movie of at most 64 MiB) with the smaller re-encoding that
// fits the movie limit. The shell extracts, measures and encodes; this only decides.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Recording/Engine/RecordingSteps.h"
#include "Recording/Engine/RecordingTake.h"
#include "Recording/Engine/SecondsRange.h"

namespace qel {

struct RecordingResult {
    RecordingTake take;
    std::optional<std::string> app;
    std::vector<RecordingStep> steps;
    std::vector<double> keyframeTimes;
    RecordingNarration narration;

    const std::filesystem::path& movie() const { return take.movie; }
    double duration() const { return take.duration; }
    // 0...duration, or 0...0 when the duration is negative.
    SecondsRange fullRange() const;

    friend bool operator==(const RecordingResult&, const RecordingResult&) = default;
};

namespace RecordingKeyframePlan {

inline constexpr double minimumSpacing = 0.5;

// Ascending; begins with 0, ends with the last frame worth taking (duration - 0.05, at least 0), and
// keeps times at least half a second apart (a movie under 0.55 s excepted).
std::vector<double> candidates(const std::vector<RecordingStep>& steps, double duration);
// At most `limit` times within the range, its ends filled in where no candidate is near them, spread
// evenly with the first and last always picked.
std::vector<double> select(const std::vector<double>& candidates, SecondsRange range, std::int64_t limit);

}  // namespace RecordingKeyframePlan

namespace RecordingAttachmentRules {

inline constexpr std::int64_t maxKeyframes = 8;
inline constexpr std::int64_t maxMovieBytes = 67108864;
inline constexpr std::int64_t minimumVideoBitRate = 250000;

struct Reencode {
    std::int64_t pixelWidth = 0;   // even, at least 2
    std::int64_t pixelHeight = 0;  // even, at least 2
    std::int64_t bitRate = 0;      // video bits per second
    friend bool operator==(const Reencode&, const Reencode&) = default;
};

// The size and video bit rate at which the movie fits 85 % of the limit (128 kbit/s per audio track
// set aside), never below 640 pixels on the longer side; none when even the lowest rate would not fit.
// Returned also when the size stays as it is; whether to re-encode at all is the caller's choice.
std::optional<Reencode> reencode(double duration, std::int64_t pixelWidth, std::int64_t pixelHeight, double fps,
                                 std::int64_t audioTracks);

}  // namespace RecordingAttachmentRules

}  // namespace qel
