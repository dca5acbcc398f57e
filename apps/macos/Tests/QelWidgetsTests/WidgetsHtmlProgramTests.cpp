// QelWidgets --html run as a process: the JSON line stays as it was, each entry gets its page with the
// widget tree's texts escaped, and a launcher icon on disk is drawn into the page.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HtmlFolder {
public:
    HtmlFolder() {
        static int counter = 0;
        root_ = fs::temp_directory_path() /
                ("qel-widgets-html-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(root_ / "widgets");
    }
    ~HtmlFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    void write(const std::string& relative, const std::string& contents) const {
        const fs::path p = root_ / "widgets" / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
    }
    fs::path pages() const { return root_ / "pages"; }

    // The output line; "(failed)" in front when the program did not exit 0.
    std::string run(std::vector<std::string> args) const {
        std::vector<std::string> argv{QEL_WIDGETS, "--now", "2025-01-01T10:30:00Z", "--folder",
                                      (root_ / "widgets").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        const fs::path out = root_ / "out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        std::string result = "(did not start)";
        char* env[] = {nullptr};
        if (posix_spawn(&pid, a[0], &actions, nullptr, a.data(), env) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            result = slurp(out);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result = "(failed) " + result;
        }
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }

private:
    fs::path root_;
};

const std::string kCatalog =
    R"({"writtenAt":"x","apps":[{"appId":"app-0123456789","name":"Notes","accentColor":"#7C3AED","widgets":[)"
    R"({"id":"today","title":"Today","description":"","families":["systemSmall"],"refreshMinutes":30}]}]})";

std::string entry(const std::string& date, const std::string& view) {
    return R"({"date":")" + date + R"(","view":)" + view + "}";
}

TEST(WidgetsHtmlProgramTest, WritesEachEntrysPageAndKeepsTheJsonLine) {
    HtmlFolder f;
    f.write("catalog.json", kCatalog);
    const std::string tree =
        R"({"type":"vstack","children":[{"type":"text","text":"<b>Tea & \"cake\"</b>"},)"
        R"({"type":"link","route":"/x","child":{"type":"text","text":"go"}}]})";
    f.write("snapshots/app-0123456789.today.systemSmall.json",
            R"({"generatedAt":"2025-01-01T00:00:00Z","timeline":{"entries":[)" +
                entry("2025-01-01T09:00:00Z", tree) + "," +
                entry("2025-01-01T11:00:00Z", R"({"type":"text","text":"later"})") + "]}}");
    const std::vector<std::string> args{"--kind", "QelAppWidget", "--family", "systemSmall", "--selection",
                                        "app-0123456789/today"};
    const std::string plain = f.run(args);
    std::vector<std::string> withPages = args;
    withPages.insert(withPages.end(), {"--html", f.pages().string()});
    EXPECT_EQ(f.run(withPages), plain);

    const std::string first = slurp(f.pages() / "entry-0.html");
    EXPECT_NE(first.find("&lt;b&gt;Tea &amp; &quot;cake&quot;&lt;/b&gt;"), std::string::npos) << first;
    EXPECT_EQ(first.find("<b>Tea"), std::string::npos);
    EXPECT_NE(first.find("width:170px;height:170px"), std::string::npos);
    EXPECT_NE(slurp(f.pages() / "entry-1.html").find(">later<"), std::string::npos);
    EXPECT_FALSE(fs::exists(f.pages() / "entry-2.html"));
}

TEST(WidgetsHtmlProgramTest, LauncherIconsAreDrawnFromTheirSvg) {
    HtmlFolder f;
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
    EXPECT_NE(page.find("src=\"data:image/png;base64,"), std::string::npos);
    EXPECT_NE(page.find("aria-label=\"Plain\""), std::string::npos);
}

TEST(WidgetsHtmlProgramTest, AnUnwritablePageFolderFailsTheRun) {
    HtmlFolder f;
    f.write("blocker", "a file where the folder should be");
    const std::string line =
        f.run({"--kind", "QelLauncherWidget", "--family", "systemSmall", "--html", (f.pages() / ".." / "widgets" / "blocker").string()});
    EXPECT_EQ(line.rfind("(failed)", 0), 0u) << line;
}

}  // namespace
