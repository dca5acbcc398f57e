/*
 * Holds the comparisons and range tests of the capture records, and splits a tall image into
 * pages. Boxes are compared through sameStoredForm rather than directly, in lines and sensitive
 * boxes alike. The paging yields adjoining row ranges that cover the image from top to bottom.
 */
#include "LongScreenshot/LongScreenshotRecords.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

// Order matters, and lists of different length are unequal.
bool sameBoxes(const std::vector<SensitiveText::Box>& a, const std::vector<SensitiveText::Box>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SensitiveText::Box& x, const SensitiveText::Box& y) {
                          return x.kind == y.kind && sameStoredForm(x.box, y.box);
                      });
}

}  // namespace

geometry::Size LongScreenshotImage::pointSize() const {
    return {static_cast<double>(image.width) / scale, static_cast<double>(image.height) / scale};
}

bool operator==(const LongScreenshotLine& a, const LongScreenshotLine& b) {
    return a.text == b.text && sameStoredForm(a.box, b.box);
}

bool operator==(const LongScreenshotCardSource& a, const LongScreenshotCardSource& b) {
    return a.id == b.id && a.shot == b.shot && a.lines == b.lines && sameBoxes(a.sensitive, b.sensitive) &&
           a.saveFolder == b.saveFolder;
}

// The midpoint decides, with bottom excluded, so of two adjoining ranges just one keeps a given
// rectangle.
bool LongScreenshotKept::keeps(const Rect& rect) const {
    const double mid = rect.midY();
    return top <= mid && mid < bottom;
}

// Sharing only an edge does not count as touching.
bool LongScreenshotKept::touches(const Rect& rect) const { return rect.maxY() > top && rect.minY() < bottom; }

bool operator==(const LongScreenshotScrollArea& a, const LongScreenshotScrollArea& b) {
    return a.frame.equalTo(b.frame) && a.verticalValue == b.verticalValue;
}

std::vector<LongScreenshotRowRange> LongScreenshotPages::rows(std::int64_t pixelWidth, std::int64_t pixelHeight) {
    if (pixelWidth < 1 || pixelHeight < 1) return {};
    const double width = static_cast<double>(pixelWidth);
    const double height = static_cast<double>(pixelHeight);
    // Images less than twice as tall as wide stay one page.
    if (height < width + width) return {{0, pixelHeight}};
    // Capped at 1, so a narrow image is not enlarged when its tiles are counted.
    const double scale = std::min(static_cast<double>(tileEdge) / width, 1.0);
    const double tiles = std::ceil(scale * height / static_cast<double>(tileEdge));
    const std::int64_t count = numeric::clampedInt64(tiles, 1, maxPages);
    // pixelHeight * i / count without the product: q * i + r * i / count, exact for non-negative values.
    const std::int64_t q = pixelHeight / count;
    const std::int64_t r = pixelHeight % count;
    // For 1003 rows and 4 pages, q is 250 and r is 3, giving boundaries 0, 250, 501, 752 and 1003.
    // Each page starts where the previous one ends, and the last boundary is exactly pixelHeight.
    auto boundary = [&](std::int64_t i) { return q * i + r * i / count; };
    std::vector<LongScreenshotRowRange> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) out.push_back({boundary(i), boundary(i + 1)});
    return out;
}

}  // namespace qel
