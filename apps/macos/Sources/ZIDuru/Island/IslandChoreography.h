#pragma once
// The island's motions (shape springs and content fades, on the mini panel's motion types) and the
// style of its spoke spinner. Values only; the shell's animation layer reads them.

#include <vector>

#include "MiniPanel/MiniPanelMotion.h"
#include "Windows/ScreenGeometry.h"

namespace qel {

namespace IslandChoreography {

inline constexpr MiniPanelShapeMotion resize{{0.34, 0.36}, 0, {0.42, 0.32}, 0};
inline constexpr MiniPanelShapeMotion inPlace{{0.22, 0}, 0, {0.22, 0}, 0};
inline constexpr MiniPanelContentMotion content{0.02, 0.08, 6};
inline constexpr MiniPanelContentMotion replacing() { return {0.08, 0.08, 6}; }
inline constexpr MiniPanelContentMotion entering{0, 0.08, 6};
inline constexpr double entranceWidth = 0.4;
inline constexpr double entranceHeight = 0.6;
inline constexpr double exitDuration = 0.18;
inline constexpr double unmountDelay = 0.18;

MiniPanelShapeMotion entrance(bool reduceMotion);
// Growing (or keeping the area) uses `resize`; collapsing to the capsule and other shrinks have their
// own springs and delays.
MiniPanelShapeMotion shape(WindowSize from, WindowSize to, bool reduceMotion);

}  // namespace IslandChoreography

namespace IslandSpinnerStyle {

inline constexpr double side = 16;
inline constexpr int spokes = 8;
inline constexpr double spokeWidth = 2;
inline constexpr double innerRadius = 3.5;
inline constexpr double spokeLength() { return side / 2 - innerRadius; }
inline constexpr double period = 0.8;
inline constexpr double reducedPeriod = 1.6;
inline constexpr int steps = 24;
inline constexpr int rampSteps = 3;
inline constexpr double trailingAlpha = 0.13;

inline double spokeDelay(double period) { return period * 0.125; }
// One period of a spoke's opacity: a rise over the first four entries to 1, then a linear fall.
std::vector<double> opacities();

}  // namespace IslandSpinnerStyle

}  // namespace qel
