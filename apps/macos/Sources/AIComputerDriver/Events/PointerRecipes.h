#pragma once
// Clicks and drags inside a background window: mouse events addressed to the target process and, when
// the private setters exist, to the target window at a window-local position. A drag that opens a
// drag-image window has started a drag-and-drop session, which cannot complete in the background.

#include <cstdint>
#include <set>

#include "Events/EventFactory.h"
#include "Protocol/DriverFailure.h"

namespace qel::driver {

struct PointerTarget {
    std::int32_t pid = 0;
    std::uint32_t windowId = 0;
    geometry::Rect bounds;
    geometry::Point point;
};

namespace PointerRecipes {
struct ClickOutcome {
    bool completed = true;  // every event was created and posted
    bool posted = false;    // at least one event went out
};
// A single click below 2, a double click from 2. When an event cannot be created, or the request was
// answered, the recipe stops; when the button is down by then, the release is still posted.
ClickOutcome click(const DriverEnv& env, const EventFactory& factory, const PointerTarget& target,
                   std::int64_t clickCount);
// One scroll-wheel event (two wheels: vertical dy, horizontal dx), window-routed when the private setters
// exist, posted once. False when the event cannot be created.
bool scroll(const DriverEnv& env, const EventFactory& factory, std::int32_t pid, std::uint32_t windowId,
            geometry::Point windowOrigin, geometry::Point point, std::int32_t dx, std::int32_t dy, bool pixels);
}  // namespace PointerRecipes

namespace DragRecipes {
inline constexpr int steps = 10;
// Throws DriverFailure: noRoute "could not build drag event", dragAndDrop, or the gate's `cancelled` once
// the request was answered; after the press each carries mayHaveDispatched true and the button is
// released at the last posted point.
void drag(const DriverEnv& env, const EventFactory& factory, std::int32_t pid, std::uint32_t windowId,
          const geometry::Rect& windowBounds, geometry::Point from, geometry::Point to);
std::set<std::uint32_t> dragImageWindowIds(const DriverEnv& env, std::int32_t pid);
}  // namespace DragRecipes

}  // namespace qel::driver
