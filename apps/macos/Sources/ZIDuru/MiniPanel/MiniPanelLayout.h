#pragma once
// The mini panel docked at a display edge: every rectangle of it (pill, swell, capsule, buttons,
// flyout, drag shapes, hot zone, canvas and regions) for one placement, computed in one pass, plus the
// hit tests the shell runs against them. Screen points, y growing upward. Nothing here fails: odd input
// (NaN, empty areas, negative counts) gives odd but finite-or-NaN rectangles, never a crash.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Windows/ScreenGeometry.h"
#include "platform/enums/RawValues.h"
#include "platform/geometry/Geometry.h"

namespace qel {

enum class MiniPanelEdge { left, right };

}  // namespace qel

template <>
struct qel::RawValues<qel::MiniPanelEdge> {
    static constexpr std::string_view name = "MiniPanelEdge";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::MiniPanelEdge>>(
        {{qel::MiniPanelEdge::left, "left"}, {qel::MiniPanelEdge::right, "right"}});
};

namespace qel {

MiniPanelEdge opposite(MiniPanelEdge edge);

struct MiniPanelPlacement {
    MiniPanelEdge edge = MiniPanelEdge::right;
    double position = 0.4;  // 0 = top of the work area, 1 = bottom

    MiniPanelPlacement() = default;
    // Clamps position into [0, 1]; NaN gives 0.4.
    MiniPanelPlacement(MiniPanelEdge edge, double position);
    static MiniPanelPlacement standard() { return {}; }
    friend bool operator==(const MiniPanelPlacement&, const MiniPanelPlacement&) = default;
};

enum class MiniPanelShape { pill, swell, capsule, invite, target };

namespace MiniPanelMetrics {
inline constexpr double smallestPillWidth = 6;  // the narrowest pill; pillWidth(backingScale) gives the real one
inline constexpr double pillHeight = 44;
inline constexpr double glassMinPixels = 8;
inline constexpr double pillInset = 4;
inline constexpr double swellWidth = 10;
inline constexpr double swellGrowth = 8;
inline constexpr double capsuleWidth = 44;
inline constexpr double capsuleInset = 8;
inline constexpr double margin = 8;
inline constexpr double buttonSide = 32;
inline constexpr double glyphSide = 16;
inline constexpr double buttonGap = 4;
inline constexpr double padding = 6;
inline constexpr double hairline = 1;
inline constexpr double hairlineMargin = 4;
inline constexpr double hairlineInset = 8;
inline constexpr double flyoutGap = 8;
inline constexpr double flyoutMinWidth = 180;
inline constexpr double flyoutMaxWidth = 280;
inline constexpr double rowHeight = 28;
inline constexpr double rowPadding = 8;
inline constexpr double cardPadding = 4;
inline constexpr double rowRadius = 14;
inline constexpr double cardRadius = 18;
inline constexpr double thumbWidth = 4;
inline constexpr double scrollLane = 6;
inline constexpr std::int64_t maxVisibleRows = 8;
inline constexpr WindowSize inviteSize{44, 96};
inline constexpr WindowSize targetSize{184, 112};
inline constexpr double targetGlyphSide = 24;
inline constexpr double labelTextSize = 12;
inline constexpr double labelPadding = 10;
inline constexpr double labelHeight = 26;
inline constexpr double labelGap = 8;
inline constexpr double labelMaxWidth = 280;
inline constexpr double hotZoneDepth = 20;
inline constexpr double hotZoneSlop = 16;
inline constexpr double collapseMargin = 12;
inline constexpr double moveThreshold = 3;
inline constexpr double nearMargin = 48;
inline constexpr double shadowRoom = 24;
inline constexpr double overshootRoom = 12;
inline constexpr WindowSize canvasSize{1244, 327};

// At least 8 device pixels wide: 8 at scale 1 or below, else max(6, 8 / scale); NaN gives 6.
double pillWidth(double backingScale);
double capsuleHeight(bool hasCommands);
// Rows clamped to 1...8.
double flyoutHeight(std::int64_t rows);
// 6 once the flyout scrolls (9 rows or more), else 4.
double rightPadding(std::int64_t rows);
double flyoutWidth(double textWidth, std::int64_t rows);
double nameRoom(double flyoutWidth, std::int64_t rows);
}  // namespace MiniPanelMetrics

// The smallest rectangle holding them all: least x and y, greatest far edges; (0, 0, 0, 0) for none.
ScreenRect bounds(std::span<const ScreenRect> rects);

namespace mini_panel {
// Grown by d on all four sides.
ScreenRect grown(const ScreenRect& rect, double d);
// The point lies within d points of the rectangle, edges inclusive (d = 0: inside it).
bool within(const ScreenRect& rect, geometry::Point point, double d = 0);
// Max with lo first, then min with hi: a NaN value ends at lo.
double clampInto(double value, double lo, double hi);
}  // namespace mini_panel

struct MiniPanelLayout {
    MiniPanelEdge edge = MiniPanelEdge::right;
    ScreenRect workArea;
    ScreenRect pill;
    ScreenRect swell;
    ScreenRect capsule;
    std::vector<ScreenRect> buttons;  // top to bottom: 4 without commands, 5 with
    ScreenRect hairline;
    std::optional<ScreenRect> flyout;  // only with commands
    ScreenRect invite;
    ScreenRect target;
    ScreenRect hotZone;
    ScreenRect canvas;
    ScreenRect glassRegion;
    ScreenRect bodyRegion;

    MiniPanelLayout(const MiniPanelPlacement& placement, const ScreenRect& workArea, const ScreenRect& displayFrame,
                    std::int64_t commands, double flyoutWidth, double backingScale, bool activityAttached);

    ScreenRect rect(MiniPanelShape shape) const;
    // Half the shape's width; the target's card radius.
    double cornerRadius(MiniPanelShape shape) const;
    bool isInHotZone(geometry::Point point) const;
    // Within 12 points of the open flyout (tested first) or of the capsule.
    bool keepsOpen(geometry::Point point, bool flyoutOpen) const;
    // Within 48 points of the hot zone or of any of the shapes.
    bool isNear(geometry::Point point, std::span<const ScreenRect> shapes) const;
    std::optional<std::size_t> button(geometry::Point point) const;
    // The flyout row under the point, counted from the top with `scroll` points scrolled away.
    std::optional<std::int64_t> row(geometry::Point point, double scroll, std::int64_t count) const;
    // A hover label of the measured text width beside a shape, kept inside the work area.
    ScreenRect hoverLabel(const ScreenRect& beside, double centerY, double width) const;

    static double pillCenterY(double position, const ScreenRect& workArea);
    static double position(double pillCenterY, const ScreenRect& workArea);
    static WindowSize canvasSize(double displayHeight, bool activityAttached);

    friend bool operator==(const MiniPanelLayout&, const MiniPanelLayout&) = default;
};

}  // namespace qel
