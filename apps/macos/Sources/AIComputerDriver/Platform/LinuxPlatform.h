#pragma once
// The deliverable's desktop on Linux: no accessibility trust, no windows, no private functions (the
// default-scope lookup finds none), events that can be created but reach nobody, real directories,
// syslog for the log, the monotonic clock for time.

#include "Platform/Platform.h"

namespace qel::driver {

class LinuxPlatform final : public Accessibility,
                            public EventServices,
                            public WindowServices,
                            public Workspace,
                            public ProcessServices {
public:
    LinuxPlatform();
    // Lives for the process: the platform it hands out has no owner.
    Platform platform() { return {*this, *this, *this, *this, *this, resolver_, nullptr}; }

    // Accessibility: untrusted; every call answers "API disabled".
    bool isProcessTrusted() override { return false; }
    AXElement applicationElement(std::int32_t) override { return {}; }
    void setMessagingTimeout(AXElement, double) override {}
    AXStatus copyAttribute(AXElement, std::string_view, AXValue&) override { return AXStatusCode::apiDisabled; }
    AXStatus copyMultipleAttributes(AXElement, const std::vector<std::string>&, std::vector<AXValue>&) override {
        return AXStatusCode::apiDisabled;
    }
    AXStatus isAttributeSettable(AXElement, std::string_view, bool&) override { return AXStatusCode::apiDisabled; }
    AXStatus setAttribute(AXElement, std::string_view, const AXValue&) override { return AXStatusCode::apiDisabled; }
    AXStatus copyActionNames(AXElement, std::vector<std::string>&) override { return AXStatusCode::apiDisabled; }
    AXStatus performAction(AXElement, std::string_view) override { return AXStatusCode::apiDisabled; }
    std::optional<AXValue> makeRangeValue(std::int64_t location, std::int64_t length) override {
        return std::optional<AXValue>(std::in_place, std::in_place_type<AXRange>, AXRange{location, length});
    }

    // Events.
    std::optional<EventSource> createPrivateSource() override { return EventSource{}; }
    std::optional<SyntheticEvent> createMouseEvent(const std::optional<EventSource>&, EventType type,
                                                   geometry::Point location) override;
    std::optional<SyntheticEvent> createScrollEvent(const std::optional<EventSource>&, ScrollUnits units,
                                                    std::int32_t wheelCount, std::int32_t wheel1, std::int32_t wheel2,
                                                    std::int32_t wheel3) override;
    std::optional<SyntheticEvent> createKeyEvent(const std::optional<EventSource>&, std::uint16_t keyCode,
                                                 bool down) override;
    void postToPid(std::int32_t, const SyntheticEvent&) override {}
    bool isSecureEventInputEnabled() override { return false; }

    // Windows: no list.
    PlatformObjectPtr copyWindowList(std::uint32_t, std::uint32_t) override { return nullptr; }
    std::int64_t dragImageWindowLevel() override { return 500; }

    // Workspace.
    std::optional<RunningApplication> runningApplication(std::int32_t) override { return std::nullopt; }
    std::optional<std::vector<std::string>> directoryNames(const std::string& path) override;
    std::optional<std::vector<std::string>> bundleInfoKeys(const std::string&) override { return std::nullopt; }
    std::optional<std::string> mainBundleIdentifier() override { return std::nullopt; }

    // Process.
    bool startThread(std::string name, std::size_t stackBytes, std::function<void()> body) override;
    std::uint64_t beginActivity(std::uint64_t, std::string_view) override { return 0; }
    void endActivity(std::uint64_t) override {}
    void atExit(std::function<void()> hook) override;
    void logError(std::string_view message) override;
    double wallSeconds() override;
    std::uint64_t uptimeNanoseconds() override;
    void sleep(double seconds) override;

private:
    DlSymbolResolver resolver_;
};

// Lists a real directory (names only); shared by the platforms that read real bundles.
std::optional<std::vector<std::string>> listDirectory(const std::string& path);

}  // namespace qel::driver
