#include "Events/PointerRecipes.h"

#include <set>

namespace qel::driver {

namespace {

// A mouse event made and stamped, window-routed; nothing when it cannot be created.
std::optional<SyntheticEvent> makeMouse(const DriverEnv& env, const EventFactory& factory, EventType type,
                                        geometry::Point at, std::int64_t eventNumber, std::int64_t clickState,
                                        std::int32_t pid, std::uint32_t windowId, const geometry::Rect& bounds,
                                        std::uint64_t uptime) {
    auto event = env.platform.events.createMouseEvent(factory.source, type, at);
    if (!event) return std::nullopt;
    EventStamp::base(*event, factory, 0);
    EventStamp::windowRouted(env, *event, eventNumber, clickState, pid, windowId, uptime, bounds.origin);
    return event;
}

bool postMouse(const DriverEnv& env, const EventFactory& factory, EventType type, geometry::Point at,
               std::int64_t eventNumber, std::int64_t clickState, std::int32_t pid, std::uint32_t windowId,
               const geometry::Rect& bounds, std::uint64_t uptime) {
    auto event = makeMouse(env, factory, type, at, eventNumber, clickState, pid, windowId, bounds, uptime);
    if (!event) return false;
    // A release lets go of a press that went out: it goes out even once the request was answered.
    EventStamp::postOnce(env, pid, *event, type == EventType::leftMouseUp ? Input::restoring : Input::fresh);
    return true;
}

}  // namespace

PointerRecipes::ClickOutcome PointerRecipes::click(const DriverEnv& env, const EventFactory& factory,
                                                   const PointerTarget& target, std::int64_t clickCount) {
    auto& process = env.platform.process;
    const int clicks = clickCount >= 2 ? 2 : 1;
    const auto uptime = process.uptimeNanoseconds();
    const auto post = [&](EventType type, std::int64_t number, std::int64_t state) {
        return postMouse(env, factory, type, target.point, number, state, target.pid, target.windowId, target.bounds,
                         uptime);
    };
    ClickOutcome outcome;
    if (!post(EventType::mouseMoved, 2, 0)) return {false, false};
    outcome.posted = true;
    for (int i = 1; i <= clicks; ++i) {
        auto down = makeMouse(env, factory, EventType::leftMouseDown, target.point, 3, i, target.pid, target.windowId,
                              target.bounds, uptime);
        if (!down) return {false, true};
        requireDispatch(env);
        // From the press on, the button is let go however the click ends.
        HeldPress held(process, [&] { return post(EventType::leftMouseUp, 3, i); }, env.gate);
        held.hold();
        EventStamp::postOnce(env, target.pid, *down, Input::passed);
        // A release that cannot be made is tried again as `held` goes, so the target does not keep the
        // button pressed.
        if (!held.release()) return {false, true};
        if (i < clicks) process.sleep(0.08);
    }
    process.sleep(0.05);
    return outcome;
}

bool PointerRecipes::scroll(const DriverEnv& env, const EventFactory& factory, std::int32_t pid, std::uint32_t windowId,
                            geometry::Point windowOrigin, geometry::Point point, std::int32_t dx, std::int32_t dy,
                            bool pixels) {
    auto event = env.platform.events.createScrollEvent(factory.source, pixels ? ScrollUnits::pixels : ScrollUnits::lines,
                                                       2, dy, dx, 0);
    if (!event) return false;
    if (pixels) event->setField(88, 1);  // continuous scroll
    EventStamp::base(*event, factory, 0);
    event->location = point;
    auto& s = env.symbols;
    if (s.setIntegerField && s.setWindowLocation) {
        const auto uptime = env.platform.process.uptimeNanoseconds();
        s.setIntegerField(&*event, 0, 0);
        s.setIntegerField(&*event, 1, 0);
        s.setIntegerField(&*event, 3, 0);
        s.setIntegerField(&*event, 7, 3);
        s.setIntegerField(&*event, 40, pid);
        s.setIntegerField(&*event, 51, windowId);
        s.setIntegerField(&*event, 58, static_cast<std::int64_t>(uptime % 1000000000ULL));
        s.setIntegerField(&*event, 91, windowId);
        s.setIntegerField(&*event, 92, windowId);
        s.setWindowLocation(&*event, point.x - windowOrigin.x, point.y - windowOrigin.y);
    }
    EventStamp::postOnce(env, pid, *event);
    return true;
}

std::set<std::uint32_t> DragRecipes::dragImageWindowIds(const DriverEnv& env, std::int32_t pid) {
    const auto level = env.platform.windows.dragImageWindowLevel();
    std::set<std::uint32_t> ids;
    for (const auto& facts : WindowList::onScreenWindows(env)) {
        if (facts.ownerPID == pid && facts.layer == level) ids.insert(facts.windowId);
    }
    return ids;
}

void DragRecipes::drag(const DriverEnv& env, const EventFactory& factory, std::int32_t pid, std::uint32_t windowId,
                       const geometry::Rect& windowBounds, geometry::Point from, geometry::Point to) {
    auto& process = env.platform.process;
    const auto baseline = dragImageWindowIds(env, pid);
    const auto post = [&](EventType type, geometry::Point at, std::int64_t number, std::int64_t state) {
        return postMouse(env, factory, type, at, number, state, pid, windowId, windowBounds,
                         process.uptimeNanoseconds());
    };
    if (!post(EventType::mouseMoved, from, 2, 0)) {
        throw DriverFailure(DriverRefusalCode::noRoute, "could not build drag event", false);
    }
    auto down = makeMouse(env, factory, EventType::leftMouseDown, from, 1, 1, pid, windowId, windowBounds,
                          process.uptimeNanoseconds());
    if (!down) {
        // Only a move went out: nothing was pressed, so a retry cannot act twice.
        throw DriverFailure(DriverRefusalCode::noRoute, "could not build drag event", false);
    }
    requireDispatch(env);
    // From the press on, the button is let go at the last point reached however the drag ends (a step
    // refused, a drag-and-drop window, an event not made, out of memory).
    geometry::Point last = from;
    HeldPress held(process, [&] { return post(EventType::leftMouseUp, last, 3, 1); }, env.gate);
    held.hold();
    EventStamp::postOnce(env, pid, *down, Input::passed);
    process.sleep(0.05);
    std::optional<DriverFailure> failure;
    for (int k = 1; k <= steps && !failure; ++k) {
        const double t = static_cast<double>(k) / steps;
        const geometry::Point at{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)};
        bool posted;
        try {
            posted = post(EventType::leftMouseDragged, at, 3, 1);
        } catch (const DriverFailure& answered) {
            // The request was answered meanwhile: no further step, but the button is let go below.
            failure = answered;
            break;
        }
        if (!posted) {
            failure = DriverFailure(DriverRefusalCode::noRoute, "could not build drag event", true);
            break;
        }
        last = at;
        for (auto id : dragImageWindowIds(env, pid)) {
            if (!baseline.contains(id)) {
                failure = DriverFailure(DriverRefusalCode::dragAndDrop,
                                        "a drag-and-drop session window appeared; a native drag cannot complete in "
                                        "the background",
                                        true);
                break;
            }
        }
    }
    if (!failure) {
        // Let go at the end; a release not made there is let go at the last step's point.
        const auto stepped = last;
        last = to;
        if (held.release()) return;
        last = stepped;
        failure = DriverFailure(DriverRefusalCode::noRoute, "could not build drag event", true);
    }
    held.release();
    throw *failure;
}

}  // namespace qel::driver
