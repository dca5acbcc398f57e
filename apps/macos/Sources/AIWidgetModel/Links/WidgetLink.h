#pragma once
// The vocabulary the desktop application and its extensions meet through: app and panel links of the
// application's own scheme (read from bundle information, never fixed here), the widget kinds, a
// configured app widget's selection, and the branded tree shown while a widget has nothing to show.
// Nothing here fails loudly: invalid input gives nothing or false. URLs are their text.
//
//   <scheme>://apps/<appId>[?route=<percent-encoded route>]    <scheme>://panel

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Records/WidgetNode.h"

namespace qel {

class BundleInfo;

struct WidgetLink {
    static constexpr std::string_view schemeKey = "QelURLScheme";
    static constexpr std::string_view host = "apps";
    static constexpr std::string_view panelHost = "panel";
    static constexpr std::size_t maxRouteLength = 512;  // UTF-8 bytes

    struct Target {
        enum class Kind { app, panel };
        Kind kind = Kind::panel;
        std::string appId;                 // app only
        std::optional<std::string> route;  // app only
        friend bool operator==(const Target&, const Target&) = default;
        static Target app(std::string appId, std::optional<std::string> route) {
            return {Kind::app, std::move(appId), std::move(route)};
        }
        static Target panel() { return {}; }
    };

    // The bundle's QelURLScheme when it is a string (an empty one included).
    static std::optional<std::string> scheme(const BundleInfo& info);
    static std::optional<std::string> mainBundleScheme();

    // Nothing for an invalid app id, a route that fails isValidRoute, or components that form no URL;
    // a bad route never leaves a link without it.
    static std::optional<std::string> url(std::string_view scheme, std::string_view appId,
                                          const std::optional<std::string>& route);
    static std::optional<std::string> panelURL(std::string_view scheme);
    // Starts with "/", at most 512 UTF-8 bytes, no white space or line break scalar.
    static bool isValidRoute(std::string_view route);
    // The reading side, for the desktop application; the link's scheme is compared lower-cased.
    static std::optional<Target> parse(std::string_view url, std::string_view scheme);
};

struct WidgetKinds {
    static constexpr std::string_view app = "QelAppWidget";
    static constexpr std::string_view launcher = "QelLauncherWidget";
    static constexpr std::string_view desktopPin = "QelDesktopPin";
};

// The app widget a user picked; its text form "<appId>/<widgetId>" identifies the configuration entity.
struct WidgetSelection {
    std::string appId;
    std::string widgetId;

    static std::optional<WidgetSelection> fromId(std::string_view id);
    std::string id() const { return appId + "/" + widgetId; }
    // 1 to 32 bytes: a lower-case ASCII letter, then lower-case letters, digits or "-".
    static bool isValidWidgetId(std::string_view id);

    friend bool operator==(const WidgetSelection&, const WidgetSelection&) = default;
};

struct WidgetStandIn {
    // The app's name and the widget's title under the app symbol; built directly, so no bound of the
    // tree decoder shortens them.
    static WidgetNode branded(std::string appName, std::string title, WidgetFamily family);
};

}  // namespace qel
