#pragma once
// What is known about one native target when a step is planned, and the one decision the route plan asks
// of it for every primitive: may this route be tried, and if not, the first reason why. Pure values.
//
// Exclusion order: a demotion first (for every route); then, for accessibility routes, the
// accessibility capability; for event routes the window's placement, the toolkit policy, whether the
// target accepts posted events, the window-events capability, and the key-scope capability for the
// routes that open a key scope.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Computer/Disturbances/RouteDemotion.h"
#include "Computer/Native/NativeRoutePolicy.h"
#include "Computer/Wire/ActionResultRoute.h"
#include "Computer/Wire/RefusalReasons.h"
#include "Protocol/DriverHandshake.h"
#include "Protocol/DriverPrimitives.h"
#include "Protocol/DriverRoutes.h"

namespace qel {

enum class NativeWindowPlacement { activeSpace, otherSpace, fullScreen };

template <>
struct RawValues<NativeWindowPlacement> {
    static constexpr std::string_view name = "NativeWindowPlacement";
    using E = NativeWindowPlacement;
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::activeSpace, "activeSpace"}, {E::otherSpace, "otherSpace"}, {E::fullScreen, "fullScreen"}});
};

namespace NativeWindowPlacements {
// Not on the active Space wins over full screen.
NativeWindowPlacement make(bool onActiveSpace, bool fullScreen);
// offSpace or fullScreen for event routes; nothing on the active Space.
std::optional<ComputerRefusalReason> eventRefusal(NativeWindowPlacement placement);
// Refusals that stand whatever Space the window is on.
const std::set<ComputerRefusalReason>& walls();
}  // namespace NativeWindowPlacements

enum class NativeRouteExclusion { placement, disabled, toolkit, capability, permission, demotedForRun, demotedForEveryRun };

template <>
struct RawValues<NativeRouteExclusion> {
    static constexpr std::string_view name = "NativeRouteExclusion";
    using E = NativeRouteExclusion;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::placement, "placement"},
        {E::disabled, "disabled"},
        {E::toolkit, "toolkit"},
        {E::capability, "capability"},
        {E::permission, "permission"},
        {E::demotedForRun, "demotedForRun"},
        {E::demotedForEveryRun, "demotedForEveryRun"},
    });
};

struct NativeRouteFacts {
    DriverToolkit toolkit = DriverToolkit::unknown;
    std::set<std::string> capabilities;  // names of the driver capabilities that are available
    bool postsEvents = false;
    std::map<DriverRoute, RouteDemotion> demoted;  // only the demotions that apply to the run planned
    NativeRoutePolicy policy;
    NativeWindowPlacement placement = NativeWindowPlacement::activeSpace;
    bool spaceKnown = false;  // for the host; never consulted here

    std::optional<NativeRouteExclusion> exclusion(DriverRoute route) const;

    friend bool operator==(const NativeRouteFacts&, const NativeRouteFacts&) = default;
};

// Only axFocus merely prepares a later primitive.
bool isPreparation(const DriverPrimitive& primitive);
// The route family an action result reports.
ActionResultRoute routeWire(DriverRoute route);

}  // namespace qel
