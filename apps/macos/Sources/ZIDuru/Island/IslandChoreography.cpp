/*
 * Picks the spring motion for a change of island shape by comparing areas, and tabulates the
 * opacity steps of one spinner period.
 */
#include "Island/IslandChoreography.h"

namespace qel {

namespace IslandChoreography {

MiniPanelShapeMotion entrance(bool reduceMotion) { return resize.reduced(reduceMotion); }

MiniPanelShapeMotion shape(WindowSize from, WindowSize to, bool reduceMotion) {
    MiniPanelShapeMotion motion{{0.3, 0.2}, 0.04, {0.3, 0.2}, 0.04};
    if (to.width * to.height >= from.width * from.height) {
        motion = resize;
    } else if (to.height <= 36 && from.height > to.height) {
        motion = {{0.3, 0.24}, 0.05, {0.36, 0.26}, 0.02};
    }
    return motion.reduced(reduceMotion);
}

}  // namespace IslandChoreography

namespace IslandSpinnerStyle {

std::vector<double> opacities() {
    std::vector<double> out;
    out.reserve(steps);
    for (int i = 0; i < steps; ++i) {
        const double d = i;
        // Steps 0 to 3 give 0.13, 0.42, 0.71 and 1; step 23 falls to about 0.17, and the next
        // period starts at 0.13.
        out.push_back(i <= rampSteps ? 0.13 + (d * 0.87) / 3 : 1 + ((d - 3) / -21) * 0.87);
    }
    return out;
}

}  // namespace IslandSpinnerStyle

}  // namespace qel
