#pragma once
// The checks a written card picture must pass: a PNG of exactly the card's size in device pixels, not
// one flat colour; and two pictures that must differ do.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel::shots {

struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// None when the bytes are not a PNG libpng reads.
std::optional<Decoded> decodePng(const std::string& bytes);

// The pixels x ..< x + width, y ..< y + height as a PNG file's bytes; none when the area leaves the picture.
std::optional<std::string> croppedPng(const Decoded& picture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                      std::uint32_t height);

// Whether at least two pixels differ.
bool hasContent(const Decoded& picture);

// Problems found, one sentence each; empty when the picture passes.
std::vector<std::string> checkPicture(const std::string& name, const std::string& bytes, std::uint32_t width,
                                      std::uint32_t height);

}  // namespace qel::shots
