#pragma once
// The background and ink colours under a paragraph of a capture, read from its pixels: the most frequent
// colour of the sample's outer frame (two pixels wide) is the background, the most frequent colour that
// contrasts with it by at least 3 is the ink (when it holds at least 1 % of the visible pixels; else
// black or white, whichever contrasts more). Colours are binned at 16 levels per channel. The sample is
// cut down to at most 96 pixels on its longer side first, so any paragraph costs at most 9216 visits.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Capture/AnnotationModel.h"
#include "platform/image/Rgba8Image.h"

namespace qel {

struct CaptureTextColors {
    static constexpr std::size_t kSampleSide = 96;

    AnnotationRGBA background = AnnotationRGBA::white();
    AnnotationRGBA ink = AnnotationRGBA::black();

    // White background, black ink: what a sample with no visible frame pixel gives.
    static CaptureTextColors fallback() { return {}; }

    struct Histogram {
        struct Bin {
            std::size_t count = 0;
            double red = 0;
            double green = 0;
            double blue = 0;
        };
        std::map<int, Bin> bins;  // by red level x 256 + green level x 16 + blue level

        void add(int key, double red, double green, double blue);
        // The mean colour of the fullest bin (the smaller key on a tie), opaque; none when empty.
        std::optional<AnnotationRGBA> dominant() const;
        std::size_t fullest() const;
    };

    // The pixels of the region (image pixels) read at no more than 96 on a side; none when the region
    // holds no pixel of the image.
    static std::optional<CaptureTextColors> sample(const image::Rgba8Image& image, const Rect& region);
    // Premultiplied RGBA rows; the caller passes at least 4 x width x height bytes.
    static CaptureTextColors colors(const std::vector<std::uint8_t>& bytes, std::size_t width, std::size_t height);
    // Opaque white when it contrasts strictly more with the colour than black, else opaque black.
    static AnnotationRGBA contrasting(const AnnotationRGBA& color);

    friend bool operator==(const CaptureTextColors&, const CaptureTextColors&) = default;
};

}  // namespace qel
