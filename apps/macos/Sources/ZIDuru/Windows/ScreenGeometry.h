#pragma once
// Rectangles and sizes in global screen points (doubles, y growing upward: `y` is the bottom edge), as
// the floating panels, the user-app windows and the selection toolbar use them. Plain values with exact
// equality.

namespace qel {

struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    // All four edges inclusive.
    bool contains(double px, double py) const { return x <= px && px <= maxX() && y <= py && py <= maxY(); }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct WindowSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

}  // namespace qel
