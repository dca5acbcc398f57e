#pragma once
// What the driver tells about itself (its hello: the ready event's payload and the answer to hello)
// and about one window before any action (the probe result).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Coding/DriverCoding.h"
#include "Protocol/DriverRoutes.h"

namespace qel {

// The UI toolkit of a window's app. swiftUI and unknown are declared but never chosen by the driver.
enum class DriverToolkit { appKit, swiftUI, catalyst, chromium, electron, cef, webKit, qt, java, flutter, opaque, unknown };

}  // namespace qel

template <>
struct qel::RawValues<qel::DriverToolkit> {
    using enum qel::DriverToolkit;
    static constexpr std::string_view name = "DriverToolkit";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::DriverToolkit>>({
        {appKit, "appKit"},
        {swiftUI, "swiftUI"},
        {catalyst, "catalyst"},
        {chromium, "chromium"},
        {electron, "electron"},
        {cef, "cef"},
        {webKit, "webKit"},
        {qt, "qt"},
        {java, "java"},
        {flutter, "flutter"},
        {opaque, "opaque"},
        {unknown, "unknown"},
    });
};

namespace qel {

// The names of the driver's capabilities, in the order its hello lists them.
namespace DriverCapabilityName {
inline constexpr std::string_view accessibility = "accessibility";  // every accessibility route
inline constexpr std::string_view windowEvents = "windowEvents";    // the event routes
inline constexpr std::string_view keyScope = "keyScope";            // routes that open a key scope
inline constexpr std::string_view occlusionKeepAlive = "occlusionKeepAlive";
inline constexpr std::string_view offSpaceCapture = "offSpaceCapture";
inline constexpr std::string_view windowServerQueries = "windowServerQueries";
inline constexpr std::array<std::string_view, 6> all{accessibility,      windowEvents,    keyScope,
                                                     occlusionKeepAlive, offSpaceCapture, windowServerQueries};
}  // namespace DriverCapabilityName

// One capability. The driver writes detail only when unavailable.
struct DriverCapability {
    std::string name;
    bool available = false;
    std::optional<std::string> detail;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverCapability::name>("name"), member<&DriverCapability::available>("available"),
                     member<&DriverCapability::detail>("detail"));
    }
};

struct DriverHello {
    std::int64_t protocolVersion = driverProtocolVersion;
    std::int64_t generation = 0;                    // the generation the driver process was started with
    std::optional<std::string> attributedBundleId;  // the driver's own bundle, when it has one
    std::vector<DriverCapability> capabilities;     // one per DriverCapabilityName, in that order

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverHello::protocolVersion>("protocolVersion"),
                     member<&DriverHello::generation>("generation"),
                     member<&DriverHello::attributedBundleId>("attributedBundleId"),
                     member<&DriverHello::capabilities>("capabilities"));
    }
};

struct DriverWindowPlacement {
    bool minimized = false;
    bool onActiveSpace = false;  // true when the spaces could not be read
    bool fullScreen = false;
    std::optional<bool> spaceKnown;  // the driver always writes it

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverWindowPlacement::minimized>("minimized"),
                     member<&DriverWindowPlacement::onActiveSpace>("onActiveSpace"),
                     member<&DriverWindowPlacement::fullScreen>("fullScreen"),
                     member<&DriverWindowPlacement::spaceKnown>("spaceKnown"));
    }
};

// Built with its constructor it holds at most 6 routes (the first 6, in order); a decoded result keeps
// every route it was given.
struct DriverProbeResult {
    static constexpr std::size_t maxRoutes = 6;

    DriverToolkit toolkit = DriverToolkit::unknown;
    DriverWindowPlacement placement;
    bool webAccessibility = false;  // the window's accessibility tree holds a web area
    std::vector<DriverRoute> routes;

    DriverProbeResult() = default;  // the decoder's starting value
    DriverProbeResult(DriverToolkit toolkit, DriverWindowPlacement placement, bool webAccessibility,
                      std::vector<DriverRoute> routes);

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverProbeResult::toolkit>("toolkit"), member<&DriverProbeResult::placement>("placement"),
                     member<&DriverProbeResult::webAccessibility>("webAccessibility"),
                     member<&DriverProbeResult::routes>("routes"));
    }
};

}  // namespace qel
