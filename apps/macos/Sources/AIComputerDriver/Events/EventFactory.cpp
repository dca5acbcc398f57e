/*
 * Prepares synthetic events for one target process and sends them. Flags and the marker go on
 * first, mouse events may then gain window routing, and posting comes last.
 */
#include "Events/EventFactory.h"

namespace qel::driver {

void EventStamp::base(SyntheticEvent& event, const EventFactory& factory, std::uint64_t flags) {
    event.flags = flags;
    event.setField(EventFactory::userDataField, factory.marker);
}

void EventStamp::windowRouted(const DriverEnv& env, SyntheticEvent& event, std::int64_t eventNumber,
                              std::int64_t clickState, std::int32_t pid, std::uint32_t windowId,
                              std::uint64_t uptimeNanoseconds, geometry::Point windowOrigin) {
    auto& s = env.symbols;
    // Both setters are needed: with either missing, the event keeps only its public fields and is
    // never half routed.
    if (!s.setIntegerField || !s.setWindowLocation) return;
    s.setIntegerField(&event, 0, eventNumber);
    s.setIntegerField(&event, 1, clickState);
    s.setIntegerField(&event, 3, 0);
    s.setIntegerField(&event, 7, 3);
    s.setIntegerField(&event, 40, pid);
    s.setIntegerField(&event, 51, windowId);
    // Only the part below one second is kept: 12,345,678,901 ns gives 345,678,901.
    s.setIntegerField(&event, 58, static_cast<std::int64_t>(uptimeNanoseconds % 1000000000ULL));
    s.setIntegerField(&event, 91, windowId);
    s.setIntegerField(&event, 92, windowId);
    s.setWindowLocation(&event, event.location.x - windowOrigin.x, event.location.y - windowOrigin.y);
}

void EventStamp::postOnce(const DriverEnv& env, std::int32_t pid, SyntheticEvent& event, Input input) {
    // Input marked passed or restoring skips the gate, so a caller posting passed input must have
    // called requireDispatch itself.
    if (input == Input::fresh) requireDispatch(env);
    if (env.symbols.postToPid) {
        env.symbols.postToPid(pid, &event);
    } else {
        env.platform.events.postToPid(pid, event);
    }
}

}  // namespace qel::driver
