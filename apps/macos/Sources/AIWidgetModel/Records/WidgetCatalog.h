/*
 * Declares plain records, each with a members() table that ties its fields to JSON names and
 * limits; the JSON codec for a record is built from that table. Records nest: the sync record and
 * the catalogue file hold catalogue apps, which hold widget declarations, so a limit changed in an
 * inner table applies in both outer formats. Limits live in the tables and not in the fields, so a
 * record filled in by code can hold values that its own table rules out.
 */
#pragma once
// What the desktop application writes for the widgets extension: the catalog's apps and the widgets
// each declares, the launcher's apps, one snapshot per app, widget and family, and two whole-state
// formats (sync, placed instances) that only the desktop application reads and writes. Every record is
// strict; the two file envelopes (catalog.json, launcher.json) ignore members they do not declare.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Records/WidgetTimeline.h"

namespace qel {

// A forward declaration is enough to declare the accent() methods; code that calls them must
// include Model/WidgetAccent.h for the complete type.
struct WidgetAccent;

struct WidgetDecl {
    std::string id;
    std::string title;
    std::string description;
    // At least one family is required, and the upper bound of 3 equals the number of WidgetFamily
    // cases; a new family needs this bound raised.
    std::vector<WidgetFamily> families;
    // The default of 0 lies outside the permitted 15 to 1440 (a quarter of an hour to a day), so
    // code that builds a declaration has to set it.
    std::int64_t refreshMinutes = 0;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetDecl::id>("id", widget_rules::kWidgetId), field<&WidgetDecl::title>("title", Text{1, 64}),
                     field<&WidgetDecl::description>("description", Text{0, 200}),
                     field<&WidgetDecl::families>("families", Items{1, 3, true}),
                     field<&WidgetDecl::refreshMinutes>("refreshMinutes", Int{15, 1440}));
    }
};
// Stops each including source from instantiating the codec itself. The matching instantiation is
// in WidgetCatalog.cpp; a new record needs both lines, or its users can fail to link.
extern template struct json::Codec<WidgetDecl>;

struct WidgetCatalogApp {
    // The rule leaves length to the pattern, which fixes it: "app-" and ten lower-case letters or
    // digits, 14 characters in all.
    std::string appId;
    std::string name;
    std::optional<std::string> accentColor;
    // May be empty: an app without widgets is still a valid catalogue entry, and the gallery
    // preview skips it.
    std::vector<WidgetDecl> widgets;
    // Nothing without an accent colour.
    std::optional<WidgetAccent> accent() const;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetCatalogApp::appId>("appId", widget_rules::kAppId),
                     field<&WidgetCatalogApp::name>("name", Text{1, 64}),
                     field<&WidgetCatalogApp::accentColor>("accentColor", widget_rules::kAccentColor),
                     field<&WidgetCatalogApp::widgets>("widgets", Items{0, 16}));
    }
};
extern template struct json::Codec<WidgetCatalogApp>;

struct WidgetLauncherApp {
    std::string appId;
    std::string name;
    std::optional<std::string> accentColor;
    // Valid revisions start at 1, so the default 0 marks a record whose revision was not filled
    // in.
    std::int64_t iconRevision = 0;
    std::optional<std::string> description;
    std::optional<WidgetAccent> accent() const;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetLauncherApp::appId>("appId", widget_rules::kAppId),
                     field<&WidgetLauncherApp::name>("name", Text{1, 64}),
                     field<&WidgetLauncherApp::accentColor>("accentColor", widget_rules::kAccentColor),
                     field<&WidgetLauncherApp::iconRevision>("iconRevision", Int{1, json::kMaxInt}),
                     field<&WidgetLauncherApp::description>("description", Text{0, 500}));
    }
};
extern template struct json::Codec<WidgetLauncherApp>;

struct WidgetSnapshot {
    // Kept as the text read, at most 64 long; whoever needs an instant has to parse it.
    std::string generatedAt;
    WidgetTimeline timeline;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetSnapshot::generatedAt>("generatedAt", DateTime{widget_rules::kDateMaxLength}),
                     field<&WidgetSnapshot::timeline>("timeline"));
    }
};
extern template struct json::Codec<WidgetSnapshot>;

struct WidgetInstance {
    // Any text of 1 to 128 is accepted; the table does not tie it to the names in WidgetKinds.
    std::string kind;
    WidgetFamily family = WidgetFamily::systemSmall;
    // This and widgetId are optional independently of each other: the table has no rule that one
    // requires the other, so a reader must test both.
    std::optional<std::string> appId;
    std::optional<std::string> widgetId;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetInstance::kind>("kind", Text{1, 128}), field<&WidgetInstance::family>("family"),
                     field<&WidgetInstance::appId>("appId", widget_rules::kAppId),
                     field<&WidgetInstance::widgetId>("widgetId", widget_rules::kWidgetId));
    }
};
extern template struct json::Codec<WidgetInstance>;

struct WidgetSync {
    std::vector<WidgetCatalogApp> catalog;
    // An example key is "app-abc1234567/clock/systemSmall". The pattern checks the key's shape
    // only; the table does not require the app or widget it names to appear in the catalog member.
    std::map<std::string, WidgetSnapshot> snapshots;  // by "<appId>/<widgetId>/<family>"
    // Capped at 16 apps, while the catalog above takes up to 256, so the two lists need not name
    // the same apps.
    std::vector<WidgetLauncherApp> launcher;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetSync::catalog>("catalog", Items{0, 256}),
                     field<&WidgetSync::snapshots>("snapshots", Keys{WidgetContract::snapshotKeyPattern}),
                     field<&WidgetSync::launcher>("launcher", Items{0, WidgetContract::launcherMaxApps}));
    }
};
extern template struct json::Codec<WidgetSync>;

struct WidgetInstancesRequest {
    // An empty list is valid and says that no widget is placed; the limit is 128.
    std::vector<WidgetInstance> instances;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetInstancesRequest::instances>("instances", Items{0, 128}));
    }
};
extern template struct json::Codec<WidgetInstancesRequest>;

// catalog.json: neither the number of apps nor writtenAt is checked here; each app is strict.
struct WidgetCatalogFile {
    // Plain text without a date rule, unlike generatedAt in a snapshot, so code must not assume
    // that it parses.
    std::string writtenAt;
    std::vector<WidgetCatalogApp> apps;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetCatalogFile::writtenAt>("writtenAt"), field<&WidgetCatalogFile::apps>("apps"));
    }
};
extern template struct json::Codec<WidgetCatalogFile>;

// launcher.json: any number of apps, each strict.
struct WidgetLauncherFile {
    // No limit of 16 applies here, unlike the launcher list in the sync record, so a reader that
    // shows icons has to stop at its layout's capacity.
    std::vector<WidgetLauncherApp> apps;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetLauncherFile::apps>("apps"));
    }
};
extern template struct json::Codec<WidgetLauncherFile>;

}  // namespace qel
