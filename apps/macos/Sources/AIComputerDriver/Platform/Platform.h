#pragma once
// The narrow interfaces through which the driver reaches the desktop: accessibility, synthetic events,
// the window list, running applications and bundles, process activities, the exit hook, the system log,
// clocks and the lookup of private functions by name. The deliverable runs on LinuxPlatform (nothing
// trusted, no windows, no private functions); tests and the simulator program run on a simulated desktop.
//
// Every call may come from any thread at once; implementations guard their own state.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/PlatformObject.h"
#include "platform/geometry/Geometry.h"

namespace qel::driver {

// ---- Accessibility ----

// An element of another application's accessibility tree. 0 is no element; values are the platform's.
struct AXElement {
    std::uint64_t handle = 0;
    explicit operator bool() const { return handle != 0; }
    friend bool operator==(const AXElement&, const AXElement&) = default;
};

// Accessibility status codes (signed 32-bit; shown in messages as "(AXError <n>)").
using AXStatus = std::int32_t;
namespace AXStatusCode {
inline constexpr AXStatus success = 0;
inline constexpr AXStatus failure = -25200;  // the generic failure; press-like actions count it as done
inline constexpr AXStatus illegalArgument = -25201;
inline constexpr AXStatus invalidElement = -25202;
inline constexpr AXStatus cannotComplete = -25204;
inline constexpr AXStatus attributeUnsupported = -25205;
inline constexpr AXStatus actionUnsupported = -25206;
inline constexpr AXStatus notImplemented = -25208;
inline constexpr AXStatus apiDisabled = -25211;
inline constexpr AXStatus noValue = -25212;
}  // namespace AXStatusCode

struct AXNumber {
    double value = 0;
    friend bool operator==(const AXNumber&, const AXNumber&) = default;
};
struct AXRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const AXRange&, const AXRange&) = default;
};
// A value of a kind the driver does not read (an attributed string, a URL...).
struct AXOther {
    friend bool operator==(const AXOther&, const AXOther&) = default;
};

// An attribute value. std::monostate is the null placeholder of a batched read.
using AXValue = std::variant<std::monostate, std::string, bool, AXNumber, geometry::Point, geometry::Size, AXRange,
                             AXElement, std::vector<AXElement>, AXOther>;

class Accessibility {
public:
    virtual ~Accessibility() = default;
    virtual bool isProcessTrusted() = 0;
    virtual AXElement applicationElement(std::int32_t pid) = 0;
    virtual void setMessagingTimeout(AXElement element, double seconds) = 0;
    virtual AXStatus copyAttribute(AXElement element, std::string_view name, AXValue& out) = 0;
    // One request for several attributes; `out` gets one entry per name (monostate where none).
    virtual AXStatus copyMultipleAttributes(AXElement element, const std::vector<std::string>& names,
                                            std::vector<AXValue>& out) = 0;
    virtual AXStatus isAttributeSettable(AXElement element, std::string_view name, bool& settable) = 0;
    virtual AXStatus setAttribute(AXElement element, std::string_view name, const AXValue& value) = 0;
    virtual AXStatus copyActionNames(AXElement element, std::vector<std::string>& out) = 0;
    // May block for as long as the application takes to answer.
    virtual AXStatus performAction(AXElement element, std::string_view action) = 0;
    // A text-range value for writing; nothing when the platform cannot build one.
    virtual std::optional<AXValue> makeRangeValue(std::int64_t location, std::int64_t length) = 0;
};

// ---- Synthetic events ----

enum class EventType { mouseMoved, leftMouseDown, leftMouseUp, leftMouseDragged, scrollWheel, keyDown, keyUp };
enum class ScrollUnits { pixels, lines };

// A synthetic event as the driver builds it. Fields set through the public interface and through the
// private setter end up in `fields`; the private window location in `windowLocation`.
struct SyntheticEvent {
    EventType type = EventType::mouseMoved;
    geometry::Point location;
    std::uint64_t flags = 0;
    std::vector<std::pair<std::uint32_t, std::int64_t>> fields;  // in the order they were set
    std::optional<geometry::Point> windowLocation;
    std::uint16_t keyCode = 0;
    std::u16string unicode;
    ScrollUnits scrollUnits = ScrollUnits::lines;
    std::int32_t wheelCount = 0;
    std::int32_t wheels[3] = {0, 0, 0};

    void setField(std::uint32_t field, std::int64_t value);
    std::optional<std::int64_t> field(std::uint32_t field) const;

    // The events every platform's creation functions build, once creation is allowed.
    static SyntheticEvent mouse(EventType type, geometry::Point location);
    static SyntheticEvent scroll(ScrollUnits units, std::int32_t wheelCount, std::int32_t wheel1, std::int32_t wheel2,
                                 std::int32_t wheel3);
    static SyntheticEvent key(std::uint16_t keyCode, bool down);
};

// An event source; `privateState` marks the driver's own private-state source.
struct EventSource {
    bool privateState = true;
};

class EventServices {
public:
    virtual ~EventServices() = default;
    virtual std::optional<EventSource> createPrivateSource() = 0;
    // Each creation may fail (nothing).
    virtual std::optional<SyntheticEvent> createMouseEvent(const std::optional<EventSource>& source, EventType type,
                                                           geometry::Point location) = 0;
    virtual std::optional<SyntheticEvent> createScrollEvent(const std::optional<EventSource>& source, ScrollUnits units,
                                                            std::int32_t wheelCount, std::int32_t wheel1,
                                                            std::int32_t wheel2, std::int32_t wheel3) = 0;
    virtual std::optional<SyntheticEvent> createKeyEvent(const std::optional<EventSource>& source,
                                                         std::uint16_t keyCode, bool down) = 0;
    // The public post to one process.
    virtual void postToPid(std::int32_t pid, const SyntheticEvent& event) = 0;
    // Whether some application holds secure event input (system-wide).
    virtual bool isSecureEventInputEnabled() = 0;
};

// ---- Window list, applications, process services ----

struct RunningApplication {
    std::optional<std::string> bundlePath;
    bool hidden = false;
};

class WindowServices {
public:
    virtual ~WindowServices() = default;
    // The window list (option 0: all windows, 1: on-screen only), front to back: an array of dictionaries
    // with kCGWindowNumber, kCGWindowOwnerPID, kCGWindowBounds, kCGWindowIsOnscreen, kCGWindowLayer. Nothing
    // when the platform has no list.
    virtual PlatformObjectPtr copyWindowList(std::uint32_t option, std::uint32_t relativeToWindow) = 0;
    // The window level reserved for drag images (level key 12).
    virtual std::int64_t dragImageWindowLevel() = 0;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::optional<RunningApplication> runningApplication(std::int32_t pid) = 0;
    // Names in a directory (not recursive); nothing when it cannot be listed.
    virtual std::optional<std::vector<std::string>> directoryNames(const std::string& path) = 0;
    // The keys of a bundle's information dictionary; nothing when the bundle cannot be read.
    virtual std::optional<std::vector<std::string>> bundleInfoKeys(const std::string& bundlePath) = 0;
    // The identifier of the bundle that holds this program, when there is one.
    virtual std::optional<std::string> mainBundleIdentifier() = 0;
};

// The process's own services: threads, activities, the exit hook, the system log and time.
class ProcessServices {
public:
    virtual ~ProcessServices() = default;
    // Starts `body` on a new detached thread with a stack of `stackBytes` (0: the system's default);
    // false when no thread could start (the body is then dropped unrun). Never throws.
    virtual bool startThread(std::string name, std::size_t stackBytes, std::function<void()> body) = 0;
    virtual std::uint64_t beginActivity(std::uint64_t options, std::string_view reason) = 0;
    virtual void endActivity(std::uint64_t token) = 0;
    virtual void atExit(std::function<void()> hook) = 0;
    // One error-level entry (subsystem "com.tavimor.ai", category "computer").
    virtual void logError(std::string_view message) = 0;
    // Wall-clock seconds since 1970 and monotonic nanoseconds (keeps counting through sleep).
    virtual double wallSeconds() = 0;
    virtual std::uint64_t uptimeNanoseconds() = 0;
    virtual void sleep(double seconds) = 0;
};

// Finds functions of the process by name: dlopen of a framework path (silently ignored when it fails),
// then dlsym in the default scope.
class SymbolResolver {
public:
    virtual ~SymbolResolver() = default;
    virtual void openFramework(const std::string& path) = 0;
    virtual void* lookup(const std::string& name) = 0;
};

class DlSymbolResolver final : public SymbolResolver {
public:
    void openFramework(const std::string& path) override;
    void* lookup(const std::string& name) override;
};

// The desktop the driver runs on. A call that may outlive its request (an accessibility call abandoned
// at its deadline) holds a copy, and `owner` keeps the objects behind the references alive for as long
// as any copy exists. Without an owner the objects live until the process ends (the programs create
// them once and never destroy them).
struct Platform {
    Accessibility& accessibility;
    EventServices& events;
    WindowServices& windows;
    Workspace& workspace;
    ProcessServices& process;
    SymbolResolver& symbols;
    std::shared_ptr<void> owner;
};

}  // namespace qel::driver
