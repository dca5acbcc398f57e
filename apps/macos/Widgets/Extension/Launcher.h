#pragma once
// The launcher widget: tiles of the desktop application's apps, read from launcher.json and the icons
// of the widgets folder, one timeline entry per request.

#include <optional>
#include <string>
#include <vector>

#include "AppWidget.h"
#include "Launcher/WidgetLauncherView.h"
#include "LauncherIconRasterizer.h"
#include "Model/WidgetLauncherLayout.h"

namespace qel::widgets {

struct LauncherContent {
    struct Current {
        std::optional<std::vector<WidgetLauncherTile>> tiles;
        bool read = false;  // launcher.json was read
    };
    static Current current(const ExtensionEnvironment& env, HostFamily family);
    static std::vector<WidgetLauncherTile> samples();
};

struct LauncherEntry {
    time::Instant date;
    std::optional<std::vector<WidgetLauncherTile>> tiles;  // none: the empty message
};

struct LauncherProvider {
    static LauncherEntry placeholder(const ExtensionEnvironment& env, const WidgetContext& context, time::Instant now);
    static LauncherEntry snapshot(const ExtensionEnvironment& env, const WidgetContext& context, time::Instant now);
    static Timeline<LauncherEntry> timeline(const ExtensionEnvironment& env, const WidgetContext& context,
                                            time::Instant now);
};

}  // namespace qel::widgets
