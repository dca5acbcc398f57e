/*
 * Composes each name from a common stem and a suffix, computed afresh on every call, so a
 * recording's files share a stem only if the same start and zone are passed each time. unique() is
 * separate: it works on any name and asks the predicate about one candidate at a time.
 */
#include "Recording/Engine/RecordingFileNames.h"

#include <array>
#include <charconv>

#include "Resources/ScreenshotRules.h"
#include "platform/numeric/Numeric.h"

namespace qel::RecordingFileNames {

namespace {

std::string stem(time::Instant startedAt, std::string_view timeZone) {
    return "Screen Recording " + fileNameStamp(startedAt, timeZone);
}

// An int64 takes at most 20 characters, sign included, so the buffer always suffices and the
// conversion cannot fail.
std::string decimal(std::int64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::string movie(time::Instant startedAt, std::string_view timeZone) { return stem(startedAt, timeZone) + ".mp4"; }

std::string context(time::Instant startedAt, std::string_view timeZone) {
    return stem(startedAt, timeZone) + " context.md";
}

std::string keyframe(time::Instant startedAt, double time, std::string_view timeZone) {
    return stem(startedAt, timeZone) + " " + keyframeTime(time) + ".jpg";
}

std::string keyframeTime(double time) {
    const double clamped = time < 0 ? 0 : time;
    // Integer tenths: "%04.1f" of tenths / 10 is the whole seconds zero-padded to two, a point and the
    // tenth, so it is assembled from integers and never depends on the process locale.
    const std::int64_t tenths = numeric::roundedInt64(clamped * 10).value_or(0);
    // Rounding comes before the split, so a carry reaches the minutes: 59.96 s is 600 tenths and
    // gives "1m00.0s", not "0m60.0s".
    const std::int64_t minutes = tenths / 600;
    const std::int64_t rest = tenths % 600;
    const std::int64_t seconds = rest / 10;
    std::string out = decimal(minutes) + "m";
    if (seconds < 10) out += "0";
    out += decimal(seconds) + "." + decimal(rest % 10) + "s";
    return out;
}

std::optional<std::string> unique(std::string_view name, const std::function<bool(const std::string&)>& isTaken) {
    const std::string whole(name);
    if (!isTaken(whole)) return whole;
    // The last dot is the one to split at, because the stem's time of day contains dots too.
    const std::size_t dot = name.rfind('.');
    const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    // Numbering starts at 2 because the plain name counts as the first.
    for (std::int64_t n = 2; n <= maxUniqueNumber; ++n) {
        std::string candidate = std::string(base) + " (" + decimal(n) + ")" + std::string(extension);
        if (!isTaken(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace qel::RecordingFileNames
