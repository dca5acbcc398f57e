#pragma once
// The chrome around a long screenshot's region: the strip (a 132-point column beside the region, right
// of it when there is room, else left, else inside the bounds' right edge), the toolbar and style bar
// kept off the strip (the toolbar layout run with the region, then with the band beside the strip, then
// with region and strip together), and the point the scrolling aims at, clear of obstacles. Pure.

#include <vector>

#include "Capture/AnnotationToolbarLayout.h"

namespace qel::LongScreenshotChromeLayout {

using geometry::Point;
using geometry::Rect;
using geometry::Size;

inline constexpr double kStripWidth = 132;
inline constexpr double kStripGap = 12;
inline constexpr double kStripMinHeight = 200;
inline constexpr double kStripHeightInset = 32;
inline constexpr double kStripMargin = 8;

Rect strip(const Rect& beside, const Rect& within);
// An empty strip plays no part. Always answers a pair, off the strip when any candidate fits.
AnnotationToolbarLayout::Pair frames(Size toolbar, Size styleBar, const Rect& beside, const Rect& within,
                                     const AnnotationToolbarLayout::KeepClear& keepClear, const Rect& strip, double gap,
                                     double stack, double margin);
// The region's centre when no obstacle covers it, else the nearest free point of a 7 by 7 grid, else
// the centre after all.
Point scrollPoint(const Rect& region, const std::vector<Rect>& avoiding);

}  // namespace qel::LongScreenshotChromeLayout
