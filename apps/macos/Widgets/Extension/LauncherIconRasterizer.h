#pragma once
// Launcher icons: SVG bytes to a square bitmap, aspect-fit and centred, drawn by librsvg into a cairo
// image surface. The SVG is loaded without a base file, so librsvg resolves no outside reference (no
// file, no URL, no included document): only what the bytes themselves hold is drawn. Never fails: any
// refusal answers no bitmap.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Launcher/WidgetLauncherView.h"

namespace qel::widgets {

// Where an image of the given size is drawn inside the square: scale = min(pixels ÷ width,
// pixels ÷ height), size (width × scale, height × scale), centred.
struct IconPlacement {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct LauncherIconRasterizer {
    // No bitmap for pixels ≤ 0 or beyond the largest surface cairo makes (32767), bytes the icon check
    // rejects, bytes librsvg cannot read, or an SVG without a positive size (its width and height, else
    // its viewBox).
    static std::optional<LauncherBitmap> image(std::string_view svg, std::int64_t pixels);
    static IconPlacement placement(double width, double height, std::int64_t pixels);
    // The bitmap as a PNG file's bytes; none for a bitmap whose buffer does not match its side.
    static std::optional<std::string> png(const LauncherBitmap& bitmap);
};

}  // namespace qel::widgets
