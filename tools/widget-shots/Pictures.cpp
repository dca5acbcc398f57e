#include "Pictures.h"

#include <png.h>

#include <cstring>

namespace qel::shots {

std::optional<Decoded> decodePng(const std::string& bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    Decoded out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

bool hasContent(const Decoded& picture) {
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
