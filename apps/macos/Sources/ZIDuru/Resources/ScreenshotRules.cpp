/*
 * Names screenshots, works out their export size and label, and decides how to encode them again
 * when the file is too large. A caller starts with firstAttempt, encodes, and passes the attempt
 * and its byte count to step, repeating while step answers retry. pixelSize does the scaling for
 * both the export size and the label, so the two follow the same rounding. The functions keep no
 * state between calls.
 */
#include "Resources/ScreenshotRules.h"

#include <algorithm>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/numeric/Numeric.h"

namespace qel {

std::string_view fileExtension(ScreenshotEncoding encoding) { return encoding == ScreenshotEncoding::png ? "png" : "jpg"; }

std::string fileNameStamp(time::Instant at, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    // The fixed locale keeps the names the same whatever language the user has set.
    const icu::Locale locale("en_US_POSIX");
    icu::SimpleDateFormat format(icu::UnicodeString(u"uuuu-MM-dd 'at' HH.mm.ss"), locale, status);
    auto calendar = std::make_unique<icu::GregorianCalendar>(locale, status);
    // A failed setup gives an empty stamp, so callers still get a name, only without the date and
    // time.
    if (U_FAILURE(status)) return {};
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
    // The calendar takes ownership of the zone, and the format below takes ownership of the
    // calendar, hence the two releases. The zone is set before the calendar is handed over, while
    // the pointer is still held here.
    calendar->adoptTimeZone(zone.release());
    format.adoptCalendar(calendar.release());
    icu::UnicodeString out;
    format.format(static_cast<UDate>(at.unixMillis), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::string ScreenshotRules::stem(time::Instant capturedAt, std::string_view timeZone) {
    return "Screenshot " + fileNameStamp(capturedAt, timeZone);
}

std::string ScreenshotRules::fileName(time::Instant capturedAt, ScreenshotEncoding encoding, std::string_view timeZone) {
    return stem(capturedAt, timeZone) + "." + std::string(fileExtension(encoding));
}

std::string ScreenshotRules::contextFileName(time::Instant capturedAt, std::string_view timeZone) {
    return stem(capturedAt, timeZone) + " context.md";
}

std::optional<std::int64_t> ScreenshotRules::scaledLongEdge(std::int64_t width, std::int64_t height) {
    // An image exactly at the limit needs no scaling; none means the original size can stay.
    if (std::max(width, height) <= maxLongEdge) return std::nullopt;
    return maxLongEdge;
}

ScreenshotAttempt ScreenshotRules::firstAttempt(std::int64_t width, std::int64_t height) {
    return {ScreenshotEncoding::png, std::min(maxLongEdge, std::max(width, height))};
}

// Takes the attempt just made and the size of its file. A 2560 edge that stays too large goes
// through PNG and JPEG at 2560, then JPEG at 1920, 1440, 1080 and 810; the next edge, 607, is
// under the minimum, so it gives up.
ScreenshotEncodingStep ScreenshotRules::step(const ScreenshotAttempt& after, std::int64_t bytes) {
    if (bytes <= maxImageBytes) return ScreenshotEncodingStep::keep();
    // The first JPEG keeps the edge of the PNG, so even an image smaller than the minimum edge
    // gets one JPEG attempt.
    if (after.encoding == ScreenshotEncoding::png) return ScreenshotEncodingStep::retry({ScreenshotEncoding::jpeg, after.longEdge});
    // Three quarters, in integers; the division first keeps a huge edge from overflowing.
    const std::int64_t next = after.longEdge / 4 * 3 + (after.longEdge % 4) * 3 / 4;
    if (next < minimumFallbackLongEdge) return ScreenshotEncodingStep::giveUp();
    return ScreenshotEncodingStep::retry({ScreenshotEncoding::jpeg, next});
}

ScreenshotPixelSize ScreenshotRules::pixelSize(std::int64_t width, std::int64_t height, std::int64_t longEdge) {
    const std::int64_t longSide = std::max(width, height);
    // Also stops a size with no positive side before the division below.
    if (longEdge >= longSide || longSide <= 0) return {width, height};
    const double factor = static_cast<double>(longEdge) / static_cast<double>(longSide);
    const auto scaled = [](double value, std::int64_t original) {
        // Rounding could take a thin side to zero: 10000 by 1 at a long edge of 2560 gives 0.256
        // for the height, which is raised to 1.
        return std::max<std::int64_t>(numeric::roundedInt64(value).value_or(original), 1);
    };
    return {scaled(static_cast<double>(width) * factor, width), scaled(factor * static_cast<double>(height), height)};
}

ScreenshotPixelSize ScreenshotRules::exportSize(std::int64_t width, std::int64_t height) {
    return pixelSize(width, height, firstAttempt(width, height).longEdge);
}

std::string ScreenshotRules::sizeLabel(geometry::Size points, std::optional<std::int64_t> pixelWidth,
                                       std::optional<std::int64_t> pixelHeight) {
    const auto whole = [](double v) {
        const auto n = numeric::roundedInt64(v);
        // A value that does not fit an integer is shown as "?".
        return n ? std::to_string(*n) : std::string("?");
    };
    const auto W = numeric::roundedInt64(points.width);
    const auto H = numeric::roundedInt64(points.height);
    std::string label = whole(points.width) + " \u00D7 " + whole(points.height);
    if (!pixelWidth || !pixelHeight) return label;
    const ScreenshotPixelSize e =
        pixelSize(*pixelWidth, *pixelHeight, std::min(maxLongEdge, std::max(*pixelWidth, *pixelHeight)));
    // The pixel part is left out only when both sides match the rounded points. If a point size
    // could not be converted, the pixels are still shown.
    if (W && H && e.width == *W && e.height == *H) return label;
    return label + " \u00B7 " + std::to_string(e.width) + " \u00D7 " + std::to_string(e.height) + " px";
}

std::string ScreenshotRules::sizeLabel(const geometry::Rect& selection, double scale, std::int64_t imageWidth,
                                       std::int64_t imageHeight) {
    const geometry::Size points{selection.width(), selection.height()};
    // The edges are rounded, not the width and height, so the size follows whole pixel positions.
    // At scale 2, a selection from 10.3 to 110.6 gives edges 21 and 221, a width of 200, although
    // 100.3 doubled would round to 201.
    const auto minX = numeric::roundedInt64(selection.minX() * scale);
    const auto minY = numeric::roundedInt64(selection.minY() * scale);
    const auto maxX = numeric::roundedInt64(selection.maxX() * scale);
    const auto maxY = numeric::roundedInt64(selection.maxY() * scale);
    if (!minX || !minY || !maxX || !maxY) return sizeLabel(points, std::nullopt, std::nullopt);
    const auto x0 = static_cast<double>(*minX);
    const auto y0 = static_cast<double>(*minY);
    const geometry::Rect pixels(x0, y0, static_cast<double>(*maxX) - x0, static_cast<double>(*maxY) - y0);
    const geometry::Rect image(0, 0, static_cast<double>(imageWidth), static_cast<double>(imageHeight));
    // Only the part of the selection inside the image counts towards the pixel size; the points
    // still describe the whole selection.
    const geometry::Rect cut = pixels.intersection(image);
    // The negated comparisons also catch NaN, which would pass a plain "less than 1" test. Without
    // a whole pixel in each direction, the label shows points only.
    if (cut.isNull() || !(cut.width() >= 1) || !(cut.height() >= 1)) return sizeLabel(points, std::nullopt, std::nullopt);
    const auto w = numeric::truncatedInt64(cut.width());
    const auto h = numeric::truncatedInt64(cut.height());
    if (!w || !h) return sizeLabel(points, std::nullopt, std::nullopt);
    return sizeLabel(points, w, h);
}

}  // namespace qel
