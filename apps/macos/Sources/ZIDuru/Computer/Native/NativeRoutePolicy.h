#pragma once
// Which toolkits an event route (one that posts synthetic input to the target window) may be used on.
// Accessibility routes are never limited by it. The host chooses the policy: `standard`, or
// `withEvents` when posted events are available (it adds drag).

#include <map>
#include <optional>
#include <set>

#include "Computer/Wire/RefusalReasons.h"
#include "Protocol/DriverHandshake.h"
#include "Protocol/DriverRoutes.h"

namespace qel {

struct NativeRoutePolicy {
    std::map<DriverRoute, std::set<DriverToolkit>> events;

    // pointer, scroll, keys, text and drag; every other route is an accessibility route.
    static const std::set<DriverRoute>& eventRoutes();
    static bool isEventRoute(DriverRoute route);

    // pointer and scroll on the native toolkits and the Chromium family, keys and text on the native
    // toolkits, no drag.
    static NativeRoutePolicy standard();
    // As `standard`, with drag on the native toolkits and the Chromium family.
    static NativeRoutePolicy withEvents();

    // A route that is not an event route is always allowed; an event route only when the table lists the
    // toolkit under it (a missing entry allows nothing).
    bool allows(DriverRoute route, DriverToolkit toolkit) const;

    // Why pointer-based delivery cannot work on a toolkit at all: qt draws its own pointer targets;
    // java, flutter and opaque surfaces expose nothing to aim at.
    static std::optional<ComputerRefusalReason> pointerRefusal(DriverToolkit toolkit);

    // Routes whose delivery makes the driver take a key scope on the target window.
    static bool opensKeyScope(DriverRoute route);

    friend bool operator==(const NativeRoutePolicy&, const NativeRoutePolicy&) = default;
};

}  // namespace qel
