/*
 * Derives the capture area, output size, frame rate and bit rate of a recording from its
 * configuration and the display's size and scale. The area is first turned into device pixels; one
 * shrink factor then gives both output sides, and the bit rate follows from the rounded size.
 * Last, the area is converted back to points for the source rectangle. An area that is too small
 * or a side that does not fit an integer ends the work with no plan.
 */
#include "Recording/Engine/RecordingStreamPlan.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/DisplayPixelGrid.h"
#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

// At most 1: fits the output within the long and short side caps and, with a bound m, within an m x 9m/16
// box turned to the area's orientation.
double outputFactor(double width, double height, std::optional<std::int64_t> maxOutputWidth) {
    const double longSide = std::max(width, height);
    const double shortSide = std::min(width, height);
    // Works on long and short side, so portrait areas get the same caps. An area of 5120 x 2880
    // gives 0.8 on both counts; a bound of 1920 lowers that to 0.375, hence 1920 x 1080.
    const double cap = std::min({1.0, static_cast<double>(RecordingStreamPlan::maxLongSide) / longSide,
                                 static_cast<double>(RecordingStreamPlan::maxShortSide) / shortSide});
    // A bound of zero or less counts as no bound.
    if (!maxOutputWidth || *maxOutputWidth <= 0) return cap;
    const auto m = static_cast<double>(*maxOutputWidth);
    return std::min({cap, m / longSide, m * 9 * 0.0625 / shortSide});
}

// floor(side), rounded down to even, at least 2; none when it does not fit an integer.
std::optional<std::int64_t> evenSide(double side) {
    const auto whole = numeric::truncatedInt64(std::floor(side));
    if (!whole) return std::nullopt;
    const std::int64_t even = *whole - (*whole % 2);
    return std::max<std::int64_t>(even, 2);
}

}  // namespace

RecordingConfig::RecordingConfig(std::uint32_t displayID, geometry::Rect rect, std::int64_t fps,
                                 std::optional<std::int64_t> maxOutputWidth, std::optional<std::string> microphoneID,
                                 bool systemAudio, bool showsPointer, bool showsClicks, bool showsKeys,
                                 std::optional<std::string> appName)
    : displayID(displayID),
      rect(rect),
      fps(fps),
      maxOutputWidth(maxOutputWidth),
      microphoneID(std::move(microphoneID)),
      systemAudio(systemAudio),
      showsPointer(showsPointer),
      showsClicks(showsClicks),
      showsKeys(showsKeys),
      appName(std::move(appName)) {}

bool operator==(const RecordingConfig& a, const RecordingConfig& b) {
    return a.displayID == b.displayID && sameStoredForm(a.rect, b.rect) && a.fps == b.fps &&
           a.maxOutputWidth == b.maxOutputWidth && a.microphoneID == b.microphoneID && a.systemAudio == b.systemAudio &&
           a.showsPointer == b.showsPointer && a.showsClicks == b.showsClicks && a.showsKeys == b.showsKeys &&
           a.appName == b.appName;
}

bool operator==(const RecordingStreamPlan& a, const RecordingStreamPlan& b) {
    return sameStoredForm(a.sourceRect, b.sourceRect) && a.pixelWidth == b.pixelWidth &&
           a.pixelHeight == b.pixelHeight && a.fps == b.fps && a.averageBitRate == b.averageBitRate;
}

std::optional<RecordingStreamPlan> RecordingStreamPlan::make(const RecordingConfig& config,
                                                             geometry::Size displaySize, double scale) {
    const auto area = geometry::DisplayPixelGrid::pixels(config.rect, displaySize, scale);
    // Also keeps zero sides away from the divisions in outputFactor.
    if (!area || area->size.width < 2 || area->size.height < 2) return std::nullopt;
    const double w = area->size.width;
    const double h = area->size.height;
    const double f = outputFactor(w, h, config.maxOutputWidth);
    // One factor for both sides keeps the shape, but each is rounded down on its own and can lose
    // almost two pixels. A very thin area is raised to 2 instead.
    const auto pixelWidth = evenSide(w * f);
    const auto pixelHeight = evenSide(h * f);
    if (!pixelWidth || !pixelHeight) return std::nullopt;

    RecordingStreamPlan plan;
    plan.pixelWidth = *pixelWidth;
    plan.pixelHeight = *pixelHeight;
    // Just two rates come out: a request for 24 or 50 becomes 30, and 120 becomes 60.
    plan.fps = config.fps >= 60 ? 60 : 30;
    // The factor 30 stays 30 at 60 frames per second: a 60-frame stream gets 1.6 times the 30-frame rate.
    const double pixelsPerFrame = static_cast<double>(plan.pixelWidth) * static_cast<double>(plan.pixelHeight);
    // 0.1 bits per pixel and frame: 1920 x 1080 gives about 6.2 million bits per second at 30
    // frames and about 9.95 million at 60.
    double rate = pixelsPerFrame * 30 * 0.1;
    if (plan.fps == 60) rate = rate * 1.6;
    // The minimum lifts small pictures, such as 640 x 480 with its 921,600, and also stands in
    // when the rate does not convert to an integer.
    plan.averageBitRate = std::max(numeric::truncatedInt64(rate).value_or(minimumBitRate), minimumBitRate);

    // Dividing by the scale turns pixels back into points, so a pixel origin of 101 at scale 2
    // becomes 50.5. In the unscaled case below, an area 1001 pixels wide is written as 1000 and
    // its source width is 500 points. The exact test against 1 holds because the factor's minimum
    // includes the literal 1.
    const geometry::Point origin{area->origin.x / scale, area->origin.y / scale};
    // Unscaled, an odd pixel row or column is cropped rather than scaled.
    if (f == 1)
        plan.sourceRect = geometry::Rect(origin, {static_cast<double>(plan.pixelWidth) / scale,
                                                  static_cast<double>(plan.pixelHeight) / scale});
    else
        plan.sourceRect = geometry::Rect(origin, {w / scale, h / scale});
    return plan;
}

}  // namespace qel
