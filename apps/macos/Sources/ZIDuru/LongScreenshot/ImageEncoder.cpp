/*
 * Encodes a premultiplied RGBA bitmap in memory as PNG or JPEG. `encode` checks the size, builds
 * an array of row pointers and owns all the vectors, while `writePng` and `writeJpeg` see only raw
 * pointers and drive the C libraries. That split keeps C++ objects out of the frames that a
 * library error jumps back into. PNG output grows a vector through a callback; JPEG output arrives
 * in a buffer from libjpeg that `encode` copies and frees.
 */
#include "LongScreenshot/ImageEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

namespace qel {

namespace {

// libpng and libjpeg report fatal errors through a callback that must not return; both jump back here.
// The functions that call setjmp hold no C++ objects, so the jump skips no destructor.

void appendPng(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the vector that `writePng` registers with `png_set_write_fn`; libpng hands it
    // back untyped.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Bytes land in the vector at once, so there is nothing to flush. Passing null instead would
// select libpng's default, which treats the output pointer as a `FILE*`.
void flushPng(png_structp) {}

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

bool writePng(png_bytep* rows, png_uint_32 width, png_uint_32 height, std::vector<std::uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Both failures share one cleanup. After an error `*out` may hold part of a PNG, so the caller
    // must discard it when this returns false.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendPng, flushPng);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// `manager` has to stay the first member: libjpeg only keeps a pointer to it, and `jpegExit` casts
// that pointer back to the whole struct to reach `jump`.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Replaces libjpeg's default, which prints to stderr.
void jpegMessage(j_common_ptr) {}

// On success `*buffer` holds `*size` bytes allocated by libjpeg; the caller frees it.
bool writeJpeg(JSAMPROW* rows, JDIMENSION width, JDIMENSION height, unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegExit;
    error.manager.output_message = jpegMessage;
    // Armed before `jpeg_create_compress`, since that call can already report a fatal error.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    // Four bytes per pixel with the fourth ignored, a libjpeg-turbo extension. It must be set
    // before `jpeg_set_defaults`, which derives the output colour space from it.
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, static_cast<int>(ScreenshotRules::jpegQuality * 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows + info.next_scanline, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> LibImageEncoder::encode(const image::Rgba8Image& image,
                                                                 ScreenshotEncoding encoding) const {
    const std::size_t width = image.width();
    const std::size_t height = image.height();
    const std::size_t stride = width * 4;
    if (encoding == ScreenshotEncoding::jpeg) {
        // Checked before the sizes are narrowed to the library's own integer types.
        if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return std::nullopt;
        // Opaque pixels are the same premultiplied or not; the alpha channel is dropped anyway.
        std::vector<JSAMPROW> rows(height);
        // `JSAMPROW` is a non-const pointer, but compression only reads the rows.
        auto* base = const_cast<std::uint8_t*>(image.bytes().data());
        for (std::size_t y = 0; y < height; ++y) rows[y] = base + y * stride;
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        const bool ok = writeJpeg(rows.data(), static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), &buffer, &size);
        std::optional<std::vector<std::uint8_t>> out;
        if (ok && buffer != nullptr) out.emplace(buffer, buffer + size);
        std::free(buffer);
        return out;
    }
    if (width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) return std::nullopt;
    // PNG stores straight (not premultiplied) colour.
    std::vector<std::uint8_t> straight = image.bytes();
    for (std::size_t i = 0; i + 3 < straight.size(); i += 4) {
        const unsigned alpha = straight[i + 3];
        // Full alpha would leave the colour unchanged, and zero alpha would divide by zero.
        if (alpha == 255 || alpha == 0) continue;
        // Adding half of alpha rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
        // The cap handles a channel larger than its alpha, such as 200 at alpha 100, which would
        // give 510.
        for (std::size_t c = 0; c < 3; ++c) straight[i + c] = static_cast<std::uint8_t>(std::min(255u, (straight[i + c] * 255u + alpha / 2) / alpha));
    }
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = straight.data() + y * stride;
    std::vector<std::uint8_t> out;
    if (!writePng(rows.data(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), &out)) return std::nullopt;
    return out;
}

}  // namespace qel
