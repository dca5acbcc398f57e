/*
 * Moves points and rectangles between coordinate spaces by offsets, a vertical flip and a scale.
 * Going to pixels, edges are multiplied and rounded first and sizes taken as their difference, a
 * rule that `pixelRect`, `cropTransform` and `snap` share so that their results line up.
 * `viewTargets` builds on `viewRect` to drop what lies off the display before sorting.
 */
#include "Capture/CaptureCoordinates.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/numeric/Numeric.h"

namespace qel::CaptureCoordinates {

namespace {
double area(const Rect& r) { return r.width() * r.height(); }
}  // namespace

Rect flip(const Rect& rect, double primaryHeight) {
    // The bottom edge becomes the top one: with a height of 1000, y from 100 to 300 turns into 700
    // to 900.
    return Rect(rect.minX(), primaryHeight - rect.maxY(), rect.width(), rect.height());
}

Point flip(Point point, double primaryHeight) { return {point.x, primaryHeight - point.y}; }

Point viewPoint(Point quartz, const Rect& display) { return {quartz.x - display.minX(), quartz.y - display.minY()}; }

Point quartzPoint(Point view, const Rect& display) { return {view.x + display.minX(), view.y + display.minY()}; }

std::optional<Rect> viewRect(const Rect& quartz, const Rect& display) {
    const Rect i = quartz.intersection(display);
    // The negated comparisons also refuse NaN sizes, which a plain `<= 0` would let through.
    if (i.isNull() || !(i.width() > 0) || !(i.height() > 0)) return std::nullopt;
    return i.offsetBy(-display.minX(), -display.minY());
}

Rect quartzRect(const Rect& view, const Rect& display) { return view.offsetBy(display.minX(), display.minY()); }

std::vector<Rect> viewTargets(const std::vector<Rect>& quartz, const Rect& display) {
    std::vector<Rect> out;
    for (const Rect& r : quartz) {
        if (auto v = viewRect(r, display)) out.push_back(*v);
    }
    std::stable_sort(out.begin(), out.end(), [](const Rect& a, const Rect& b) {
        const double x = area(a), y = area(b);
        // NaN areas go last. Without these two tests a NaN would break the strict weak ordering
        // that the sort requires.
        if (std::isnan(x)) return false;
        return std::isnan(y) || x < y;
    });
    return out;
}

double pixelScale(double pixelWidth, double pointWidth) { return pointWidth > 0 ? pixelWidth / pointWidth : 1; }

std::optional<Rect> pixelRect(const Rect& view, double scale, double width, double height) {
    const double x0 = numeric::roundHalfAwayFromZero(view.minX() * scale);
    const double y0 = numeric::roundHalfAwayFromZero(view.minY() * scale);
    // Rounding the far edge, not the width, lets neighbours share an edge: at scale 1.5, views 0
    // to 1 and 1 to 2 become pixels 0 to 2 and 2 to 3, without gap or overlap.
    const double x1 = numeric::roundHalfAwayFromZero(view.maxX() * scale);
    const double y1 = numeric::roundHalfAwayFromZero(view.maxY() * scale);
    const Rect i = Rect(x0, y0, x1 - x0, y1 - y0).intersection(Rect(0, 0, width, height));
    if (i.isNull() || !(i.width() >= 1) || !(i.height() >= 1)) return std::nullopt;
    return i;
}

AffineTransform cropTransform(const Rect& selection, double scale) {
    // Rounds the origin as `pixelRect` does, so drawing lands on the same pixel grid as the crop.
    const double tx = -numeric::roundHalfAwayFromZero(selection.minX() * scale);
    const double ty = -numeric::roundHalfAwayFromZero(selection.minY() * scale);
    return {scale, 0, 0, scale, tx, ty};
}

CapturePixel pixel(Point view, double scale, std::int64_t width, std::int64_t height) {
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    // Floored first, so the guarded truncation is the floor; NaN lands on the first pixel.
    const std::int64_t px = numeric::clampedInt64(std::floor(view.x * scale), lo, hi);
    const std::int64_t py = numeric::clampedInt64(std::floor(view.y * scale), lo, hi);
    // The size is raised to at least 1 before subtracting, so the upper limit is never negative.
    return {std::min(std::max<std::int64_t>(px, 0), std::max<std::int64_t>(width, 1) - 1),
            std::min(std::max<std::int64_t>(py, 0), std::max<std::int64_t>(height, 1) - 1)};
}

double snap(double value, double scale) {
    return scale > 0 ? numeric::roundHalfAwayFromZero(value * scale) / scale : value;
}

Rect snap(const Rect& rect, double scale) {
    // At scale 2, edges 0.3 and 1.3 become 0.5 and 1.5; the width follows from the snapped edges.
    const double x0 = snap(rect.minX(), scale);
    const double y0 = snap(rect.minY(), scale);
    return Rect(x0, y0, snap(rect.maxX(), scale) - x0, snap(rect.maxY(), scale) - y0);
}

}  // namespace qel::CaptureCoordinates
