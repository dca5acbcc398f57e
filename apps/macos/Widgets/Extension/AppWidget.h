#pragma once
// The configurable app widget: its configuration (the entity naming one declared widget of one app,
// listed from the catalog) and its timeline provider, which takes every decision about what the widget
// shows. Each call reads the widgets folder afresh and keeps nothing; `now` comes from the caller.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Folder/WidgetFiles.h"
#include "Model/WidgetAccent.h"
#include "WidgetHost.h"

namespace qel::widgets {

// Where the extension's files and links come from: the widgets folder (none when the bundle names
// none) and the desktop application's URL scheme.
struct ExtensionEnvironment {
    std::optional<WidgetFiles> files;
    std::optional<std::string> scheme;
};

struct AppWidgetEntity {
    std::string id;  // "<appId>/<widgetId>"
    std::string appName;
    std::string title;
    friend bool operator==(const AppWidgetEntity&, const AppWidgetEntity&) = default;
};

struct AppWidgetIntent {
    std::optional<AppWidgetEntity> widget;
};

struct AppWidgetQuery {
    // Every (app, declared widget) of the catalog in file order; empty without a readable catalog.
    static std::vector<AppWidgetEntity> all(const ExtensionEnvironment& env);
    // The entities of all() whose id is listed, in all()'s order.
    static std::vector<AppWidgetEntity> entities(const ExtensionEnvironment& env, const std::vector<std::string>& ids);
    static std::optional<AppWidgetEntity> defaultResult(const ExtensionEnvironment& env);
};

// The built-in sample card, as an ordinary widget tree.
struct GallerySample {
    static WidgetNode example(HostFamily family);
};

struct AppWidgetState {
    struct Content {
        std::string appId;
        WidgetNode view;
        std::optional<std::string> route;
        std::optional<WidgetAccent> accent;
    };
    struct Branded {
        std::string appName;
        std::string title;
        std::optional<WidgetAccent> accent;
    };
    enum class Message { example, chooseApp, noApps, gone, unsupportedSize, waiting, unreadable };
    std::variant<Content, Branded, Message> value;
};

struct AppWidgetEntry {
    time::Instant date;
    AppWidgetState state;
};

struct AppWidgetProvider {
    static AppWidgetEntry placeholder(const ExtensionEnvironment& env, const WidgetContext& context, time::Instant now);
    static AppWidgetEntry snapshot(const ExtensionEnvironment& env, const AppWidgetIntent& intent,
                                   const WidgetContext& context, time::Instant now);
    static Timeline<AppWidgetEntry> timeline(const ExtensionEnvironment& env, const AppWidgetIntent& intent,
                                             const WidgetContext& context, time::Instant now);
    // Never empty: one message entry dated now, or one content entry per planned entry.
    static std::vector<AppWidgetEntry> entries(const ExtensionEnvironment& env, const AppWidgetIntent& intent,
                                               HostFamily family, time::Instant now);
    static AppWidgetState gallery(const ExtensionEnvironment& env, HostFamily family, time::Instant now);
};

std::string_view messageName(AppWidgetState::Message message);

}  // namespace qel::widgets
