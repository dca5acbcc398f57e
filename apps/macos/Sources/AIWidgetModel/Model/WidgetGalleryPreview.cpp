/*
 * Chooses a gallery preview in two passes. The first walks the catalogue in file order, gathering
 * widgets that declare the family and noting the first app that has widgets; the second reads
 * their snapshots until one yields a planned entry. Candidates are pointers into the caller's
 * catalogue, used only during the call, while the result holds its own copies.
 */
#include "Model/WidgetGalleryPreview.h"

#include <algorithm>
#include <vector>

namespace qel {

WidgetGalleryPreview WidgetGalleryPreview::choose(WidgetFamily family, const std::optional<WidgetCatalogFile>& catalog,
                                                  const WidgetFiles& files, time::Instant now) {
    if (!catalog) return {Example{}};
    const WidgetCatalogApp* firstWithWidgets = nullptr;
    std::vector<std::pair<const WidgetCatalogApp*, const WidgetDecl*>> candidates;
    for (const WidgetCatalogApp& app : catalog->apps) {
        if (app.widgets.empty()) continue;
        if (firstWithWidgets == nullptr) firstWithWidgets = &app;
        for (const WidgetDecl& widget : app.widgets) {
            if (std::find(widget.families.begin(), widget.families.end(), family) != widget.families.end()) {
                candidates.emplace_back(&app, &widget);
            }
        }
    }
    if (candidates.empty()) {
        if (firstWithWidgets == nullptr) return {Example{}};
        // No widget offers this family, so the branded one does not list it either.
        return {Branded{*firstWithWidgets, firstWithWidgets->widgets.front()}};
    }
    // The cap counts attempts, failed reads included: with 40 candidates the last 8 are never
    // read.
    const std::size_t tried = std::min(candidates.size(), maxCandidates);
    for (std::size_t i = 0; i < tried; ++i) {
        const auto [app, widget] = candidates[i];
        auto read = files.readSnapshot(app->appId, widget->id, family);
        const auto* snapshot = std::get_if<WidgetSnapshot>(&read);
        if (snapshot == nullptr) continue;
        auto planned = WidgetTimelinePlan::entries(snapshot->timeline, now);
        if (planned.empty()) continue;
        // The front entry is the one due now or, when none is due yet, the earliest to come.
        return {Render{*app, widget->id, std::move(planned.front())}};
    }
    return {Branded{*candidates.front().first, *candidates.front().second}};
}

}  // namespace qel
