#pragma once
// The configurable app widget: its configuration (the entity naming one declared widget of one app,
// listed from the catalog) and its timeline provider, which takes every decision about what the widget
// shows. Each call reads the widgets folder afresh and keeps nothing; `now` comes from the caller.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Folder/WidgetFiles.h"
#include "Model/WidgetAccent.h"
#include "WidgetHost.h"

namespace qel::widgets {

// A timeline that could not be read asks again after half an hour.
inline constexpr std::int64_t kRetryMillis = 1800 * 1000;

// Where the extension's files and links come from: the widgets folder (none when the bundle names
// none) and the desktop application's URL scheme.
struct ExtensionEnvironment {
    std::optional<WidgetFiles> files;
    std::optional<std::string> scheme;
};

// One declared widget of one catalog app, as the configuration offers it.
struct AppWidgetEntity {
    static constexpr std::string_view typeDisplayNameKey = "widget.entity.type";
    static std::string typeDisplayName() { return localized(typeDisplayNameKey); }

    // How the picker shows one entity; it has no image.
    struct Display {
        std::string title;
        std::optional<std::string> subtitle;
        friend bool operator==(const Display&, const Display&) = default;
    };

    std::string id;  // "<appId>/<widgetId>"
    std::string appName;
    std::string title;

    // The app's name over the widget's title, both shown as they are: names are not keys to translate.
    Display display() const { return {appName, title}; }
    friend bool operator==(const AppWidgetEntity&, const AppWidgetEntity&) = default;
};

// The app widget's configuration: one optional parameter, the widget to show; it performs nothing.
struct AppWidgetIntent {
    static constexpr std::string_view titleKey = "widget.intent.title";
    static constexpr std::string_view widgetParameterTitleKey = "widget.intent.parameter";
    static std::string title() { return localized(titleKey); }
    static std::string widgetParameterTitle() { return localized(widgetParameterTitleKey); }

    std::optional<AppWidgetEntity> widget;  // nothing until the user picks
};

// The pickable entities, read from the catalog afresh on every call.
struct AppWidgetQuery {
    // Every (app, declared widget) of the catalog in file order; empty without a readable catalog.
    static std::vector<AppWidgetEntity> all(const ExtensionEnvironment& env);
    // The entities of all() whose id is listed, in all()'s order.
    static std::vector<AppWidgetEntity> entities(const ExtensionEnvironment& env, const std::vector<std::string>& ids);
    static std::vector<AppWidgetEntity> suggestedEntities(const ExtensionEnvironment& env) { return all(env); }
    // What the picker offers before the user searches: the suggested entities.
    static std::vector<AppWidgetEntity> results(const ExtensionEnvironment& env) { return suggestedEntities(env); }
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
