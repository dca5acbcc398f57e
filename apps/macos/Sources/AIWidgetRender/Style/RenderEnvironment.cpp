/*
 * Narrows a host family to the three the model has; the extra-large and accessory families give
 * nullopt, so callers must handle absence.
 */
#include "Style/RenderEnvironment.h"

namespace qel::widgets {

std::optional<WidgetFamily> modelFamily(HostFamily family) {
    switch (family) {
    case HostFamily::systemSmall: return WidgetFamily::systemSmall;
    case HostFamily::systemMedium: return WidgetFamily::systemMedium;
    case HostFamily::systemLarge: return WidgetFamily::systemLarge;
    default: return std::nullopt;
    }
}

}  // namespace qel::widgets
