/*
 * Builds, edits, crops and resamples a bitmap held in one flat row-major vector, where pixel (x,
 * y) starts at byte (y * width + x) * 4. Dimensions are validated before they are multiplied, so
 * the private constructor receives only buffers that match their width and height. Scaling is
 * separable: one weight table is computed per axis, and each target pixel combines the two tables
 * over its rectangle of source pixels.
 */
#include "platform/image/Rgba8Image.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/numeric/Numeric.h"

namespace qel::image {

namespace {

// Divides instead of multiplying, so the test itself cannot overflow; once it passes, width *
// height * 4 fits in std::size_t. Zero is refused first, which also keeps kMax / height from
// dividing by zero.
bool sizeFits(std::size_t width, std::size_t height) {
    if (width == 0 || height == 0) return false;
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max() / 4;
    return width <= kMax / height;
}

// The source span one target cell covers along an axis, as weights per source index.
struct Cover {
    // Source index of weights[0]; weights[k] belongs to first + k.
    std::size_t first = 0;
    std::vector<double> weights;
};

// Weights for one axis, summing to 1 per target cell up to rounding. With source 3 and target 2
// the ratio is 1.5: cell 0 spans 0 to 1.5 and weighs indices 0 and 1 by 0.667 and 0.333, cell 1
// spans 1.5 to 3 and weighs indices 1 and 2 by 0.333 and 0.667.
std::vector<Cover> covers(std::size_t source, std::size_t target) {
    std::vector<Cover> out(target);
    const double ratio = static_cast<double>(source) / static_cast<double>(target);
    for (std::size_t t = 0; t < target; ++t) {
        const double lo = static_cast<double>(t) * ratio;
        const double hi = static_cast<double>(t + 1) * ratio;
        const auto limit = static_cast<std::int64_t>(source);
        const auto first = static_cast<std::size_t>(numeric::clampedInt64(std::floor(lo), 0, limit - 1));
        const auto last = static_cast<std::size_t>(numeric::clampedInt64(std::ceil(hi), 0, limit));
        out[t].first = first;
        // The upper bound is at least first + 1, so a cell gets one weight or more even when
        // rounding collapses its span.
        for (std::size_t s = first; s < std::max(last, first + 1); ++s) {
            const double from = std::max(lo, static_cast<double>(s));
            const double to = std::min(hi, static_cast<double>(s + 1));
            out[t].weights.push_back(std::max(0.0, to - from) / ratio);
        }
    }
    return out;
}

}  // namespace

std::optional<Rgba8Image> Rgba8Image::make(std::size_t width, std::size_t height, std::vector<std::uint8_t> bytes) {
    // The size test must come first, since the product on its right could wrap for huge
    // dimensions.
    if (!sizeFits(width, height) || bytes.size() != width * height * 4) return std::nullopt;
    return Rgba8Image(width, height, std::move(bytes));
}

std::optional<Rgba8Image> Rgba8Image::filled(std::size_t width, std::size_t height, std::uint8_t r, std::uint8_t g,
                                             std::uint8_t b, std::uint8_t a) {
    if (!sizeFits(width, height)) return std::nullopt;
    std::vector<std::uint8_t> bytes(width * height * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = r;
        bytes[i + 1] = g;
        bytes[i + 2] = b;
        bytes[i + 3] = a;
    }
    return Rgba8Image(width, height, std::move(bytes));
}

void Rgba8Image::set(std::size_t x, std::size_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (x >= width_ || y >= height_) return;
    const std::size_t i = (y * width_ + x) * 4;
    bytes_[i] = r;
    bytes_[i + 1] = g;
    bytes_[i + 2] = b;
    bytes_[i + 3] = a;
}

std::optional<Rgba8Image> Rgba8Image::cropped(std::size_t x, std::size_t y, std::size_t width, std::size_t height) const {
    // The extents are compared with width_ - x and height_ - y, which cannot wrap because x and y
    // were tested just before; x + width could.
    if (width == 0 || height == 0 || x >= width_ || y >= height_ || width > width_ - x || height > height_ - y) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(width * height * 4);
    for (std::size_t row = y; row < y + height; ++row) {
        const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>((row * width_ + x) * 4);
        out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(width * 4));
    }
    return Rgba8Image(width, height, std::move(out));
}

std::optional<Rgba8Image> Rgba8Image::scaled(std::size_t width, std::size_t height) const {
    if (!sizeFits(width, height)) return std::nullopt;
    if (width == width_ && height == height_) return *this;
    const std::vector<Cover> xs = covers(width_, width);
    const std::vector<Cover> ys = covers(height_, height);
    std::vector<std::uint8_t> out(width * height * 4);
    for (std::size_t ty = 0; ty < height; ++ty) {
        for (std::size_t tx = 0; tx < width; ++tx) {
            double sums[4] = {0, 0, 0, 0};
            for (std::size_t j = 0; j < ys[ty].weights.size(); ++j) {
                const std::size_t sy = ys[ty].first + j;
                for (std::size_t i = 0; i < xs[tx].weights.size(); ++i) {
                    const std::size_t sx = xs[tx].first + i;
                    // The product of the two axis weights is the fraction of the target pixel's
                    // area that this source pixel fills.
                    const double w = ys[ty].weights[j] * xs[tx].weights[i];
                    const std::size_t at = (sy * width_ + sx) * 4;
                    for (int c = 0; c < 4; ++c) sums[c] += w * bytes_[at + static_cast<std::size_t>(c)];
                }
            }
            const std::size_t to = (ty * width + tx) * 4;
            for (int c = 0; c < 4; ++c) {
                // Adding a half rounds to nearest, so 127.6 is stored as 128, and the clamp keeps
                // accumulated rounding error inside a byte. Because colour is premultiplied, the
                // four channels can be averaged independently.
                out[to + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(numeric::clampedInt64(sums[c] + 0.5, 0, 255));
            }
        }
    }
    return Rgba8Image(width, height, std::move(out));
}

}  // namespace qel::image
