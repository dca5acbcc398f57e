#pragma once
// A reopened capture: a screen-sized composite canvas holding the saved image centred, never enlarged,
// at most 85% of the screen each way unless it must keep its size, the composite's long edge within
// 6144 pixels unless the display's own density needs more. None for unusable input, for an image that
// must keep a size the screen cannot show, or for sizes that do not fit 64-bit integers.

#include <cstdint>
#include <optional>

#include "platform/geometry/Geometry.h"

namespace qel {

struct ReopenPlacement {
    static constexpr double kFitFraction = 0.85;
    static constexpr double kMaxCompositeLongEdge = 6144;

    std::int64_t compositeWidth = 1;
    std::int64_t compositeHeight = 1;
    geometry::Rect imagePixels;
    double pixelScale = 1;
    geometry::Rect selection;

    static std::optional<ReopenPlacement> place(std::int64_t width, std::int64_t height, double imageScale, geometry::Size screen,
                                                double displayScale, bool keepsSize);
    friend bool operator==(const ReopenPlacement& a, const ReopenPlacement& b);
};

}  // namespace qel
