/*
 * Runs the containment pass over the whole list before measuring any distance, so list order
 * decides between overlapping displays.
 */
#include "Windows/DisplaySelection.h"

#include <algorithm>

namespace qel::DisplaySelection {

bool contains(const ScreenRect& rect, double x, double y) {
    return rect.contains(x, y);
}

std::optional<std::size_t> index(double x, double y, std::span<const ScreenRect> displays) {
    if (displays.empty()) return std::nullopt;
    for (std::size_t k = 0; k < displays.size(); ++k) {
        if (contains(displays[k], x, y)) return k;
    }
    const auto squaredDistance = [&](const ScreenRect& r) {
        // Gap to the nearer vertical edge, or 0 between them: for a display from 0 to 100, x 130
        // gives max(-130, 30, 0) = 30.
        const double dx = std::max({r.x - x, x - r.maxX(), 0.0});
        const double dy = std::max({r.y - y, y - r.maxY(), 0.0});
        return dx * dx + dy * dy;
    };
    std::size_t best = 0;
    double bestDistance = squaredDistance(displays[0]);
    for (std::size_t k = 1; k < displays.size(); ++k) {
        const double d = squaredDistance(displays[k]);
        if (d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace qel::DisplaySelection
