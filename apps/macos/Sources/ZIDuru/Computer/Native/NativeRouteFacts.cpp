/*
 * Reduces what is known of a window and its driver to verdicts for route planning. The window's
 * two Space flags become one placement, and exclusion weighs a route against that placement, the
 * demotions, the policy and the capabilities, returning the first obstacle or nothing. The other
 * functions are fixed mappings that read no facts.
 */
#include "Computer/Native/NativeRouteFacts.h"

namespace qel {

namespace NativeWindowPlacements {

NativeWindowPlacement make(bool onActiveSpace, bool fullScreen) {
    if (!onActiveSpace) return NativeWindowPlacement::otherSpace;
    return fullScreen ? NativeWindowPlacement::fullScreen : NativeWindowPlacement::activeSpace;
}

std::optional<ComputerRefusalReason> eventRefusal(NativeWindowPlacement placement) {
    switch (placement) {
    case NativeWindowPlacement::activeSpace: return std::nullopt;
    case NativeWindowPlacement::otherSpace: return ComputerRefusalReason::offSpace;
    case NativeWindowPlacement::fullScreen: return ComputerRefusalReason::fullScreen;
    }
    // Reached only by a value outside the enumeration; leaving out a default lets the compiler
    // warn when a placement is added.
    return std::nullopt;
}

const std::set<ComputerRefusalReason>& walls() {
    using R = ComputerRefusalReason;
    static const std::set<R> reasons{R::secureInput, R::pointerToolkit, R::opaqueSurface, R::hover};
    return reasons;
}

}  // namespace NativeWindowPlacements

std::optional<NativeRouteExclusion> NativeRouteFacts::exclusion(DriverRoute route) const {
    using X = NativeRouteExclusion;
    const auto has = [&](std::string_view name) { return capabilities.contains(std::string(name)); };
    if (const auto it = demoted.find(route); it != demoted.end()) {
        return it->second.isEveryRun() ? X::demotedForEveryRun : X::demotedForRun;
    }
    // Accessibility routes leave here, so placement, toolkit and postsEvents never close them.
    if (!NativeRoutePolicy::isEventRoute(route)) {
        if (!has(DriverCapabilityName::accessibility)) return X::capability;
        return std::nullopt;
    }
    // A full-screen window closes event routes just as one on another Space does.
    if (placement != NativeWindowPlacement::activeSpace) return X::placement;
    const auto entry = policy.events.find(route);
    // A route missing from the policy and one with an empty toolkit set are both disabled.
    if (entry == policy.events.end() || entry->second.empty()) return X::disabled;
    if (!entry->second.contains(toolkit)) return X::toolkit;
    if (!postsEvents) return X::permission;
    if (!has(DriverCapabilityName::windowEvents)) return X::capability;
    if (NativeRoutePolicy::opensKeyScope(route) && !has(DriverCapabilityName::keyScope)) return X::capability;
    return std::nullopt;
}

bool isPreparation(const DriverPrimitive& primitive) {
    return std::holds_alternative<DriverPrimitive::AxFocus>(primitive.value);
}

ActionResultRoute routeWire(DriverRoute route) {
    switch (route) {
    case DriverRoute::axAction:
    case DriverRoute::axText:
    case DriverRoute::axScroll: return ActionResultRoute::accessibility;
    case DriverRoute::axMenu: return ActionResultRoute::menu;
    // Any route not listed above is reported as events, so a new accessibility route needs its own
    // case.
    default: return ActionResultRoute::events;
    }
}

}  // namespace qel
