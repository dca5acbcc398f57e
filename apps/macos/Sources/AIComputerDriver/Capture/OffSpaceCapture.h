#pragma once
// The image steps of a window capture: a fully transparent image counts as no image (tested on an 8x8
// alpha reduction), a downscale to a bound on the long edge (area average, halves of the size rounded
// away from zero), and JPEG at quality 72 (libjpeg-turbo).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/PlatformObject.h"

namespace qel::driver::OffSpaceCapture {

inline constexpr int jpegQuality = 72;

bool hasOpaqueContent(const Image& image);
// The image itself when the bound is at or above its long edge; nothing when the bound is 0 or below or
// a side would round to 0 (the caller then keeps the full image).
std::shared_ptr<const Image> downscale(const std::shared_ptr<const Image>& image, std::int64_t maxLongEdge);
std::optional<std::string> encodeJPEG(const Image& image);

}  // namespace qel::driver::OffSpaceCapture
