// QelWidgets --html run as a process: the JSON line stays as it was, each entry gets its page with the
// widget tree's texts escaped, and a launcher icon on disk is drawn into the page.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;

using qel::testing::slurp;

// Starts the widget program on a scratch folder holding JSON and SVG files, then inspects its
// output line and the HTML pages it wrote. HtmlFolder keeps input under "widgets" and output under
// "pages", side by side in one scratch folder, and run() folds a failed start or exit into the
// returned text. Input must be written before run(), since each run is a new process reading what
// is on disk. The last test also hands a page to a browser, because its result depends on a script
// that lays the page out.
class HtmlFolder {
public:
    HtmlFolder() { fs::create_directories(scratch_.path() / "widgets"); }
    void write(const std::string& relative, const std::string& contents) const {
        const fs::path p = scratch_.path() / "widgets" / relative;
        fs::create_directories(p.parent_path());
        // Parent folders are made just before this, so names such as "snapshots/..." and
        // "icons/..." need no setup in the tests.
        std::ofstream(p, std::ios::binary) << contents;
    }
    fs::path pages() const { return scratch_.path() / "pages"; }

    // The output line; "(failed)" in front when the program did not exit 0.
    std::string run(std::vector<std::string> args) const {
        // The clock is fixed at 10:30, so which timeline entries are past or future does not
        // depend on when the test runs. The arguments of the test come after these.
        std::vector<std::string> argv{QEL_WIDGETS, "--now", "2025-01-01T10:30:00Z", "--folder",
                                      (scratch_.path() / "widgets").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto run = qel::testing::runProgram(argv, {}, scratch_.path());
        if (!run.started) return "(did not start)";
        // Output is kept behind the prefix, so a comparison with a good run's line fails and the
        // message still shows what was printed.
        return run.status == 0 ? run.out : "(failed) " + run.out;
    }

private:
    qel::testing::ScratchFolder scratch_{"qel-widgets-html"};
};

// One app with one small widget. Its app id, widget id and family have to match both the
// snapshot's file name and the --selection argument used below.
const std::string kCatalog =
    R"({"writtenAt":"x","apps":[{"appId":"app-0123456789","name":"Notes","accentColor":"#7C3AED","widgets":[)"
    R"({"id":"today","title":"Today","description":"","families":["systemSmall"],"refreshMinutes":30}]}]})";

// The date is put in quotes but the view is inserted as it is, so it must already be valid JSON.
std::string entry(const std::string& date, const std::string& view) {
    return R"({"date":")" + date + R"(","view":)" + view + "}";
}

TEST(WidgetsHtmlProgramTest, WritesEachEntrysPageAndKeepsTheJsonLine) {
    HtmlFolder f;
    f.write("catalog.json", kCatalog);
    const std::string tree =
        R"({"type":"vstack","children":[{"type":"text","text":"<b>Tea & \"cake\"</b>"},)"
        R"({"type":"link","route":"/x","child":{"type":"text","text":"go"}}]})";
    // With the clock at 10:30, the 09:00 entry is the current one and the 11:00 entry is still to
    // come. Both must get a page, numbered from 0 in timeline order.
    f.write("snapshots/app-0123456789.today.systemSmall.json",
            R"({"generatedAt":"2025-01-01T00:00:00Z","timeline":{"entries":[)" +
                entry("2025-01-01T09:00:00Z", tree) + "," +
                entry("2025-01-01T11:00:00Z", R"({"type":"text","text":"later"})") + "]}}");
    const std::vector<std::string> args{"--kind", "QelAppWidget", "--family", "systemSmall", "--selection",
                                        "app-0123456789/today"};
    const std::string plain = f.run(args);
    std::vector<std::string> withPages = args;
    withPages.insert(withPages.end(), {"--html", f.pages().string()});
    // The line without --html is the reference, so writing pages must neither add to standard
    // output nor change the exit status.
    EXPECT_EQ(f.run(withPages), plain);

    const std::string first = slurp(f.pages() / "entry-0.html");
    EXPECT_NE(first.find("&lt;b&gt;Tea &amp; &quot;cake&quot;&lt;/b&gt;"), std::string::npos) << first;
    // The escaped form being present is not enough; the raw tag must also be missing, or the text
    // would become markup in the page.
    EXPECT_EQ(first.find("<b>Tea"), std::string::npos);
    EXPECT_NE(first.find("width:170px;height:170px"), std::string::npos);
    EXPECT_NE(slurp(f.pages() / "entry-1.html").find(">later<"), std::string::npos);
    // Two entries give pages 0 and 1, so a page 2 would mean one too many.
    EXPECT_FALSE(fs::exists(f.pages() / "entry-2.html"));
}

TEST(WidgetsHtmlProgramTest, LauncherIconsAreDrawnFromTheirSvg) {
    HtmlFolder f;
    // Both apps carry an icon revision, but only the first gets an SVG file. The second shows that
    // a missing file leads to the symbol and not to a failed run.
    f.write("launcher.json", R"({"apps":[{"appId":"app-0000000001","name":"Drawn","iconRevision":1},)"
                             R"({"appId":"app-0000000002","name":"Plain","iconRevision":1}]})");
    f.write("icons/app-0000000001.svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="red"/></svg>)");
    const std::string line = f.run({"--kind", "QelLauncherWidget", "--family", "systemSmall", "--html", f.pages().string()});
    // The small grid's icons are 56 points: 112 pixels.
    EXPECT_NE(line.find(R"({"id":"app-0000000001","name":"Drawn","icon":{"image":112}})"), std::string::npos) << line;
    EXPECT_NE(line.find(R"({"id":"app-0000000002","name":"Plain","icon":{"symbol":"app.fill"}})"), std::string::npos)
        << line;
    const std::string page = slurp(f.pages() / "entry-0.html");
    // The picture is embedded as a data URI, so the page needs no image file beside it.
    EXPECT_NE(page.find("src=\"data:image/png;base64,"), std::string::npos);
    EXPECT_NE(page.find("aria-label=\"Plain\""), std::string::npos);
}

TEST(WidgetsHtmlProgramTest, AnUnwritablePageFolderFailsTheRun) {
    HtmlFolder f;
    f.write("blocker", "a file where the folder should be");
    const std::string line =
        f.run({"--kind", "QelLauncherWidget", "--family", "systemSmall", "--html", (f.pages() / ".." / "widgets" / "blocker").string()});
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // line begins with "(failed)". A program that did not start gives other text and does not
    // pass.
    EXPECT_EQ(line.rfind("(failed)", 0), 0u) << line;
}

// The page after its script ran, as headless Chromium lays it out; nothing without a browser.
std::optional<std::string> laidOut(const fs::path& page, const fs::path& scratch) {
    std::string browser;
    // There is no break, so when both paths exist the later one is used.
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (fs::exists(candidate)) browser = candidate;
    }
    if (browser.empty()) return std::nullopt;
    // The timeout ends a hung browser after 120 seconds. The profile and HOME lie in the scratch
    // folder, which keeps the run away from the user's own settings. The DOM is printed after
    // scripts have run, so it shows the layout's choice.
    const auto run = qel::testing::runProgram(
        {"/usr/bin/timeout", "120", browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--user-data-dir=" + (scratch / "profile").string(), "--window-size=800,600", "--dump-dom",
         "file://" + page.string()},
        {"HOME=" + scratch.string(), "PATH=/usr/bin:/bin"}, scratch);
    // A browser that fails returns text and not nullopt, so the caller fails with the error shown
    // instead of skipping.
    if (run.status != 0) return "(browser failed) " + run.err;
    return run.out;
}

TEST(WidgetsHtmlProgramTest, TheMediumExampleListTakesTheRoomBeforeTheSpacer) {
    HtmlFolder f;
    // No catalog: the placeholder is the built-in example, whose list sits above a spacer.
    const std::string line =
        f.run({"--kind", "QelAppWidget", "--family", "systemMedium", "--request", "placeholder", "--html", f.pages().string()});
    // Makes sure the built-in example is what was drawn before its layout is judged.
    ASSERT_NE(line.find(R"("case":"example")"), std::string::npos) << line;
    const fs::path scratch = f.pages().parent_path();
    const auto dom = laidOut(f.pages() / "entry-0.html", scratch);
    if (!dom) GTEST_SKIP() << "no Chromium to lay the page out";
    const auto chosen = dom->find("class=\"cand chosen\"");
    ASSERT_NE(chosen, std::string::npos) << *dom;
    // Takes the text from the chosen candidate up to the next one. Starting one character later
    // avoids finding the same place again, and when no candidate follows, the slice runs to the
    // end of the page. Rows in rejected candidates before or after it therefore do not count.
    const std::string candidate = dom->substr(chosen, dom->find("class=\"cand", chosen + 1) - chosen);
    // Sharing the free room with the spacer left the list one row; taking it first, two fit.
    for (const char* row : {"Buy milk", "Call the dentist"}) {
        EXPECT_NE(candidate.find(row), std::string::npos) << row << " in " << candidate;
    }
}

}  // namespace
