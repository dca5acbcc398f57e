/*
 * Moves points and rectangles between the screen, the window and the delivered image of one
 * capture, and judges whether that capture may still be used. The constructor settles the scale
 * first and then derives the delivered size from the kept part of the source image. The
 * conversions divide or multiply by that scale and shift by the origin from sourcePixels, so both
 * must describe the same image. Expiry is decided on the clock passed in, while the wall-clock
 * date only travels on the wire.
 */
#include "Computer/Native/NativeCapture.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

class BootClock final : public NativeUptimeClock {
public:
    Instant now() const override {
        timespec ts{};
        // On Linux CLOCK_MONOTONIC stands still during suspend, so on it an image from before a
        // long sleep would still look fresh.
        clock_gettime(CLOCK_BOOTTIME, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    }
};

// A pixel extent as an integer of at least 1; NaN and overflow never reach a cast.
std::int64_t pixelCount(double value) {
    // The lower bound matters for a crop outside the image: its zero rectangle becomes a 1 x 1
    // size.
    return numeric::clampedInt64(value, 1, std::numeric_limits<std::int64_t>::max());
}

}  // namespace

const NativeUptimeClock& NativeUptimeClock::system() {
    // Built on the first call and kept until the process ends, so callers may hold the reference;
    // isExpired uses it as its default argument.
    static const BootClock clock;
    return clock;
}

NativeCapture::UseBy NativeCapture::UseBy::before(time::Instant date, NativeUptimeClock::Instant instant) {
    // The date counts in milliseconds, so the lifetime is added to it as 60000. Both deadlines
    // come from the same constant and must stay together if it changes.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(lifetime).count();
    return {time::Instant{date.unixMillis + ms}, instant + lifetime};
}

NativeCapture::NativeCapture(std::string id, std::optional<std::string> surfaceRefId, std::int64_t pid,
                             std::int64_t windowId, const geometry::Rect& frame, std::optional<geometry::Rect> crop,
                             ComputerImageMime mime, std::int64_t sourceWidth, std::int64_t sourceHeight,
                             time::Instant capturedAt, std::optional<UseBy> useBy)
    : id(std::move(id)),
      surfaceRefId(std::move(surfaceRefId)),
      pid(pid),
      windowId(windowId),
      frame(frame),
      crop(crop),
      mime(mime),
      sourceWidth(sourceWidth),
      sourceHeight(sourceHeight),
      capturedAt(capturedAt),
      useBy(useBy) {
    // Must be set before sourcePixels runs below, which multiplies the crop by it. When the frame
    // and the image give no usable scale, one pixel per point is assumed.
    scale = scaleOf(frame, sourceWidth, sourceHeight).value_or(1.0);
    // The crop is optional, and without one the source size is used directly, raised to 1 where it
    // is zero or negative.
    if (!this->crop) {
        width = std::max<std::int64_t>(sourceWidth, 1);
        height = std::max<std::int64_t>(sourceHeight, 1);
    } else {
        const geometry::Rect r = sourcePixels();
        width = pixelCount(r.width());
        height = pixelCount(r.height());
    }
}

std::optional<double> NativeCapture::scaleOf(const geometry::Rect& frame, std::int64_t width, std::int64_t height) {
    // The tests are negated as a whole so that a NaN side fails them too; this also keeps the
    // divisions below away from zero.
    if (!(frame.width() > 0 && frame.height() > 0 && width > 0 && height > 0)) return std::nullopt;
    const double sx = static_cast<double>(width) / frame.width();
    const double sy = static_cast<double>(height) / frame.height();
    // The difference is measured against the larger scale. An 800 x 600 frame with a 1600 x 1200
    // image gives 2 and 2, so 2 is returned; with 1600 x 1100 the vertical scale is about 1.83,
    // the difference about 8 %, and there is no scale.
    if (!(std::fabs(sx - sy) / std::max(sx, sy) <= 0.03)) return std::nullopt;
    return sx;
}

geometry::Rect NativeCapture::pixels(const geometry::Rect& rect, double scale, geometry::Size within) {
    const geometry::Rect scaled(rect.minX() * scale, rect.minY() * scale, rect.width() * scale, rect.height() * scale);
    // Rounding comes before clipping. At scale 2, a rectangle from x 10.3 with width 5.1 spans
    // 20.6 to 30.8 and grows to 20 to 31, so no partly covered pixel is lost.
    const geometry::Rect clipped = scaled.integral().intersection(geometry::Rect(0, 0, within.width, within.height));
    if (clipped.isNull()) return geometry::Rect();
    return clipped;
}

geometry::Rect NativeCapture::sourcePixels() const {
    const geometry::Size source{static_cast<double>(sourceWidth), static_cast<double>(sourceHeight)};
    if (crop) return pixels(*crop, scale, source);
    return geometry::Rect(0, 0, source.width, source.height);
}

// The upper edges are outside: in an image 100 pixels wide, 99 is the last valid x.
bool NativeCapture::contains(std::int64_t x, std::int64_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }

geometry::Point NativeCapture::sourcePoint(std::int64_t x, std::int64_t y) const {
    // Adds the kept crop's origin only. It does not check the range; that is what contains is for.
    const geometry::Rect source = sourcePixels();
    return {source.minX() + static_cast<double>(x), source.minY() + static_cast<double>(y)};
}

geometry::Point NativeCapture::screenPoint(std::int64_t x, std::int64_t y, geometry::Point windowOrigin) const {
    const geometry::Point p = sourcePoint(x, y);
    // The window origin is a parameter, not frame.origin, so the point can follow a window that
    // has moved since the capture. With scale 2, a crop starting at source pixel 20 and a window
    // at x 100, image x 30 becomes (20 + 30) / 2 + 100 = 125.
    return {p.x / scale + windowOrigin.x, p.y / scale + windowOrigin.y};
}

std::optional<geometry::Rect> NativeCapture::pixelRect(const geometry::Rect& screenRect) const {
    const geometry::Rect source = sourcePixels();
    // The reverse of screenPoint, but tied to the frame at capture time: with the same numbers,
    // screen x 125 becomes (125 - 100) * 2 - 20 = 30.
    const geometry::Rect r((screenRect.minX() - frame.minX()) * scale - source.minX(),
                           (screenRect.minY() - frame.minY()) * scale - source.minY(), screenRect.width() * scale,
                           screenRect.height() * scale);
    const geometry::Rect clipped =
        r.intersection(geometry::Rect(0, 0, static_cast<double>(width), static_cast<double>(height)));
    // A rectangle that only touches the image's edge has no area left after clipping and counts as
    // outside.
    if (clipped.isNull() || !(clipped.width() > 0) || !(clipped.height() > 0)) return std::nullopt;
    return clipped;
}

std::optional<geometry::Rect> NativeCapture::windowRect(const geometry::Rect& pixelRect) const {
    // Clipped in delivered pixels, before the crop's origin is added, so nothing outside the crop
    // comes back as part of the window.
    const geometry::Rect r =
        pixelRect.intersection(geometry::Rect(0, 0, static_cast<double>(width), static_cast<double>(height)));
    if (r.isNull() || !(r.width() > 0) || !(r.height() > 0)) return std::nullopt;
    const geometry::Rect source = sourcePixels();
    return geometry::Rect((r.minX() + source.origin.x) / scale, (r.minY() + source.origin.y) / scale,
                          r.width() / scale, r.height() / scale);
}

geometry::Rect NativeCapture::pixelRectNormalized(const geometry::Rect& f) const {
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    return geometry::Rect(f.minX() * w, f.minY() * h, f.width() * w, f.height() * h);
}

bool NativeCapture::matches(geometry::Size size) const {
    // One point of difference per side is accepted: a width of 801 matches 800, 801.5 does not. A
    // NaN size never matches.
    return std::fabs(size.width - frame.width()) <= tolerance && std::fabs(size.height - frame.height()) <= tolerance;
}

bool NativeCapture::matches(const geometry::Rect& other) const {
    // Position counts here as well, so a window that kept its size but moved by 2 points no longer
    // matches.
    return std::fabs(other.minX() - frame.minX()) <= tolerance && std::fabs(other.minY() - frame.minY()) <= tolerance &&
           std::fabs(other.size.width - frame.width()) <= tolerance &&
           std::fabs(other.size.height - frame.height()) <= tolerance;
}

// The deadline itself is already too late: exactly 60 seconds after the instant given to before,
// the capture is expired.
bool NativeCapture::isExpired(const NativeUptimeClock& clock) const { return useBy && clock.now() >= useBy->instant; }

std::optional<ComputerCaptureWire> NativeCapture::wire() const {
    const ComputerRectWire frameWire = ComputerRectWire::fromRect(frame.origin.x, frame.origin.y, frame.width(), frame.height());
    std::optional<ComputerRectWire> cropWire;
    if (crop) cropWire = ComputerRectWire::fromRect(crop->origin.x, crop->origin.y, crop->width(), crop->height());
    std::optional<time::Instant> expires;
    if (useBy) expires = useBy->date;
    // The constructor keeps both sides at 1 or more, but the fields are public and can be changed
    // later, so the lower bound is applied again.
    return ComputerCaptureWire::make(id, surfaceRefId, mime, width > 0 ? width : 1, height > 0 ? height : 1, scale,
                                     frameWire, cropWire, capturedAt, expires);
}

bool operator==(const NativeCapture& a, const NativeCapture& b) {
    return a.id == b.id && a.surfaceRefId == b.surfaceRefId && a.pid == b.pid && a.windowId == b.windowId &&
           a.width == b.width && a.height == b.height && a.scale == b.scale && sameStoredForm(a.frame, b.frame) &&
           sameStoredForm(a.crop, b.crop) && a.mime == b.mime && a.sourceWidth == b.sourceWidth &&
           a.sourceHeight == b.sourceHeight && a.capturedAt == b.capturedAt && a.useBy == b.useBy;
}

}  // namespace qel
