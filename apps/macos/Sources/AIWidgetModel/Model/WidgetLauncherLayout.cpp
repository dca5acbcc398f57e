/*
 * Fixes the launcher grid for each widget family and for the single-icon pin tiles, and screens
 * icon bytes before they are drawn. The two parts share no state: a layout gives the bitmap size,
 * while the gate looks at the file's bytes alone.
 */
#include "Model/WidgetLauncherLayout.h"

#include <cmath>

#include "Records/WidgetContract.h"
#include "platform/numeric/Numeric.h"

namespace qel {

WidgetLauncherLayout::WidgetLauncherLayout(std::int64_t columns, std::int64_t rows, double iconSide, bool showsNames,
                                           NamePlacement placement)
    : columns(columns), rows(rows), iconSide(iconSide), showsNames(showsNames), namePlacement(placement) {}

WidgetLauncherLayout::WidgetLauncherLayout(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::systemSmall:
        *this = WidgetLauncherLayout(2, 2, 56, false, NamePlacement::below);
        break;
    case WidgetFamily::systemMedium:
        *this = WidgetLauncherLayout(4, 2, 42, true, NamePlacement::below);
        break;
    case WidgetFamily::systemLarge:
        *this = WidgetLauncherLayout(4, 4, 54, true, NamePlacement::below);
        break;
    }
}

const WidgetLauncherLayout WidgetLauncherLayout::pinTile(1, 1, 72, true, NamePlacement::below);
const WidgetLauncherLayout WidgetLauncherLayout::pinTileMedium(1, 1, 72, true, NamePlacement::beside);

std::int64_t WidgetLauncherLayout::iconPixels() const {
    // A side of 42 points gives 84 pixels; a fractional 42.3 gives 84.6, rounded up to 85. The
    // clamp keeps the result from 0 to 1,048,576.
    return numeric::clampedInt64(std::ceil(2 * iconSide), 0, 1 << 20);
}

bool WidgetLauncherIcon::accepts(std::string_view data) {
    // Size comes first, so the scans below run over a bounded number of bytes.
    if (data.size() > static_cast<std::size_t>(WidgetContract::launcherIconMaxBytes)) return false;
    std::string_view rest = data;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\n' || rest[0] == '\r')) {
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest[0] != '<') return false;
    // The search covers the whole data, not just the start, because an entity declaration sits
    // inside the document type, after the first "<".
    return data.find("<!ENTITY") == std::string_view::npos;
}

}  // namespace qel
