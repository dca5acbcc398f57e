#pragma once
// Where the main panel shows when summoned (bottom right, centre, or where it was last left), the offset
// remembered for the last place (stored by the shell as JSON {"left", "top"}), and the once-per-launch
// choice between the panel and the onboarding window.

#include <optional>

#include "Bridge/Wire/AppWindowCalls.h"
#include "Windows/PanelGeometry.h"
#include "platform/json/Record.h"

namespace qel {

enum class PanelPlacement { QEL_WINDOW_PLACEMENT_CASES(QEL_RAW_CASE) };

// left: from the work area's left edge to the panel's left edge; top: from the area's top edge (maxY)
// down to the panel's top edge. Both members are required numbers; other members are ignored.
struct PanelOffset {
    double left = 0;
    double top = 0;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&PanelOffset::left>("left"), field<&PanelOffset::top>("top"));
    }
};
extern template struct json::Codec<PanelOffset>;

namespace PanelGeometry {

struct Summoned {
    ScreenRect frame;
    std::optional<PanelAnchor> anchor;
    friend bool operator==(const Summoned&, const Summoned&) = default;
};

// The fitted size centred in the area: the `center` anchor's frame.
ScreenRect centeredFrame(const ScreenRect& area, WindowSize size);
// The remembered place, kept inside the area; no margin is taken off, so it may touch the edges.
ScreenRect restoredFrame(PanelOffset offset, WindowSize size, const ScreenRect& area);
// bottomRight and center come with their anchor; a restored last position has none, so the panel then
// stays where it is when the work area changes.
Summoned summonFrame(PanelPlacement placement, const ScreenRect& area, WindowSize size,
                     const std::optional<PanelOffset>& remembered);

}  // namespace PanelGeometry

// Decides once per launch whether the panel or the onboarding window is presented. An unavailable
// state may show the panel but leaves the decision open; the panel is revealed at most once.
struct LaunchPresentation {
    enum class Destination { panel, onboarding };
    bool revealPanel = false;
    bool resolved = false;
    explicit LaunchPresentation(bool reveal) : revealPanel(reveal) {}
    std::optional<Destination> resolve(AppStartupParams::State state);
    friend bool operator==(const LaunchPresentation&, const LaunchPresentation&) = default;
};

}  // namespace qel

template <>
struct qel::RawValues<qel::PanelPlacement> {
    QEL_RAW_MEMBERS(qel::PanelPlacement, "PanelPlacement", QEL_WINDOW_PLACEMENT_CASES)
};
