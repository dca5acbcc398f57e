/*
 * Carries out the primitives that reach a window as synthetic events: clicks, scrolling, key
 * chords, typed text and drags. Each runs its checks first, from the host's allowed routes through
 * the available capabilities to the state of the target, and refuses by throwing before it posts.
 * Clicks, chords and text then run inside a key scope, whose report goes into the receipt; scrolls
 * and drags do without one. All but scrolls are also counted as input in flight while they run.
 */
#include <cmath>

#include "Engine/PerformHandler.h"
#include "Events/KeyMapping.h"
#include "Events/PointerRecipes.h"
#include "Events/WindowKeyScope.h"
#include "Probe/ToolkitProbe.h"
#include "platform/numeric/Numeric.h"

namespace qel::driver {

namespace {

// The false says that no input went out, so this fits only where nothing has been posted yet.
[[noreturn]] void refuse(DriverRefusalCode code, std::optional<std::string> message) {
    throw DriverFailure(code, std::move(message), false);
}

void requireWindowEvents(const DriverEngine& engine) {
    if (!engine.symbols.capability(DriverCapabilityName::windowEvents).available) {
        refuse(DriverRefusalCode::capabilityUnavailable, "window events unavailable");
    }
}

// Needs the window to exist now; the elements and bounds it returns are read afresh for each
// request, not taken from a snapshot.
WindowResolver::Resolved requireResolved(const DriverEngine& engine, const CheckedTarget& target) {
    auto resolved = WindowResolver::resolve(engine.env, target.pid, target.windowId);
    if (!resolved) refuse(DriverRefusalCode::targetGone, std::nullopt);
    return *resolved;
}

// Takes the resolved window because the classification looks at it, so requireResolved() has to
// run first.
void requireToolkit(const DriverEngine& engine, const CheckedTarget& target, AXElement window) {
    const auto toolkit = ToolkitProbe::classify(engine.env, target.pid, window).toolkit;
    if (toolkit == DriverToolkit::java) {
        refuse(DriverRefusalCode::pointerToolkit, "toolkit reads the real pointer; window-routed click would misland");
    }
    if (toolkit == DriverToolkit::opaque) {
        refuse(DriverRefusalCode::opaqueSurface, "opaque surface (no usable AX subtree); background input dropped");
    }
}

// Asked for chords and text, which are keyboard input; clicks, scrolls and drags go ahead without
// it.
void requireNoSecureInput(const DriverEngine& engine) {
    if (engine.platform.events.isSecureEventInputEnabled()) {
        refuse(DriverRefusalCode::secureInput, "secure event input is enabled; synthetic keys are blocked");
    }
}

// Clicks need this as much as keys do, because they run in the same scope. The typing guard is
// judged by the caller and arrives as a flag in the request.
void requireKeyScope(const PerformContext& context) {
    if (!context.engine.symbols.capability(DriverCapabilityName::keyScope).available) {
        refuse(DriverRefusalCode::capabilityUnavailable, "key scope unavailable");
    }
    if (context.request.userTypedWithinGuard) {
        refuse(DriverRefusalCode::userTyping, "user typed within the guard window; key scope refused");
    }
}

// Built after the events were handed over, hence dispatched is true. The scope report stays empty
// for routes that run without a scope.
DriverReceipt receipt(DriverRoute route, std::optional<DriverKeyScopeReport> keyScope) {
    DriverReceipt out;
    out.route = route;
    out.dispatched = true;
    out.keyScope = keyScope;
    return out;
}

CheckedTarget target(const PerformContext& context) { return requireTarget(context.request.target); }

}  // namespace

DriverReceipt PerformEvents::pointer(const PerformContext& context, const DriverPrimitive::Pointer& primitive) {
    auto& engine = context.engine;
    const auto env = context.env();
    PerformHandler::requireRoute(context.request, DriverRoute::pointer);
    requireWindowEvents(engine);
    const auto t = target(context);
    const auto resolved = requireResolved(engine, t);
    requireToolkit(engine, t, resolved.window);
    requireKeyScope(context);
    // Taken after the checks, so a refused click is not counted; the destructor ends the count on
    // a throw as well.
    InputInFlight::Scope inFlight(engine.inFlight);
    const PointerTarget pointerTarget{t.pid, t.windowId, resolved.bounds, primitive.point.point()};
    auto report = WindowKeyScope::run(env, engine.keyScopes, t.pid, t.windowId, [&] {
        auto outcome = PointerRecipes::click(env, engine.factory, pointerTarget, primitive.clickCount);
        if (!outcome.completed) {
            // A click can fail after some of its events were posted, so the failure passes on what
            // the recipe reports instead of a fixed false.
            throw DriverFailure(DriverRefusalCode::noRoute, "could not build click events", outcome.posted);
        }
    });
    return receipt(DriverRoute::pointer, report);
}

DriverReceipt PerformEvents::scroll(const PerformContext& context, const DriverPrimitive::Scroll& primitive) {
    auto& engine = context.engine;
    const auto env = context.env();
    PerformHandler::requireRoute(context.request, DriverRoute::scroll);
    requireWindowEvents(engine);
    const auto t = target(context);
    geometry::Point origin;
    // Pixel scrolling needs just the window's origin, which the window list gives without a call
    // into the application. The toolkit test is skipped on this path, and the owner is compared
    // here because no resolver does it.
    if (primitive.pixels) {
        auto facts = WindowList::window(env, t.windowId);
        if (!facts || facts->ownerPID != t.pid) refuse(DriverRefusalCode::targetGone, std::nullopt);
        origin = facts->bounds.origin;
    } else {
        const auto resolved = requireResolved(engine, t);
        requireToolkit(engine, t, resolved.window);
        origin = resolved.bounds.origin;
    }
    // Deltas are rounded to whole units and must fit 32 bits before the casts below: 2.5 becomes
    // 3, while 3e9 or a value that is not finite is refused.
    const auto dy = numeric::roundedInt64(primitive.deltaY);
    const auto dx = numeric::roundedInt64(primitive.deltaX);
    if (!dy || !dx || *dy < INT32_MIN || *dy > INT32_MAX || *dx < INT32_MIN || *dx > INT32_MAX) {
        refuse(DriverRefusalCode::noRoute, "could not build scroll event");
    }
    // False means that no event could be built, so the refusal can state that nothing was
    // dispatched.
    if (!PointerRecipes::scroll(env, engine.factory, t.pid, t.windowId, origin, primitive.point.point(),
                                static_cast<std::int32_t>(*dx), static_cast<std::int32_t>(*dy), primitive.pixels)) {
        refuse(DriverRefusalCode::noRoute, "could not build scroll event");
    }
    return receipt(DriverRoute::scroll, std::nullopt);
}

DriverReceipt PerformEvents::keys(const PerformContext& context, const DriverPrimitive::Keys& primitive) {
    auto& engine = context.engine;
    const auto env = context.env();
    PerformHandler::requireRoute(context.request, DriverRoute::keys);
    requireWindowEvents(engine);
    requireNoSecureInput(engine);
    requireKeyScope(context);
    // Parsed before the scope opens, so the scope is held for the posting alone.
    const auto chord = KeyMapping::parse(primitive.chord);
    const auto t = target(context);
    InputInFlight::Scope inFlight(engine.inFlight);
    // The scope is given both pid and window id, but the chord itself is posted to the process:
    // the scope is what ties it to the window.
    auto report = WindowKeyScope::run(env, engine.keyScopes, t.pid, t.windowId,
                                      [&] { KeyboardRecipes::postChord(env, engine.factory, t.pid, chord); });
    return receipt(DriverRoute::keys, report);
}

DriverReceipt PerformEvents::text(const PerformContext& context, const DriverPrimitive::Text& primitive) {
    auto& engine = context.engine;
    const auto env = context.env();
    PerformHandler::requireRoute(context.request, DriverRoute::text);
    requireWindowEvents(engine);
    requireNoSecureInput(engine);
    requireKeyScope(context);
    const auto t = target(context);
    InputInFlight::Scope inFlight(engine.inFlight);
    // Same order of checks as for keys, with secure input tested before the scope, because the
    // text too is sent as keyboard events to the process.
    auto report = WindowKeyScope::run(env, engine.keyScopes, t.pid, t.windowId, [&] {
        KeyboardRecipes::typeText(env, engine.factory, t.pid, primitive.text);
    });
    return receipt(DriverRoute::text, report);
}

// Takes no key scope, so neither that capability nor recent typing by the user can refuse a drag.
// The toolkit test still applies, as for a click.
DriverReceipt PerformEvents::drag(const PerformContext& context, const DriverPrimitive::Drag& primitive) {
    auto& engine = context.engine;
    const auto env = context.env();
    PerformHandler::requireRoute(context.request, DriverRoute::drag);
    requireWindowEvents(engine);
    const auto t = target(context);
    const auto resolved = requireResolved(engine, t);
    requireToolkit(engine, t, resolved.window);
    // Held for the whole gesture, so waitIdle() does not report idle between the press and the
    // release.
    InputInFlight::Scope inFlight(engine.inFlight);
    DragRecipes::drag(env, engine.factory, t.pid, t.windowId, resolved.bounds, primitive.from.point(),
                      primitive.to.point());
    return receipt(DriverRoute::drag, std::nullopt);
}

}  // namespace qel::driver
