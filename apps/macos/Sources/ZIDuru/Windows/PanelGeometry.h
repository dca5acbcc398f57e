#pragma once
// Frames of the main assistant panel and of the settings window inside a display's work area (the part
// windows may use), in screen points with y upward. The shell passes work areas and frames in and applies
// the frames that come back; nothing here fails: every input gives a frame.

#include <optional>
#include <utility>

#include "Windows/ScreenGeometry.h"

namespace qel {

// Where the main panel is pinned inside a work area; kept by the shell between calls.
struct PanelAnchor {
    enum class Point { bottomRight, center };
    Point point = Point::bottomRight;
    ScreenRect workArea;
    // The panel's frame for its current size: fitted into the area (margin included), then placed at
    // the anchor point.
    ScreenRect frame(WindowSize size) const;
    friend bool operator==(const PanelAnchor&, const PanelAnchor&) = default;
};

namespace PanelGeometry {

inline constexpr WindowSize defaultSize{500, 680};
inline constexpr WindowSize minimumSize{320, 400};
inline constexpr double margin = 16;

struct Fitted {
    WindowSize size;
    double margin = 0;
    friend bool operator==(const Fitted&, const Fitted&) = default;
};

struct Followed {
    ScreenRect frame;
    std::optional<PanelAnchor> anchor;
    friend bool operator==(const Followed&, const Followed&) = default;
};

// min(area.width, 320) x min(area.height, 400).
WindowSize minimumSizeIn(const ScreenRect& area);
// The size kept inside the area with a margin of min(16, floor(min side x 0.25)), never below the lower
// bound; only the area's size matters.
Fitted fit(WindowSize size, const ScreenRect& area);
// Shrunk to the area and moved inside it; no lower bound.
ScreenRect constrain(const ScreenRect& frame, const ScreenRect& area);
ScreenRect dockedFrame(const ScreenRect& area, WindowSize size);
// A panel the user has not moved or resized since it was anchored follows its anchor into the new work
// area; any other panel is constrained to it and loses its anchor.
Followed follow(const ScreenRect& frame, const std::optional<PanelAnchor>& anchor, const ScreenRect& workArea);

}  // namespace PanelGeometry

namespace SettingsGeometry {

inline constexpr WindowSize preferredSize{1000, 720};

ScreenRect centeredFrame(const ScreenRect& area);
WindowSize minimumSizeIn(const ScreenRect& area);

}  // namespace SettingsGeometry

}  // namespace qel
