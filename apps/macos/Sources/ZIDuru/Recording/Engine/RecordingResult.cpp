/*
 * Works out which moments of a movie to take as still frames and how far a movie must shrink to
 * fit a byte limit. The steps' frame times are thinned into one ascending list, which a second
 * call narrows to a time range and a count, filling in the ends of the range. The re-encoding sum
 * stands apart from both and needs only duration, picture size, frame rate and audio tracks.
 */
#include "Recording/Engine/RecordingResult.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel {

SecondsRange RecordingResult::fullRange() const { return {0, take.duration < 0 ? 0 : take.duration}; }

namespace RecordingKeyframePlan {

std::vector<double> candidates(const std::vector<RecordingStep>& steps, double duration) {
    const double last = duration - 0.05 >= 0 ? duration - 0.05 : 0;
    std::vector<double> times;
    times.reserve(steps.size() + 1);
    times.push_back(0);
    for (const RecordingStep& step : steps) times.push_back(step.frameTime);
    for (double& t : times) t = t > 0 ? std::min(t, last) : 0;  // NaN reads as 0 and keeps the sort sound
    std::sort(times.begin(), times.end());

    std::vector<double> kept;
    for (double t : times) {
        if (kept.empty() || t - kept.back() >= minimumSpacing) kept.push_back(t);
    }
    // The end wins over a neighbour less than 0.5 s away: for 10 s, last is 9.95, so a kept 9.7
    // gives way to it. The size check protects the opening 0, so a 0.4 s movie yields 0 and 0.35.
    if (kept.size() >= 2 && last - kept.back() < minimumSpacing) kept.pop_back();
    if (kept.empty() || kept.back() != last) kept.push_back(last);
    return kept;
}

std::vector<double> select(const std::vector<double>& candidates, SecondsRange range, std::int64_t limit) {
    if (limit <= 0) return {};
    std::vector<double> times;
    for (double t : candidates) {
        if (range.lower <= t && t <= range.upper) times.push_back(t);
    }
    // Relies on ascending candidates, as front and back stand for the extremes. An empty list gets
    // the lower end here, which also makes the call to back below valid.
    if (times.empty() || times.front() - range.lower >= minimumSpacing) times.insert(times.begin(), range.lower);
    if (range.upper - times.back() >= minimumSpacing) times.push_back(std::max(range.upper - 0.05, range.lower));

    const auto m = static_cast<std::int64_t>(times.size());
    if (m <= limit) return times;
    if (limit == 1) return {times.front()};
    // Ten times with a limit of 4 give a step of 3 and the indices 0, 3, 6 and 9. A limit of 1 has
    // to return earlier, or this would divide by zero.
    const double step = static_cast<double>(m - 1) / static_cast<double>(limit - 1);
    std::vector<double> picks;
    picks.reserve(static_cast<std::size_t>(limit));
    for (std::int64_t i = 0; i < limit; ++i) {
        const std::int64_t index = std::clamp<std::int64_t>(
            numeric::roundedInt64(static_cast<double>(i) * step).value_or(m - 1), 0, m - 1);
        picks.push_back(times[static_cast<std::size_t>(index)]);
    }
    return picks;
}

}  // namespace RecordingKeyframePlan

namespace RecordingAttachmentRules {

namespace {

// floor(side x factor), down to an even number, at least 2.
std::int64_t evenSide(std::int64_t side, double factor) {
    const std::int64_t scaled = numeric::truncatedInt64(std::floor(static_cast<double>(side) * factor)).value_or(side);
    return std::max<std::int64_t>(scaled - scaled % 2, 2);
}

}  // namespace

std::optional<Reencode> reencode(double duration, std::int64_t pixelWidth, std::int64_t pixelHeight, double fps,
                                 std::int64_t audioTracks) {
    if (!(duration > 0) || pixelWidth < 2 || pixelHeight < 2) return std::nullopt;
    // 85 % of the limit in bits: 67,108,864 x 8 x 0.85.
    const double video = 456340275.2 / duration - static_cast<double>(audioTracks) * 128000;
    // Half an hour with one audio track leaves about 253,522 - 128,000 = 125,522 bits per second,
    // so there is no result. The negated test turns NaN away too.
    if (!(video >= static_cast<double>(minimumVideoBitRate))) return std::nullopt;
    const double rate = fps > 1 ? fps : 1;
    // Budgets 0.04 bits per pixel and frame; the root is there because the factor applies to both
    // sides. Ten minutes of 1920 x 1080 at 30 without audio give s of about 0.553, hence 1060 x
    // 596.
    const double s = std::sqrt(video / (rate * 0.04 * static_cast<double>(pixelWidth) * static_cast<double>(pixelHeight)));
    const std::int64_t longer = std::max(pixelWidth, pixelHeight);
    double factor = 1;
    if (!(s >= 1) && longer > 640) factor = std::max(s, 640.0 / static_cast<double>(longer));
    const auto bitRate = numeric::truncatedInt64(video);
    if (!bitRate) return std::nullopt;
    return Reencode{evenSide(pixelWidth, factor), evenSide(pixelHeight, factor), *bitRate};
}

}  // namespace RecordingAttachmentRules

}  // namespace qel
