/*
 * Turns sizes, anchors and pointer positions into screen rectangles, keeping no state between
 * calls. The usual path is to find the display under a point by its full frame, try the preferred
 * spots beside the anchor, and pull the result into that display's work area less a margin. The
 * small icon is placed through the toolbar's own placement. Menus and submenus may also shrink to
 * the room they find, and the heads-up display can fall back on a display the caller names.
 */
#include "Selection/SelectionToolbarPlacement.h"

#include <algorithm>

#include "Windows/DisplaySelection.h"

namespace qel {

using SelectionToolbarPlacement::Display;

namespace {

// std::clamp is undefined when lo exceeds hi, which happens here when the room is too small. In a
// work area 300 wide at x 0, a toolbar of 420 has lo 8 and hi -128, and lands at 8.
double clampLow(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

std::vector<ScreenRect> framesOf(std::span<const Display> displays) {
    std::vector<ScreenRect> frames;
    frames.reserve(displays.size());
    for (const auto& d : displays) frames.push_back(d.frame);
    return frames;
}

std::optional<std::size_t> displayAt(double x, double y, std::span<const Display> displays) {
    const auto frames = framesOf(displays);
    return DisplaySelection::index(x, y, frames);
}

// The grip and the ask button are the two items present before any command. An ask width of 60
// with commands of 50 and 70 gives 196, plus three gaps and the padding, 210. `count` must not
// exceed the size of `widths`.
double rowWidth(double askWidth, std::span<const double> widths, std::size_t count, bool more) {
    double sum = SelectionToolbarLayout::gripWidth + askWidth;
    std::size_t items = 2 + count;
    for (std::size_t k = 0; k < count; ++k) sum += widths[k];
    if (more) {
        sum += SelectionToolbarLayout::moreWidth;
        ++items;
    }
    return sum + SelectionToolbarLayout::gap * static_cast<double>(items - 1) + 2 * SelectionToolbarLayout::padding;
}

}  // namespace

// Tries the whole list without a more button, then drops commands from the end until the row with
// that button fits. With an ask width of 60 and five commands of 70 the full row is 446, over the
// 420 allowed; four commands and the button make 404, so the answer is 4.
std::int64_t SelectionToolbarLayout::visibleCommandCount(double askWidth, std::span<const double> commandWidths,
                                                         std::optional<std::span<const double>> endingWidths) {
    const std::size_t count = commandWidths.size();
    std::vector<double> widths(commandWidths.begin(), commandWidths.end());
    // A shorter list of ending widths has no entry for the last command: it keeps its plain width.
    if (endingWidths && count != 0 && endingWidths->size() >= count) widths[count - 1] = (*endingWidths)[count - 1];
    if (rowWidth(askWidth, widths, count, false) <= maxWidth) return static_cast<std::int64_t>(count);
    if (count <= 1) return 0;
    for (std::size_t k = count - 1; k >= 1; --k) {
        // The more button ends the bar in these rows, so the plain widths apply and not the ending
        // width put in above.
        if (rowWidth(askWidth, commandWidths, k, true) <= maxWidth) return static_cast<std::int64_t>(k);
    }
    return 0;
}

// Tries the spots beside the selection first, and falls back to the line under the pointer when
// there is no usable selection, its centre is on no display, or neither side has the height. The
// pointer must be on a display in both cases, or there is no frame.
std::optional<ScreenRect> SelectionToolbarPlacement::frame(WindowSize size, std::optional<ScreenRect> selection,
                                                           geometry::Point pointer, SelectionToolbarPosition position,
                                                           std::span<const Display> displays) {
    const double W = size.width;
    const double H = size.height;
    const auto pointerDisplay = displayAt(pointer.x, pointer.y, displays);
    if (!pointerDisplay) return std::nullopt;
    const auto fits = [&](const ScreenRect& A, double y) { return A.y + margin <= y && y + H <= A.y + A.height - margin; };

    if (selection && selection->height > 0 && selection->width >= 0) {
        const ScreenRect& s = *selection;
        const double cx = s.x + s.width / 2;
        const double cy = s.y + s.height / 2;
        const auto holder = std::find_if(displays.begin(), displays.end(),
                                         [&](const Display& d) { return DisplaySelection::contains(d.frame, cx, cy); });
        if (holder != displays.end()) {
            const ScreenRect& A = holder->workArea;
            const double base = position == SelectionToolbarPosition::pointer ? pointer.x : cx;
            const double x = clampLow(base - W / 2, A.x + margin, A.x + A.width - margin - W);
            const double above = s.y + s.height + gap;
            const double below = s.y - gap - H;
            std::vector<double> order;
            switch (position) {
                case SelectionToolbarPosition::above: order = {above, below}; break;
                case SelectionToolbarPosition::below: order = {below, above}; break;
                case SelectionToolbarPosition::pointer:
                    // A pointer less than 20 points above the bottom edge, or lower, puts the
                    // toolbar below, but only for a selection taller than 30; in a shorter one
                    // that band would be most of its height. For y 500 and height 60, a pointer at
                    // 515 tries below first, one at 540 above.
                    order = pointer.y <= s.y + 20 && s.height > 30 ? std::vector<double>{below, above}
                                                                  : std::vector<double>{above, below};
                    break;
            }
            std::vector<double> fitting;
            for (double y : order) {
                if (fits(A, y)) fitting.push_back(y);
            }
            if (!fitting.empty()) {
                double y = fitting.front();
                // Among the spots that fit, the first that does not cover the pointer wins; when
                // they all cover it, the first one stays.
                if (position == SelectionToolbarPosition::pointer) {
                    for (double candidate : fitting) {
                        const ScreenRect r{x, candidate, W, H};
                        if (!DisplaySelection::contains(r, pointer.x, pointer.y)) {
                            y = candidate;
                            break;
                        }
                    }
                }
                return ScreenRect{x, y, W, H};
            }
        }
    }

    // The line of text under the pointer.
    const ScreenRect& A = displays[*pointerDisplay].workArea;
    // The line is taken to reach 10 points either side of the pointer. At pointer y 400 and a
    // toolbar height of 36, above is 418 and below is 346.
    const double lineBottom = pointer.y - pointerLineHalfHeight;
    const double above = lineBottom + 2 * pointerLineHalfHeight + gap;
    const double below = lineBottom - gap - H;
    const std::vector<double> order = position == SelectionToolbarPosition::below ? std::vector<double>{below, above}
                                                                                   : std::vector<double>{above, below};
    // This value stands when neither spot fits: the preferred one pulled into the work area, even
    // if it then covers the line.
    double y = clampLow(order.front(), A.y + margin, A.y + A.height - margin - H);
    for (double candidate : order) {
        if (fits(A, candidate)) {
            y = candidate;
            break;
        }
    }
    const double x = clampLow(pointer.x - W / 2, A.x + margin, A.x + A.width - margin - W);
    return ScreenRect{x, y, W, H};
}

std::optional<ScreenRect> SelectionToolbarPlacement::iconFrame(double side, double toolbarHeight,
                                                               std::optional<ScreenRect> selection,
                                                               geometry::Point pointer, std::span<const Display> displays) {
    const auto toolbar = frame(WindowSize{side, toolbarHeight}, selection, pointer, SelectionToolbarPosition::pointer, displays);
    if (!toolbar) return std::nullopt;
    // The icon takes the end of the toolbar's strip nearer the pointer. With the pointer at 400, a
    // strip from 418 to 454 puts it at the bottom, 418; a strip from 346 to 382 puts an icon of 24
    // at 358, flush with the top.
    const double y = pointer.y <= toolbar->y + toolbarHeight / 2 ? toolbar->y : toolbar->y + toolbarHeight - side;
    return ScreenRect{toolbar->x, y, side, side};
}

ScreenRect SelectionToolbarPlacement::frameAroundMovedIcon(ScreenRect toolbar, ScreenRect aroundIcon, ScreenRect movedTo,
                                                           std::span<const Display> displays) {
    const double W = toolbar.width;
    const double H = toolbar.height;
    double x = toolbar.x + (movedTo.x - aroundIcon.x);
    double y = toolbar.y + (movedTo.y - aroundIcon.y);
    if (const auto d = displayAt(movedTo.x + movedTo.width / 2, movedTo.y + movedTo.height / 2, displays)) {
        const ScreenRect& A = displays[*d].workArea;
        x = clampLow(x, A.x + margin, A.x + A.width - margin - W);
        y = clampLow(y, A.y + margin, A.y + A.height - margin - H);
    }
    // Runs after the work area clamp, so keeping the icon inside the toolbar beats keeping the
    // margin. An icon dragged to x 2 pulls a toolbar clamped to 8 back to 2.
    x = std::max(movedTo.x + movedTo.width - W, std::min(movedTo.x, x));
    y = std::max(movedTo.y + movedTo.height - H, std::min(movedTo.y, y));
    return ScreenRect{x, y, W, H};
}

// Gaps lie between neighbours of either kind, and negative counts are taken as zero. Three rows
// and one separator need 84 + 9 + 6 + 8 = 107.
WindowSize SelectionToolbarMenuLayout::size(double rowWidth, std::int64_t rowCount, std::int64_t separatorCount) {
    const double rows = static_cast<double>(std::max<std::int64_t>(rowCount, 0));
    const double separators = static_cast<double>(std::max<std::int64_t>(separatorCount, 0));
    const double gaps = std::max(rows + separators - 1, 0.0);
    return WindowSize{rowWidth + 2 * padding, rowGap * gaps + rowHeight * rows + separatorHeight * separators + 2 * padding};
}

std::optional<ScreenRect> SelectionToolbarMenuPlacement::frame(WindowSize size, ScreenRect anchor,
                                                               std::span<const Display> displays) {
    using SelectionToolbarPlacement::margin;
    const auto d = displayAt(anchor.x + anchor.width / 2, anchor.y + anchor.height / 2, displays);
    if (!d) return std::nullopt;
    const ScreenRect& A = displays[*d].workArea;
    const double W = size.width;
    const double H = size.height;
    const double roomBelow = (anchor.y - gap) - (A.y + margin);
    const double roomAbove = (A.y + A.height - margin) - (anchor.y + anchor.height + gap);
    bool below = true;
    double height = H;
    if (H <= roomBelow) {
        below = true;
    } else if (H <= roomAbove) {
        below = false;
    } else {
        // Neither side holds the whole menu, so it takes the roomier one, below on a tie, and
        // shrinks. A height of 300 with 120 below and 200 above becomes 200, above the anchor. A
        // menu of 36 or less keeps its height.
        below = roomBelow >= roomAbove;
        const double room = below ? roomBelow : roomAbove;
        height = H <= SelectionToolbarMenuLayout::minimumHeight ? H : std::max(SelectionToolbarMenuLayout::minimumHeight, room);
    }
    double y = below ? anchor.y - gap - height : anchor.y + anchor.height + gap;
    const double x = clampLow(anchor.x, A.x + margin, A.x + A.width - margin - W);
    // Matters when the least height is still more than the room: the menu then slides over the
    // anchor to stay in the work area.
    y = clampLow(y, A.y + margin, A.y + A.height - margin - height);
    return ScreenRect{x, y, W, height};
}

std::optional<ScreenRect> SelectionToolbarSubmenuPlacement::frame(WindowSize size, ScreenRect row, ScreenRect parent,
                                                                  std::span<const Display> displays) {
    using SelectionToolbarPlacement::margin;
    const auto d = displayAt(row.x + row.width / 2, row.y + row.height / 2, displays);
    if (!d) return std::nullopt;
    const ScreenRect& A = displays[*d].workArea;
    const double loX = A.x + margin;
    const double loY = A.y + margin;
    const double hiX = A.x + A.width - margin;
    const double hiY = A.y + A.height - margin;
    const double W = size.width;
    const double H = size.height;
    const double height = std::max(std::min(H, hiY - loY), std::min(H, SelectionToolbarMenuLayout::minimumHeight));
    const double parentRight = parent.x + parent.width;
    const double right = parentRight + gap;
    const double left = parent.x - gap - W;
    double x = 0;
    if (right + W <= hiX) {
        x = right;
    } else if (left >= loX) {
        x = left;
    } else {
        // Neither side has the full width: the roomier one is taken, right on a tie, and the clamp
        // below then lets the submenu overlap its parent.
        x = (parent.x - loX) <= (hiX - parentRight) ? right : left;
    }
    // The top edge sits 4 above the row's top, which equals the menu padding, so the submenu's
    // first row starts level with the row that opened it.
    double y = row.y + row.height + gap - height;
    x = clampLow(x, loX, hiX - W);
    y = clampLow(y, loY, hiY - height);
    return ScreenRect{x, y, W, height};
}

geometry::Point GlassHUDPlacement::home(WindowSize size, geometry::Point pointer, std::span<const Display> displays,
                                        std::optional<Display> fallback) {
    std::optional<Display> chosen;
    for (const auto& d : displays) {
        if (DisplaySelection::contains(d.frame, pointer.x, pointer.y)) {
            chosen = d;
            break;
        }
    }
    if (!chosen) chosen = fallback;
    if (!chosen) return {0, 0};
    const ScreenRect& A = chosen->workArea;
    return {A.x + A.width / 2 - size.width / 2, A.y + edgeMargin};
}

geometry::Point GlassHUDPlacement::clamped(ScreenRect frame, std::span<const Display> displays,
                                           std::optional<Display> fallback) {
    using SelectionToolbarPlacement::margin;
    std::optional<Display> chosen;
    double bestArea = 0;
    const geometry::Rect f(frame.x, frame.y, frame.width, frame.height);
    for (const auto& d : displays) {
        const geometry::Rect cut = geometry::Rect(d.frame.x, d.frame.y, d.frame.width, d.frame.height).intersection(f);
        if (cut.isNull()) continue;
        const double area = cut.width() * cut.height();
        // Strictly greater, so on equal overlap the earlier display stays. A frame that merely
        // touches a display does not choose it.
        if (cut.width() > 0 && cut.height() > 0 && area > 0 && area > bestArea) {
            chosen = d;
            bestArea = area;
        }
    }
    if (!chosen) chosen = fallback;
    if (!chosen) return {frame.x, frame.y};
    const ScreenRect& A = chosen->workArea;
    // Here the upper bound wins when the frame is larger than the room.
    return {std::min(A.x + A.width - margin - frame.width, std::max(A.x + margin, frame.x)),
            std::min(A.y + A.height - margin - frame.height, std::max(A.y + margin, frame.y))};
}

}  // namespace qel
