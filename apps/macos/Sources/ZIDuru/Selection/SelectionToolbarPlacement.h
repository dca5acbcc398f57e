#pragma once
// Where the selection toolbar, its icon, menus, submenus and heads-up display go, and how many command
// buttons fit. Screen points with y growing upward: a rectangle's `y` is its bottom edge. "Clamp v to
// [lo, hi]" is max(lo, min(v, hi)), so lo wins when the room is too small, unless a rule says otherwise.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Selection/SelectionToolbarSettings.h"
#include "Windows/ScreenGeometry.h"
#include "platform/geometry/Geometry.h"

namespace qel {

namespace SelectionToolbarLayout {
inline constexpr double maxWidth = 420;
inline constexpr double padding = 4;
inline constexpr double gap = 2;
inline constexpr double gripWidth = 16;
inline constexpr double moreWidth = 28;

// How many commands show; `endingWidths` gives a command's width when it ends the bar. An entry it
// lacks keeps the plain width.
std::int64_t visibleCommandCount(double askWidth, std::span<const double> commandWidths,
                                 std::optional<std::span<const double>> endingWidths);
}  // namespace SelectionToolbarLayout

namespace SelectionToolbarPlacement {
inline constexpr double margin = 8;
inline constexpr double gap = 8;
inline constexpr double pointerLineHalfHeight = 10;

struct Display {
    ScreenRect frame;
    ScreenRect workArea;
};

std::optional<ScreenRect> frame(WindowSize size, std::optional<ScreenRect> selection, geometry::Point pointer,
                                SelectionToolbarPosition position, std::span<const Display> displays);
std::optional<ScreenRect> iconFrame(double side, double toolbarHeight, std::optional<ScreenRect> selection,
                                    geometry::Point pointer, std::span<const Display> displays);
// A toolbar that follows its dragged icon; the icon stays inside the toolbar over the work area.
ScreenRect frameAroundMovedIcon(ScreenRect toolbar, ScreenRect aroundIcon, ScreenRect movedTo,
                                std::span<const Display> displays);
}  // namespace SelectionToolbarPlacement

namespace SelectionToolbarMenuLayout {
inline constexpr double padding = 4;
inline constexpr double rowGap = 2;
inline constexpr double rowHeight = 28;
inline constexpr double separatorHeight = 9;
inline constexpr double minimumHeight = 36;
inline constexpr double cornerRadius = 18;
WindowSize size(double rowWidth, std::int64_t rowCount, std::int64_t separatorCount);
}  // namespace SelectionToolbarMenuLayout

namespace SelectionToolbarMenuPlacement {
inline constexpr double gap = 4;
std::optional<ScreenRect> frame(WindowSize size, ScreenRect anchor, std::span<const SelectionToolbarPlacement::Display> displays);
}  // namespace SelectionToolbarMenuPlacement

namespace SelectionToolbarSubmenuPlacement {
inline constexpr double gap = 4;
std::optional<ScreenRect> frame(WindowSize size, ScreenRect row, ScreenRect parent,
                                std::span<const SelectionToolbarPlacement::Display> displays);
}  // namespace SelectionToolbarSubmenuPlacement

namespace GlassHUDPlacement {
inline constexpr double edgeMargin = 24;
geometry::Point home(WindowSize size, geometry::Point pointer, std::span<const SelectionToolbarPlacement::Display> displays,
                     std::optional<SelectionToolbarPlacement::Display> fallback);
geometry::Point clamped(ScreenRect frame, std::span<const SelectionToolbarPlacement::Display> displays,
                        std::optional<SelectionToolbarPlacement::Display> fallback);
}  // namespace GlassHUDPlacement

}  // namespace qel
