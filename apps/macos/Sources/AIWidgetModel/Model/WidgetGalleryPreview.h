#pragma once
// What the widget gallery shows for a family: a live entry of some app's widget when one reads, else a
// branded tree of a declared widget, else the built-in example. At most `maxCandidates` snapshot files
// are read per choice.

#include <optional>
#include <string>
#include <variant>

#include "Folder/WidgetFiles.h"
#include "Model/WidgetTimelinePlan.h"

namespace qel {

struct WidgetGalleryPreview {
    struct Render {
        WidgetCatalogApp app;
        std::string widgetId;
        WidgetPlannedEntry entry;
    };
    struct Branded {
        WidgetCatalogApp app;
        WidgetDecl widget;
    };
    struct Example {};

    static constexpr std::size_t maxCandidates = 32;

    std::variant<Render, Branded, Example> value;

    // `catalog` is none when catalog.json is missing or invalid.
    static WidgetGalleryPreview choose(WidgetFamily family, const std::optional<WidgetCatalogFile>& catalog,
                                       const WidgetFiles& files, time::Instant now);
};

}  // namespace qel
