#pragma once
// What a screen recording captures and writes: the display area snapped outward to whole device pixels,
// the output size (even, within 4096 x 2304 and an optional width bound), the frame rate and the average
// bit rate. Plain values; nothing here opens a stream. Display areas are in points from the display's
// top-left corner, pixel areas in that display's device pixels.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/geometry/Geometry.h"

namespace qel {

struct RecordingConfig {
    std::uint32_t displayID = 0;
    geometry::Rect rect;
    std::int64_t fps = 30;
    std::optional<std::int64_t> maxOutputWidth;
    std::optional<std::string> microphoneID;
    bool systemAudio = false;
    bool showsPointer = false;
    bool showsClicks = false;
    bool showsKeys = false;
    std::optional<std::string> appName;

    RecordingConfig(std::uint32_t displayID, geometry::Rect rect, std::int64_t fps,
                    std::optional<std::int64_t> maxOutputWidth, std::optional<std::string> microphoneID,
                    bool systemAudio, bool showsPointer, bool showsClicks, bool showsKeys,
                    std::optional<std::string> appName);
    // Field by field, the rectangle as stored (exact doubles).
    friend bool operator==(const RecordingConfig& a, const RecordingConfig& b);
};

struct RecordingStreamPlan {
    geometry::Rect sourceRect;
    std::int64_t pixelWidth = 2;
    std::int64_t pixelHeight = 2;
    std::int64_t fps = 30;
    std::int64_t averageBitRate = 1'000'000;

    static constexpr std::int64_t maxLongSide = 4096;
    static constexpr std::int64_t maxShortSide = 2304;
    static constexpr std::int64_t minimumBitRate = 1'000'000;

    // None when the area covers less than 2 x 2 pixels of the display.
    static std::optional<RecordingStreamPlan> make(const RecordingConfig& config, geometry::Size displaySize,
                                                   double scale);
    friend bool operator==(const RecordingStreamPlan& a, const RecordingStreamPlan& b);
};

}  // namespace qel
