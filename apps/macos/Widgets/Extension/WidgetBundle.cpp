/*
 * Builds both widget configurations as plain values, looks one up by its kind and answers whether
 * it offers a family. Nothing is cached: body() makes new configurations on each call, so a caller
 * may change or move what it gets.
 */
#include "WidgetBundle.h"

#include <algorithm>

#include "Links/WidgetLink.h"

namespace qel::widgets {

bool WidgetConfiguration::supports(HostFamily family) const {
    return std::find(supportedFamilies.begin(), supportedFamilies.end(), family) != supportedFamilies.end();
}

WidgetConfiguration AppWidget::body() {
    // The values follow the field order of WidgetConfiguration, so a field added in the middle
    // must be added here at the same position.
    return {WidgetKinds::app,
            WidgetConfiguration::Type::appIntent,
            "AppWidgetIntent",
            "AppWidgetProvider",
            "AppWidgetView",
            "widget.displayName",
            "widget.description",
            {HostFamily::systemSmall, HostFamily::systemMedium, HostFamily::systemLarge},
            true};
}

WidgetConfiguration LauncherWidget::body() {
    return {WidgetKinds::launcher,
            WidgetConfiguration::Type::staticConfiguration,
            "",
            "LauncherProvider",
            "LauncherWidgetView",
            "launcher.displayName",
            "launcher.description",
            {HostFamily::systemSmall, HostFamily::systemMedium, HostFamily::systemLarge},
            false};
}

std::vector<WidgetConfiguration> QelWidgetBundle::body() { return {AppWidget::body(), LauncherWidget::body()}; }

std::optional<WidgetConfiguration> QelWidgetBundle::widget(std::string_view kind) {
    for (WidgetConfiguration& widget : body()) {
        // Moving is fine here: the vector is a temporary that lives until the loop ends.
        if (widget.kind == kind) return std::move(widget);
    }
    return std::nullopt;
}

}  // namespace qel::widgets
