// QelWidgets run as the widget host would ask it, on widgets folders laid out per case: every rule of
// the app widget's decision with its reload policy, the gallery, and the launcher's policies.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;

// The present moment for the runs that name it, fixed so that expected output can be compared as
// whole strings. The program writes it back with milliseconds: "10:30:00Z" appears in the answers
// as "10:30:00.000Z".
const std::string kNow = "2025-01-01T10:30:00Z";
// Asking again thirty minutes after kNow, 10:30 to 11:00. The expected timelines carry it where
// there is no content to show yet, so the two constants must be changed together.
const std::string kAfter = R"("policy":{"kind":"after","date":"2025-01-01T11:00:00.000Z"})";

// One widgets folder on disk and the two ways to run the program on it. run() suits comparisons of
// the output alone; bare() hands back status, output and error text for the cases that check a
// refusal.
class Folder {
public:
    // The widgets folder exists from the start but is empty, so a case without files tests a
    // missing catalog and not a missing folder.
    Folder() { fs::create_directories(scratch_.path() / "widgets"); }
    // Takes a path below the widgets folder, with or without folders in it. Writing the same path
    // again replaces the contents, which the launcher test relies on when it grows its list.
    void write(const std::string& relative, const std::string& contents) const {
        const fs::path p = scratch_.path() / "widgets" / relative;
        // An output stream does not create folders: "icons/app-0000000000.svg" needs "icons" made
        // first.
        fs::create_directories(p.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the contents are on
        // disk before the program is run.
        std::ofstream(p, std::ios::binary) << contents;
    }
    std::string widgets() const { return (scratch_.path() / "widgets").string(); }

    // The program's output line, without its line feed.
    std::string run(std::vector<std::string> args) const {
        // The clock comes first and the case's arguments follow it, so callers of run() must not
        // pass --now themselves.
        std::vector<std::string> argv{QEL_WIDGETS, "--now", kNow};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto run = qel::testing::runProgram(argv, {}, scratch_.path());
        // Failures are returned as text instead of asserted here. The caller's comparison then
        // fails under its own case name and shows what came back.
        if (!run.started) return "(did not start)";
        std::string result = run.out;
        // Takes off a single line feed; a second one would stay and make the comparison fail.
        if (!result.empty() && result.back() == '\n') result.pop_back();
        return run.status == 0 ? result : "(failed) " + result;
    }

    // A run with the arguments as given, no --now added.
    qel::testing::ProgramRun bare(std::vector<std::string> args) const {
        // The program's path has to be the first argument. The vector was taken by value, so the
        // insertion does not reach the caller's list.
        args.insert(args.begin(), QEL_WIDGETS);
        return qel::testing::runProgram(args, {}, scratch_.path());
    }

private:
    qel::testing::ScratchFolder scratch_{"qel-widgets-program"};
};

// Two apps: the first declares no widgets, the second has "today" in small and large and "week" in
// small only. Neither offers medium, which the unsupported size case needs. The accent #FFCC00 is
// expected back as fractions of 255: FF is 1, CC is 204/255 = 0.8, 00 is 0.
const std::string kProgramCatalog =
    R"({"writtenAt":"x","apps":[{"appId":"app-0000000001","name":"Empty","widgets":[]},)"
    R"({"appId":"app-0123456789","name":"Weather","accentColor":"#FFCC00","widgets":[)"
    R"({"id":"today","title":"Today","description":"","families":["systemSmall","systemLarge"],"refreshMinutes":30},)"
    R"({"id":"week","title":"Week","description":"","families":["systemSmall"],"refreshMinutes":30}]}]})";

// One planned entry whose text also forms its route: "nine" gives the text "nine" and the route
// "/nine". The text goes into the JSON unescaped, so it must not hold quotes or backslashes.
std::string catalogEntry(const std::string& date, const std::string& text) {
    return R"({"date":")" + date + R"(","view":{"type":"text","text":")" + text + R"("},"route":"/)" + text + R"("})";
}

// Wraps entries already joined with commas, and keeps them in the order given, so a case can plan
// them out of time order.
std::string snapshot(const std::string& entries) {
    return R"({"generatedAt":"2025-01-01T00:00:00Z","timeline":{"entries":[)" + entries + "]}}";
}

// The arguments for the app widget. An empty selection leaves the option out altogether, which is
// how a case says that nothing was chosen.
std::vector<std::string> app(const Folder& f, const std::string& family, const std::string& selection) {
    std::vector<std::string> args{"--folder", f.widgets(), "--kind", "QelAppWidget", "--family", family};
    if (!selection.empty()) {
        args.push_back("--selection");
        args.push_back(selection);
    }
    return args;
}

// The expected timeline for a state that carries nothing but its name: one entry dated now, then
// the reload at 11:00.
std::string single(const std::string& state) {
    return R"({"kind":"QelAppWidget","entries":[{"date":"2025-01-01T10:30:00.000Z","state":{"case":")" + state +
           R"("}}],)" + kAfter + "}";
}

// The cases follow the order of the rules: a readable catalog, a selection, the app and widget
// still listed, the family declared, a snapshot present, a snapshot readable. An earlier rule
// hides the later ones. With no selection and no app declaring widgets, for example, the answer is
// noApps and not chooseApp.
TEST(WidgetsProgramTest, AppWidgetDecidesItsStateByTheFirstRuleThatApplies) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string family;
        std::string selection;
        std::string expected;
    };
    // A snapshot is found by app, widget and family, joined with dots. A snapshot for another
    // family would leave the small widget waiting.
    const std::string today = "snapshots/app-0123456789.today.systemSmall.json";
    // In the last case entries are planned for 12:00, 9:00 and 11:00, in that order. At 10:30 the
    // nine o'clock entry is the latest one already due, so it comes first and is dated 10:30;
    // 11:00 and 12:00 follow in time order with the policy atEnd. A single due entry has nothing
    // after it, so its policy is never.
    const Case cases[] = {
        {"no catalog", {}, "systemSmall", "app-0123456789/today", single("noApps")},
        {"an invalid catalog", {{"catalog.json", "{}"}}, "systemSmall", "app-0123456789/today", single("noApps")},
        {"nothing chosen", {{"catalog.json", kProgramCatalog}}, "systemSmall", "", single("chooseApp")},
        {"a selection that does not read", {{"catalog.json", kProgramCatalog}}, "systemSmall", "app-0123456789/Today",
         single("chooseApp")},
        {"nothing chosen, no app declares widgets",
         {{"catalog.json", R"({"writtenAt":"x","apps":[{"appId":"app-0000000001","name":"E","widgets":[]}]})"}},
         "systemSmall", "", single("noApps")},
        {"the app left the catalog", {{"catalog.json", kProgramCatalog}}, "systemSmall", "app-9999999999/today", single("gone")},
        {"the widget left the app", {{"catalog.json", kProgramCatalog}}, "systemSmall", "app-0123456789/month", single("gone")},
        {"a family the widget does not declare", {{"catalog.json", kProgramCatalog}}, "systemMedium", "app-0123456789/today",
         single("unsupportedSize")},
        {"no snapshot yet", {{"catalog.json", kProgramCatalog}}, "systemSmall", "app-0123456789/today", single("waiting")},
        {"an invalid snapshot", {{"catalog.json", kProgramCatalog}, {today, "{}"}}, "systemSmall", "app-0123456789/today",
         single("unreadable")},
        {"one planned entry",
         {{"catalog.json", kProgramCatalog}, {today, snapshot(catalogEntry("2025-01-01T09:00:00Z", "nine"))}},
         "systemSmall",
         "app-0123456789/today",
         R"({"kind":"QelAppWidget","entries":[{"date":"2025-01-01T10:30:00.000Z","state":{"case":"content","appId":"app-0123456789",)"
         R"("view":{"type":"text","text":"nine"},"route":"/nine","accent":{"red":1,"green":0.8,"blue":0}}}],"policy":{"kind":"never"}})"},
        {"three planned entries",
         {{"catalog.json", kProgramCatalog},
          {today, snapshot(catalogEntry("2025-01-01T12:00:00Z", "noon") + "," + catalogEntry("2025-01-01T09:00:00Z", "nine") + "," +
                           catalogEntry("2025-01-01T11:00:00Z", "eleven"))}},
         "systemSmall",
         "app-0123456789/today",
         R"({"kind":"QelAppWidget","entries":[)"
         R"({"date":"2025-01-01T10:30:00.000Z","state":{"case":"content","appId":"app-0123456789","view":{"type":"text","text":"nine"},"route":"/nine","accent":{"red":1,"green":0.8,"blue":0}}},)"
         R"({"date":"2025-01-01T11:00:00.000Z","state":{"case":"content","appId":"app-0123456789","view":{"type":"text","text":"eleven"},"route":"/eleven","accent":{"red":1,"green":0.8,"blue":0}}},)"
         R"({"date":"2025-01-01T12:00:00.000Z","state":{"case":"content","appId":"app-0123456789","view":{"type":"text","text":"noon"},"route":"/noon","accent":{"red":1,"green":0.8,"blue":0}}}],)"
         R"("policy":{"kind":"atEnd"}})"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that no catalog or snapshot is left over from the case
        // before.
        Folder f;
        for (const auto& [path, contents] : c.files) f.write(path, contents);
        EXPECT_EQ(f.run(app(f, c.family, c.selection)), c.expected) << c.name;
    }
}

// The same arguments are run three times while the folder and the preview flag change. A snapshot
// request answers with one "entry" and no policy, unlike a timeline's "entries".
TEST(WidgetsProgramTest, PreviewSnapshotsShowTheGallery) {
    Folder f;
    auto args = app(f, "systemSmall", "app-0123456789/today");
    // The preview flag has to stay last, because the final step removes it with pop_back.
    args.insert(args.end(), {"--request", "snapshot", "--preview"});
    EXPECT_EQ(f.run(args), R"({"kind":"QelAppWidget","entry":{"date":"2025-01-01T10:30:00.000Z","state":{"case":"example"}}})");
    f.write("catalog.json", kProgramCatalog);
    // With a catalog the preview changes from the plain example to the app's name, the widget's
    // title and the accent. It needs no snapshot file, as none is written in this test.
    EXPECT_EQ(f.run(args),
              R"({"kind":"QelAppWidget","entry":{"date":"2025-01-01T10:30:00.000Z","state":{"case":"branded","appName":"Weather","title":"Today","accent":{"red":1,"green":0.8,"blue":0}}}})");
    // Without the preview flag the same folder gives the state of the chosen widget. The catalog
    // lists it but it has no snapshot, hence waiting.
    args.pop_back();
    EXPECT_EQ(f.run(args), R"({"kind":"QelAppWidget","entry":{"date":"2025-01-01T10:30:00.000Z","state":{"case":"waiting"}}})")
        << "not a preview: the configured widget";
}

// The folder goes through three stages: no list, an empty list, six apps. The first timeline asks
// to be reloaded at 11:00; the two with a list that reads have the policy never.
TEST(WidgetsProgramTest, LauncherReloadsOnlyWithoutAReadableList) {
    // Returns the program's line through run(), so the clock is the fixed one here too.
    const auto launcher = [](const Folder& f, const std::string& family, bool preview, const std::string& request) {
        std::vector<std::string> args{"--folder", f.widgets(), "--kind", "QelLauncherWidget", "--family", family,
                                      "--request", request};
        if (preview) args.push_back("--preview");
        return f.run(args);
    };
    Folder f;
    EXPECT_EQ(launcher(f, "systemSmall", false, "timeline"),
              R"({"kind":"QelLauncherWidget","entries":[{"date":"2025-01-01T10:30:00.000Z","tiles":null}],)" + kAfter + "}");
    // With no list on disk a preview still shows sample tiles. One tile is looked for, so the test
    // does not depend on the rest of the samples.
    const std::string preview = launcher(f, "systemSmall", true, "snapshot");
    EXPECT_NE(preview.find(R"("id":"sample-15","name":"Calculator")"), std::string::npos) << preview;

    // An empty list shows the same null tiles as a missing one; the policy alone tells them apart.
    f.write("launcher.json", R"({"apps":[]})");
    EXPECT_EQ(launcher(f, "systemSmall", false, "timeline"),
              R"({"kind":"QelLauncherWidget","entries":[{"date":"2025-01-01T10:30:00.000Z","tiles":null}],"policy":{"kind":"never"}})");

    // Six apps are more than the small grid takes. The single digit ends a ten-character id,
    // app-0000000000 to app-0000000005, so the count must stay below eleven to keep that length.
    std::string apps;
    for (int i = 0; i < 6; ++i) {
        apps += std::string(i ? "," : "") + R"({"appId":"app-000000000)" + std::to_string(i) + R"(","name":"A)" +
                std::to_string(i) + R"(","iconRevision":1})";
    }
    f.write("launcher.json", R"({"apps":[)" + apps + "]}");
    // The first app's icon file holds no SVG. The tile checked below is A3, which has no icon file
    // at all and shows the symbol app.fill.
    f.write("icons/app-0000000000.svg", "not markup");
    const std::string small = launcher(f, "systemSmall", false, "timeline");
    // The text looked for ends with the array's closing bracket, so A3 must be the last tile as
    // well as present.
    EXPECT_NE(small.find(R"({"id":"app-0000000003","name":"A3","icon":{"symbol":"app.fill"}}])"), std::string::npos)
        << "the first four apps fill the small grid: " << small;
    EXPECT_EQ(small.find("app-0000000004"), std::string::npos);
    EXPECT_NE(small.find(R"("policy":{"kind":"never"})"), std::string::npos);
}

// Both widgets accept small, medium and large and refuse the other four families. Acceptance is
// judged by the status alone, since what is shown depends on the folder's files.
TEST(WidgetsProgramTest, EachWidgetIsAskedOnlyForTheFamiliesItsConfigurationOffers) {
    Folder f;
    f.write("catalog.json", kProgramCatalog);
    // The loop variables are strings and not character pointers, so that the messages below can be
    // put together with +.
    for (const std::string kind : {"QelAppWidget", "QelLauncherWidget"}) {
        for (const std::string family : {"systemSmall", "systemMedium", "systemLarge"}) {
            const auto r = f.bare({"--folder", f.widgets(), "--kind", kind, "--family", family, "--now", kNow});
            EXPECT_EQ(r.status, 0) << kind << " " << family << ": " << r.err;
        }
        for (const std::string family : {"systemExtraLarge", "accessoryCircular", "accessoryRectangular", "accessoryInline"}) {
            // The refusal must be the same for the three requests, so a placeholder cannot get
            // past the family check.
            for (const std::string request : {"timeline", "snapshot", "placeholder"}) {
                const auto r = f.bare({"--folder", f.widgets(), "--kind", kind, "--family", family, "--now", kNow,
                                       "--request", request});
                EXPECT_EQ(r.status, 64) << kind << " " << family << " " << request;
                // A refused run leaves its output empty and explains itself on the error stream
                // only.
                EXPECT_EQ(r.out, "") << kind << " " << family << " " << request;
                EXPECT_EQ(r.err, "QelWidgets: " + kind + " does not offer the family " + family + "\n");
            }
        }
    }
}

// The description is compared as one whole line, so the order of widgets and members and the
// closing line feed count too. A change to a title, a key or the families has to be made here as
// well.
TEST(WidgetsProgramTest, DescribesTheBundleAppWidgetFirst) {
    Folder f;
    const auto r = f.bare({"--describe"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"bundle":"QelWidgetBundle","widgets":[)"
              R"({"kind":"QelAppWidget","configuration":"appIntent","intent":{"type":"AppWidgetIntent",)"
              R"("title":{"key":"widget.intent.title","text":"Choose Widget"},"parameters":[{"name":"widget",)"
              R"("title":{"key":"widget.intent.parameter","text":"Widget"},"optional":true,"entity":{"type":"AppWidgetEntity",)"
              R"("typeDisplayName":{"key":"widget.entity.type","text":"App Widget"},"defaultQuery":"AppWidgetQuery"}}]},)"
              R"("provider":"AppWidgetProvider","content":"AppWidgetView",)"
              R"("displayName":{"key":"widget.displayName","text":"Qel App"},)"
              R"("description":{"key":"widget.description","text":"Shows a widget of one of your Qel apps."},)"
              R"("supportedFamilies":["systemSmall","systemMedium","systemLarge"],"promptsForUserConfiguration":true},)"
              R"({"kind":"QelLauncherWidget","configuration":"static","provider":"LauncherProvider","content":"LauncherWidgetView",)"
              R"("displayName":{"key":"launcher.displayName","text":"Qel Apps"},)"
              R"("description":{"key":"launcher.description","text":"Opens your Qel apps."},)"
              R"("supportedFamilies":["systemSmall","systemMedium","systemLarge"],"promptsForUserConfiguration":false}]})"
              "\n");
    // Describing reads no widgets folder, and naming one is refused with status 64.
    EXPECT_EQ(f.bare({"--describe", "--folder", f.widgets()}).status, 64);
}

// The same queries are asked first with no catalog and then with one, in one folder. Comparisons
// here include the line feed, because bare() keeps it.
TEST(WidgetsProgramTest, TheEntityQueryListsEveryDeclaredWidgetInCatalogOrder) {
    // Without identifiers the option is left out. On failure the error text is returned, so a
    // refused query shows its reason in the comparison.
    const auto query = [](const Folder& f, const std::string& name, const std::string& identifiers = "") {
        std::vector<std::string> args{"--folder", f.widgets(), "--query", name};
        if (!identifiers.empty()) args.insert(args.end(), {"--identifiers", identifiers});
        const auto r = f.bare(args);
        return r.status == 0 ? r.out : "(failed) " + r.err;
    };
    Folder f;
    // No catalog: nothing to pick and no default.
    for (const std::string name : {"all", "suggestedEntities", "results"}) {
        EXPECT_EQ(query(f, name), R"({"query":")" + name + R"(","entities":[]})" + "\n");
    }
    // The default is a single "entity", null when there is none; the other queries answer with an
    // "entities" array, empty in that case.
    EXPECT_EQ(query(f, "defaultResult"), R"({"query":"defaultResult","entity":null})" "\n");
    EXPECT_EQ(query(f, "entities", "app-0123456789/today"), R"({"query":"entities","entities":[]})" "\n");

    // The first app declares nothing; a widget offered only small is listed all the same; an app named
    // like a localization key is shown by its name.
    f.write("catalog.json",
            R"({"writtenAt":"x","apps":[{"appId":"app-0000000001","name":"Empty","widgets":[]},)"
            R"({"appId":"app-0123456789","name":"widget.intent.title","widgets":[)"
            R"({"id":"today","title":"Today","description":"","families":["systemLarge"],"refreshMinutes":30},)"
            R"({"id":"week","title":"widget.displayName","description":"","families":["systemSmall"],"refreshMinutes":30}]}]})");
    // The display pairs the app's name with the widget's title. Looking the name up as a key would
    // give "Choose Widget", the text the description has for widget.intent.title.
    const std::string today =
        R"({"id":"app-0123456789/today","appName":"widget.intent.title","title":"Today","display":{"title":"widget.intent.title","subtitle":"Today"}})";
    const std::string week =
        R"({"id":"app-0123456789/week","appName":"widget.intent.title","title":"widget.displayName","display":{"title":"widget.intent.title","subtitle":"widget.displayName"}})";
    for (const std::string name : {"all", "suggestedEntities", "results"}) {
        EXPECT_EQ(query(f, name), R"({"query":")" + name + R"(","entities":[)" + today + "," + week + "]}\n");
    }
    // The default is the first declared widget, here today. The app listed first declares none and
    // is passed over.
    EXPECT_EQ(query(f, "defaultResult"), R"({"query":"defaultResult","entity":)" + today + "}\n");
    // Asked for week, an app not in the catalog, then today: the unknown one is dropped without an
    // error and the rest come back in catalog order, today before week.
    EXPECT_EQ(query(f, "entities", "app-0123456789/week,app-9999999999/today,app-0123456789/today"),
              R"({"query":"entities","entities":[)" + today + "," + week + "]}\n");
    // Asking for entities without identifiers is no error and finds nothing.
    EXPECT_EQ(query(f, "entities"), R"({"query":"entities","entities":[]})" "\n");

    // Three refusals: a query name that does not exist, identifiers given to a query other than
    // entities, and a query without a folder.
    EXPECT_EQ(f.bare({"--folder", f.widgets(), "--query", "everything"}).status, 64);
    EXPECT_EQ(f.bare({"--folder", f.widgets(), "--query", "all", "--identifiers", "x"}).status, 64);
    EXPECT_EQ(f.bare({"--query", "all"}).status, 64);
}

}  // namespace
