#pragma once
// The private window-server functions the driver uses, each optional, found by name once at start-up,
// and the five capabilities that derive from them. A capability is available when its functions are
// present and the main connection id is not 0, unless it was latched off at run time; the first cause of
// a latch stays for the rest of the process and is logged once.
//
// Events cross this boundary as a pointer to the driver's SyntheticEvent; process serial numbers as 8
// bytes; returned arrays as a PlatformObject the caller adopts (allocated with new).

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "Platform/Platform.h"
#include "Protocol/DriverHandshake.h"

extern "C" {
using QelPostToPidFn = void (*)(std::int32_t pid, void* event);
using QelSetIntegerFieldFn = void (*)(void* event, std::uint32_t field, std::int64_t value);
using QelSetWindowLocationFn = void (*)(void* event, double x, double y);
using QelPostEventRecordFn = std::int32_t (*)(const std::uint8_t* psn, const std::uint8_t* record);
using QelGetFrontProcessFn = std::int32_t (*)(std::uint8_t* psn);
using QelGetKeyFocusProcessFn = std::int32_t (*)(std::uint8_t* psn, std::uint8_t* unused);
using QelGetProcessForPIDFn = std::int32_t (*)(std::int32_t pid, std::uint8_t* psn);
using QelGetProcessPIDFn = std::int32_t (*)(const std::uint8_t* psn, std::int32_t* pid);
using QelMainConnectionFn = std::int32_t (*)();
using QelGetWindowOwnerFn = std::int32_t (*)(std::int32_t cid, std::uint32_t windowId, std::int32_t* owner);
using QelGetConnectionPSNFn = std::int32_t (*)(std::int32_t cid, std::uint8_t* psn);
using QelEnableOcclusionFn = std::int32_t (*)(std::int32_t cid, std::uint32_t windowId, bool enabled, bool* previous);
using QelCopyManagedDisplaySpacesFn = void* (*)(std::int32_t cid);
using QelCopySpacesForWindowsFn = void* (*)(std::int32_t cid, std::int32_t mask, const void* windowIds);
using QelHWCaptureFn = void* (*)(std::int32_t cid, const std::uint32_t* windowIds, std::int32_t count,
                                 std::uint32_t options);
using QelAXGetWindowFn = std::int32_t (*)(std::uint64_t element, std::uint32_t* windowId);
}

namespace qel::driver {

class PrivateSymbols {
public:
    static constexpr const char* frameworkPath = "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight";

    // Opens the framework and looks up the sixteen names through `resolver`.
    PrivateSymbols(SymbolResolver& resolver, ProcessServices& process);
    PrivateSymbols(const PrivateSymbols&) = delete;
    PrivateSymbols& operator=(const PrivateSymbols&) = delete;

    QelPostToPidFn postToPid = nullptr;
    QelSetIntegerFieldFn setIntegerField = nullptr;
    QelSetWindowLocationFn setWindowLocation = nullptr;
    QelPostEventRecordFn postEventRecord = nullptr;
    QelGetFrontProcessFn getFrontProcess = nullptr;
    QelGetKeyFocusProcessFn getKeyFocusProcess = nullptr;
    QelGetProcessForPIDFn getProcessForPID = nullptr;
    QelGetProcessPIDFn getProcessPID = nullptr;
    QelMainConnectionFn mainConnection = nullptr;
    QelGetWindowOwnerFn getWindowOwner = nullptr;
    QelGetConnectionPSNFn getConnectionPSN = nullptr;
    QelEnableOcclusionFn enableOcclusion = nullptr;
    QelCopyManagedDisplaySpacesFn copyManagedDisplaySpaces = nullptr;
    QelCopySpacesForWindowsFn copySpacesForWindows = nullptr;
    QelHWCaptureFn hwCapture = nullptr;
    QelAXGetWindowFn axGetWindow = nullptr;

    // The current state of one of the five window-server capabilities, evaluated now.
    DriverCapability capability(std::string_view name) const;
    // Switches a capability off for the rest of the process; the first cause stays.
    void latchUnavailable(std::string_view name, std::string_view cause);

    // The sixteen names, in lookup order.
    static const char* const names[16];

private:
    ProcessServices& process_;
    mutable std::mutex latch_;
    std::map<std::string, std::string, std::less<>> disabled_;
};

}  // namespace qel::driver
