/*
 * Reads the window list and the private window-server functions and turns their loosely typed
 * results into plain values. List reads go through readList() and parseEntry(); private queries
 * test their function slots first, then adopt and check whatever comes back. Serial numbers and
 * pids are converted in both directions, so the front and key-focus lookups end in pidOf().
 * Nothing is cached here, so two calls in a row may see different windows.
 */
#include "SkyLight/WindowServer.h"

#include <memory>

#include "platform/numeric/Numeric.h"

namespace qel::driver {

namespace {

// Adopts an object a private function returned (allocated with new); nothing for a null pointer.
std::unique_ptr<PlatformObject> adopt(void* returned) {
    // Call this once per returned pointer, since the result deletes the object. Array and member
    // pointers taken from it are valid only while that result lives.
    return std::unique_ptr<PlatformObject>(static_cast<PlatformObject*>(returned));
}

// All four members must be numbers; one that is missing rejects the rectangle instead of passing
// for 0.
std::optional<geometry::Rect> rectFrom(const PlatformObject* object) {
    if (!object || !object->asDictionary()) return std::nullopt;
    double values[4];
    const char* keys[4] = {"X", "Y", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        const auto* member = object->member(keys[i]);
        const auto* number = member ? member->asNumber() : nullptr;
        if (!number) return std::nullopt;
        values[i] = number->asDouble();
    }
    return geometry::Rect(values[0], values[1], values[2], values[3]);
}

// The two passes treat bad entries differently. One entry that is no dictionary empties the whole
// list, while a dictionary that parseEntry() rejects is merely skipped: three dictionaries, one
// without bounds, give two windows.
std::vector<WindowFacts> readList(const DriverEnv& env, std::uint32_t option) {
    std::vector<WindowFacts> out;
    auto list = env.platform.windows.copyWindowList(option, 0);
    const auto* entries = list ? list->asArray() : nullptr;
    if (!entries) return out;
    for (const auto& entry : *entries) {
        if (!entry || !entry->asDictionary()) return {};  // not an array of dictionaries
    }
    for (const auto& entry : *entries) {
        if (auto facts = WindowList::parseEntry(*entry)) out.push_back(*facts);
    }
    return out;
}

std::optional<std::int32_t> pidOfFront(const DriverEnv& env, bool keyFocus) {
    auto& s = env.symbols;
    ProcessSerialNumber psn{};
    std::int32_t status;
    if (keyFocus) {
        if (!s.getKeyFocusProcess) return std::nullopt;
        std::uint8_t unused = 0;
        status = s.getKeyFocusProcess(psn.data(), &unused);
    } else {
        if (!s.getFrontProcess) return std::nullopt;
        status = s.getFrontProcess(psn.data());
    }
    if (status != 0) return std::nullopt;
    // A zero status is not enough: if the call left `psn` all zero, pidOf() still answers nothing.
    return WindowServerQueries::pidOf(env, psn);
}

}  // namespace

std::optional<WindowFacts> WindowList::parseEntry(const PlatformObject& entry) {
    if (!entry.asDictionary()) return std::nullopt;
    auto id = wholeNumber(entry.member("kCGWindowNumber"));
    auto pid = wholeNumber(entry.member("kCGWindowOwnerPID"));
    auto bounds = rectFrom(entry.member("kCGWindowBounds"));
    if (!id || !pid || !bounds) return std::nullopt;
    // Checked before the casts below, which would otherwise wrap: a window number of 4294967296
    // would become id 0 and could be taken for another window.
    if (*id < 0 || *id > 0xFFFFFFFFLL || *pid < INT32_MIN || *pid > INT32_MAX) return std::nullopt;
    WindowFacts facts;
    facts.windowId = static_cast<std::uint32_t>(*id);
    facts.ownerPID = static_cast<std::int32_t>(*pid);
    facts.bounds = *bounds;
    const auto* onScreen = entry.member("kCGWindowIsOnscreen");
    // The flag is optional and may be a boolean or a number, where any value but 0 means on
    // screen. Without it the window counts as off screen.
    if (onScreen) {
        if (const auto* flag = std::get_if<bool>(&onScreen->value)) {
            facts.isOnScreen = *flag;
        } else if (const auto* number = onScreen->asNumber()) {
            facts.isOnScreen = number->asDouble() != 0;
        }
    }
    if (auto layer = wholeNumber(entry.member("kCGWindowLayer"))) facts.layer = *layer;
    return facts;
}

std::vector<WindowFacts> WindowList::allWindows(const DriverEnv& env) { return readList(env, 0); }
std::vector<WindowFacts> WindowList::onScreenWindows(const DriverEnv& env) { return readList(env, 1); }

// Searches the full list, so an off-screen window is found too. Each call reads the list again; a
// caller that needs several windows from one moment should take allWindows() once.
std::optional<WindowFacts> WindowList::window(const DriverEnv& env, std::uint32_t windowId) {
    for (const auto& facts : allWindows(env)) {
        if (facts.windowId == windowId) return facts;
    }
    return std::nullopt;
}

// Id and owner must match in the same entry, so a window that exists but belongs to another
// process gives false.
bool WindowList::windowMatches(const DriverEnv& env, std::uint32_t windowId, std::int32_t pid) {
    for (const auto& facts : allWindows(env)) {
        if (facts.windowId == windowId && facts.ownerPID == pid) return true;
    }
    return false;
}

// An empty vector means the call answered with no spaces; nothing means the answer could not be
// had. One unreadable item discards the whole answer, so a partial list never passes for a
// complete one.
std::optional<std::vector<std::uint64_t>> WindowServerQueries::spaces(const DriverEnv& env, std::uint32_t windowId) {
    auto& s = env.symbols;
    if (!s.mainConnection || !s.copySpacesForWindows) return std::nullopt;
    // Held in a local so the array outlives the call that reads it through a raw pointer.
    auto ids = PlatformObject::array({PlatformObject::integer(windowId)});
    auto result = adopt(s.copySpacesForWindows(s.mainConnection(), spaceMask, ids.get()));
    const auto* array = result ? result->asArray() : nullptr;
    if (!array) return std::nullopt;
    std::vector<std::uint64_t> out;
    for (const auto& item : *array) {
        auto id = item ? wholeNumber(item.get()) : std::nullopt;
        if (!id) return std::nullopt;
        out.push_back(static_cast<std::uint64_t>(*id));
    }
    return out;
}

std::optional<std::set<std::uint64_t>> WindowServerQueries::shownSpaces(const DriverEnv& env) {
    auto& s = env.symbols;
    if (!s.mainConnection || !s.copyManagedDisplaySpaces) return std::nullopt;
    auto result = adopt(s.copyManagedDisplaySpaces(s.mainConnection()));
    const auto* displays = result ? result->asArray() : nullptr;
    if (!displays) return std::nullopt;
    // A display that is no dictionary makes the whole answer unusable, whereas one without a
    // readable current space is only left out below. Two displays with a single readable id thus
    // give a set of one.
    for (const auto& display : *displays) {
        if (!display || !display->asDictionary()) return std::nullopt;
    }
    std::set<std::uint64_t> out;
    for (const auto& display : *displays) {
        const auto* current = display->member("Current Space");
        if (!current || !current->asDictionary()) continue;
        if (auto id = wholeNumber(current->member("id64"))) out.insert(static_cast<std::uint64_t>(*id));
    }
    return out;
}

std::shared_ptr<const Image> WindowServerQueries::hardwareCaptureImage(const DriverEnv& env, std::uint32_t windowId) {
    auto& s = env.symbols;
    if (!s.mainConnection || !s.hwCapture) return nullptr;
    auto result = adopt(s.hwCapture(s.mainConnection(), &windowId, 1, captureOptions));
    const auto* array = result ? result->asArray() : nullptr;
    if (!array || array->empty() || !array->front()) return nullptr;
    const auto* image = array->front()->asImage();
    // An image without a single pixel counts as a failed capture, so callers need to test only for
    // null.
    if (!image || !*image || (*image)->width < 1 || (*image)->height < 1) return nullptr;
    // The returned shared pointer keeps the image alive after `result` and its array are destroyed
    // here.
    return *image;
}

// Answers the state before the switch, so a caller can put it back; `false` is a valid answer and
// differs from nothing. Missing functions give nothing without latching, but a status other than 0
// latches the keep-alive capability off, with the failing call as its cause.
std::optional<bool> WindowServerQueries::setOcclusionNotificationsEnabled(const DriverEnv& env, bool enabled,
                                                                          std::uint32_t windowId) {
    auto& s = env.symbols;
    if (!s.mainConnection || !s.enableOcclusion) return std::nullopt;
    bool previous = false;
    const auto status = s.enableOcclusion(s.mainConnection(), windowId, enabled, &previous);
    if (status == 0) return previous;
    s.latchUnavailable(DriverCapabilityName::occlusionKeepAlive,
                       std::string("SLSPackagesEnableWindowOcclusionNotifications(") + (enabled ? "true" : "false") +
                           ") returned " + std::to_string(status) + " for window " + std::to_string(windowId));
    return std::nullopt;
}

std::optional<std::int32_t> WindowServerQueries::frontProcessPID(const DriverEnv& env) {
    return pidOfFront(env, false);
}
std::optional<std::int32_t> WindowServerQueries::keyFocusProcessPID(const DriverEnv& env) {
    return pidOfFront(env, true);
}

std::optional<std::int32_t> WindowServerQueries::pidOf(const DriverEnv& env, const ProcessSerialNumber& psn) {
    // An all-zero serial number stands for no process, so it is turned away before the system is
    // asked.
    bool allZero = true;
    for (auto byte : psn) allZero = allZero && byte == 0;
    if (allZero || !env.symbols.getProcessPID) return std::nullopt;
    std::int32_t pid = 0;
    if (env.symbols.getProcessPID(psn.data(), &pid) != 0 || pid <= 0) return std::nullopt;
    return pid;
}

std::optional<std::uint32_t> WindowServerQueries::windowId(const DriverEnv& env, AXElement element) {
    if (!env.symbols.axGetWindow) return std::nullopt;
    std::uint32_t id = 0;
    // Id 0 is taken as no window, even when the status reports success.
    if (env.symbols.axGetWindow(element.handle, &id) != 0 || id == 0) return std::nullopt;
    return id;
}

std::optional<ProcessSerialNumber> WindowServerQueries::processSerialNumber(const DriverEnv& env,
                                                                            std::uint32_t windowId, std::int32_t pid) {
    auto& s = env.symbols;
    ProcessSerialNumber psn{};
    if (s.getWindowOwner && s.getConnectionPSN && s.mainConnection) {
        std::int32_t owner = 0;
        // The steps depend on each other: the window gives its owner connection, and that
        // connection gives the serial number. A failure at either step falls through to the lookup
        // by pid.
        if (s.getWindowOwner(s.mainConnection(), windowId, &owner) == 0 && owner != 0 &&
            s.getConnectionPSN(owner, psn.data()) == 0) {
            return psn;
        }
    }
    // Cleared because the failed attempt above may have written some of the bytes.
    psn = {};
    if (s.getProcessForPID && s.getProcessForPID(pid, psn.data()) == 0) return psn;
    return std::nullopt;
}

}  // namespace qel::driver
