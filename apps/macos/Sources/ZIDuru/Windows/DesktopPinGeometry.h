#pragma once
// Geometry of pinned desktop widgets: frames from stored offsets and back, centring, click-or-move,
// the resize corner under the pointer, allowed sizes and layouts, corner resizing with magnets, and the
// free slot for a new pin. Screen points, y upward; a pin's local coordinates start at its bottom-left.
// Every frame returned lies inside the work area (shrunk to it when larger).

#include <optional>
#include <span>
#include <vector>

#include "Windows/ScreenGeometry.h"

namespace qel::DesktopPinGeometry {

inline constexpr double inset = 16;
inline constexpr double gap = 16;
inline constexpr double cascade = 24;
inline constexpr double moveThreshold = 3;
inline constexpr double resizeCorner = 20;
inline constexpr double magnet = 8;

enum class Corner { topLeft, topRight, bottomLeft, bottomRight };
constexpr bool isLeft(Corner c) { return c == Corner::topLeft || c == Corner::bottomLeft; }

// x: from the area's left edge to the pin's left edge; y: from the area's top edge down to the pin's top.
struct Offset {
    double x = 0;
    double y = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
};

struct SizeRange {
    WindowSize min;
    WindowSize max;
    bool contains(WindowSize size) const {
        return min.width <= size.width && size.width <= max.width && min.height <= size.height &&
               size.height <= max.height;
    }
    // Each axis raised to min, then lowered to max.
    WindowSize clamp(WindowSize size) const;
    friend bool operator==(const SizeRange&, const SizeRange&) = default;
};

ScreenRect frame(Offset offset, WindowSize size, const ScreenRect& area);
Offset offset(const ScreenRect& frame, const ScreenRect& area);
ScreenRect centered(double x, double y, WindowSize size, const ScreenRect& area);
bool isMove(double dx, double dy);
std::optional<Corner> corner(double x, double y, WindowSize size, double radius);
// Unchanged with no ranges; else the clamped candidate nearest the size (the earlier range on ties).
WindowSize clamp(WindowSize size, std::span<const SizeRange> ranges);
// The last range that contains the size.
std::optional<std::size_t> layout(WindowSize size, std::span<const SizeRange> ranges);
ScreenRect resize(const ScreenRect& frame, Corner from, double dx, double dy, std::span<const SizeRange> ranges,
                  std::span<const WindowSize> magnets, const ScreenRect& area);
// Column by column from the top-left, 16 points from the edges and from other pins; when the area is
// full, a diagonal cascade from the top-left in steps of 24.
ScreenRect freeSlot(WindowSize size, const ScreenRect& area, std::span<const ScreenRect> occupied);

}  // namespace qel::DesktopPinGeometry
