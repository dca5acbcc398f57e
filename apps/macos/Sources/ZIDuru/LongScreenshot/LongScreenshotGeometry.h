#pragma once
// The pixel grid of a scrolling capture: the display rectangle each frame captures, its size in pixels,
// and the half-open row and column ranges the stitcher and the layout work with (selection, scroll area,
// the band where both overlap, matched and live columns), plus the tallest image allowed. Input rectangles
// are display points from the top-left corner, y down; ranges count pixels from the grid's top-left.

#include <cstdint>
#include <optional>

#include "LongScreenshot/LongScreenshotRecords.h"
#include "platform/geometry/Geometry.h"

namespace qel {

struct LongScreenshotGeometry {
    geometry::Rect sourceRect;
    double scale = 1;
    std::int64_t width = 0;
    std::int64_t height = 0;
    LongScreenshotRowRange selectionRows;
    LongScreenshotRowRange areaRows;
    LongScreenshotRowRange bandRows;
    LongScreenshotRowRange bandColumns;
    LongScreenshotRowRange matchedColumns;
    LongScreenshotRowRange liveColumns;
    std::int64_t screenRows = 1;
    std::int64_t maxRows = 1;

    static constexpr double minimumBand = 48;
    static constexpr double scrollerLane = 15;

    // None when the selection cannot be captured (off the display, or a band under 2 rows or columns). A
    // scroll area overlapping the selection by less than 48 points either way is ignored.
    static std::optional<LongScreenshotGeometry> make(const geometry::Rect& selection,
                                                      const std::optional<geometry::Rect>& scrollArea,
                                                      geometry::Size displaySize, double scale);

    // Rows for an image w pixels wide such that the export (at most 2560 wide) stays within 100 million pixels.
    static std::int64_t maximumRows(std::int64_t width);

    LongScreenshotRowRange headRows() const { return {areaRows.lower, bandRows.lower}; }
    LongScreenshotRowRange tailRows() const { return {bandRows.upper, areaRows.upper}; }
    double screens(std::int64_t rows) const {
        return static_cast<double>(rows) / static_cast<double>(screenRows);
    }

    friend bool operator==(const LongScreenshotGeometry& a, const LongScreenshotGeometry& b);
};

}  // namespace qel
