/*
 * Works out the derived values of the panels' motions: total running times, reduced forms, and the
 * mapping between the two spring directions and a shape's x, y, width, height and corner.
 */
#include "MiniPanel/MiniPanelMotion.h"

#include <algorithm>
#include <cmath>

namespace qel {

double MiniPanelCurve::duration() const {
    return std::visit([](const auto& v) { return v.duration; }, value);
}

MiniPanelCurve MiniPanelCurve::reduced(bool reduceMotion) const {
    if (const auto* s = std::get_if<MiniPanelSpring>(&value)) return spring(s->reduced(reduceMotion));
    return *this;
}

double MiniPanelShapeMotion::settles() const {
    return std::max(thickness.duration + thicknessDelay, length.duration + lengthDelay);
}

namespace mini_panel_axis {

Components progress(MiniPanelShapeAxis axis, double across, double along) {
    if (axis == MiniPanelShapeAxis::horizontal) return {across, along, across, along, across};
    return {along, across, along, across, across};
}

// Takes the greater distance of either edge from zero, so negative offsets count too: x = -3 with
// width 10 has edges at -3 and 7 and gives 7. The corner counts towards the thickness direction,
// as in progress.
Extent extent(MiniPanelShapeAxis axis, const Components& c) {
    const double ex = std::max(std::abs(c.x), std::abs(c.x + c.width));
    const double ey = std::max(std::abs(c.y), std::abs(c.y + c.height));
    if (axis == MiniPanelShapeAxis::horizontal) return {std::max(ex, std::abs(c.corner)), ey};
    return {std::max(ey, std::abs(c.corner)), ex};
}

}  // namespace mini_panel_axis

std::size_t miniPanelHash(double value) { return std::hash<double>{}(value == 0 ? 0.0 : value); }

}  // namespace qel
