/*
 * Answers two questions about delivering input: may a given route be used on a given toolkit, and
 * does it need extra handling on the target window. The factories fill a table from event route to
 * permitted toolkits, and `allows` reads it. The route sets and the refusal and key scope rules
 * are fixed, so a policy value differs from another only in its table.
 */
#include "Computer/Native/NativeRoutePolicy.h"

namespace qel {

namespace {

using T = DriverToolkit;
using R = DriverRoute;

const std::set<T> kNativeToolkits{T::appKit, T::swiftUI, T::catalyst, T::webKit};

std::set<T> nativeAndChromium() {
    std::set<T> all = kNativeToolkits;
    all.insert({T::chromium, T::electron, T::cef});
    return all;
}

}  // namespace

const std::set<DriverRoute>& NativeRoutePolicy::eventRoutes() {
    static const std::set<DriverRoute> routes{R::pointer, R::scroll, R::keys, R::text, R::drag};
    return routes;
}

bool NativeRoutePolicy::isEventRoute(DriverRoute route) { return eventRoutes().contains(route); }

NativeRoutePolicy NativeRoutePolicy::standard() {
    return {{{R::pointer, nativeAndChromium()},
             {R::scroll, nativeAndChromium()},
             {R::keys, kNativeToolkits},
             {R::text, kNativeToolkits}}};
}

NativeRoutePolicy NativeRoutePolicy::withEvents() {
    NativeRoutePolicy policy = standard();
    // `standard` leaves drag out, so this creates the entry. Keys and text stay native only:
    // electron gains drag here but is still refused keys.
    policy.events[R::drag] = nativeAndChromium();
    return policy;
}

bool NativeRoutePolicy::allows(DriverRoute route, DriverToolkit toolkit) const {
    // Must come before the lookup: accessibility routes have no table entry and would be refused
    // as missing.
    if (!isEventRoute(route)) return true;
    const auto it = events.find(route);
    return it != events.end() && it->second.contains(toolkit);
}

std::optional<ComputerRefusalReason> NativeRoutePolicy::pointerRefusal(DriverToolkit toolkit) {
    switch (toolkit) {
    case T::qt: return ComputerRefusalReason::pointerToolkit;
    case T::java:
    case T::flutter:
    case T::opaque: return ComputerRefusalReason::opaqueSurface;
    default: return std::nullopt;
    }
}

bool NativeRoutePolicy::opensKeyScope(DriverRoute route) {
    return route == R::pointer || route == R::keys || route == R::text;
}

}  // namespace qel
