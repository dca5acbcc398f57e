/*
 * Reads, crops, encodes and checks pictures in memory, with libpng doing the PNG work. Compressed
 * bytes become a Decoded of tightly packed RGBA, croppedPng hands a window of those pixels to the
 * encoder, and checkPicture decodes a finished picture again to compare its size and look for a
 * second colour. Nothing is shared between calls, so each works only on its arguments.
 */
#include "Pictures.h"

#include <png.h>

#include <cstring>

namespace qel::shots {

std::optional<Decoded> decodePng(const std::string& bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Set before PNG_IMAGE_SIZE is used, because that macro works out the buffer from the format:
    // four bytes a pixel here, whatever layout the file has.
    image.format = PNG_FORMAT_RGBA;
    Decoded out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

namespace {

// libpng calls this for each piece of output; the io pointer is the job's string given to
// png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flush(png_structp) {}

// Lives in encode's frame, outside the setjmp, so its vector and string are still destroyed
// normally after an error jump.
struct PngJob {
    std::vector<png_bytep> rows;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string out;
};

// libpng reports errors by longjmp: nothing here lives on the stack across it but the job's pointer.
bool write(png_structp png, png_infop info, PngJob* job) {
    // Any libpng error below comes back here as a nonzero result. The caller still owns png and
    // info and destroys them.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &job->out, append, flush);
    // Quick to write rather than small: these pictures are many and looked at once.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, job->rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

std::optional<std::string> encode(const std::uint8_t* first, std::size_t stride, std::uint32_t width,
                                  std::uint32_t height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    PngJob job{std::vector<png_bytep>(height), width, height, {}};
    // Rows point into the caller's pixels without a copy, so a stride wider than the row is what
    // makes a crop.
    for (std::uint32_t r = 0; r < height; ++r) job.rows[r] = const_cast<png_bytep>(first + r * stride);
    const bool written = info != nullptr && write(png, info, &job);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (!written) return std::nullopt;
    return std::move(job.out);
}

}  // namespace

std::optional<std::string> croppedPng(const Decoded& picture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                      std::uint32_t height) {
    // The subtractions come after the tests on x and y, so they cannot wrap. In a picture 100
    // wide, x 90 with width 20 is refused because 20 is more than 10.
    if (width == 0 || height == 0 || x > picture.width || y > picture.height || width > picture.width - x ||
        height > picture.height - y) {
        return std::nullopt;
    }
    const std::uint8_t* first = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
    return encode(first, static_cast<std::size_t>(picture.width) * 4, width, height);
}

bool hasContent(const Decoded& picture) {
    // Comparing with the first pixel is enough: if all equal it, all equal each other. An empty or
    // one-pixel picture has no content.
    for (std::size_t i = 4; i + 4 <= picture.rgba.size(); i += 4) {
        if (std::memcmp(&picture.rgba[i], &picture.rgba[0], 4) != 0) return true;
    }
    return false;
}

std::vector<std::string> checkPicture(const std::string& name, const std::string& bytes, std::uint32_t width,
                                      std::uint32_t height) {
    const auto picture = decodePng(bytes);
    if (!picture) return {name + " is not a PNG."};
    std::vector<std::string> problems;
    if (picture->width != width || picture->height != height) {
        problems.push_back(name + " is " + std::to_string(picture->width) + "x" + std::to_string(picture->height) +
                           " pixels, not " + std::to_string(width) + "x" + std::to_string(height) + ".");
    }
    if (!hasContent(*picture)) problems.push_back(name + " is blank.");
    return problems;
}

}  // namespace qel::shots
