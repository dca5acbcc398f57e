/*
 * Computes where the panel, player, image and rail of two lightboxes go. lightboxPanel decides
 * whether the side panel is docked, a drawer or hidden; a docked rectangle then narrows the room
 * that the recording and long screenshot layouts use. In the latter, an origin is the image point
 * at the column's top-left, so view lengths are divided by the zoom to become image lengths. The
 * origins made by origin and openingOrigin pass through constrain, and imageFrame maps an origin
 * back to a rectangle in the window.
 */
#include "Island/LightboxLayouts.h"

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

// Rectangles of these layouts compare by their four stored values.
bool same(const geometry::Rect& a, const geometry::Rect& b) { return a.origin == b.origin && a.size == b.size; }

bool same(const std::optional<geometry::Rect>& a, const std::optional<geometry::Rect>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
}

}  // namespace

namespace IslandMetrics {

std::optional<geometry::Rect> LightboxPanelPlacement::frame() const {
    if (kind == Kind::hidden) return std::nullopt;
    return rect;
}

std::optional<geometry::Rect> LightboxPanelPlacement::docked() const {
    // A drawer yields nothing here, so a layout given this result keeps its full width behind it.
    if (kind != Kind::docked) return std::nullopt;
    return rect;
}

bool operator==(const LightboxPanelPlacement& a, const LightboxPanelPlacement& b) {
    return a.kind == b.kind && (a.kind == LightboxPanelPlacement::Kind::hidden || same(a.rect, b.rect));
}

LightboxPanelPlacement lightboxPanel(bool shown, const geometry::Rect& area, VerticalRange bars) {
    if (!shown) return LightboxPanelPlacement::hidden();
    const double x = area.maxX() - lightboxPanelInset - lightboxPanelWidth;
    // A wide area docks the panel between the area's own insets; a narrower one gets a drawer
    // between the bars, so `bars` matters only there. Heights stop at 0 when the space runs out.
    if (area.width() >= lightboxPanelDockWidth) {
        const double top = area.minY() + lightboxPanelInset;
        return LightboxPanelPlacement::docked(
            {x, top, lightboxPanelWidth, std::max(0.0, area.maxY() - lightboxBottomInset - top)});
    }
    const double top = bars.lower + lightboxPanelDrawerGap;
    return LightboxPanelPlacement::drawer(
        {x, top, lightboxPanelWidth, std::max(0.0, bars.upper - lightboxPanelDrawerGap - top)});
}

bool operator==(const RecordingLightboxLayout& a, const RecordingLightboxLayout& b) {
    return same(a.column, b.column) && same(a.player, b.player) && a.barWidth == b.barWidth;
}

RecordingLightboxLayout recordingLightboxLayout(const geometry::Rect& area, WindowSize recorded, double aspect,
                                                const std::optional<geometry::Rect>& dockedPanel) {
    const geometry::Point origin{area.minX() + recordingLightboxGutter, area.minY() + recordingLightboxTop};
    const double right = dockedPanel ? dockedPanel->minX() : area.maxX();
    const double bottom = area.maxY() - lightboxBottomInset - recordingLightboxBarHeight - recordingLightboxBarGap;
    const geometry::Rect column(origin.x, origin.y, std::max(0.0, right - recordingLightboxGutter - origin.x),
                                std::max(0.0, bottom - origin.y));
    // Never larger than recorded; the card's player fit does the rest.
    const WindowSize size = recordingPlayer(
        aspect, {std::min(recorded.width, column.size.width), std::min(recorded.height, column.size.height)});
    const geometry::Rect player(column.midX() - size.width / 2, column.midY() - size.height / 2, size.width,
                                size.height);
    // The column's width is the outer limit, so in a narrow column the bar goes below its minimum
    // width rather than past the edge.
    return {column, player, std::min(column.size.width, std::max(recordingLightboxBarMinWidth, size.width))};
}

VerticalRange recordingLightboxBetweenBars(const geometry::Rect& area) {
    const double lower = area.minY() + lightboxTopInset + lightboxTopBarHeight;
    return {lower, std::max(lower, area.maxY() - lightboxBottomInset - recordingLightboxBarHeight)};
}

}  // namespace IslandMetrics

// Image sides are raised to at least 1 because railScale and fitZoom divide by them.
LongScreenshotLightboxLayout::LongScreenshotLightboxLayout(WindowSize size, const geometry::Rect& workArea,
                                                           WindowSize image, std::optional<geometry::Rect> dockedPanel)
    : size(size),
      workArea(workArea),
      image{std::max(1.0, image.width), std::max(1.0, image.height)},
      dockedPanel(dockedPanel) {}

bool operator==(const LongScreenshotLightboxLayout& a, const LongScreenshotLightboxLayout& b) {
    return a.size == b.size && same(a.workArea, b.workArea) && a.image == b.image && same(a.dockedPanel, b.dockedPanel);
}

namespace {

double rightEdge(const LongScreenshotLightboxLayout& layout) {
    return layout.dockedPanel ? layout.dockedPanel->minX() : layout.workArea.maxX();
}

}  // namespace

// Spans the full window height, not just the work area, so the image can scroll beyond the work
// area; padding and visibleInsets make up the difference.
geometry::Rect LongScreenshotLightboxLayout::column() const {
    const double left = workArea.minX();
    return {left, 0, std::max(1.0, rightEdge(*this) - 164 - left), size.height};
}

geometry::Rect LongScreenshotLightboxLayout::rail() const {
    return {rightEdge(*this) - railRight - railWidth, workArea.minY() + railTop, railWidth,
            std::max(1.0, workArea.height() - railTop - railBottom)};
}

double LongScreenshotLightboxLayout::railScale() const {
    return std::min(railWidth / image.width, rail().size.height / image.height);
}

geometry::Rect LongScreenshotLightboxLayout::railImage() const {
    const geometry::Rect r = rail();
    const double scale = railScale();
    return {r.midX() - image.width * scale / 2, r.minY(), image.width * scale, image.height * scale};
}

LongScreenshotLightboxLayout::Insets LongScreenshotLightboxLayout::padding() const {
    // These are view points, not image units. With a work area from y 30, the top inset is 30 +
    // padTop, as the column starts at 0.
    const geometry::Rect c = column();
    return {workArea.minY() - c.minY() + padTop, c.maxY() - workArea.maxY() + padBottom};
}

LongScreenshotLightboxLayout::Insets LongScreenshotLightboxLayout::visibleInsets() const {
    const geometry::Rect c = column();
    return {workArea.minY() - c.minY() + visibleTop, c.maxY() - workArea.maxY() + visibleBottom};
}

double LongScreenshotLightboxLayout::clamp(double zoom) { return std::min(maxZoom, std::max(minZoom, zoom)); }

double LongScreenshotLightboxLayout::fitZoom() const { return clamp((column().size.width - 2 * gutter) / image.width); }

double LongScreenshotLightboxLayout::initialZoom() const { return std::min(1.0, fitZoom()); }

// Relies on zoomSteps ascending. The 0.01 margin skips a step the zoom is already at but for
// rounding: from 0.995, a step of 1 is passed over.
double LongScreenshotLightboxLayout::zoomIn(double from) {
    for (double step : zoomSteps) {
        if (step > from + 0.01) return step;
    }
    return maxZoom;
}

double LongScreenshotLightboxLayout::zoomOut(double from) {
    for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it) {
        if (*it < from - 0.01) return *it;
    }
    return minZoom;
}

// Everything is compared in image units: at zoom 2 a view 1000 wide covers 500. The floor on the
// zoom keeps a zero from being divided by.
geometry::Point LongScreenshotLightboxLayout::constrain(geometry::Point o, double zoom, WindowSize view) const {
    const double z = std::max(0.0001, zoom);
    const double vw = view.width / z;
    const double vh = view.height / z;
    const double g = gutter / z;
    double x;
    // When image and gutters fit, the requested x is ignored and the image is centred: 400 wide in
    // a view of 1000 gives -300, so 300 is free on each side.
    if (vw >= image.width + 2 * g) {
        x = (image.width - vw) * 0.5;
    } else {
        x = std::min(std::max(o.x, -g), image.width + g - vw);
    }
    const Insets pad = padding();
    const double top = -pad.top / z;
    const double limit = image.height + pad.bottom / z - vh;
    // A short image makes `top` exceed `limit`; it is pinned to the top, since clamping to crossed
    // bounds would pull it to the bottom.
    const double y = top > limit ? top : std::min(std::max(o.y, top), limit);
    return {x, y};
}

// Puts image row `y` at `at` points below the column's top before constraining: row 1000 at 200
// points and zoom 2 asks for 1000 - 100 = 900. The x asked for is the centred one.
geometry::Point LongScreenshotLightboxLayout::origin(double y, double at, double zoom) const {
    const geometry::Rect c = column();
    return constrain({(image.width - c.size.width / zoom) * 0.5, y - at / zoom}, zoom, {c.size.width, size.height});
}

geometry::Point LongScreenshotLightboxLayout::openingOrigin(std::optional<double> start, double top, double zoom) const {
    if (start) return origin(*start, column().size.height * startShare, zoom);
    return origin(top, visibleInsets().top + landing, zoom);
}

geometry::Rect LongScreenshotLightboxLayout::imageFrame(geometry::Point o, double zoom) const {
    const geometry::Rect c = column();
    return {c.minX() - o.x * zoom, c.minY() - o.y * zoom, image.width * zoom, image.height * zoom};
}

IslandMetrics::VerticalRange LongScreenshotLightboxLayout::visible(geometry::Point o, double zoom, WindowSize view) const {
    const Insets insets = visibleInsets();
    double lower = o.y + insets.top / zoom;
    // With lower clamped first and upper held at or above it, a view past either end of the image
    // gives an empty range at that end, not a reversed one.
    lower = std::max(0.0, lower);
    lower = std::min(image.height, lower);
    const double upper = std::min(image.height, std::max(lower, o.y + (view.height - insets.bottom) / zoom));
    return {lower, upper};
}

double LongScreenshotLightboxLayout::originY(double visibleTop, double zoom) const {
    return visibleTop - visibleInsets().top / zoom;
}

double LongScreenshotLightboxLayout::autoscroll(double pointer, double height) const {
    const Insets insets = visibleInsets();
    // Speed grows by half a point per point into the edge zone: 10 points in gives -5, unless
    // autoscrollStep is smaller.
    if (pointer < insets.top + autoscrollEdge) return -std::min(autoscrollStep, (insets.top + autoscrollEdge - pointer) * 0.5);
    const double lowEdge = height - insets.bottom - autoscrollEdge;
    if (pointer > lowEdge) return std::min(autoscrollStep, (pointer - lowEdge) * 0.5);
    return 0;
}

double LongScreenshotLightboxLayout::marqueeAutoscroll(double pointer) const {
    const double topEdge = visibleInsets().top + marqueeEdge;
    const double bottomEdge = textRowTop() - textRowGap - marqueeEdge;
    double d;
    if (pointer < topEdge) {
        d = pointer - topEdge;
    } else if (pointer > bottomEdge) {
        d = pointer - bottomEdge;
    } else {
        return 0;
    }
    if (d == 0) return 0;
    const double share = std::abs(d) / marqueeEdge;
    // The square keeps scrolling slow near the edge: half of marqueeEdge past it gives 16 * 0.25 =
    // 4, a quarter gives 1, and rounding up lifts smaller shares to 1, all capped by marqueeStep.
    const double speed = std::min(marqueeStep, std::ceil(16 * (share * share)));
    return d < 0 ? -speed : speed;
}

double LongScreenshotLightboxLayout::bottomBarTop() const {
    return workArea.maxY() - IslandMetrics::lightboxBottomInset - IslandMetrics::lightboxBottomBarHeight;
}

double LongScreenshotLightboxLayout::textRowTop() const {
    // The text row is 44 high and ends 8 above the bottom bar.
    return workArea.maxY() - IslandMetrics::lightboxBottomInset - IslandMetrics::lightboxBottomBarHeight - textRowGap - 44;
}

// Ends at the text row when there is one, and collapses to an empty range when the work area is
// too short.
IslandMetrics::VerticalRange LongScreenshotLightboxLayout::betweenBars(bool textRow) const {
    const double lower = workArea.minY() + IslandMetrics::lightboxTopInset + IslandMetrics::lightboxTopBarHeight;
    const double upper = textRow ? textRowTop() : bottomBarTop();
    return {lower, std::max(lower, upper)};
}

}  // namespace qel
