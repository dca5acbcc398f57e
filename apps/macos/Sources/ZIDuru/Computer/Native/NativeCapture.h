#pragma once
// One capture of a native window, with what it takes to move between three coordinate spaces: screen
// points (the desktop, where pointer primitives aim), window points (screen points minus the window
// frame's origin) and image pixels (window points times `scale`, minus the origin of the kept crop in
// `sourcePixels`). A capture is usable for 60 seconds on a clock that keeps counting through sleep, so a
// step that points into an old image is refused after a night with the lid shut, too.
// Rectangles are measured as standardized; pixel sizes reach integers only through the guarded helpers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Computer/Wire/Captures.h"
#include "platform/geometry/Geometry.h"
#include "platform/time/Time.h"

namespace qel {

// Time since boot, sleep included. Production reads CLOCK_BOOTTIME; tests pass a manual clock.
class NativeUptimeClock {
public:
    using Instant = std::chrono::nanoseconds;
    virtual ~NativeUptimeClock() = default;
    virtual Instant now() const = 0;
    // The process's clock over CLOCK_BOOTTIME.
    static const NativeUptimeClock& system();
};

class NativeManualUptimeClock final : public NativeUptimeClock {
public:
    explicit NativeManualUptimeClock(Instant at = Instant{0}) : at_(at) {}
    Instant now() const override { return at_; }
    void advance(Instant by) { at_ += by; }

private:
    Instant at_;
};

struct NativeCapture {
    struct UseBy {
        time::Instant date;               // reported on the wire
        NativeUptimeClock::Instant instant;  // enforced
        // 60 seconds after the given wall-clock date and clock instant.
        static UseBy before(time::Instant date, NativeUptimeClock::Instant instant);
        friend bool operator==(const UseBy&, const UseBy&) = default;
    };

    static constexpr double tolerance = 1.0;
    static constexpr std::chrono::seconds lifetime{60};

    std::string id;
    std::optional<std::string> surfaceRefId;
    std::int64_t pid = 0;
    std::int64_t windowId = 0;
    std::int64_t width = 1;   // pixels of the delivered image (the crop, or the whole window image)
    std::int64_t height = 1;
    double scale = 1;         // image pixels per window point
    geometry::Rect frame;     // the window in screen points when captured
    std::optional<geometry::Rect> crop;  // in window points; absent when the whole window is shown
    ComputerImageMime mime = ComputerImageMime::png;
    std::int64_t sourceWidth = 0;  // pixels of the whole window image
    std::int64_t sourceHeight = 0;
    time::Instant capturedAt;
    std::optional<UseBy> useBy;  // absent: never expires

    NativeCapture() = default;
    NativeCapture(std::string id, std::optional<std::string> surfaceRefId, std::int64_t pid, std::int64_t windowId,
                  const geometry::Rect& frame, std::optional<geometry::Rect> crop, ComputerImageMime mime,
                  std::int64_t sourceWidth, std::int64_t sourceHeight, time::Instant capturedAt,
                  std::optional<UseBy> useBy);

    // Pixels per point of a width x height image of a window with this frame; nothing when the two axes
    // disagree by more than 3 % or a side is not above 0.
    static std::optional<double> scaleOf(const geometry::Rect& frame, std::int64_t width, std::int64_t height);
    // The window-point rectangle in pixels, rounded outwards to whole pixels and clipped to the image; the
    // zero rectangle when nothing of it is in the image.
    static geometry::Rect pixels(const geometry::Rect& rect, double scale, geometry::Size within);

    geometry::Rect sourcePixels() const;
    bool contains(std::int64_t x, std::int64_t y) const;
    geometry::Point sourcePoint(std::int64_t x, std::int64_t y) const;
    geometry::Point screenPoint(std::int64_t x, std::int64_t y, geometry::Point windowOrigin) const;
    // Screen rectangle to delivered-image pixels (not rounded); nothing when none of it is in the image.
    std::optional<geometry::Rect> pixelRect(const geometry::Rect& screenRect) const;
    // Delivered-image pixels to window points; nothing when none of it is in the image.
    std::optional<geometry::Rect> windowRect(const geometry::Rect& pixelRect) const;
    // Fractions of the image (0 to 1) to pixels.
    geometry::Rect pixelRectNormalized(const geometry::Rect& fractions) const;
    bool matches(geometry::Size size) const;
    bool matches(const geometry::Rect& frame) const;
    bool isExpired(const NativeUptimeClock& clock = NativeUptimeClock::system()) const;
    // Nothing only when the ids are not wire references or the scale is unusable.
    std::optional<ComputerCaptureWire> wire() const;

    friend bool operator==(const NativeCapture& a, const NativeCapture& b);
};

}  // namespace qel
