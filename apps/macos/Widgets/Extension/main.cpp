// QelWidgets: the widget host's requests as a command, answered as one JSON line.
//   QelWidgets --folder DIR --kind QelAppWidget|QelLauncherWidget --family F --now ISO-8601
//              [--selection <appId>/<widgetId>] [--preview] [--scheme light|dark]
//              [--mode fullColor|accented|vibrant] [--request timeline|snapshot|placeholder] [--html DIR]
//   QelWidgets --folder DIR --query all|suggestedEntities|results|defaultResult|entities [--identifiers ID,...]
//   QelWidgets --describe
// A timeline prints {"kind","entries":[...],"policy":{...}}; a snapshot or placeholder {"kind","entry"}.
// A widget asked for a family its configuration does not offer is refused (status 64).
// With --html, each entry's face is also written as a page, DIR/entry-<n>.html (n from 0, in order), at
// the family's card size.
// --query answers the app widget's entity query over the catalog: {"query","entities":[...]}, or
// {"query","entity"} for defaultResult. --describe prints the widget bundle: its widgets in order with
// their configurations.
// The desktop application's URL scheme comes from Info.json beside the program.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "AppWidget.h"
#include "AppWidgetView.h"
#include "Html/WidgetHtml.h"
#include "Launcher.h"
#include "Links/WidgetLink.h"
#include "Style/RenderStyle.h"
#include "WidgetBundle.h"
#include "platform/json/Record.h"
#include "platform/json/Writer.h"

namespace {

using namespace qel;
using namespace qel::widgets;

// Returns the exit status so that main can refuse with a single return statement. Everything goes
// to stderr, which keeps stdout free for the JSON answer.
int usage(const char* why) {
    std::fprintf(stderr, "QelWidgets: %s\n", why);
    std::fputs("usage: QelWidgets --folder DIR --kind KIND --family FAMILY --now DATE [--selection ID] [--preview] "
               "[--scheme light|dark] [--mode fullColor|accented|vibrant] [--request timeline|snapshot|placeholder] "
               "[--html DIR]\n"
               "       QelWidgets --folder DIR --query all|suggestedEntities|results|defaultResult|entities "
               "[--identifiers ID,...]\n"
               "       QelWidgets --describe\n",
               stderr);
    return 64;
}

// Writes into the object the caller has open. Without an accent the key is left out altogether,
// not written as null.
void writeAccent(json::Writer& w, const std::optional<WidgetAccent>& accent) {
    if (!accent) return;
    w.key("accent");
    w.beginObject();
    w.key("red");
    w.number(accent->red);
    w.key("green");
    w.number(accent->green);
    w.key("blue");
    w.number(accent->blue);
    w.endObject();
}

// The "case" key tells a reader which other keys to expect: content brings appId, view and perhaps
// a route, branded brings appName and title, and either may carry an accent. A message has no
// further keys; its name is the case.
void writeState(json::Writer& w, const AppWidgetState& state) {
    w.beginObject();
    if (const auto* c = std::get_if<AppWidgetState::Content>(&state.value)) {
        w.key("case");
        w.string("content");
        w.key("appId");
        w.string(c->appId);
        w.key("view");
        json::encodeValue(c->view, w);
        if (c->route) {
            w.key("route");
            w.string(*c->route);
        }
        writeAccent(w, c->accent);
    } else if (const auto* b = std::get_if<AppWidgetState::Branded>(&state.value)) {
        w.key("case");
        w.string("branded");
        w.key("appName");
        w.string(b->appName);
        w.key("title");
        w.string(b->title);
        writeAccent(w, b->accent);
    } else {
        w.key("case");
        // std::get throws if the variant holds anything but a Message here, so an alternative
        // added to the state needs a branch above this one.
        w.string(messageName(std::get<AppWidgetState::Message>(state.value)));
    }
    w.endObject();
}

void writeAppEntry(json::Writer& w, const AppWidgetEntry& e) {
    w.beginObject();
    w.key("date");
    w.string(time::wireTimestamp(e.date));
    w.key("state");
    writeState(w, e.state);
    w.endObject();
}

void writeLauncherEntry(json::Writer& w, const LauncherEntry& e) {
    w.beginObject();
    w.key("date");
    w.string(time::wireTimestamp(e.date));
    w.key("tiles");
    // Absent tiles and an empty list are different answers: null for the first, [] for the second.
    if (!e.tiles) {
        w.null();
    } else {
        w.beginArray();
        for (const WidgetLauncherTile& t : *e.tiles) {
            w.beginObject();
            w.key("id");
            w.string(t.id);
            w.key("name");
            w.string(t.name);
            if (t.description) {
                w.key("description");
                w.string(*t.description);
            }
            writeAccent(w, t.accent);
            w.key("icon");
            w.beginObject();
            // Only the bitmap's side is printed, not its bytes: an icon of 64 pixels reads
            // {"image":64}. The symbol is written only when there is no image.
            if (t.icon.image) {
                w.key("image");
                w.int64(t.icon.image->pixels);
            } else {
                w.key("symbol");
                w.string(t.icon.symbol);
            }
            w.endObject();
            if (t.url) {
                w.key("url");
                w.string(*t.url);
            }
            w.endObject();
        }
        w.endArray();
    }
    w.endObject();
}

// Adds its key to the object the caller has open, after the entries. The date is written for
// "after" alone, since the other two kinds carry just a default instant.
void writePolicy(json::Writer& w, const ReloadPolicy& p) {
    w.key("policy");
    w.beginObject();
    w.key("kind");
    w.string(p.kind == ReloadPolicy::Kind::never ? "never" : p.kind == ReloadPolicy::Kind::atEnd ? "atEnd" : "after");
    if (p.kind == ReloadPolicy::Kind::after) {
        w.key("date");
        w.string(time::wireTimestamp(p.date));
    }
    w.endObject();
}

// A localization key with its text in the extension's default table.
void writeLocalized(json::Writer& w, std::string_view name, std::string_view key) {
    w.key(name);
    w.beginObject();
    w.key("key");
    w.string(key);
    w.key("text");
    w.string(localized(key));
    w.endObject();
}

// Only the type comes from the argument. The title and the one optional parameter are those of
// AppWidgetIntent, so a widget with a different intent would need its own description here.
void writeIntent(json::Writer& w, std::string_view type) {
    w.beginObject();
    w.key("type");
    w.string(type);
    writeLocalized(w, "title", AppWidgetIntent::titleKey);
    w.key("parameters");
    w.beginArray();
    w.beginObject();
    w.key("name");
    w.string("widget");
    writeLocalized(w, "title", AppWidgetIntent::widgetParameterTitleKey);
    w.key("optional");
    w.boolean(true);
    w.key("entity");
    w.beginObject();
    w.key("type");
    w.string("AppWidgetEntity");
    writeLocalized(w, "typeDisplayName", AppWidgetEntity::typeDisplayNameKey);
    w.key("defaultQuery");
    w.string("AppWidgetQuery");
    w.endObject();
    w.endObject();
    w.endArray();
    w.endObject();
}

// Walks the bundle in its own order, so the output follows QelWidgetBundle::body() without a
// second list to keep in step.
std::string describeBundle() {
    json::Writer w;
    w.beginObject();
    w.key("bundle");
    w.string("QelWidgetBundle");
    w.key("widgets");
    w.beginArray();
    for (const WidgetConfiguration& widget : QelWidgetBundle::body()) {
        w.beginObject();
        w.key("kind");
        w.string(widget.kind);
        w.key("configuration");
        w.string(widget.type == WidgetConfiguration::Type::appIntent ? "appIntent" : "static");
        // A static configuration has an empty intent, so the launcher is described without this
        // key.
        if (!widget.intent.empty()) {
            w.key("intent");
            writeIntent(w, widget.intent);
        }
        w.key("provider");
        w.string(widget.provider);
        w.key("content");
        w.string(widget.content);
        writeLocalized(w, "displayName", widget.displayNameKey);
        writeLocalized(w, "description", widget.descriptionKey);
        w.key("supportedFamilies");
        w.beginArray();
        for (HostFamily family : widget.supportedFamilies) w.string(hostFamilyName(family));
        w.endArray();
        w.key("promptsForUserConfiguration");
        w.boolean(widget.promptsForUserConfiguration);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.take();
}

// Writes the stored names and, under "display", what display() makes of them; the subtitle is left
// out when there is none.
void writeEntity(json::Writer& w, const AppWidgetEntity& entity) {
    w.beginObject();
    w.key("id");
    w.string(entity.id);
    w.key("appName");
    w.string(entity.appName);
    w.key("title");
    w.string(entity.title);
    const AppWidgetEntity::Display display = entity.display();
    w.key("display");
    w.beginObject();
    w.key("title");
    w.string(display.title);
    if (display.subtitle) {
        w.key("subtitle");
        w.string(*display.subtitle);
    }
    w.endObject();
    w.endObject();
}

// Splits at commas and keeps empty pieces between them, but not one after a final comma: "a,,b"
// gives "a", "" and "b", "a," gives just "a", and an empty text gives no identifiers.
std::vector<std::string> splitIdentifiers(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const auto comma = text.find(',');
        // Without a comma find answers npos, and substr then takes the whole rest as the last
        // piece.
        out.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

// The entity query's answer; nothing for a query it does not know.
std::optional<std::string> answerQuery(const ExtensionEnvironment& env, std::string_view query,
                                       const std::optional<std::string>& identifiers) {
    // The object is begun before the query is known to be valid. For an unknown query the
    // half-written text is dropped with the writer, so the caller never sees it.
    json::Writer w;
    w.beginObject();
    w.key("query");
    w.string(query);
    if (query == "defaultResult") {
        w.key("entity");
        // No default entity is still an answer: the key stays and its value is null.
        if (auto entity = AppWidgetQuery::defaultResult(env)) {
            writeEntity(w, *entity);
        } else {
            w.null();
        }
    } else {
        std::vector<AppWidgetEntity> entities;
        // Only "entities" looks at the identifiers; when none were given it asks for an empty
        // list.
        if (query == "all") entities = AppWidgetQuery::all(env);
        else if (query == "suggestedEntities") entities = AppWidgetQuery::suggestedEntities(env);
        else if (query == "results") entities = AppWidgetQuery::results(env);
        else if (query == "entities") entities = AppWidgetQuery::entities(env, splitIdentifiers(identifiers.value_or("")));
        else return std::nullopt;
        w.key("entities");
        w.beginArray();
        for (const AppWidgetEntity& entity : entities) writeEntity(w, entity);
        w.endArray();
    }
    w.endObject();
    return w.take();
}

// One entry's face as a page of its own.
bool writePage(const std::filesystem::path& dir, std::size_t index, const ui::Widget& face, const WidgetContext& context,
               std::string_view kind, time::Instant date) {
    // A host family without a counterpart in the model falls back to the small card, so a size is
    // always at hand.
    const WindowSize size = WidgetCard::size(modelFamily(context.family).value_or(WidgetFamily::systemSmall));
    const Palette palette = Palette::of(RenderEnvironment{std::nullopt, context.colorScheme, context.renderingMode,
                                                          context.family});
    const std::string name = "entry-" + std::to_string(index);
    const std::string title = std::string(kind) + " " + std::string(hostFamilyName(context.family)) + " " + name +
                              " at " + time::wireTimestamp(date);
    const std::string page = html::page(
        title, context.colorScheme, context.renderingMode,
        {{name, {html::card(face, size.width, size.height, name, palette.platform(ui::Paint::Role::windowBackground))}}});
    // The error code keeps a failure from throwing. It is not looked at, because a folder that
    // could not be made shows up below, when the file in it cannot be opened and the stream turns
    // false.
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::ofstream out(dir / (name + ".html"), std::ios::binary | std::ios::trunc);
    out << page;
    return static_cast<bool>(out);
}

}  // namespace

// Reads the arguments, then takes one of three paths: describing the bundle, answering an entity
// query, or producing a widget's entries. The answer is built in memory and printed at the end of
// its path, after the checks, so a refused command leaves stdout empty. The status is 0 for an
// answer, 64 for a refused command and 1 when pages could not be written.
int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    bool preview = false;
    bool describe = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--preview") {
            preview = true;
        } else if (arg == "--describe") {
            describe = true;
        } else if (arg.starts_with("--") && i + 1 < argc) {
            // Takes the next argument as the value whatever it looks like, so "--kind --preview"
            // stores "--preview" as the kind. A repeated option keeps its last value, and an
            // option at the very end without a value is refused below.
            options[std::string(arg.substr(2))] = argv[++i];
        } else {
            return usage("unexpected argument");
        }
    }
    // Comes first because a description needs neither a folder nor a widget.
    if (describe) {
        if (!options.empty() || preview) return usage("--describe takes no other option");
        const std::string out = describeBundle() + "\n";
        std::fputs(out.c_str(), stdout);
        return 0;
    }
    // Presence is tested with count() throughout, since operator[] would insert an empty entry for
    // a missing name and throw off the size check below.
    if (options.count("query")) {
        if (!options.count("folder")) return usage("missing option");
        // Folder and query are known to be present, so counting is enough to find a stray option:
        // --folder, --query and --kind make 3, more than the 2 allowed without --identifiers.
        if (preview || options.size() > (options.count("identifiers") ? 3u : 2u)) return usage("unexpected option");
        if (options.count("identifiers") && options["query"] != "entities") return usage("--identifiers is for --query entities");
        const ExtensionEnvironment env{WidgetFiles::at(options["folder"]), WidgetLink::mainBundleScheme()};
        const auto identifiers =
            options.count("identifiers") ? std::optional<std::string>(options["identifiers"]) : std::nullopt;
        auto answer = answerQuery(env, options["query"], identifiers);
        if (!answer) return usage("unknown query");
        *answer += "\n";
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
    for (const char* required : {"folder", "kind", "family", "now"}) {
        if (!options.count(required)) return usage("missing option");
    }
    // Kind and family must both be known before supports() can be asked, hence the order of these
    // checks.
    const auto widget = QelWidgetBundle::widget(options["kind"]);
    if (!widget) return usage("unknown kind");
    auto family = hostFamilyNamed(options["family"]);
    if (!family) return usage("unknown family");
    // A real family that this widget does not list, such as accessoryInline, gets its own message
    // without the usage text, but the same status as a malformed command.
    if (!widget->supports(*family)) {
        std::fprintf(stderr, "QelWidgets: %s does not offer the family %s\n", options["kind"].c_str(),
                     options["family"].c_str());
        return 64;
    }
    auto now = time::parseDateTime(options["now"]);
    if (!now) return usage("--now is not an ISO 8601 date-time");
    // The scheme and the rendering mode keep their defaults here and are set from the options
    // below.
    WidgetContext context{*family, preview};
    const std::string scheme = options.count("scheme") ? options["scheme"] : "light";
    if (scheme != "light" && scheme != "dark") return usage("unknown colour scheme");
    context.colorScheme = scheme == "dark" ? ColorScheme::dark : ColorScheme::light;
    const std::string mode = options.count("mode") ? options["mode"] : "fullColor";
    if (mode == "fullColor") context.renderingMode = RenderingMode::fullColor;
    else if (mode == "accented") context.renderingMode = RenderingMode::accented;
    else if (mode == "vibrant") context.renderingMode = RenderingMode::vibrant;
    else return usage("unknown rendering mode");
    const std::string request = options.count("request") ? options["request"] : "timeline";
    if (request != "timeline" && request != "snapshot" && request != "placeholder") return usage("unknown request");

    const ExtensionEnvironment env{WidgetFiles::at(options["folder"]), WidgetLink::mainBundleScheme()};
    const std::optional<std::filesystem::path> htmlDir =
        options.count("html") ? std::optional<std::filesystem::path>(options["html"]) : std::nullopt;
    // Starts as true so that a run without --html, or without entries, does not count as a
    // failure.
    bool pagesWritten = true;
    json::Writer w;
    w.beginObject();
    w.key("kind");
    w.string(options["kind"]);
    if (options["kind"] == WidgetKinds::app) {
        AppWidgetIntent intent;
        // The command line gives only the identifier, so both names stay empty. Without
        // --selection the intent is passed on as constructed.
        if (options.count("selection")) intent.widget = AppWidgetEntity{options["selection"], "", ""};
        std::vector<AppWidgetEntry> entries;
        if (request == "timeline") {
            auto t = AppWidgetProvider::timeline(env, intent, context, *now);
            w.key("entries");
            w.beginArray();
            for (const auto& e : t.entries) writeAppEntry(w, e);
            w.endArray();
            writePolicy(w, t.policy);
            // Moved only after the entries have been written out; the page loop below needs them
            // once the timeline is gone.
            entries = std::move(t.entries);
        } else {
            // A placeholder is made without the intent, so --selection has no effect on it.
            entries.push_back(request == "snapshot" ? AppWidgetProvider::snapshot(env, intent, context, *now)
                                                    : AppWidgetProvider::placeholder(env, context, *now));
            w.key("entry");
            writeAppEntry(w, entries.back());
        }
        for (std::size_t i = 0; htmlDir && i < entries.size(); ++i) {
            // writePage stands before the && on purpose: with pagesWritten first, one failed page
            // would short-circuit the call and skip the pages after it.
            pagesWritten = writePage(*htmlDir, i, AppWidgetView::body(entries[i], env, context), context,
                                     WidgetKinds::app, entries[i].date) && pagesWritten;
        }
    } else if (options["kind"] == WidgetKinds::launcher) {
        // Same steps as for the app widget, but the launcher's provider takes no intent, so a
        // selection is not used.
        std::vector<LauncherEntry> entries;
        if (request == "timeline") {
            auto t = LauncherProvider::timeline(env, context, *now);
            w.key("entries");
            w.beginArray();
            for (const auto& e : t.entries) writeLauncherEntry(w, e);
            w.endArray();
            writePolicy(w, t.policy);
            entries = std::move(t.entries);
        } else {
            entries.push_back(request == "snapshot" ? LauncherProvider::snapshot(env, context, *now)
                                                    : LauncherProvider::placeholder(env, context, *now));
            w.key("entry");
            writeLauncherEntry(w, entries.back());
        }
        // The index becomes the page's number, so entry-0.html shows the first entry of the JSON;
        // a snapshot or placeholder gives that one page only.
        for (std::size_t i = 0; htmlDir && i < entries.size(); ++i) {
            pagesWritten = writePage(*htmlDir, i, LauncherWidgetView::body(entries[i], env, context), context,
                                     WidgetKinds::launcher, entries[i].date) && pagesWritten;
        }
    } else {
        // Reached only by a kind that the bundle knows but that has no branch above, as when a
        // widget is added to the bundle alone.
        return usage("unknown kind");
    }
    w.endObject();
    const std::string out = w.take() + "\n";
    std::fputs(out.c_str(), stdout);
    // The JSON has already been printed at this point, so status 1 means a complete answer whose
    // pages are missing in whole or in part.
    if (!pagesWritten) {
        std::fputs("QelWidgets: cannot write the pages\n", stderr);
        return 1;
    }
    return 0;
}
