#pragma once
// How the shell turns a kept band of a long screenshot into a file or clipboard image: the size to
// encode first (at most 2560 pixels wide and 1e8 pixels), what to try when the bytes exceed 32 MiB
// (PNG, then JPEG at the same size, then JPEG at three quarters of the long edge while the width stays
// at least 640), the names of the image and its context file, and the narrowing of a band to the part
// that holds some rectangles. It only decides; the shell encodes and writes. Nothing fails.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "LongScreenshot/LongScreenshotRecords.h"
#include "Resources/ScreenshotRules.h"

namespace qel::LongScreenshotExportRules {

inline constexpr std::int64_t maxPixelWidth = 2560;
inline constexpr std::int64_t maxPixels = 100000000;
inline constexpr std::int64_t maxImageBytes = 33554432;
inline constexpr std::int64_t minimumFallbackWidth = 640;
inline constexpr std::int64_t clipboardTIFFMaxPixels = 16000000;
inline constexpr double segmentMargin = 16;

// PNG at the largest long edge, not above the source's, whose rounded pixel size meets both caps (or 1).
ScreenshotAttempt firstAttempt(std::int64_t width, std::int64_t height);
// After an attempt gave `bytes` bytes; `width` and `height` are the source's pixel size.
ScreenshotEncodingStep step(const ScreenshotAttempt& after, std::int64_t width, std::int64_t height, std::int64_t bytes);
ScreenshotPixelSize pixelSize(std::int64_t width, std::int64_t height, const ScreenshotAttempt& attempt);

// "Screenshot 2024-03-05 at 14.07.09 long.png" (".jpg" for JPEG), in the named time zone.
std::string fileName(time::Instant capturedAt, ScreenshotEncoding encoding, std::string_view timeZone);
// "Screenshot 2024-03-05 at 14.07.09 long context.md".
std::string contextFileName(time::Instant capturedAt, std::string_view timeZone);

// The band narrowed to the rectangles that overlap it, 16 points of margin above and below, edges on
// whole points, never beyond the band; the band itself when nothing overlaps or the result is empty.
LongScreenshotKept segment(const std::vector<Rect>& holding, const LongScreenshotKept& kept);

}  // namespace qel::LongScreenshotExportRules
