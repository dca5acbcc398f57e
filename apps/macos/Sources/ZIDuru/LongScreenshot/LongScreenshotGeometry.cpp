/*
 * Turns a selection and an optional scroll area, both in display points, into the pixel ranges of
 * a scrolling capture. The two are clipped to the display and joined into one rectangle, which is
 * aligned to whole pixels; each range is then measured from that rectangle's top-left pixel and
 * clamped to its size. Later ranges build on earlier ones: the band needs the selection and area
 * rows, and the matched columns need the band. Any step that leaves too little to capture ends in
 * nullopt.
 */
#include "LongScreenshot/LongScreenshotGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/geometry/DisplayPixelGrid.h"
#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

constexpr std::int64_t kWidestExport = 2560;
constexpr double kMostPixels = 100'000'000;

// A grid coordinate from a floored or ceiled pixel edge, kept within lo ... hi.
std::int64_t gridEdge(double pixelEdge, double gridOrigin, std::int64_t lo, std::int64_t hi) {
    return numeric::clampedInt64(pixelEdge - gridOrigin, lo, hi);
}

// Rounds outward, so a partly covered pixel counts as covered. At scale 2 with grid origin 20,
// edges 10.3 and 20.2 become pixels 20.6 and 40.4, hence 20 and 41, and the range {0, 21}. The end
// is clamped from start upward, so the result is never inverted.
LongScreenshotRowRange span(double minEdge, double maxEdge, double scale, double gridOrigin, std::int64_t extent) {
    const std::int64_t start = gridEdge(std::floor(minEdge * scale), gridOrigin, 0, extent);
    const std::int64_t end = gridEdge(std::ceil(maxEdge * scale), gridOrigin, start, extent);
    return {start, end};
}

}  // namespace

bool operator==(const LongScreenshotGeometry& a, const LongScreenshotGeometry& b) {
    return a.sourceRect.origin == b.sourceRect.origin && a.sourceRect.size == b.sourceRect.size &&
           a.scale == b.scale && a.width == b.width && a.height == b.height && a.selectionRows == b.selectionRows &&
           a.areaRows == b.areaRows && a.bandRows == b.bandRows && a.bandColumns == b.bandColumns &&
           a.matchedColumns == b.matchedColumns && a.liveColumns == b.liveColumns && a.screenRows == b.screenRows &&
           a.maxRows == b.maxRows;
}

// The export shrinks both sides by e / w, so a source row costs e / w * e exported pixels. For
// width 5120 that is 0.5 * 2560 = 1280, which allows 78125 rows; width 1000 is not shrunk and
// allows 100000. A width of zero or less counts as 1, which avoids dividing by zero.
std::int64_t LongScreenshotGeometry::maximumRows(std::int64_t width) {
    const double w = width <= 0 ? 1.0 : static_cast<double>(width);
    const double e = std::min(w, static_cast<double>(kWidestExport));
    return std::max<std::int64_t>(numeric::truncatedInt64(kMostPixels / (e / w * e)).value_or(1), 1);
}

std::optional<LongScreenshotGeometry> LongScreenshotGeometry::make(const geometry::Rect& selection,
                                                                   const std::optional<geometry::Rect>& scrollArea,
                                                                   geometry::Size displaySize, double scale) {
    const geometry::Rect display(0, 0, displaySize.width, displaySize.height);
    const geometry::Rect s = selection.standardized().intersection(display);
    if (s.isNull()) return std::nullopt;
    std::optional<geometry::Rect> area;
    if (scrollArea) {
        const geometry::Rect a = scrollArea->standardized().intersection(display);
        const geometry::Rect overlap = a.intersection(s);
        // The overlap only decides whether the area counts; what is kept is the whole clipped
        // area, so it may reach beyond the selection.
        if (!overlap.isNull() && overlap.width() >= minimumBand && overlap.height() >= minimumBand) area = a;
    }

    // Rows grow to cover both selection and area, while columns stay those of the selection.
    const double top = area ? std::min(s.minY(), area->minY()) : s.minY();
    const double bottom = area ? std::max(s.maxY(), area->maxY()) : s.maxY();
    const auto pixels = geometry::DisplayPixelGrid::pixels(geometry::Rect(s.minX(), top, s.width(), bottom - top), displaySize, scale);
    if (!pixels || pixels->size.width < 2 || pixels->size.height < 2) return std::nullopt;
    const auto width = numeric::exactInt64(pixels->size.width);
    const auto height = numeric::exactInt64(pixels->size.height);
    if (!width || !height) return std::nullopt;

    LongScreenshotGeometry g;
    g.scale = scale;
    g.width = *width;
    g.height = *height;
    // Converted back from the aligned pixels, so the rectangle in points matches width and height
    // exactly rather than the unrounded input.
    g.sourceRect = geometry::Rect(pixels->origin.x / scale, pixels->origin.y / scale, pixels->size.width / scale,
                                  pixels->size.height / scale);
    const double gridTop = pixels->origin.y;
    const double gridLeft = pixels->origin.x;

    g.selectionRows = span(s.minY(), s.maxY(), scale, gridTop, g.height);
    g.areaRows = area ? span(area->minY(), area->maxY(), scale, gridTop, g.height) : g.selectionRows;
    // The band is the overlap of selection and area rows, held inside the area so that headRows
    // and tailRows do not invert. Selection 100 to 900 in area 0 to 1200 gives band 100 to 900,
    // head 0 to 100 and tail 900 to 1200.
    const std::int64_t bandStart =
        std::min(std::max(g.selectionRows.lower, g.areaRows.lower), g.areaRows.upper);
    const std::int64_t bandEnd =
        std::max(std::min(g.selectionRows.upper, g.areaRows.upper), g.areaRows.lower);
    g.bandRows = {bandStart, bandEnd};
    g.bandColumns = area ? span(std::max(s.minX(), area->minX()), std::min(s.maxX(), area->maxX()), scale, gridLeft,
                                g.width)
                         : LongScreenshotRowRange{0, g.width};
    if (g.bandRows.count() < 2 || g.bandColumns.count() < 2) return std::nullopt;

    // The scroll bar sits at the area's right edge; leave its lane out of matching.
    std::int64_t lane = 0;
    // A selection ending more than half a point short of the area's right edge needs no lane.
    // Otherwise 15 points at scale 2 take 30 columns, but at most a quarter of the band: 80
    // columns give up 20.
    if (!area || s.maxX() + 0.5 >= area->maxX()) {
        const std::int64_t laneColumns =
            numeric::clampedInt64(std::ceil(scrollerLane * scale), 0, g.bandColumns.count());
        lane = std::min(g.bandColumns.count() / 4, laneColumns);
    }
    g.matchedColumns = {g.bandColumns.lower, g.bandColumns.upper - lane};
    // Without a scroll area the lane is left out of matching but still counts as live.
    g.liveColumns = area ? g.matchedColumns : g.bandColumns;
    g.screenRows = std::max<std::int64_t>(1, g.areaRows.count());
    g.maxRows = maximumRows(g.width);
    return g;
}

}  // namespace qel
