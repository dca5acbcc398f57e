/*
 * Places and resizes pins with pure functions that share no state. Stored offsets run down from
 * the area's top-left while rectangles start at the bottom-left, so frame() and offset() flip y
 * through maxY(). Frames that are restored, centred, resized or cascaded pass through inside()
 * last, which may move or shrink them; a free grid slot skips it because its bounds were already
 * tested. resize() takes the corner that corner() can report and fits the size through clamp()
 * before placing it.
 */
#include "Windows/DesktopPinGeometry.h"

#include <algorithm>
#include <cmath>

namespace qel::DesktopPinGeometry {

namespace {

// Keeps a frame of the given origin and size inside the area, shrunk to it when larger.
ScreenRect inside(double x, double y, double w, double h, const ScreenRect& a) {
    // Shrinking comes first, so the far limit (maxX() - width) does not fall left of the area.
    // With an area from 0 to 1000 and w 200, x 900 becomes 800 and x -50 becomes 0.
    const double width = std::min(a.width, w);
    const double height = std::min(a.height, h);
    return {std::max(a.x, std::min(a.maxX() - width, x)), std::max(a.y, std::min(a.maxY() - height, y)), width, height};
}

}  // namespace

WindowSize SizeRange::clamp(WindowSize size) const {
    return {std::min(std::max(size.width, min.width), max.width), std::min(std::max(size.height, min.height), max.height)};
}

ScreenRect frame(Offset offset, WindowSize size, const ScreenRect& a) {
    // The offset reaches the pin's top, so the height comes off too: area top 900, offset 16 and
    // height 200 give y 684.
    return inside(a.x + offset.x, a.maxY() - offset.y - size.height, size.width, size.height, a);
}

// Undoes frame() only where inside() changed nothing; a pin that was pushed back yields its
// corrected offset.
Offset offset(const ScreenRect& frame, const ScreenRect& area) { return {frame.x - area.x, area.maxY() - frame.maxY()}; }

ScreenRect centered(double x, double y, WindowSize size, const ScreenRect& a) {
    return inside(std::round(x - size.width / 2), std::round(y - size.height / 2), size.width, size.height, a);
}

// Compares squares and is strict: a drag of exactly 3 points still counts as a click.
bool isMove(double dx, double dy) { return dx * dx + dy * dy > moveThreshold * moveThreshold; }

std::optional<Corner> corner(double x, double y, WindowSize size, double r) {
    const double w = size.width;
    const double h = size.height;
    // The negated test also rejects NaN coordinates, which fail each comparison.
    if (!(x >= 0 && x <= w && y >= 0 && y <= h)) return std::nullopt;
    // Picks the nearer edge on each axis; the exact middle counts as left and bottom.
    const bool right = x > w - x;
    const bool top = y > h - y;
    const double dx = right ? w - x : x;
    const double dy = top ? h - y : y;
    if (dx > resizeCorner || dy > resizeCorner) return std::nullopt;
    // ox and oy measure how far the point lies past the centre of the corner's arc. With r 12, a
    // point 2 in from both edges gives 10 and 10, and 200 > 144 puts it outside the rounded
    // corner; 4 in gives 128 and is a hit.
    const double ox = std::max(0.0, r - dx);
    const double oy = std::max(0.0, r - dy);
    if (!(ox * ox + oy * oy <= r * r)) return std::nullopt;
    if (top) return right ? Corner::topRight : Corner::topLeft;
    return right ? Corner::bottomRight : Corner::bottomLeft;
}

WindowSize clamp(WindowSize size, std::span<const SizeRange> ranges) {
    if (ranges.empty()) return size;
    WindowSize best = ranges[0].clamp(size);
    const auto distance = [&](WindowSize c) {
        const double dw = c.width - size.width;
        const double dh = c.height - size.height;
        return dw * dw + dh * dh;
    };
    double bestDistance = distance(best);
    for (std::size_t k = 1; k < ranges.size(); ++k) {
        const WindowSize c = ranges[k].clamp(size);
        const double d = distance(c);
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

std::optional<std::size_t> layout(WindowSize size, std::span<const SizeRange> ranges) {
    // Testing before decrementing lets the unsigned index reach 0 without wrapping, and skips the
    // loop for an empty list.
    for (std::size_t k = ranges.size(); k-- > 0;) {
        if (ranges[k].contains(size)) return k;
    }
    return std::nullopt;
}

ScreenRect resize(const ScreenRect& f, Corner from, double dx, double dy, std::span<const SizeRange> ranges,
                  std::span<const WindowSize> magnets, const ScreenRect& a) {
    const bool left = isLeft(from);
    const bool top = from == Corner::topLeft || from == Corner::topRight;
    // The edges opposite the dragged corner stay put, and the room is measured from them to the
    // area's border. Dragging topLeft by dx 50 on a pin at x 100, width 300, keeps the right edge
    // at 400 and gives width 250 at x 150.
    const double fixedX = left ? f.maxX() : f.x;
    const double wantW = left ? f.width - dx : f.width + dx;
    const double roomW = left ? f.maxX() - a.x : a.maxX() - f.x;
    const double fixedY = top ? f.y : f.maxY();
    const double wantH = top ? f.height + dy : f.height - dy;
    const double roomH = top ? a.maxY() - f.y : f.maxY() - a.y;
    // The ranges apply after the room limit, so a range minimum can exceed the room; inside() then
    // shifts the pin and the fixed edge moves.
    WindowSize size = clamp({std::min(wantW, roomW), std::min(wantH, roomH)}, ranges);
    for (const WindowSize& m : magnets) {
        // Both axes must be within reach and the magnet must fit the room. The first match wins,
        // even if a later one is nearer.
        if (std::abs(m.width - size.width) <= magnet && std::abs(m.height - size.height) <= magnet && m.width <= roomW &&
            m.height <= roomH) {
            size = m;
            break;
        }
    }
    const double x = left ? fixedX - size.width : f.x;
    const double y = top ? f.y : fixedY - size.height;
    return inside(x, y, size.width, size.height, a);
}

ScreenRect freeSlot(WindowSize size, const ScreenRect& a, std::span<const ScreenRect> occupied) {
    const double w = size.width;
    const double h = size.height;
    std::vector<double> lefts{a.x + inset};
    std::vector<double> tops{a.maxY() - inset};
    for (const ScreenRect& q : occupied) {
        lefts.push_back(q.maxX() + gap);
        tops.push_back(q.y - gap);
    }
    // unique() drops only adjacent duplicates, so sorting must come first; it also sets the search
    // order, leftmost column first and highest top first.
    std::sort(lefts.begin(), lefts.end());
    lefts.erase(std::unique(lefts.begin(), lefts.end()), lefts.end());
    std::sort(tops.begin(), tops.end(), std::greater<>());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    for (const double x : lefts) {
        for (const double t : tops) {
            if (!(x >= a.x + inset && x + w <= a.maxX() - inset && t - h >= a.y + inset && t <= a.maxY() - inset)) continue;
            const bool clear = std::all_of(occupied.begin(), occupied.end(), [&](const ScreenRect& q) {
                // One side separated by the full gap is enough. A pin ending at 216 leaves x 232
                // clear, since equality passes.
                return q.x >= x + w + gap || x >= q.maxX() + gap || q.y >= t + gap || t - h >= q.maxY() + gap;
            });
            if (clear) return {x, t - h, w, h};
        }
    }
    double v = 0;
    // Compares top-left corners with a tolerance below one point, so one pin can block only one
    // step of 24.
    const auto taken = [&] {
        return std::any_of(occupied.begin(), occupied.end(), [&](const ScreenRect& q) {
            return std::abs(q.x - (a.x + inset + v)) < 1 && std::abs(q.maxY() - (a.maxY() - inset - v)) < 1;
        });
    };
    // Each step moves past at least one pin's place, so the walk ends within occupied.size() + 1 steps.
    for (std::size_t step = 0; step <= occupied.size() && taken(); ++step) v += cascade;
    return inside(a.x + inset + v, a.maxY() - inset - v - h, w, h, a);
}

}  // namespace qel::DesktopPinGeometry
