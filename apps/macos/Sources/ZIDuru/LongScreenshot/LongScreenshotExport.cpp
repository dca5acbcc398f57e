#include "LongScreenshot/LongScreenshotExport.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel::LongScreenshotExportRules {

namespace {

bool withinCaps(const ScreenshotPixelSize& size) {
    std::int64_t pixels = 0;
    if (__builtin_mul_overflow(size.width, size.height, &pixels)) return false;
    return size.width <= maxPixelWidth && pixels <= maxPixels;
}

// Truncation of a finite non-negative candidate; anything else leaves the edge as it was.
std::int64_t truncatedOr(double value, std::int64_t fallback) { return numeric::truncatedInt64(value).value_or(fallback); }

}  // namespace

ScreenshotAttempt firstAttempt(std::int64_t width, std::int64_t height) {
    const std::int64_t L = std::max(width, height);
    std::int64_t n = L < 2 ? 1 : L;
    const std::int64_t e = n;
    if (L >= 2 && width > maxPixelWidth) {
        n = std::min(L, truncatedOr(static_cast<double>(L) * 2560 / static_cast<double>(width), L));
    }
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    if (pixels > 1e8) n = std::min(n, truncatedOr(std::sqrt(1e8 / pixels) * static_cast<double>(e), n));
    // The rounded size only grows with the edge, so the largest edge within the caps is found by halving
    // instead of stepping down one pixel at a time (a 1-pixel-wide source would take billions of steps).
    if (n >= 2 && !withinCaps(ScreenshotRules::pixelSize(width, height, n))) {
        std::int64_t good = 1;  // 1 is the answer when no edge from 2 up fits
        std::int64_t bad = n;
        while (bad - good > 1) {
            const std::int64_t mid = good + (bad - good) / 2;
            if (withinCaps(ScreenshotRules::pixelSize(width, height, mid))) {
                good = mid;
            } else {
                bad = mid;
            }
        }
        n = good;
    }
    return {ScreenshotEncoding::png, std::max<std::int64_t>(n, 1)};
}

ScreenshotEncodingStep step(const ScreenshotAttempt& after, std::int64_t width, std::int64_t height, std::int64_t bytes) {
    if (bytes <= maxImageBytes) return ScreenshotEncodingStep::keep();
    if (after.encoding == ScreenshotEncoding::png) return ScreenshotEncodingStep::retry({ScreenshotEncoding::jpeg, after.longEdge});
    // longEdge * 3 / 4 toward zero, without the product overflowing.
    const std::int64_t edge = after.longEdge / 4 * 3 + after.longEdge % 4 * 3 / 4;
    if (ScreenshotRules::pixelSize(width, height, edge).width < minimumFallbackWidth) return ScreenshotEncodingStep::giveUp();
    return ScreenshotEncodingStep::retry({ScreenshotEncoding::jpeg, edge});
}

ScreenshotPixelSize pixelSize(std::int64_t width, std::int64_t height, const ScreenshotAttempt& attempt) {
    return ScreenshotRules::pixelSize(width, height, attempt.longEdge);
}

std::string fileName(time::Instant capturedAt, ScreenshotEncoding encoding, std::string_view timeZone) {
    return ScreenshotRules::stem(capturedAt, timeZone) + " long." + std::string(fileExtension(encoding));
}

std::string contextFileName(time::Instant capturedAt, std::string_view timeZone) {
    return ScreenshotRules::stem(capturedAt, timeZone) + " long context.md";
}

LongScreenshotKept segment(const std::vector<Rect>& holding, const LongScreenshotKept& kept) {
    Rect united = Rect::null();
    for (const Rect& raw : holding) {
        const Rect r = raw.standardized();
        if (r.maxY() > kept.top && r.minY() < kept.bottom) united = united.unionWith(r);
    }
    if (united.isNull()) return kept;
    const double top = std::max(kept.top, std::floor(united.minY() - segmentMargin));
    const double bottom = std::min(std::ceil(united.maxY() + segmentMargin), kept.bottom);
    if (!(bottom > top)) return kept;
    return {top, bottom, kept.annotations};
}

}  // namespace qel::LongScreenshotExportRules
