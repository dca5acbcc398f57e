#pragma once
// A bitmap of 8-bit red, green, blue and alpha bytes per pixel, colour premultiplied by alpha, rows top
// to bottom with no padding. Cropping copies whole pixels; scaling draws the image into a new size with
// a box filter (each target pixel the area-weighted mean of the source pixels it covers), so a uniform
// area stays exactly its colour. Nothing throws for bad sizes: they answer none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qel::image {

class Rgba8Image {
public:
    // None unless width and height are above 0 and `bytes` holds exactly 4 x width x height bytes.
    static std::optional<Rgba8Image> make(std::size_t width, std::size_t height, std::vector<std::uint8_t> bytes);
    // Every pixel the given premultiplied bytes.
    static std::optional<Rgba8Image> filled(std::size_t width, std::size_t height, std::uint8_t r, std::uint8_t g,
                                            std::uint8_t b, std::uint8_t a);

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Sets one pixel; a position outside the image changes nothing.
    void set(std::size_t x, std::size_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

    // The pixels x ..< x + width, y ..< y + height; none when that area is empty or leaves the image.
    std::optional<Rgba8Image> cropped(std::size_t x, std::size_t y, std::size_t width, std::size_t height) const;
    // The whole image drawn into width x height pixels; none for a zero size.
    std::optional<Rgba8Image> scaled(std::size_t width, std::size_t height) const;

private:
    Rgba8Image(std::size_t width, std::size_t height, std::vector<std::uint8_t> bytes)
        : width_(width), height_(height), bytes_(std::move(bytes)) {}

    std::size_t width_ = 0;
    std::size_t height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace qel::image
