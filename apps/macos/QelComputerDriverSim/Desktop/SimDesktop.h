#pragma once
// A desktop that the driver runs on for real, built from a scenario: processes with real temporary
// bundle folders, windows with pixels, accessibility trees, focus that moves when window-server focus
// records arrive, clicks that press the element under them, typed text that lands in the focused
// element, and drags that can open a drag-image window. It also answers the sixteen private functions
// (SimSymbols.cpp exports them by name). Every post is logged with its fields and the desktop's time.
//
// The clock is virtual (sleeps advance it at once; unit tests) or real (the simulator program).
//
// A desktop owned by a shared pointer hands out platforms that own it, so a driver call abandoned on
// its own thread keeps it alive until that call returns. Threads start for real, unless a thread limit
// is set: then starting one fails while that many threads started here still run.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Desktop/Scenario.h"
#include "Desktop/SimLog.h"
#include "Platform/Platform.h"
#include "SkyLight/WindowServer.h"

namespace qel::sim {

using namespace qel::driver;

enum class ClockMode { virtualTime, realTime };

struct Rgba {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};
// "#rrggbb"; nothing for any other text.
std::optional<Rgba> parseColor(const std::optional<std::string>& text);

class SimDesktop final : public Accessibility,
                         public EventServices,
                         public WindowServices,
                         public Workspace,
                         public ProcessServices,
                         public SymbolResolver,
                         public std::enable_shared_from_this<SimDesktop> {
public:
    static constexpr std::int64_t dragImageLevel = 500;

    // Builds the desktop; bundle folders go under `bundleRoot` (created). Throws std::runtime_error on a
    // scenario it cannot build (a window owned by no process, a duplicate id).
    SimDesktop(const SimScenario& scenario, std::string bundleRoot, ClockMode clock);
    ~SimDesktop() override;

    Platform platform() { return {*this, *this, *this, *this, *this, *this, weak_from_this().lock()}; }

    // The desktop the exported private functions act on.
    static SimDesktop* current();
    void install();

    // Lets every hanging action return.
    void releaseHangs();
    // Calls hanging now (reads of an application that hangs, actions that hang).
    int hanging() const;
    void setLogFile(int fd) { logFd_ = fd; }
    // Nothing: no limit.
    void setThreadLimit(std::optional<int> limit);
    std::vector<SimLogEntry> log() const;
    void clearLog();
    std::map<std::string, int> callCounts() const;
    void resetCallCounts();
    void runExitHooks();
    int activitiesBegun() const { return activities_; }
    std::vector<std::string> loggedErrors() const;

    // State for tests.
    std::optional<std::string> valueOf(const std::string& identifier) const;
    std::optional<std::uint32_t> focusedWindowOf(std::int32_t pid) const;
    std::optional<bool> occlusionSetting(std::uint32_t windowId) const;
    void setFrontPid(std::optional<std::int32_t> pid);
    void setKeyFocusPid(std::optional<std::int32_t> pid);
    void setSecureInput(bool on);
    void removeWindow(std::uint32_t windowId);
    double now() const;

    // Accessibility.
    bool isProcessTrusted() override;
    AXElement applicationElement(std::int32_t pid) override;
    void setMessagingTimeout(AXElement element, double seconds) override;
    AXStatus copyAttribute(AXElement element, std::string_view name, AXValue& out) override;
    AXStatus copyMultipleAttributes(AXElement element, const std::vector<std::string>& names,
                                    std::vector<AXValue>& out) override;
    AXStatus isAttributeSettable(AXElement element, std::string_view name, bool& settable) override;
    AXStatus setAttribute(AXElement element, std::string_view name, const AXValue& value) override;
    AXStatus copyActionNames(AXElement element, std::vector<std::string>& out) override;
    AXStatus performAction(AXElement element, std::string_view action) override;
    std::optional<AXValue> makeRangeValue(std::int64_t location, std::int64_t length) override;

    // Events.
    std::optional<EventSource> createPrivateSource() override { return EventSource{}; }
    std::optional<SyntheticEvent> createMouseEvent(const std::optional<EventSource>& source, EventType type,
                                                   geometry::Point location) override;
    std::optional<SyntheticEvent> createScrollEvent(const std::optional<EventSource>& source, ScrollUnits units,
                                                    std::int32_t wheelCount, std::int32_t wheel1, std::int32_t wheel2,
                                                    std::int32_t wheel3) override;
    std::optional<SyntheticEvent> createKeyEvent(const std::optional<EventSource>& source, std::uint16_t keyCode,
                                                 bool down) override;
    void postToPid(std::int32_t pid, const SyntheticEvent& event) override;
    bool isSecureEventInputEnabled() override;

    // Windows.
    PlatformObjectPtr copyWindowList(std::uint32_t option, std::uint32_t relativeToWindow) override;
    std::int64_t dragImageWindowLevel() override { return dragImageLevel; }

    // Workspace.
    std::optional<RunningApplication> runningApplication(std::int32_t pid) override;
    std::optional<std::vector<std::string>> directoryNames(const std::string& path) override;
    std::optional<std::vector<std::string>> bundleInfoKeys(const std::string& bundlePath) override;
    std::optional<std::string> mainBundleIdentifier() override;

    // Process.
    bool startThread(std::string name, std::size_t stackBytes, std::function<void()> body) override;
    std::uint64_t beginActivity(std::uint64_t options, std::string_view reason) override;
    void endActivity(std::uint64_t token) override;
    void atExit(std::function<void()> hook) override;
    void logError(std::string_view message) override;
    double wallSeconds() override;
    std::uint64_t uptimeNanoseconds() override;
    void sleep(double seconds) override;

    // Symbols: the exported functions, minus the scenario's hidden ones.
    void openFramework(const std::string&) override {}
    void* lookup(const std::string& name) override;

    // The private functions (called through the exported names).
    void privatePost(std::int32_t pid, SyntheticEvent& event);
    std::int32_t postRecord(const std::uint8_t* psn, const std::uint8_t* record);
    std::int32_t frontProcess(std::uint8_t* psn, bool keyFocus);
    std::int32_t processForPid(std::int32_t pid, std::uint8_t* psn);
    std::int32_t pidForProcess(const std::uint8_t* psn, std::int32_t* pid);
    std::int32_t connectionId();
    std::int32_t windowOwner(std::uint32_t windowId, std::int32_t* owner);
    std::int32_t connectionPsn(std::int32_t connection, std::uint8_t* psn);
    std::int32_t enableOcclusion(std::uint32_t windowId, bool enabled, bool* previous);
    void* managedDisplaySpaces();
    void* spacesForWindows(const void* windowIds);
    void* captureWindow(std::uint32_t windowId);
    std::int32_t windowOfElement(std::uint64_t element, std::uint32_t* windowId);

private:
    struct Node {
        SimNode setup;  // without children
        std::int32_t pid = 0;
        std::optional<std::size_t> parent;
        std::vector<std::size_t> children;
        std::optional<std::uint32_t> windowId;  // set on a window's root
        bool isApp = false;
        AXValue value;
        AXRange selection;
    };

    struct Process {
        SimProcess setup;
        std::int32_t pid = 0;
        std::int64_t serial = 0;
        std::size_t appNode = 0;
        std::optional<std::size_t> menuBar;
        std::optional<std::string> bundlePath;
        std::optional<std::uint32_t> focusedWindow;
        std::optional<std::size_t> focusedElement;
        std::optional<double> manualAccessibilityAt;
    };

    struct Window {
        SimWindow setup;
        std::uint32_t id = 0;
        std::int32_t owner = 0;
        geometry::Rect bounds;
        std::size_t root = 0;
        bool occlusion = true;
        std::int64_t dragSteps = 0;
    };

    std::size_t addNode(const SimNode& setup, std::int32_t pid, std::optional<std::size_t> parent);
    Node* node(AXElement element);
    const Node* node(AXElement element) const;
    Process* process(std::int32_t pid);
    Window* window(std::uint32_t windowId);
    std::vector<std::size_t> visibleChildren(const Node& n) const;
    AXStatus read(const Node& n, std::string_view name, AXValue& out) const;
    void waitIfHanging(std::unique_lock<std::mutex>& guard, AXElement element);
    void waitInHang(std::unique_lock<std::mutex>& guard);  // until releaseHangs(); holds lock_
    void append(SimLogEntry entry);
    SimLogEntry eventEntry(std::int32_t pid, const SyntheticEvent& event, const char* via) const;
    void deliver(std::int32_t pid, const SyntheticEvent& event);
    void pressLocked(Node& n, const SimAction* action);
    std::optional<std::size_t> hitTest(std::size_t root, geometry::Point point) const;
    std::string describe(const Node& n) const;
    double nowLocked() const;
    std::array<std::uint8_t, 8> psnOf(const Process& p) const;
    std::optional<std::uint32_t> focusedWindowLocked(std::int32_t pid) const;

    // Shared with the threads it started, which may end after the desktop.
    struct ThreadBudget {
        std::mutex lock;
        std::optional<int> limit;
        int running = 0;
    };

    mutable std::mutex lock_;
    std::shared_ptr<ThreadBudget> threads_ = std::make_shared<ThreadBudget>();
    std::condition_variable hangReleased_;
    bool hangsReleased_ = false;
    int hanging_ = 0;  // guarded by lock_
    SimScenario scenario_;
    ClockMode clock_;
    std::string bundleRoot_;
    std::vector<Node> nodes_;
    std::vector<Process> processes_;
    std::vector<Window> windows_;  // front to back
    std::optional<std::int32_t> frontPid_;
    std::optional<std::int32_t> keyFocusPid_;
    bool secureInput_ = false;
    std::set<std::string> hidden_;
    std::int64_t eventsCreated_ = 0;
    std::uint64_t virtualNanos_ = 1000000000ULL;
    std::uint64_t realStart_ = 0;
    std::vector<SimLogEntry> log_;
    int logFd_ = -1;
    std::map<std::string, int> calls_;
    std::vector<std::function<void()>> exitHooks_;
    std::vector<std::string> errors_;
    std::atomic<int> activities_{0};
};

}  // namespace qel::sim
