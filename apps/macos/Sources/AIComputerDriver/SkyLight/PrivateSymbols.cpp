/*
 * Fills typed function slots by name once, in the constructor, and later judges from those slots
 * whether a capability can be used. The answer joins three checks: the slots the capability needs,
 * a live call for the connection id, and the latch that latchUnavailable() sets. The latch map is
 * the state shared between threads, so both methods take its mutex.
 */
#include "SkyLight/PrivateSymbols.h"

namespace qel::driver {

// The constructor binds by index, so an entry that moves here must move there too. Otherwise a
// slot would hold a function with another signature, and the cast in bind() would hide the
// mismatch from the compiler.
const char* const PrivateSymbols::names[16] = {
    "SLEventPostToPid",
    "SLEventSetIntegerValueField",
    "CGEventSetWindowLocation",
    "SLPSPostEventRecordTo",
    "_SLPSGetFrontProcess",
    "SLPSGetKeyFocusProcess",
    "GetProcessForPID",
    "GetProcessPID",
    "SLSMainConnectionID",
    "SLSGetWindowOwner",
    "SLSGetConnectionPSN",
    "SLSPackagesEnableWindowOcclusionNotifications",
    "SLSCopyManagedDisplaySpaces",
    "SLSCopySpacesForWindows",
    "SLSHWCaptureWindowList",
    "_AXUIElementGetWindow",
};

namespace {
template <class Fn>
void bind(Fn& slot, SymbolResolver& resolver, const char* name) {
    // A null lookup result leaves the slot null, which is how callers recognise an absent
    // function.
    slot = reinterpret_cast<Fn>(resolver.lookup(name));
}
}  // namespace

PrivateSymbols::PrivateSymbols(SymbolResolver& resolver, ProcessServices& process) : process_(process) {
    resolver.openFramework(frameworkPath);
    bind(postToPid, resolver, names[0]);
    bind(setIntegerField, resolver, names[1]);
    bind(setWindowLocation, resolver, names[2]);
    bind(postEventRecord, resolver, names[3]);
    bind(getFrontProcess, resolver, names[4]);
    bind(getKeyFocusProcess, resolver, names[5]);
    bind(getProcessForPID, resolver, names[6]);
    bind(getProcessPID, resolver, names[7]);
    bind(mainConnection, resolver, names[8]);
    bind(getWindowOwner, resolver, names[9]);
    bind(getConnectionPSN, resolver, names[10]);
    bind(enableOcclusion, resolver, names[11]);
    bind(copyManagedDisplaySpaces, resolver, names[12]);
    bind(copySpacesForWindows, resolver, names[13]);
    bind(hwCapture, resolver, names[14]);
    bind(axGetWindow, resolver, names[15]);
}

DriverCapability PrivateSymbols::capability(std::string_view name) const {
    bool present;
    if (name == DriverCapabilityName::windowEvents) {
        present = postToPid && setIntegerField && setWindowLocation;
    } else if (name == DriverCapabilityName::keyScope) {
        // A process serial number can be had in two ways, as in processSerialNumber(): through the
        // window's owner connection or straight from the pid. Either is enough. The owner way also
        // needs mainConnection, which the self-test below demands.
        present = postEventRecord && getFrontProcess && ((getWindowOwner && getConnectionPSN) || getProcessForPID);
    } else if (name == DriverCapabilityName::occlusionKeepAlive) {
        present = enableOcclusion && mainConnection;
    } else if (name == DriverCapabilityName::offSpaceCapture) {
        present = hwCapture && mainConnection;
    } else if (name == DriverCapabilityName::windowServerQueries) {
        present = mainConnection != nullptr;
    } else {
        return {std::string(name), false, std::string("unknown capability")};
    }
    // The null test comes first because this runs for each known capability, even when
    // mainConnection was not found.
    const bool selfTest = mainConnection && mainConnection() != 0;
    std::optional<std::string> cause;
    {
        std::lock_guard lock(latch_);
        if (auto it = disabled_.find(name); it != disabled_.end()) cause = it->second;
    }
    // Causes are reported in a fixed order: latch, missing symbols, self-test. A latched
    // capability whose connection id is also 0 therefore reports its latch.
    if (cause) return {std::string(name), false, "latched off at runtime: " + *cause};
    if (!present) return {std::string(name), false, std::string("missing private symbols")};
    if (selfTest) return {std::string(name), true, std::nullopt};
    return {std::string(name), false, std::string("behavioral self-test failed")};
}

void PrivateSymbols::latchUnavailable(std::string_view name, std::string_view cause) {
    {
        std::lock_guard lock(latch_);
        if (disabled_.contains(name)) return;
        disabled_.emplace(std::string(name), std::string(cause));
    }
    // Logged after the lock is released, so a slow log does not hold up capability() on another
    // thread.
    process_.logError("Driver latched " + std::string(name) +
                      " off for the rest of its process: " + std::string(cause));
}

}  // namespace qel::driver
