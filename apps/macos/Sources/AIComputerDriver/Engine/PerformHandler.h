#pragma once
// One perform request: the route check (routeAllow must name the primitive's route; an empty list
// admits nothing), the accessibility primitives, the event primitives (PerformEvents), the deadline of
// the two accessibility calls that can hang (an action and a menu press), and the receipt's frontmost
// check and elapsed time. Every new input (an event, a key-focus record, an accessibility action or
// write) first passes the request's gate, so nothing new starts once the request was answered; an
// accessibility action or write passes it with the request's own deadline, which the server then gives
// it on top of its read deadline. Answers a receipt or a failure; never throws.

#include <variant>

#include "Engine/DriverEngine.h"
#include "SkyLight/DispatchGate.h"

namespace qel::driver {

struct PerformContext {
    const DriverPerformRequest& request;
    DriverEngine& engine;
    // Passed before each input goes out; none outside a served request.
    DispatchGate* gate = nullptr;
    DriverEnv env() const { return {engine.platform, engine.symbols, gate}; }
};

namespace PerformHandler {
std::variant<DriverReceipt, DriverFailure> perform(const PerformContext& context);
// Throws noRoute "route <name> not permitted by host" when `routeAllow` does not hold the route.
void requireRoute(const DriverPerformRequest& request, DriverRoute route);
}  // namespace PerformHandler

namespace PerformEvents {
DriverReceipt pointer(const PerformContext& context, const DriverPrimitive::Pointer& primitive);
DriverReceipt scroll(const PerformContext& context, const DriverPrimitive::Scroll& primitive);
DriverReceipt keys(const PerformContext& context, const DriverPrimitive::Keys& primitive);
DriverReceipt text(const PerformContext& context, const DriverPrimitive::Text& primitive);
DriverReceipt drag(const PerformContext& context, const DriverPrimitive::Drag& primitive);
}  // namespace PerformEvents

}  // namespace qel::driver
