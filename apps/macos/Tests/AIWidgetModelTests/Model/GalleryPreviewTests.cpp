#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Model/WidgetGalleryPreview.h"
#include "Support/WidgetTree.h"

namespace qel {
namespace {

using test::WidgetFolder;

WidgetDecl widget(std::string id, std::vector<WidgetFamily> families) {
    return {std::move(id), "Title " + id, "", std::move(families), 15};
}

WidgetCatalogApp app(std::string appId, std::vector<WidgetDecl> widgets) {
    return {std::move(appId), "Name", std::nullopt, std::move(widgets)};
}

std::string appId(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "app-%010d", i);
    return id;
}

// All snapshot dates below are chosen around this instant: 08:00 and 09:00 are past, 12:00 is
// still to come.
const time::Instant kNow = *time::parseDateTime("2025-01-01T10:00:00Z");
constexpr auto kSmall = WidgetFamily::systemSmall;

// "example", "branded <appId> <widgetId>" or "render <appId> <widgetId> <date>".
std::string describe(const WidgetGalleryPreview& p) {
    if (const auto* r = std::get_if<WidgetGalleryPreview::Render>(&p.value)) {
        return "render " + r->app.appId + " " + r->widgetId + " " + time::wireTimestamp(r->entry.date);
    }
    if (const auto* b = std::get_if<WidgetGalleryPreview::Branded>(&p.value)) {
        return "branded " + b->app.appId + " " + b->widget.id;
    }
    return "example";
}

// The file name has the small family built in, so a snapshot written here is found only when that
// family is asked for.
void writeSnapshot(const WidgetFolder& folder, const std::string& app, const std::string& widgetId,
                   const std::string& contents) {
    folder.write("snapshots/" + app + "." + widgetId + ".systemSmall.json", contents);
}

TEST(WidgetGalleryPreviewTest, FallsBackFromLiveEntriesToBrandedToExample) {
    WidgetFolder folder;
    const WidgetFiles files = folder.files();
    const auto choose = [&](const std::optional<WidgetCatalogFile>& catalog) {
        return describe(WidgetGalleryPreview::choose(kSmall, catalog, files, kNow));
    };
    EXPECT_EQ(choose(std::nullopt), "example");
    EXPECT_EQ(choose(WidgetCatalogFile{"x", {}}), "example");
    EXPECT_EQ(choose(WidgetCatalogFile{"x", {app(appId(1), {})}}), "example");
    // No widget offers the family: the first app with widgets, its first widget.
    EXPECT_EQ(choose(WidgetCatalogFile{"x", {app(appId(1), {}), app(appId(2), {widget("big", {WidgetFamily::systemLarge})})}}),
              "branded app-0000000002 big");
    // Every candidate unreadable: the first candidate, not the first app's first widget.
    const WidgetCatalogFile catalog{
        "x",
        {app(appId(1), {}), app(appId(2), {widget("big", {WidgetFamily::systemLarge}), widget("one", {kSmall})}),
         app(appId(3), {widget("two", {kSmall})})}};
    EXPECT_EQ(choose(catalog), "branded app-0000000002 one");
    // Broken JSON does not end the search: app 2 is passed over and app 3, with its valid
    // snapshot, is rendered.
    writeSnapshot(folder, appId(2), "one", "{not json");
    writeSnapshot(folder, appId(3), "two", test::snapshotJson(test::entryJson("2025-01-01T12:00:00Z")));
    EXPECT_EQ(choose(catalog), "render app-0000000003 two 2025-01-01T12:00:00.000Z") << "earliest upcoming";
    // Replacing the broken file makes the earlier candidate win again. Of its two past entries the
    // one from 09:00 is chosen and dated 10:00, the current time.
    writeSnapshot(folder, appId(2), "one",
                  test::snapshotJson(test::entryJson("2025-01-01T08:00:00Z") + "," + test::entryJson("2025-01-01T09:00:00Z")));
    EXPECT_EQ(choose(catalog), "render app-0000000002 one 2025-01-01T10:00:00.000Z") << "latest past, dated now";
}

TEST(WidgetGalleryPreviewTest, TriesOnlyTheFirstThirtyTwoCandidates) {
    WidgetFolder folder;
    WidgetCatalogFile catalog{"x", {}};
    for (int i = 1; i <= 40; ++i) catalog.apps.push_back(app(appId(i), {widget("w", {kSmall})}));
    // The only snapshot belongs to candidate 33, just past the limit, so it is not reached and the
    // first candidate is shown branded.
    writeSnapshot(folder, appId(33), "w", test::snapshotJson(test::entryJson("2025-01-01T08:00:00Z")));
    EXPECT_EQ(describe(WidgetGalleryPreview::choose(kSmall, catalog, folder.files(), kNow)), "branded app-0000000001 w");
    // Candidate 32 is the last one tried, so its snapshot is found although 31 before it have
    // none.
    writeSnapshot(folder, appId(32), "w", test::snapshotJson(test::entryJson("2025-01-01T08:00:00Z")));
    EXPECT_EQ(describe(WidgetGalleryPreview::choose(kSmall, catalog, folder.files(), kNow)),
              "render app-0000000032 w 2025-01-01T10:00:00.000Z");
}

}  // namespace
}  // namespace qel
