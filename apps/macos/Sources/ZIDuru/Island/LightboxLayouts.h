#pragma once
// Lightboxes over the whole display for a long screenshot (a zoomable, scrolling column with a rail of
// the whole image) and for a recording (a centred player with a bar under it), with an optional side
// panel docked at the right or drawn over the capture. Window coordinates: origin at the top-left,
// y growing downward, points. Image coordinates are points of the long screenshot at zoom 1. Only
// computations; the shell draws and feeds pointer, zoom and scroll in. For finite input every range
// built here has its lower bound at or below its upper bound.

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

#include "Island/RecordingCard.h"
#include "Windows/ScreenGeometry.h"
#include "platform/geometry/Geometry.h"

namespace qel {

namespace IslandChoreography {
inline constexpr double lightboxOpen = 0.44;
inline constexpr double lightboxClose = 0.38;
inline constexpr double lightboxScrimFade = 0.32;
inline constexpr double lightboxChromeFade = 0.16;
inline constexpr double lightboxReducedFade = 0.16;
}  // namespace IslandChoreography

namespace IslandMetrics {

inline constexpr double lightboxTopBarHeight = 44;
inline constexpr double lightboxBottomBarHeight = 48;
inline constexpr double lightboxTopInset = 16;
inline constexpr double lightboxBottomInset = 20;
inline constexpr double lightboxBarLeading = 18;
inline constexpr double lightboxBarTrailing = 8;
inline constexpr double lightboxScrim = 0.55;
inline constexpr double lightboxScrimOpaque = 0.9;
inline constexpr double lightboxPanelWidth = 352;
inline constexpr double lightboxPanelInset = 16;
inline constexpr double lightboxPanelRadius = 18;
inline constexpr double lightboxPanelDrawerGap = 8;
inline constexpr double lightboxPanelDockWidth = 1144;
inline constexpr double longScreenshotOpenButton = 24;

inline constexpr double recordingLightboxFilmHeight = 36;
inline constexpr double recordingLightboxTop = 72;
inline constexpr double recordingLightboxGutter = 32;
inline constexpr double recordingLightboxBarMinWidth = 760;
inline constexpr double recordingLightboxBarRadius = 22;
inline constexpr double recordingLightboxBarPadding = 8;
inline constexpr double recordingLightboxBarRowGap = 6;
inline constexpr double recordingLightboxBarGap = 16;
inline constexpr double recordingLightboxBarHeight = 98;

// A closed range of window or image y.
struct VerticalRange {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const VerticalRange&, const VerticalRange&) = default;
};

// Where the side panel goes: docked at the right of the work area, a drawer over the capture between
// the bars, or hidden.
struct LightboxPanelPlacement {
    enum class Kind { docked, drawer, hidden };

    Kind kind = Kind::hidden;
    geometry::Rect rect;  // for docked and drawer

    static LightboxPanelPlacement docked(geometry::Rect frame) { return {Kind::docked, frame}; }
    static LightboxPanelPlacement drawer(geometry::Rect frame) { return {Kind::drawer, frame}; }
    static LightboxPanelPlacement hidden() { return {}; }

    std::optional<geometry::Rect> frame() const;
    std::optional<geometry::Rect> docked() const;  // the frame only when docked
    bool isDrawer() const { return kind == Kind::drawer; }
    friend bool operator==(const LightboxPanelPlacement& a, const LightboxPanelPlacement& b);
};

LightboxPanelPlacement lightboxPanel(bool shown, const geometry::Rect& area, VerticalRange bars);

struct RecordingLightboxLayout {
    geometry::Rect column;  // the area the player is centred in
    geometry::Rect player;
    double barWidth = 0;
    friend bool operator==(const RecordingLightboxLayout& a, const RecordingLightboxLayout& b);
};

// The player is never larger than the movie was recorded, and sits centred in the column.
RecordingLightboxLayout recordingLightboxLayout(const geometry::Rect& area, WindowSize recorded, double aspect,
                                                const std::optional<geometry::Rect>& dockedPanel);
VerticalRange recordingLightboxBetweenBars(const geometry::Rect& area);

}  // namespace IslandMetrics

struct LongScreenshotLightboxLayout {
    static constexpr double gutter = 56;
    static constexpr double padTop = 76;
    static constexpr double padBottom = 96;
    static constexpr double visibleTop = 68;
    static constexpr double visibleBottom = 80;
    static constexpr double minZoom = 0.25;
    static constexpr double maxZoom = 2;
    static constexpr double startShare = 0.38;
    static constexpr double autoscrollEdge = 28;
    static constexpr double autoscrollStep = 26;
    static constexpr double textRowGap = 8;
    static constexpr double marqueeEdge = 56;
    static constexpr double marqueeStep = 28;
    static constexpr double railWidth = 120;
    static constexpr double railTop = 76;
    static constexpr double railBottom = 92;
    static constexpr double railRight = 22;
    static constexpr double arrowScroll = 90;
    static constexpr double landing = 12;
    static constexpr std::array<double, 9> zoomSteps{0.25, 0.33, 0.5, 0.67, 0.75, 1, 1.25, 1.5, 2};

    struct Insets {
        double top = 0;
        double bottom = 0;
        friend bool operator==(const Insets&, const Insets&) = default;
    };

    WindowSize size;  // the lightbox window
    geometry::Rect workArea;
    WindowSize image;  // each side at least 1
    std::optional<geometry::Rect> dockedPanel;

    LongScreenshotLightboxLayout(WindowSize size, const geometry::Rect& workArea, WindowSize image,
                                 std::optional<geometry::Rect> dockedPanel);

    geometry::Rect column() const;
    geometry::Rect rail() const;
    double railScale() const;
    geometry::Rect railImage() const;
    // How far the image may scroll past its ends, from the column's edges.
    Insets padding() const;
    // The parts of the column's top and bottom the bars cover.
    Insets visibleInsets() const;

    static double clamp(double zoom);
    double fitZoom() const;
    // 100 % when the image fits, else fitted.
    double initialZoom() const;
    static double zoomIn(double from);
    static double zoomOut(double from);

    // Origins are the image point at the column's top-left corner.
    geometry::Point constrain(geometry::Point origin, double zoom, WindowSize view) const;
    // Image row `y` shown `at` points below the column's top, centred sideways.
    geometry::Point origin(double y, double at, double zoom) const;
    geometry::Point openingOrigin(std::optional<double> start, double top, double zoom) const;
    geometry::Rect imageFrame(geometry::Point origin, double zoom) const;
    IslandMetrics::VerticalRange visible(geometry::Point origin, double zoom, WindowSize view) const;
    double originY(double visibleTop, double zoom) const;

    // A scroll step in points (negative upward) while dragging near the column's ends.
    double autoscroll(double pointer, double height) const;
    // The marquee's step: grows with the square of the distance past the edge, whole points, capped.
    double marqueeAutoscroll(double pointer) const;

    double bottomBarTop() const;
    double textRowTop() const;
    IslandMetrics::VerticalRange betweenBars(bool textRow) const;

    // The page under a probe 35 % down the visible range: the last page whose top is at or above it,
    // else the first; none without pages. Pages are anything with a `top`.
    template <class Pages>
    static std::optional<std::size_t> currentPage(IslandMetrics::VerticalRange visible, const Pages& pages) {
        if (std::size(pages) == 0) return std::nullopt;
        const double probe = visible.lower + (visible.upper - visible.lower) * 0.35;
        for (std::size_t k = std::size(pages); k-- > 0;) {
            if (static_cast<double>(pages[k].top) <= probe) return k;
        }
        return 0;
    }

    friend bool operator==(const LongScreenshotLightboxLayout& a, const LongScreenshotLightboxLayout& b);
};

}  // namespace qel
