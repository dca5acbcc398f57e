/*
 * Accepts PNG or JPEG bytes only if they decode from start to end, and returns them still encoded
 * together with their pixel size. decodePicture picks the decoder by the leading bytes, and the
 * decoder writes its pixels into a single row buffer that is overwritten and discarded. Library
 * errors come back by longjmp to a setjmp in the decoder, which frees what it holds and returns
 * false.
 */
#include "Picture/PictureDecode.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qel::widgets {

namespace {

// Meaningful only after a decoder has returned true; decodePicture does not read it otherwise.
struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Borrows the caller's bytes. offset never passes size, which keeps the subtraction in pngRead
// from wrapping.
struct PngSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

// Hands libpng exactly the length it asks for or fails: with 100 bytes and offset 90, a request
// for 20 is an error, not a short read.
void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > src->size - src->offset) png_error(png, "truncated");
    std::memcpy(out, src->data + src->offset, length);
    src->offset += length;
}

// libpng requires its error handler not to return, so this jumps to the setjmp in decodePng.
[[noreturn]] void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngQuiet(png_structp, png_const_charp) {}

// No C++ object with a destructor lives in this frame: libpng leaves it by longjmp.
bool decodePng(const unsigned char* data, std::size_t size, Size* result) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Set after setjmp and freed by its handler: volatile, or a longjmp may bring back the stale null.
    png_bytep volatile row = nullptr;
    PngSource source{data, size, 0};
    // Has to be in place before the first call that can fail. The handler may run before the row
    // is allocated, when free gets null and does nothing.
    if (setjmp(png_jmpbuf(png))) {
        std::free(row);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Must precede png_read_update_info. An interlaced picture takes 7 passes over its rows, any
    // other takes 1.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    row = static_cast<png_bytep>(std::malloc(rowBytes == 0 ? 1 : rowBytes));
    if (!row) png_error(png, "memory");
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
    }
    // Reads on to the end chunk, so a file cut off after its pixel data fails too.
    png_read_end(png, nullptr);
    std::free(row);
    png_destroy_read_struct(&png, &info, nullptr);
    result->width = width;
    result->height = height;
    return width > 0 && height > 0;
}

// 64 MiB, or 67108864 bytes.
inline constexpr long kJpegMemory = 64L << 20;

// manager must stay the first member: libjpeg knows only its address, and jpegFail casts that back
// to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
// Silences the text only; libjpeg still counts warnings in num_warnings, which decodeJpeg checks.
void jpegQuiet(j_common_ptr) {}

bool decodeJpeg(const unsigned char* data, std::size_t size, Size* result) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, which fills in the default handlers; the default error_exit would
    // end the process.
    error.manager.error_exit = jpegFail;
    error.manager.output_message = jpegQuiet;
    JSAMPARRAY row = nullptr;
    if (setjmp(error.jump)) {
        // Releases the decoder's memory pools, and the row with them, so the row needs no free of
        // its own.
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // A progressive picture holds all its coefficients at once; a header that claims a huge size fails here
    // instead of taking the memory.
    cinfo.mem->max_memory_to_use = kJpegMemory;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) longjmp(error.jump, 1);
    jpeg_start_decompress(&cinfo);
    // The row lives in the decoder's own pool and goes with it.
    row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                     cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components), 1);
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
    // A stream cut short is padded by the library with a warning; count it as not decoding.
    const bool complete = cinfo.err->num_warnings == 0;
    jpeg_finish_decompress(&cinfo);
    // Copied out before the decoder is destroyed. An incomplete picture fills these in too, but
    // the function then returns false.
    result->width = cinfo.output_width;
    result->height = cinfo.output_height;
    jpeg_destroy_decompress(&cinfo);
    return complete && result->width > 0 && result->height > 0;
}

}  // namespace

// Takes the bytes by value so they can move into the picture uncopied. Input that is empty, of
// another format or undecodable gives nullopt.
std::optional<ui::Picture> decodePicture(std::vector<unsigned char> bytes) {
    static constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Size size;
    std::string_view mediaType;
    // The length is checked first, so the comparison never reads past a short input.
    if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
        if (!decodePng(bytes.data(), bytes.size(), &size)) return std::nullopt;
        mediaType = ui::Picture::png;
    } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        if (!decodeJpeg(bytes.data(), bytes.size(), &size)) return std::nullopt;
        mediaType = ui::Picture::jpeg;
    } else {
        return std::nullopt;
    }
    // The move comes last because the decoders read from the same buffer. The scale is 1, unlike
    // the launcher's bitmaps.
    return ui::Picture{std::string(mediaType), size.width, size.height, 1,
                       std::make_shared<const std::vector<unsigned char>>(std::move(bytes))};
}

}  // namespace qel::widgets
