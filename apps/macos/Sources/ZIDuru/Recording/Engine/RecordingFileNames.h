#pragma once
// Names of one recording's files, all sharing the stem "Screen Recording 2025-03-07 at 09.05.03" (the
// start in the caller's zone, en_US_POSIX, Gregorian, extended year): the movie (".mp4"), the context
// file (" context.md") and key-frame pictures (" 1m05.3s.jpg"), and a name made unique against files that
// exist. No I/O: the zone and the start are passed in, the caller answers whether a name is taken.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/Time.h"

namespace qel::RecordingFileNames {

// Past this many tries a name is given up on: a predicate that never answers "free" would loop forever.
inline constexpr std::int64_t maxUniqueNumber = 10000;

// `timeZone` is a zone identifier ("Europe/Paris"); an unknown one reads as GMT.
std::string movie(time::Instant startedAt, std::string_view timeZone);
std::string context(time::Instant startedAt, std::string_view timeZone);
// `time` in seconds of the movie, negative read as 0, shown to the tenth: "%dm%04.1fs".
std::string keyframe(time::Instant startedAt, double time, std::string_view timeZone);
// "2m05.0s"; a time that cannot be counted in tenths (NaN, huge) reads as 0.
std::string keyframeTime(double time);

// The name when it is free, else "base (n).ext" with the number before the last dot, for n = 2, 3, ...
// up to `maxUniqueNumber`; none when every one of those is taken.
std::optional<std::string> unique(std::string_view name, const std::function<bool(const std::string&)>& isTaken);

}  // namespace qel::RecordingFileNames
