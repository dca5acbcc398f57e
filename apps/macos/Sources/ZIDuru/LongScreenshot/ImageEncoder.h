#pragma once
// PNG and JPEG bytes of a bitmap, as the shell's image writer would give them, so the export ladder can
// be run on real encoded sizes. The real encoder uses libpng (8-bit RGBA, colour un-premultiplied) and
// libjpeg-turbo (baseline, quality 90, alpha dropped). A failure, or a size either library cannot hold
// (JPEG sides above 65500), answers none; nothing throws or exits.

#include <cstdint>
#include <optional>
#include <vector>

#include "Resources/ScreenshotRules.h"
#include "platform/image/Rgba8Image.h"

namespace qel {

class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;
    virtual std::optional<std::vector<std::uint8_t>> encode(const image::Rgba8Image& image,
                                                            ScreenshotEncoding encoding) const = 0;
};

class LibImageEncoder final : public ImageEncoder {
public:
    std::optional<std::vector<std::uint8_t>> encode(const image::Rgba8Image& image,
                                                    ScreenshotEncoding encoding) const override;
};

}  // namespace qel
