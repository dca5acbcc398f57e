#pragma once
// The extension's widget bundle and the configuration of each of its widgets, as the widget host reads
// them: the app widget first, configured through its intent and asking to be configured when added, then
// the launcher with a static configuration. A widget is only ever asked for a family it supports.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WidgetHost.h"

namespace qel::widgets {

struct WidgetConfiguration {
    enum class Type { appIntent, staticConfiguration };

    std::string_view kind;
    Type type = Type::staticConfiguration;
    std::string_view intent;  // the intent's type; empty for a static configuration
    std::string_view provider;
    std::string_view content;
    std::string_view displayNameKey;
    std::string_view descriptionKey;
    std::vector<HostFamily> supportedFamilies;
    bool promptsForUserConfiguration = false;

    std::string displayName() const { return localized(displayNameKey); }
    std::string description() const { return localized(descriptionKey); }
    bool supports(HostFamily family) const;
};

struct AppWidget {
    static WidgetConfiguration body();
};

struct LauncherWidget {
    static WidgetConfiguration body();
};

struct QelWidgetBundle {
    // The two widgets, the app widget first.
    static std::vector<WidgetConfiguration> body();
    // The bundle's widget of that kind; nothing for another kind.
    static std::optional<WidgetConfiguration> widget(std::string_view kind);
};

}  // namespace qel::widgets
