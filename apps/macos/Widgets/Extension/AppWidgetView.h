#pragma once
// The two widgets' faces as view descriptions. The app widget shows an entry's tree (through the tree
// renderer, with pictures from the app's images folder and links to its routes) or a short message;
// the launcher shows its tile grid or the empty message. Neither decides what to show: the providers did.

#include <optional>
#include <string>

#include "AppWidget.h"
#include "Launcher.h"
#include "Tree/WidgetRenderer.h"
#include "View/ViewDescription.h"

namespace qel::widgets {

struct AppWidgetView {
    // The entry's view in the host's family, scheme and rendering mode, under the state's accent.
    static ui::Widget body(const AppWidgetEntry& entry, const ExtensionEnvironment& env, const WidgetContext& host);
    // Pictures from the app's images folder (regular files of at most 262144 bytes that decode as PNG or
    // JPEG) and links of the app's routes; none without a folder or a scheme.
    static WidgetRenderContext context(const ExtensionEnvironment& env, const std::string& appId);
    // The tap link of the whole widget: the app and its route ("/" when none) for content, the panel
    // otherwise; none without a scheme.
    static std::optional<std::string> url(const AppWidgetState& state, const ExtensionEnvironment& env);
};

struct LauncherWidgetView {
    static ui::Widget body(const LauncherEntry& entry, const ExtensionEnvironment& env, const WidgetContext& host);
};

}  // namespace qel::widgets
