/*
 * Estimates a background and an ink colour from pixels by counting them in coarse colour bins.
 * Sampling clips the region to the image, shrinks the crop and hands its bytes to the counting
 * step, which makes two passes. The first undoes the alpha and fills a histogram from the frame;
 * the second counts ink by its contrast with the background, so it has to wait until the first
 * histogram has named one. Bins sum unrounded colours, so a result is a mean and not the centre of
 * a bin.
 */
#include "CaptureText/CaptureTextColors.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

// The clamp keeps a full channel in range: 1.0 * 16 is 16, which becomes 15. A premultiplied byte
// larger than its alpha gives a channel above 1 and lands there too.
int level(double channel) { return static_cast<int>(numeric::clampedInt64(channel * 16, 0, 15)); }

// Levels stay below 16, so they act as base 16 digits and distinct triples cannot collide: levels
// 15, 8, 0 give 3840 + 128 + 0 = 3968.
int binKey(double r, double g, double b) { return level(r) * 256 + level(g) * 16 + level(b); }

struct Pixel {
    int key = 0;
    double red = 0;
    double green = 0;
    double blue = 0;
};

}  // namespace

void CaptureTextColors::Histogram::add(int key, double red, double green, double blue) {
    Bin& bin = bins[key];
    ++bin.count;
    bin.red += red;
    bin.green += green;
    bin.blue += blue;
}

std::size_t CaptureTextColors::Histogram::fullest() const {
    std::size_t best = 0;
    for (const auto& [key, bin] : bins) best = std::max(best, bin.count);
    return best;
}

std::optional<AnnotationRGBA> CaptureTextColors::Histogram::dominant() const {
    const Bin* best = nullptr;
    for (const auto& [key, bin] : bins) {
        if (best == nullptr || bin.count > best->count) best = &bin;  // ascending keys: a tie keeps the smaller
    }
    if (best == nullptr) return std::nullopt;
    const auto n = static_cast<double>(best->count);
    return AnnotationRGBA(best->red / n, best->green / n, best->blue / n, 1);
}

AnnotationRGBA CaptureTextColors::contrasting(const AnnotationRGBA& color) {
    const double l = color.luminance();
    const double withWhite = (1 + 0.05) / (l + 0.05);
    const double withBlack = (l + 0.05) / (0 + 0.05);
    // At luminance 0.18 white gives 1.05 / 0.23 = 4.57 and black 0.23 / 0.05 = 4.6, so black is
    // taken.
    return withWhite > withBlack ? AnnotationRGBA::white() : AnnotationRGBA::black();
}

CaptureTextColors CaptureTextColors::colors(const std::vector<std::uint8_t>& bytes, std::size_t width, std::size_t height) {
    // Dividing the byte count avoids an overflow in 4 * width * height, and the zero test must
    // come first because width is a divisor. A 4 x 3 sample needs 48 bytes: with 47, 47 / 4 / 4 is
    // 2, less than 3.
    if (width == 0 || height == 0 || bytes.size() / 4 / width < height) return fallback();
    std::vector<Pixel> kept;
    Histogram frame;
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            const std::size_t at = (row * width + column) * 4;
            // A fully transparent pixel has no colour to recover, and its alpha would be a zero
            // divisor below.
            if (bytes[at + 3] == 0) continue;
            const double a = bytes[at + 3] / 255.0;
            const Pixel p{0, bytes[at] / 255.0 / a, bytes[at + 1] / 255.0 / a, bytes[at + 2] / 255.0 / a};
            kept.push_back({binKey(p.red, p.green, p.blue), p.red, p.green, p.blue});
            // Adding 2 on the left avoids width - 2, which would wrap around for a width of 1. A
            // sample up to 4 pixels wide or high is frame throughout.
            if (column < 2 || column + 2 >= width || row < 2 || row + 2 >= height) {
                frame.add(kept.back().key, p.red, p.green, p.blue);
            }
        }
    }
    const std::optional<AnnotationRGBA> background = frame.dominant();
    if (!background) return fallback();
    Histogram inks;
    for (const Pixel& p : kept) {
        if (AnnotationRGBA(p.red, p.green, p.blue, 1).contrast(*background) >= 3) inks.add(p.key, p.red, p.green, p.blue);
    }
    const auto visible = static_cast<double>(std::max<std::size_t>(kept.size(), 1));
    // The share is taken of visible pixels, not of the contrasting ones: with 5000 visible, the
    // fullest ink bin needs 50.
    if (auto ink = inks.dominant(); ink && static_cast<double>(inks.fullest()) >= 0.01 * visible) return {*background, *ink};
    return {*background, contrasting(*background)};
}

std::optional<CaptureTextColors> CaptureTextColors::sample(const image::Rgba8Image& image, const Rect& region) {
    const Rect whole(0, 0, static_cast<double>(image.width()), static_cast<double>(image.height()));
    const Rect r = region.standardized().intersection(whole).integral();
    // The negated comparisons also turn away a NaN size.
    if (r.isNull() || !(r.width() >= 1) || !(r.height() >= 1)) return std::nullopt;
    const auto x = numeric::roundedInt64(r.minX());
    const auto y = numeric::roundedInt64(r.minY());
    const auto w = numeric::roundedInt64(r.width());
    const auto h = numeric::roundedInt64(r.height());
    // Negative origins must be refused before the casts below, which would turn them into huge
    // unsigned offsets.
    if (!x || !y || !w || !h || *x < 0 || *y < 0) return std::nullopt;
    const auto crop = image.cropped(static_cast<std::size_t>(*x), static_cast<std::size_t>(*y), static_cast<std::size_t>(*w),
                                    static_cast<std::size_t>(*h));
    if (!crop) return std::nullopt;
    const double longer = static_cast<double>(std::max(crop->width(), crop->height()));
    // The cap at 1 keeps small crops at their own size; a 960 x 20 crop gets 0.1 and is drawn at
    // 96 x 2.
    const double scale = std::min(1.0, static_cast<double>(kSampleSide) / longer);
    const auto side = [&](std::size_t n) {
        const auto v = numeric::roundedInt64(static_cast<double>(n) * scale).value_or(1);
        // A thin crop keeps at least one pixel: 1000 x 3 scales the short side to 0.288, which
        // would round to 0.
        return static_cast<std::size_t>(std::max<std::int64_t>(v, 1));
    };
    const auto drawn = crop->scaled(side(crop->width()), side(crop->height()));
    if (!drawn) return std::nullopt;
    return colors(drawn->bytes(), drawn->width(), drawn->height());
}

}  // namespace qel
