/*
 * Makes complete image files in memory with libpng and libjpeg, so no binary fixtures are needed.
 * Both encoders fill the picture with one constant value, since tests look at size and integrity,
 * not at content. paddedPng works on a finished PNG and lengthens it without touching its image
 * data.
 */
#pragma once
// Small PNG and JPEG files made in the test, so the decoder meets real encoders' output.

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qel::test {

inline std::vector<unsigned char> encodePng(int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 4), 0x80);
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call then writes, and
    // size becomes the length to keep.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

inline std::vector<unsigned char> encodeJpeg(int width, int height, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error handler has to be in place before the create call, which may already use it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates this buffer and may replace it while writing; it stays ours to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Must follow jpeg_set_defaults, which would otherwise reset the scan script.
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width * 3), 0x40);
    // The library advances next_scanline itself, so the same row is written until the height is
    // reached.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    // Finishing flushes the last bytes and sets the final size, so the copy has to come after it.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The bytes with one ancillary chunk of `padding` data bytes put before IEND (8 + padding + 4 bytes more).
inline std::vector<unsigned char> paddedPng(std::vector<unsigned char> png, std::size_t padding) {
    const auto crc = [](const unsigned char* p, std::size_t n) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < n; ++i) {
            c ^= p[i];
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    std::vector<unsigned char> chunk;
    // PNG lengths are big-endian: a padding of 100 becomes 0, 0, 0, 100.
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<unsigned char>(padding >> s));
    // The lower-case first letter marks the chunk as ancillary, so a decoder that does not know it
    // may skip it.
    for (char c : std::string("qlPd")) chunk.push_back(static_cast<unsigned char>(c));
    chunk.insert(chunk.end(), padding, 0);
    // The checksum covers type and data but not the four length bytes.
    const std::uint32_t sum = crc(chunk.data() + 4, chunk.size() - 4);
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<unsigned char>(sum >> s));
    // IEND has no data and takes 12 bytes, so the input must end exactly with it.
    png.insert(png.end() - 12, chunk.begin(), chunk.end());
    return png;
}

}  // namespace qel::test
