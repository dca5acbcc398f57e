/*
 * Turns a placement choice into a frame, reusing PanelAnchor for the anchored cases and
 * restoredFrame() for a remembered offset. LaunchPresentation is separate and keeps its state
 * between calls to resolve().
 */
#include "Windows/PanelPlacement.h"

#include <algorithm>

namespace qel {

// Pairs with the extern template declaration in the header, so the codec is instantiated here.
template struct json::Codec<PanelOffset>;

namespace PanelGeometry {

ScreenRect centeredFrame(const ScreenRect& area, WindowSize size) {
    return PanelAnchor{PanelAnchor::Point::center, area}.frame(size);
}

ScreenRect restoredFrame(PanelOffset offset, WindowSize size, const ScreenRect& a) {
    const WindowSize low = minimumSizeIn(a);
    // Raises the size to the area's minimum before capping it to the area, so a tiny remembered
    // size cannot restore an unusably small panel.
    const WindowSize s{std::max(low.width, size.width), std::max(low.height, size.height)};
    const WindowSize u{std::min(a.width, s.width), std::min(a.height, s.height)};
    const double x = std::max(a.x, std::min(a.maxX() - u.width, a.x + offset.left));
    const double y = std::max(a.y, std::min(a.maxY() - u.height, a.maxY() - offset.top - s.height));
    return {x, y, u.width, u.height};
}

Summoned summonFrame(PanelPlacement placement, const ScreenRect& area, WindowSize size,
                     const std::optional<PanelOffset>& remembered) {
    if (placement == PanelPlacement::bottomRight) {
        const PanelAnchor anchor{PanelAnchor::Point::bottomRight, area};
        return {anchor.frame(size), anchor};
    }
    // Without a remembered offset, lastPosition falls through to the centred anchor below.
    if (placement == PanelPlacement::lastPosition && remembered) {
        return {restoredFrame(*remembered, size, area), std::nullopt};
    }
    const PanelAnchor anchor{PanelAnchor::Point::center, area};
    return {anchor.frame(size), anchor};
}

}  // namespace PanelGeometry

std::optional<LaunchPresentation::Destination> LaunchPresentation::resolve(AppStartupParams::State state) {
    using State = AppStartupParams::State;
    if (resolved) return std::nullopt;
    // Must precede the returns below, so that onboarding or a launch with nothing to reveal also
    // closes the decision.
    if (state != State::unavailable) resolved = true;
    if (state == State::onboarding) return Destination::onboarding;
    if (!revealPanel) return std::nullopt;
    // Clearing the flag keeps a second call after an unavailable state from showing the panel
    // again, while onboarding can still be chosen.
    revealPanel = false;
    return Destination::panel;
}

}  // namespace qel
