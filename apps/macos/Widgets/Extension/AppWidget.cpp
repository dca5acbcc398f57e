/*
 * Turns the widgets folder and the user's pick into the entries the host shows. catalogOf() feeds
 * both the picker queries and the provider. entries() narrows step by step from folder to catalog,
 * pick, app, declaration, size and snapshot, and the first step that fails ends it with a single
 * message. timeline() and ordinary snapshots go through entries(), while placeholders and previews
 * go through gallery(), which does not look at the pick. The functions share no state: the
 * environment and the time are passed in on each call.
 */
#include "AppWidget.h"

#include <algorithm>

#include "Links/WidgetLink.h"
#include "Model/WidgetGalleryPreview.h"
#include "Model/WidgetTimelinePlan.h"

namespace qel::widgets {

namespace {

// A missing folder and a failed read both come back as nothing, so a caller that must tell them
// apart has to look at env.files itself.
std::optional<WidgetCatalogFile> catalogOf(const ExtensionEnvironment& env) {
    if (!env.files) return std::nullopt;
    auto read = env.files->readCatalog();
    if (auto* catalog = std::get_if<WidgetCatalogFile>(&read)) return std::move(*catalog);
    return std::nullopt;
}

AppWidgetEntry message(time::Instant now, AppWidgetState::Message m) { return {now, {m}}; }

}  // namespace

std::vector<AppWidgetEntity> AppWidgetQuery::all(const ExtensionEnvironment& env) {
    std::vector<AppWidgetEntity> out;
    auto catalog = catalogOf(env);
    if (!catalog) return out;
    for (const WidgetCatalogApp& app : catalog->apps) {
        // The id joins both halves with a slash: app notes with widget today gives notes/today,
        // and entries() later gets the halves back through WidgetSelection::fromId.
        for (const WidgetDecl& widget : app.widgets) out.push_back({app.appId + "/" + widget.id, app.name, widget.title});
    }
    return out;
}

std::vector<AppWidgetEntity> AppWidgetQuery::entities(const ExtensionEnvironment& env,
                                                      const std::vector<std::string>& ids) {
    std::vector<AppWidgetEntity> out;
    // Walks the catalog, not the ids, so an id that is no longer declared is dropped and an id
    // listed twice does not repeat its entity.
    for (AppWidgetEntity& entity : all(env)) {
        if (std::find(ids.begin(), ids.end(), entity.id) != ids.end()) out.push_back(std::move(entity));
    }
    return out;
}

std::optional<AppWidgetEntity> AppWidgetQuery::defaultResult(const ExtensionEnvironment& env) {
    auto entities = all(env);
    if (entities.empty()) return std::nullopt;
    return entities.front();
}

WidgetNode GallerySample::example(HostFamily family) {
    using N = WidgetNode;
    std::vector<WidgetNode> heading;
    heading.push_back({N::Symbol{"note.text", 15.0, WidgetColor::accent}});
    heading.push_back({N::Text{localized("widget.sample.title"), WidgetTextStyle::headline, std::nullopt, std::nullopt, 1}});
    std::vector<WidgetNode> children;
    children.push_back({N::Hstack{WidgetHstackAlignment::center, std::move(heading), 6.0, std::nullopt, std::nullopt}});
    children.push_back(
        {N::Text{localized("widget.sample.count"), WidgetTextStyle::title2, WidgetFontWeight::bold, std::nullopt, 1}});
    if (family != HostFamily::systemSmall) {
        children.push_back({N::Divider{}});
        children.push_back({N::List{{
            WidgetListRow{localized("widget.sample.row1"), std::nullopt, "circle", std::nullopt, std::nullopt},
            WidgetListRow{localized("widget.sample.row2"), std::nullopt, "circle", std::nullopt, std::nullopt},
            WidgetListRow{localized("widget.sample.row3"), std::nullopt, "checkmark.circle.fill", std::nullopt,
                          WidgetColor::success},
        }}});
    }
    children.push_back({N::Spacer{0.0}});
    return {N::Vstack{WidgetVstackAlignment::leading, std::move(children), 8.0, std::nullopt, std::nullopt}};
}

std::vector<AppWidgetEntry> AppWidgetProvider::entries(const ExtensionEnvironment& env, const AppWidgetIntent& intent,
                                                       HostFamily hostFamily, time::Instant now) {
    using M = AppWidgetState::Message;
    if (!env.files) return {message(now, M::noApps)};
    auto catalog = catalogOf(env);
    if (!catalog) return {message(now, M::noApps)};
    // Nothing picked and an id that fromId cannot turn into a selection are handled alike below.
    auto selection = intent.widget ? WidgetSelection::fromId(intent.widget->id) : std::nullopt;
    if (!selection) {
        // A catalog whose apps declare no widgets counts as having no apps, since there would be
        // nothing to pick.
        const bool anyWidget = std::any_of(catalog->apps.begin(), catalog->apps.end(),
                                           [](const WidgetCatalogApp& app) { return !app.widgets.empty(); });
        return {message(now, anyWidget ? M::chooseApp : M::noApps)};
    }
    // The pick can be older than this catalog, so its app or its widget may have left since;
    // either case gives gone.
    auto app = std::find_if(catalog->apps.begin(), catalog->apps.end(),
                            [&](const WidgetCatalogApp& a) { return a.appId == selection->appId; });
    if (app == catalog->apps.end()) return {message(now, M::gone)};
    auto decl = std::find_if(app->widgets.begin(), app->widgets.end(),
                             [&](const WidgetDecl& w) { return w.id == selection->widgetId; });
    if (decl == app->widgets.end()) return {message(now, M::gone)};
    auto family = modelFamily(hostFamily);
    // A host size without a model counterpart fails here too, and that test must come first
    // because the find dereferences family.
    if (!family || std::find(decl->families.begin(), decl->families.end(), *family) == decl->families.end()) {
        return {message(now, M::unsupportedSize)};
    }
    auto read = env.files->readSnapshot(selection->appId, selection->widgetId, *family);
    if (const auto* failure = std::get_if<WidgetFiles::ReadFailure>(&read)) {
        // A missing snapshot means waiting; the other read failures mean unreadable.
        return {message(now, *failure == WidgetFiles::ReadFailure::missing ? M::waiting : M::unreadable)};
    }
    auto planned = WidgetTimelinePlan::entries(std::get<WidgetSnapshot>(read).timeline, now);
    // An empty plan becomes a message so that the result keeps at least one entry; timeline()
    // calls front() without checking.
    if (planned.empty()) return {message(now, M::unreadable)};
    const auto accent = app->accent();
    std::vector<AppWidgetEntry> out;
    out.reserve(planned.size());
    for (WidgetPlannedEntry& p : planned) {
        // The app id and accent are copied into each entry, while view and route are moved out of
        // the plan, which is not used again.
        out.push_back({p.date, {AppWidgetState::Content{selection->appId, std::move(p.view), std::move(p.route), accent}}});
    }
    return out;
}

AppWidgetState AppWidgetProvider::gallery(const ExtensionEnvironment& env, HostFamily hostFamily, time::Instant now) {
    auto family = modelFamily(hostFamily);
    if (!env.files || !family) return {AppWidgetState::Message::example};
    auto preview = WidgetGalleryPreview::choose(*family, catalogOf(env), *env.files, now);
    if (auto* render = std::get_if<WidgetGalleryPreview::Render>(&preview.value)) {
        return {AppWidgetState::Content{render->app.appId, std::move(render->entry.view), std::move(render->entry.route),
                                        render->app.accent()}};
    }
    if (auto* branded = std::get_if<WidgetGalleryPreview::Branded>(&preview.value)) {
        return {AppWidgetState::Branded{branded->app.name, branded->widget.title, branded->app.accent()}};
    }
    return {AppWidgetState::Message::example};
}

AppWidgetEntry AppWidgetProvider::placeholder(const ExtensionEnvironment& env, const WidgetContext& context,
                                              time::Instant now) {
    return {now, gallery(env, context.family, now)};
}

AppWidgetEntry AppWidgetProvider::snapshot(const ExtensionEnvironment& env, const AppWidgetIntent& intent,
                                           const WidgetContext& context, time::Instant now) {
    // A preview does not look at intent, so it shows gallery content even when a widget is already
    // picked.
    if (context.isPreview) return {now, gallery(env, context.family, now)};
    auto all = entries(env, intent, context.family, now);
    if (all.empty()) return message(now, AppWidgetState::Message::waiting);
    return std::move(all.front());
}

Timeline<AppWidgetEntry> AppWidgetProvider::timeline(const ExtensionEnvironment& env, const AppWidgetIntent& intent,
                                                     const WidgetContext& context, time::Instant now) {
    Timeline<AppWidgetEntry> out{entries(env, intent, context.family, now), ReloadPolicy::never()};
    // Looking at the first entry is enough: entries() returns either one message or content
    // entries alone, never a mix.
    const bool content = std::holds_alternative<AppWidgetState::Content>(out.entries.front().state.value);
    if (!content) {
        // Messages ask again after the retry delay: with now at 1,000,000 ms the next request
        // falls at 2,800,000 ms.
        out.policy = ReloadPolicy::after(time::Instant{now.unixMillis + kRetryMillis});
    } else {
        // A single content entry has no later view to move on to, so no reload is asked for; with
        // several, the host asks again at the end of the list.
        out.policy = out.entries.size() == 1 ? ReloadPolicy::never() : ReloadPolicy::atEnd();
    }
    return out;
}

std::string_view messageName(AppWidgetState::Message message) {
    // Without a default label a compiler can warn when a new enumerator has no case here; the
    // empty string is left for values outside the enumeration.
    switch (message) {
    case AppWidgetState::Message::example: return "example";
    case AppWidgetState::Message::chooseApp: return "chooseApp";
    case AppWidgetState::Message::noApps: return "noApps";
    case AppWidgetState::Message::gone: return "gone";
    case AppWidgetState::Message::unsupportedSize: return "unsupportedSize";
    case AppWidgetState::Message::waiting: return "waiting";
    case AppWidgetState::Message::unreadable: return "unreadable";
    }
    return "";
}

}  // namespace qel::widgets
