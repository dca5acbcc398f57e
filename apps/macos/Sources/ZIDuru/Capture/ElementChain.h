#pragma once
// What the pointer offers to capture: the window under it, or one of the accessibility elements inside
// that window that contain it, smallest first and the window's visible area last. The shell reads the
// windows (front to back), the display frames and the element chain at the pointer (the element first,
// then its ancestors outward); everything is in one global space, in points. Frames that are not finite,
// thinner than 5 points or that miss the pointer are simply not offered. Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/Geometry.h"

namespace qel::ElementChain {

using geometry::Point;
using geometry::Rect;

struct Window {
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    Rect frame;
    friend bool operator==(const Window& a, const Window& b);
};

struct Node {
    std::string role;
    Rect frame;
    friend bool operator==(const Node& a, const Node& b);
};

inline constexpr double kMinimumSide = 5;
inline constexpr double kDuplicateTolerance = 1;
inline constexpr double kWindowTolerance = 2;

// Roles never offered: "AXApplication", "AXMenuBar", "AXUnknown".
bool isDeniedRole(const std::string& role);
// Finite, and at least 5 points on its shorter side.
bool isUsable(const Rect& rect);
// Every edge within the tolerance; an absent second rectangle never is.
bool nearlyEqual(const Rect& a, const std::optional<Rect>& b, double tolerance);
// The position of the chain's own window node ("AXWindow" or "AXSheet" within 2 points of the frame).
std::optional<std::size_t> verifiedBoundary(const std::vector<Node>& chain, const Window& window);

std::optional<Window> topmostWindow(Point at, const std::vector<Window>& windows);
// The window's visible part: its pieces on the displays (only the display under the pointer when each
// display has its own spaces), or its frame when it is on none.
std::optional<Rect> windowArea(Point at, const Window& window, const std::vector<Rect>& displays, bool separateSpaces);
// Element rectangles from the smallest to the largest, then the window area; empty without an area.
std::vector<Rect> targets(Point at, const Window& window, const std::vector<Rect>& displays, bool separateSpaces,
                          const std::optional<std::vector<Node>>& chain);
// The chain positions an offered element rectangle stands for, ascending; empty for the window itself.
std::vector<std::size_t> elementIndices(const Rect& offering, Point at, const Window& window, const std::vector<Rect>& displays,
                                        bool separateSpaces, const std::vector<Node>& chain);
// The first scroll area inside the window whose overlap with the window and the selection is at least
// `minimumOverlap` both ways.
std::optional<std::size_t> scrollAreaIndex(const std::vector<Node>& chain, const Window& window, const Rect& selection,
                                           double minimumOverlap);

}  // namespace qel::ElementChain
