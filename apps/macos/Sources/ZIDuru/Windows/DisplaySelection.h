#pragma once
// The display under a point: the first frame that holds it (edges included), else the nearest one by
// squared distance (the earlier on ties; a NaN distance never wins), none for an empty list.

#include <optional>
#include <span>

#include "Windows/ScreenGeometry.h"

namespace qel::DisplaySelection {

bool contains(const ScreenRect& rect, double x, double y);
std::optional<std::size_t> index(double x, double y, std::span<const ScreenRect> displays);

}  // namespace qel::DisplaySelection
