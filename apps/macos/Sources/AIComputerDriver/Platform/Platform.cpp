/*
 * Fills in event values, reads whole numbers out of platform objects and finds functions by name
 * at run time. Event fields form an append-only list that is searched on reading, and symbol
 * lookup relies on frameworks having been opened globally beforehand.
 */
#include "Platform/Platform.h"

#include <dlfcn.h>

#include "platform/numeric/Numeric.h"

namespace qel::driver {

SyntheticEvent SyntheticEvent::mouse(EventType type, geometry::Point location) {
    SyntheticEvent event;
    event.type = type;
    event.location = location;
    return event;
}

SyntheticEvent SyntheticEvent::scroll(ScrollUnits units, std::int32_t wheelCount, std::int32_t wheel1,
                                      std::int32_t wheel2, std::int32_t wheel3) {
    SyntheticEvent event;
    event.type = EventType::scrollWheel;
    event.scrollUnits = units;
    event.wheelCount = wheelCount;
    event.wheels[0] = wheel1;
    event.wheels[1] = wheel2;
    event.wheels[2] = wheel3;
    return event;
}

SyntheticEvent SyntheticEvent::key(std::uint16_t keyCode, bool down) {
    SyntheticEvent event;
    event.type = down ? EventType::keyDown : EventType::keyUp;
    event.keyCode = keyCode;
    return event;
}

void SyntheticEvent::setField(std::uint32_t number, std::int64_t value) { fields.emplace_back(number, value); }

// Scans to the end instead of stopping at the first match: after setField(3, 1) and setField(3,
// 2), field(3) gives 2. A number that was never set gives nothing.
std::optional<std::int64_t> SyntheticEvent::field(std::uint32_t number) const {
    std::optional<std::int64_t> found;
    for (const auto& [key, value] : fields) {
        if (key == number) found = value;  // the last setting counts
    }
    return found;
}

std::optional<std::int64_t> wholeNumber(const PlatformObject* object) {
    const auto* number = object ? object->asNumber() : nullptr;
    if (!number) return std::nullopt;
    if (number->integral) return number->integer;
    // A real value counts only if exactInt64 accepts it.
    return numeric::exactInt64(number->real);
}

// RTLD_GLOBAL is what lets lookup() see the library's symbols through RTLD_DEFAULT.
void DlSymbolResolver::openFramework(const std::string& path) {
    // The handle is not kept and a failure is not reported: lookups go to the default scope anyway.
    (void)dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
}

// Null when no loaded library exports the name, so callers test the result before calling through
// it.
void* DlSymbolResolver::lookup(const std::string& name) { return dlsym(RTLD_DEFAULT, name.c_str()); }

}  // namespace qel::driver
