/*
 * Prepares a captured RGBA image for sending: tests whether anything in it is visible, shrinks it
 * and compresses it to JPEG bytes. The visibility test and the shrinking share one scheme, which
 * splits the source into integer cells and averages the pixels of each. Each entry point checks
 * the image's shape first, because the pixel loops index the raw bytes without further tests. The
 * encoder reports libjpeg errors by a long jump back into the encoding function, which then
 * returns nothing.
 */
#include "Capture/OffSpaceCapture.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/numeric/Numeric.h"

namespace qel::driver::OffSpaceCapture {

namespace {

// Area average of the source pixels that fall into target pixel (x, y), per channel.
void averageCell(const Image& src, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
                 std::uint64_t sums[4], std::uint64_t& count) {
    // Both ranges are half-open and the results are added to what sums and count already hold, so
    // the caller passes these zeroed and the ranges inside the image.
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = src.rgba.data() + static_cast<std::size_t>(y * src.width * 4);
        for (std::int64_t x = x0; x < x1; ++x) {
            for (int c = 0; c < 4; ++c) sums[c] += row[x * 4 + c];
            ++count;
        }
    }
}

// Floor division makes neighbouring cells meet without gap or overlap: 10 source pixels over 4
// targets start at 0, 2, 5 and 7, and index 4 gives the end, 10.
std::int64_t cellStart(std::int64_t i, std::int64_t source, std::int64_t target) { return i * source / target; }

// The exact size match keeps the row indexing in bounds. The side limit of 65536 keeps width *
// height * 4 at or below 2^34, well within 64 bits.
bool wellFormed(const Image& image) {
    return image.width > 0 && image.height > 0 && image.width <= (1 << 16) && image.height <= (1 << 16) &&
           image.rgba.size() == static_cast<std::size_t>(image.width * image.height * 4);
}

}  // namespace

bool hasOpaqueContent(const Image& image) {
    if (!wellFormed(image)) return true;  // no context to test in: accepted untested
    for (std::int64_t cy = 0; cy < 8; ++cy) {
        for (std::int64_t cx = 0; cx < 8; ++cx) {
            // An image narrower than 8 pixels would give empty cells, so each is widened to at
            // least one pixel: at width 3, cell 1 runs from 0 to 0 and becomes 0 to 1.
            std::int64_t x0 = cellStart(cx, image.width, 8), x1 = std::max(cellStart(cx + 1, image.width, 8), x0 + 1);
            std::int64_t y0 = cellStart(cy, image.height, 8), y1 = std::max(cellStart(cy + 1, image.height, 8), y0 + 1);
            x1 = std::min(x1, image.width);
            y1 = std::min(y1, image.height);
            x0 = std::min(x0, x1 - 1);
            y0 = std::min(y0, y1 - 1);
            std::uint64_t sums[4] = {0, 0, 0, 0};
            std::uint64_t count = 0;
            averageCell(image, x0, x1, y0, y1, sums, count);
            // Mean alpha rounded to the nearest integer: over 100 pixels a sum of 49 gives 198 /
            // 200 = 0, while 50 gives 1. One non-zero cell settles the answer.
            if (count && (sums[3] * 2 + count) / (2 * count) != 0) return true;
        }
    }
    return false;
}

std::shared_ptr<const Image> downscale(const std::shared_ptr<const Image>& image, std::int64_t maxLongEdge) {
    if (!image || !wellFormed(*image)) return nullptr;
    const std::int64_t longEdge = std::max(image->width, image->height);
    if (maxLongEdge >= longEdge) return image;
    if (maxLongEdge <= 0) return nullptr;
    // One factor for both sides keeps the proportions: 2560x1600 with a bound of 1280 gives 0.5
    // and so 1280x800. For 4000x1 the factor 0.32 rounds the height to 0 and nothing is returned.
    const double scale = static_cast<double>(maxLongEdge) / static_cast<double>(longEdge);
    const auto w = numeric::roundedInt64(scale * static_cast<double>(image->width));
    const auto h = numeric::roundedInt64(scale * static_cast<double>(image->height));
    if (!w || !h || *w <= 0 || *h <= 0) return nullptr;
    auto out = std::make_shared<Image>();
    out->width = *w;
    out->height = *h;
    out->rgba.resize(static_cast<std::size_t>(*w * *h * 4));
    for (std::int64_t y = 0; y < *h; ++y) {
        const std::int64_t y0 = cellStart(y, image->height, *h);
        const std::int64_t y1 = std::max(cellStart(y + 1, image->height, *h), y0 + 1);
        for (std::int64_t x = 0; x < *w; ++x) {
            const std::int64_t x0 = cellStart(x, image->width, *w);
            const std::int64_t x1 = std::max(cellStart(x + 1, image->width, *w), x0 + 1);
            std::uint64_t sums[4] = {0, 0, 0, 0};
            std::uint64_t count = 0;
            averageCell(*image, x0, std::min(x1, image->width), y0, std::min(y1, image->height), sums, count);
            for (int c = 0; c < 4; ++c) {
                // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4
                // = 3.
                out->rgba[static_cast<std::size_t>((y * *w + x) * 4 + c)] =
                    static_cast<std::uint8_t>(count ? (sums[c] + count / 2) / count : 0);
            }
        }
    }
    return out;
}

namespace {
struct ErrorManager {
    // Must stay the first member: onError casts the jpeg_error_mgr pointer that libjpeg holds back
    // to ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    unsigned char* buffer = nullptr;  // kept here, in memory, so a long jump cannot lose it
    unsigned long size = 0;
};
// The default handler of libjpeg ends the process, and a replacement must not return to its
// caller, hence the jump.
void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void onMessage(j_common_ptr) {}  // nothing goes to standard error
}  // namespace

std::optional<std::string> encodeJPEG(const Image& image) {
    if (!wellFormed(image)) return std::nullopt;
    // The premultiplied colours are what the window shows over black; alpha is dropped.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width * image.height * 3));
    for (std::size_t i = 0, n = static_cast<std::size_t>(image.width * image.height); i < n; ++i) {
        rgb[i * 3] = image.rgba[i * 4];
        rgb[i * 3 + 1] = image.rgba[i * 4 + 1];
        rgb[i * 3 + 2] = image.rgba[i * 4 + 2];
    }
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = onMessage;
    // Must come before the first libjpeg call that can fail. rgb already exists here, so a jump
    // does not skip its destructor.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(errors.buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &errors.buffer, &errors.size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, jpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            rgb.data() + static_cast<std::size_t>(info.next_scanline) * static_cast<std::size_t>(image.width) * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final once jpeg_finish_compress has returned, and the bytes must be
    // copied before the buffer is freed.
    std::string out(reinterpret_cast<const char*>(errors.buffer), errors.size);
    jpeg_destroy_compress(&info);
    std::free(errors.buffer);
    return out;
}

}  // namespace qel::driver::OffSpaceCapture
