#pragma once
// What the driver asks about windows and processes: the public window list (front to back, read afresh
// on every call) and the private window-server queries. Every query answers nothing (or an empty list)
// when its functions are missing, a status is not 0 or a value has the wrong type; none throws. The one
// side effect is the occlusion switch's latch.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "Platform/Platform.h"
#include "SkyLight/PrivateSymbols.h"

namespace qel::driver {

class DispatchGate;

// The world the driver's parts work in: the platform and the private functions found on it, and for a
// request's input, the gate it passes before going out (none outside a served request).
struct DriverEnv {
    Platform& platform;
    PrivateSymbols& symbols;
    DispatchGate* gate = nullptr;
};

struct WindowFacts {
    std::uint32_t windowId = 0;
    std::int32_t ownerPID = 0;
    geometry::Rect bounds;
    bool isOnScreen = false;
    std::int64_t layer = 0;

    friend bool operator==(const WindowFacts& a, const WindowFacts& b) {
        return a.windowId == b.windowId && a.ownerPID == b.ownerPID && a.bounds.equalTo(b.bounds) &&
               a.isOnScreen == b.isOnScreen && a.layer == b.layer;
    }
};

using ProcessSerialNumber = std::array<std::uint8_t, 8>;

namespace WindowList {
std::vector<WindowFacts> allWindows(const DriverEnv& env);
std::vector<WindowFacts> onScreenWindows(const DriverEnv& env);
std::optional<WindowFacts> window(const DriverEnv& env, std::uint32_t windowId);
bool windowMatches(const DriverEnv& env, std::uint32_t windowId, std::int32_t pid);
// One entry of the list by the five keys; nothing when a required key is missing or mistyped.
std::optional<WindowFacts> parseEntry(const PlatformObject& entry);
}  // namespace WindowList

namespace WindowServerQueries {
inline constexpr std::int32_t spaceMask = 7;
inline constexpr std::uint32_t captureOptions = 0x900;

std::optional<std::vector<std::uint64_t>> spaces(const DriverEnv& env, std::uint32_t windowId);
std::optional<std::set<std::uint64_t>> shownSpaces(const DriverEnv& env);
std::shared_ptr<const Image> hardwareCaptureImage(const DriverEnv& env, std::uint32_t windowId);
std::optional<bool> setOcclusionNotificationsEnabled(const DriverEnv& env, bool enabled, std::uint32_t windowId);
std::optional<std::int32_t> frontProcessPID(const DriverEnv& env);
std::optional<std::int32_t> keyFocusProcessPID(const DriverEnv& env);
std::optional<std::int32_t> pidOf(const DriverEnv& env, const ProcessSerialNumber& psn);
std::optional<std::uint32_t> windowId(const DriverEnv& env, AXElement element);
std::optional<ProcessSerialNumber> processSerialNumber(const DriverEnv& env, std::uint32_t windowId, std::int32_t pid);
}  // namespace WindowServerQueries

}  // namespace qel::driver
