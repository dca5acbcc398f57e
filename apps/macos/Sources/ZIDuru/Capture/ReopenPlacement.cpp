/*
 * Computes how an image is reopened centred on a screen: the size of a composite covering the
 * screen, the image's place in it in pixels, and the same place in screen points. The scale is
 * picked to keep the image's own pixels where the size limit allows, and the image is resized
 * otherwise.
 */
#include "Capture/ReopenPlacement.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel {

namespace {}  // namespace

bool operator==(const ReopenPlacement& a, const ReopenPlacement& b) {
    return a.compositeWidth == b.compositeWidth && a.compositeHeight == b.compositeHeight &&
           sameStoredForm(a.imagePixels, b.imagePixels) && a.pixelScale == b.pixelScale &&
           sameStoredForm(a.selection, b.selection);
}

std::optional<ReopenPlacement> ReopenPlacement::place(std::int64_t width, std::int64_t height, double imageScale, geometry::Size screen,
                                                      double displayScale, bool keepsSize) {
    // The negated comparisons also reject NaN, which a plain test for zero or less would let
    // through.
    if (width <= 0 || height <= 0 || !(imageScale > 0) || !(displayScale > 0) || !(screen.width > 0) || !(screen.height > 0)) {
        return std::nullopt;
    }
    const double wPts = static_cast<double>(width) / imageScale;
    const double hPts = static_cast<double>(height) / imageScale;
    const double f = keepsSize ? 1.0 : kFitFraction;
    const double fitted = std::min(f * screen.width / wPts, f * screen.height / hPts);
    // An image is shrunk to fit but never enlarged.
    const double fit = fitted < 1 ? fitted : 1.0;
    if (keepsSize && fit < 1) return std::nullopt;
    // At image scale 2 and fit 0.5 this is 4 pixels per point, so the image is shown at half size
    // with all its pixels.
    const double wanted = imageScale / fit;
    // The long-edge cap never pushes the scale below the display's own.
    const double limit = std::max(displayScale, kMaxCompositeLongEdge / std::max(screen.width, screen.height));
    const double s = std::min(wanted, limit);

    const auto cw = numeric::roundedInt64(s * screen.width);
    const auto ch = numeric::roundedInt64(s * screen.height);
    if (!cw || !ch) return std::nullopt;
    ReopenPlacement out;
    out.compositeWidth = std::max<std::int64_t>(*cw, 1);
    out.compositeHeight = std::max<std::int64_t>(*ch, 1);
    // Taken from the rounded width, so that converting pixels to points matches the real
    // composite.
    out.pixelScale = static_cast<double>(out.compositeWidth) / screen.width;

    std::int64_t iw = width;
    std::int64_t ih = height;
    if (s != wanted) {
        const auto rw = numeric::roundedInt64(wPts * fit * out.pixelScale);
        const auto rh = numeric::roundedInt64(hPts * fit * out.pixelScale);
        if (!rw || !rh) return std::nullopt;
        iw = *rw;
        ih = *rh;
    }
    // Rounding can give 0 or a pixel too many; the clamp keeps the image between 1 and the
    // composite's size.
    iw = iw <= 1 ? 1 : std::min(iw, out.compositeWidth);
    ih = ih <= 1 ? 1 : std::min(ih, out.compositeHeight);
    // An odd spare pixel goes to the right or bottom: 101 less 50 gives an offset of 25.
    const std::int64_t x = (out.compositeWidth - iw) / 2;
    const std::int64_t y = (out.compositeHeight - ih) / 2;
    out.imagePixels = geometry::Rect(static_cast<double>(x), static_cast<double>(y), static_cast<double>(iw), static_cast<double>(ih));
    out.selection = geometry::Rect(static_cast<double>(x) / out.pixelScale, static_cast<double>(y) / out.pixelScale,
                                   static_cast<double>(iw) / out.pixelScale, static_cast<double>(ih) / out.pixelScale);
    return out;
}

}  // namespace qel
