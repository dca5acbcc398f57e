#pragma once
// The launcher grid: app tiles in a fixed grid of rows and columns, rounded icons, optional names, and a
// link over every tile that has a URL. It knows nothing of files: the launcher widget builds the tiles.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Model/WidgetAccent.h"
#include "Model/WidgetLauncherLayout.h"
#include "Style/RenderStyle.h"
#include "View/ViewDescription.h"

namespace qel::widgets {

// A rasterized icon: `pixels` × `pixels`, RGBA with premultiplied alpha.
struct LauncherBitmap {
    std::int64_t pixels = 0;
    std::vector<unsigned char> rgba;
};

struct WidgetLauncherTile {
    struct Icon {
        std::optional<LauncherBitmap> image;  // the rasterized icon, drawn at scale 2
        std::string symbol;                   // the system symbol when there is no image
    };
    std::string id;
    std::string name;                        // verbatim; the accessibility label
    std::optional<std::string> description;  // the accessibility value
    std::optional<WidgetAccent> accent;
    Icon icon;
    std::optional<std::string> url;
};

// The first columns × rows tiles, row by row from the top-leading cell; cells past the tiles are clear
// and take their share of the space.
ui::View launcherView(std::vector<WidgetLauncherTile> tiles, const WidgetLauncherLayout& layout,
                      const Palette& palette);

// One icon square: the bitmap clipped to the rounded shape, or the symbol on its fill.
ui::Icon launcherIcon(const WidgetLauncherTile::Icon& icon, const std::optional<WidgetAccent>& accent,
                      RenderingMode mode, const Palette& palette);

}  // namespace qel::widgets
