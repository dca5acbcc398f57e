#pragma once
// What the widget host tells a widget's view about where it is drawn: the host's families (the model's
// three plus families the model has none for), rendering modes and colour schemes, and the environment a
// render takes (the app's accent, the scheme, the mode, the family).

#include <optional>

#include "Records/WidgetEnums.h"
#include "Model/WidgetAccent.h"

namespace qel::widgets {

enum class HostFamily {
    systemSmall,
    systemMedium,
    systemLarge,
    systemExtraLarge,
    accessoryCircular,
    accessoryRectangular,
    accessoryInline
};

enum class RenderingMode { fullColor, accented, vibrant };
enum class ColorScheme { light, dark };

// The model family of the same name; nothing for the host's other families.
std::optional<WidgetFamily> modelFamily(HostFamily family);

struct RenderEnvironment {
    std::optional<WidgetAccent> accent;  // the app's accent; none for views without an app
    ColorScheme scheme = ColorScheme::light;
    RenderingMode mode = RenderingMode::fullColor;
    HostFamily family = HostFamily::systemSmall;
};

}  // namespace qel::widgets
