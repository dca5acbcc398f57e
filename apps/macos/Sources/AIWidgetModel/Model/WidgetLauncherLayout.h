#pragma once
// How many launcher icons a widget family shows, how large, and where the names go; and the gate an
// icon file passes before it reaches the SVG rasterizer.

#include <cstdint>
#include <string_view>

#include "Records/WidgetEnums.h"

namespace qel {

struct WidgetLauncherLayout {
    enum class NamePlacement { below, beside };

    std::int64_t columns = 0;
    std::int64_t rows = 0;
    double iconSide = 0;  // points
    bool showsNames = false;
    NamePlacement namePlacement = NamePlacement::below;

    explicit WidgetLauncherLayout(WidgetFamily family);
    static const WidgetLauncherLayout pinTile;
    static const WidgetLauncherLayout pinTileMedium;

    std::int64_t capacity() const { return columns * rows; }
    // The rasterized bitmap's side: the smallest integer not below twice the side.
    std::int64_t iconPixels() const;

    friend bool operator==(const WidgetLauncherLayout&, const WidgetLauncherLayout&) = default;

private:
    WidgetLauncherLayout(std::int64_t columns, std::int64_t rows, double iconSide, bool showsNames,
                         NamePlacement placement);
};

struct WidgetLauncherIcon {
    // At most 262,144 bytes; after one optional UTF-8 byte order mark and blanks (space, tab, LF, CR),
    // the first byte is "<"; and the bytes "<!ENTITY" occur nowhere. Bytes only: no XML is parsed.
    static bool accepts(std::string_view data);
};

}  // namespace qel
