#pragma once
// A screenshot's name, export size, size label and the ladder of encodings tried until the file is
// small enough: PNG, then JPEG, then JPEG at three quarters of the long edge each time, giving up below
// 640 pixels. Every real-to-integer step goes through the guarded conversion; a value it cannot hold
// leaves the size unchanged rather than inventing one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry/Geometry.h"
#include "platform/time/Time.h"

namespace qel {

enum class ScreenshotEncoding { png, jpeg };
std::string_view fileExtension(ScreenshotEncoding encoding);

struct ScreenshotAttempt {
    ScreenshotEncoding encoding = ScreenshotEncoding::png;
    std::int64_t longEdge = 0;
    friend bool operator==(const ScreenshotAttempt&, const ScreenshotAttempt&) = default;
};

struct ScreenshotEncodingStep {
    enum class Kind { retry, keep, giveUp };
    Kind kind = Kind::keep;
    ScreenshotAttempt attempt;  // for `retry`
    static ScreenshotEncodingStep retry(ScreenshotAttempt a) { return {Kind::retry, a}; }
    static ScreenshotEncodingStep keep() { return {Kind::keep, {}}; }
    static ScreenshotEncodingStep giveUp() { return {Kind::giveUp, {}}; }
    friend bool operator==(const ScreenshotEncodingStep& a, const ScreenshotEncodingStep& b) {
        return a.kind == b.kind && (a.kind != Kind::retry || a.attempt == b.attempt);
    }
};

struct ScreenshotPixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const ScreenshotPixelSize&, const ScreenshotPixelSize&) = default;
};

// "2026-01-01 at 00.05.03": en_US_POSIX, Gregorian, in the zone named by its identifier (an unknown
// identifier reads as GMT).
std::string fileNameStamp(time::Instant at, std::string_view timeZone);

namespace ScreenshotRules {
inline constexpr std::int64_t maxLongEdge = 2560;
inline constexpr std::int64_t maxImageBytes = 8388608;
inline constexpr double jpegQuality = 0.9;
inline constexpr std::int64_t minimumFallbackLongEdge = 640;

std::string stem(time::Instant capturedAt, std::string_view timeZone);
std::string fileName(time::Instant capturedAt, ScreenshotEncoding encoding, std::string_view timeZone);
std::string contextFileName(time::Instant capturedAt, std::string_view timeZone);

std::optional<std::int64_t> scaledLongEdge(std::int64_t width, std::int64_t height);
ScreenshotAttempt firstAttempt(std::int64_t width, std::int64_t height);
ScreenshotEncodingStep step(const ScreenshotAttempt& after, std::int64_t bytes);
// Never enlarged; each scaled side at least 1.
ScreenshotPixelSize pixelSize(std::int64_t width, std::int64_t height, std::int64_t longEdge);
ScreenshotPixelSize exportSize(std::int64_t width, std::int64_t height);

// "1440 × 900 · 2560 × 1600 px": points, then the export size in pixels when it differs.
std::string sizeLabel(geometry::Size points, std::optional<std::int64_t> pixelWidth, std::optional<std::int64_t> pixelHeight);
std::string sizeLabel(const geometry::Rect& selection, double scale, std::int64_t imageWidth, std::int64_t imageHeight);
}  // namespace ScreenshotRules

}  // namespace qel
