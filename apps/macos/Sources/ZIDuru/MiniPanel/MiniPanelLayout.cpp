/*
 * Works out the panel's rectangles from a placement, a work area and a display, then answers
 * pointer questions against them. The y axis points up, so maxY is a shape's top. The
 * constructor's order matters: the pill's centre places the other shapes, the capsule places the
 * buttons, the last button places the flyout, and the canvas must exist before the glass region is
 * clipped to it. The query methods only read the stored rectangles.
 */
#include "MiniPanel/MiniPanelLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel {

using mini_panel::clampInto;
using mini_panel::grown;
using mini_panel::within;

namespace {

// Where a shape of height h goes around centre c: inside the work area less its margins, or centred
// in an area too low to hold it.
double placedY(double h, double c, const ScreenRect& area) {
    const double bottom = area.y + MiniPanelMetrics::margin;
    const double top = area.maxY() - MiniPanelMetrics::margin;
    // The fit is checked first because the two limits would cross in an area too low for the
    // shape.
    if (top - h >= bottom) return std::min(std::max(c - h / 2, bottom), top - h);
    return area.y + area.height * 0.5 - h / 2;
}

// Button 0 under the capsule's top padding, then the divider's room, then one gap per button.
std::vector<ScreenRect> buttonsOf(const ScreenRect& capsule, std::int64_t count) {
    std::vector<ScreenRect> buttons;
    const double side = MiniPanelMetrics::buttonSide;
    double y = capsule.maxY() - 6 - side;
    for (std::int64_t k = 0; k < count; ++k) {
        buttons.push_back({capsule.x + 6, y, side, side});
        // The first step is 5 longer to make room for the divider, so the buttons sit 0, 41, 77,
        // 113 and 149 below the first.
        y -= k == 0 ? 41 : 36;
    }
    return buttons;
}

// The flyout's y: its lowest row level with the last button, kept inside the area's margins.
double flyoutY(double height, const ScreenRect& lastButton, const ScreenRect& area) {
    const double bottom = area.y + MiniPanelMetrics::margin;
    const double top = area.maxY() - MiniPanelMetrics::margin;
    // Puts the flyout's bottom 2 below the last button's bottom, unless a margin pushes it up or
    // down.
    if (top - height >= bottom) return std::min(top - height, std::max(bottom, lastButton.y - 2));
    return area.y + area.height * 0.5 - height / 2;
}

// The column beside a shape where hover labels may show, on the side away from the edge.
ScreenRect labelColumn(const ScreenRect& rect, bool right) {
    const double width = MiniPanelMetrics::labelMaxWidth + MiniPanelMetrics::labelGap;
    // The column reaches 26 past the shape both above and below, hence the 52 in its height.
    return {right ? rect.x - width : rect.maxX(), rect.y - 26, width, rect.height + 52};
}

}  // namespace

MiniPanelEdge opposite(MiniPanelEdge edge) {
    return edge == MiniPanelEdge::left ? MiniPanelEdge::right : MiniPanelEdge::left;
}

// NaN is caught before the clamp because std::clamp would hand it back unchanged. Position 0 is
// the top of the work area and 1 the bottom; 0.4 is also what position() returns for an area
// without height.
MiniPanelPlacement::MiniPanelPlacement(MiniPanelEdge edge, double position)
    : edge(edge), position(std::isnan(position) ? 0.4 : std::clamp(position, 0.0, 1.0)) {}

double MiniPanelMetrics::pillWidth(double backingScale) {
    if (backingScale <= 1) return glassMinPixels;
    if (std::isnan(backingScale)) return smallestPillWidth;
    // The minimum is in device pixels, so at scale 2 it takes half as many points, though not less
    // than smallestPillWidth.
    return std::max(smallestPillWidth, glassMinPixels / backingScale);
}

// The two heights differ by 36, the step that buttonsOf leaves for the fifth button.
double MiniPanelMetrics::capsuleHeight(bool hasCommands) { return hasCommands ? 193 : 157; }

double MiniPanelMetrics::flyoutHeight(std::int64_t rows) {
    // A count of zero or less still gets the height of one row.
    return static_cast<double>(std::clamp<std::int64_t>(rows, 1, maxVisibleRows)) * rowHeight + 2 * cardPadding;
}

double MiniPanelMetrics::rightPadding(std::int64_t rows) { return rows > maxVisibleRows ? scrollLane : cardPadding; }

double MiniPanelMetrics::flyoutWidth(double textWidth, std::int64_t rows) {
    return clampInto(textWidth + 20 + rightPadding(rows), flyoutMinWidth, flyoutMaxWidth);
}

// Undoes flyoutWidth: text 100 wide gets 100 back for the same row count, unless the width was
// clamped.
double MiniPanelMetrics::nameRoom(double flyoutWidth, std::int64_t rows) { return flyoutWidth - 20 - rightPadding(rows); }


// Unlike std::clamp this is defined when lo exceeds hi, in which case hi wins. A NaN value comes
// out as lo when the limits are in order.
double mini_panel::clampInto(double value, double lo, double hi) { return std::min(hi, std::max(lo, value)); }

ScreenRect mini_panel::grown(const ScreenRect& rect, double d) {
    // A negative d shrinks the rectangle, which row() uses to leave out the flyout's padding.
    return {rect.x - d, rect.y - d, rect.width + 2 * d, rect.height + 2 * d};
}

bool mini_panel::within(const ScreenRect& rect, geometry::Point point, double d) {
    return grown(rect, d).contains(point.x, point.y);
}

ScreenRect bounds(std::span<const ScreenRect> rects) {
    if (rects.empty()) return {};
    // Starts from the first rectangle, not an empty one, which would pull the origin into the
    // union.
    double x = rects[0].x, y = rects[0].y, right = rects[0].maxX(), top = rects[0].maxY();
    for (const auto& r : rects.subspan(1)) {
        x = std::min(x, r.x);
        y = std::min(y, r.y);
        right = std::max(right, r.maxX());
        top = std::max(top, r.maxY());
    }
    return {x, y, right - x, top - y};
}

MiniPanelLayout::MiniPanelLayout(const MiniPanelPlacement& placement, const ScreenRect& area, const ScreenRect& display,
                                 std::int64_t commands, double wantedFlyoutWidth, double backingScale,
                                 bool activityAttached)
    : edge(placement.edge), workArea(area) {
    namespace M = MiniPanelMetrics;
    const bool right = edge == MiniPanelEdge::right;
    // Each shape below is placed around this one height, so they stay lined up as the panel
    // changes form.
    const double cy = pillCenterY(placement.position, area);
    const double pw = M::pillWidth(backingScale);

    pill = {right ? area.maxX() - M::pillInset - pw : area.x + M::pillInset, cy - 22, pw, M::pillHeight};
    // Adds a fixed growth to the actual pill width, so the swell stays the same amount wider when
    // a low backing scale widens the pill.
    const double sw = pw + (M::swellWidth - M::smallestPillWidth);
    swell = {right ? area.maxX() - M::pillInset - sw : area.x + M::pillInset, cy - 26, sw, M::pillHeight + M::swellGrowth};

    const bool hasCommands = commands > 0;
    const double ch = M::capsuleHeight(hasCommands);
    const double capsuleX = right ? area.maxX() - M::capsuleInset - M::capsuleWidth : area.x + M::capsuleInset;
    capsule = {capsuleX, placedY(ch, cy, area), M::capsuleWidth, ch};
    buttons = buttonsOf(capsule, hasCommands ? 5 : 4);
    // Indexing the first button is valid because there are four or five of them. The line lies in
    // the longer first step.
    hairline = {capsule.x + M::hairlineInset, buttons[0].y - 5, M::capsuleWidth - 2 * M::hairlineInset, M::hairline};

    if (hasCommands) {
        const double width = clampInto(wantedFlyoutWidth, M::flyoutMinWidth, M::flyoutMaxWidth);
        // There is at least one command here, so only the upper limit is needed. The list scrolls
        // beyond maxVisibleRows.
        const double height = static_cast<double>(std::min(commands, M::maxVisibleRows)) * M::rowHeight + 8;
        flyout = ScreenRect{right ? capsule.x - M::flyoutGap - width : capsule.maxX() + M::flyoutGap,
                            flyoutY(height, buttons.back(), area), width, height};
    }

    invite = {capsule.x, placedY(M::inviteSize.height, cy, area), M::inviteSize.width, M::inviteSize.height};
    target = {right ? area.maxX() - M::capsuleInset - M::targetSize.width : area.x + M::capsuleInset,
              placedY(M::targetSize.height, cy, area), M::targetSize.width, M::targetSize.height};
    // The zone has no inset, so it starts at the work area's very edge, where the pill itself does
    // not reach.
    hotZone = {right ? area.maxX() - M::hotZoneDepth : area.x, pill.y - M::hotZoneSlop, M::hotZoneDepth,
               M::pillHeight + 2 * M::hotZoneSlop};

    // The regions hold the largest shapes whatever the command count, so they never change under a
    // panel that gains or loses commands.
    const ScreenRect tallest{capsule.x, placedY(193, cy, area), M::capsuleWidth, 193};
    // The flyout's largest size is paired with the capsule that has commands, 193 high with five
    // buttons, whatever this panel has now.
    const double widest = M::flyoutMaxWidth;
    const double deepest = 232;
    const ScreenRect largestFlyout{right ? capsule.x - M::flyoutGap - widest : capsule.maxX() + M::flyoutGap,
                                   flyoutY(deepest, buttonsOf(tallest, 5).back(), area), widest, deepest};

    const WindowSize size = canvasSize(display.height, activityAttached);
    double canvasX = capsule.x + 22 - 622;
    // The canvas is shifted to lie within the display only when it fits; otherwise the limits
    // would cross, and it keeps its place relative to the capsule.
    if (display.width >= size.width) canvasX = std::min(std::max(canvasX, display.x), display.maxX() - size.width);
    // 96.5 is half of 193, so the canvas is centred on the tallest capsule before the display's
    // limits apply.
    double canvasY = (tallest.y + 96.5) - size.height / 2;
    if (display.height >= size.height) canvasY = std::min(std::max(canvasY, display.y), display.maxY() - size.height);
    canvas = {canvasX, canvasY, size.width, size.height};

    const ScreenRect glassShapes[] = {pill,
                                      swell,
                                      tallest,
                                      invite,
                                      target,
                                      largestFlyout,
                                      labelColumn(tallest, right),
                                      labelColumn(largestFlyout, right),
                                      grown(target, M::shadowRoom),
                                      grown(invite, 16)};
    const ScreenRect glass = bounds(glassShapes);
    // The glass region is the union of the shapes plus shadow room, cut to the canvas on all four
    // sides.
    const double originX = std::max(canvas.x, glass.x - M::shadowRoom);
    const double originY = std::max(canvas.y, glass.y - M::shadowRoom);
    const double farX = std::min(canvas.maxX(), glass.maxX() + M::shadowRoom);
    const double farY = std::min(canvas.maxY(), glass.maxY() + M::shadowRoom);
    glassRegion = {originX, originY, farX - originX, farY - originY};

    const ScreenRect bodyShapes[] = {pill, swell, tallest, invite, target};
    // Flyout and labels are left out here, and unlike the glass region this one is not cut to the
    // canvas.
    bodyRegion = grown(bounds(bodyShapes), M::overshootRoom);
}

ScreenRect MiniPanelLayout::rect(MiniPanelShape shape) const {
    switch (shape) {
        case MiniPanelShape::pill: return pill;
        case MiniPanelShape::swell: return swell;
        case MiniPanelShape::capsule: return capsule;
        case MiniPanelShape::invite: return invite;
        case MiniPanelShape::target: return target;
    }
    return pill;
}

double MiniPanelLayout::cornerRadius(MiniPanelShape shape) const {
    if (shape == MiniPanelShape::target) return MiniPanelMetrics::cardRadius;
    // Half the width rounds the narrow ends fully; the target alone has a card's corners.
    return rect(shape).width / 2;
}

bool MiniPanelLayout::isInHotZone(geometry::Point point) const { return within(hotZone, point); }

bool MiniPanelLayout::keepsOpen(geometry::Point point, bool flyoutOpen) const {
    // The flyout counts only while it is open, so its empty place beside the capsule does not hold
    // the panel.
    if (flyoutOpen && flyout && within(*flyout, point, MiniPanelMetrics::collapseMargin)) return true;
    return within(capsule, point, MiniPanelMetrics::collapseMargin);
}

bool MiniPanelLayout::isNear(geometry::Point point, std::span<const ScreenRect> shapes) const {
    if (within(hotZone, point, MiniPanelMetrics::nearMargin)) return true;
    return std::any_of(shapes.begin(), shapes.end(),
                       [&](const ScreenRect& r) { return within(r, point, MiniPanelMetrics::nearMargin); });
}

std::optional<std::size_t> MiniPanelLayout::button(geometry::Point point) const {
    for (std::size_t k = 0; k < buttons.size(); ++k) {
        if (within(buttons[k], point)) return k;
    }
    return std::nullopt;
}

std::optional<std::int64_t> MiniPanelLayout::row(geometry::Point point, double scroll, std::int64_t count) const {
    if (count <= 0 || !flyout) return std::nullopt;
    if (!within(grown(*flyout, -MiniPanelMetrics::cardPadding), point)) return std::nullopt;
    const double innerTop = flyout->maxY() - MiniPanelMetrics::cardPadding;
    // The distance from the top of the scrolled content, in rows. Flooring comes first because
    // truncation alone would turn -0.5 into row 0; it becomes -1 and is rejected below.
    const auto index = numeric::truncatedInt64(std::floor((innerTop - point.y + scroll) / MiniPanelMetrics::rowHeight));
    if (!index || *index < 0 || *index >= count) return std::nullopt;
    return index;
}

ScreenRect MiniPanelLayout::hoverLabel(const ScreenRect& beside, double centerY, double width) const {
    namespace M = MiniPanelMetrics;
    const double w = clampInto(width, M::labelHeight, M::labelMaxWidth);
    double x = edge == MiniPanelEdge::right ? beside.x - M::labelGap - w : beside.maxX() + M::labelGap;
    // Moves the label to stay 8 inside the work area, but only if it fits between those margins.
    if (w <= workArea.width - 16) x = std::min(std::max(x, workArea.x + 8), workArea.maxX() - 8 - w);
    double y;
    // True from a work-area height of 42. In an area from 0 to 800 the label's y runs from 8 to
    // 766, so a centre at 790 gives 766; a lower area centres it.
    if (workArea.maxY() - 34 >= workArea.y + 8) {
        y = std::min(workArea.maxY() - 34, std::max(workArea.y + 8, centerY - 13));
    } else {
        y = workArea.y + workArea.height * 0.5 - 13;
    }
    return {x, y, w, M::labelHeight};
}

double MiniPanelLayout::pillCenterY(double position, const ScreenRect& area) {
    const double lo = area.y + 30;
    const double hi = area.maxY() - 30;
    // In an area from 0 to 800, position 0.4 gives 480, while position 0 gives 770 because the
    // centre stays 30 from each end.
    if (lo <= hi) return clampInto(area.maxY() - position * area.height, lo, hi);
    return area.y + area.height * 0.5;
}

// Inverse of pillCenterY within its limits: 480 in an area from 0 to 800 gives 0.4 again. A point
// above the top limit is stored as 0.0375, the position of the clamped centre.
double MiniPanelLayout::position(double pillCenterY, const ScreenRect& area) {
    // The negated test catches a NaN height as well as zero, before the division below.
    if (!(area.height > 0)) return 0.4;
    const double lo = area.y + 30;
    const double hi = area.maxY() - 30;
    const double centre = lo <= hi ? clampInto(pillCenterY, lo, hi) : area.y + area.height * 0.5;
    return (area.maxY() - centre) / area.height;
}

WindowSize MiniPanelLayout::canvasSize(double displayHeight, bool activityAttached) {
    if (!activityAttached) return MiniPanelMetrics::canvasSize;
    // Only the height changes: a display 700 high gives 700, one 1000 high gives 800.
    return {MiniPanelMetrics::canvasSize.width, std::min(displayHeight, 800.0)};
}

}  // namespace qel
