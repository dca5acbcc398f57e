// The two widgets' faces: each state's view and tap link, pictures read from the app's images folder
// within their cap, and the launcher's grid or empty message.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AppWidgetView.h"
#include "Links/WidgetLink.h"
#include "Support/Encode.h"
#include "Support/Golden.h"
#include "View/ViewDump.h"
#include "platform/json/Record.h"

namespace qel::widgets {
namespace {

namespace fs = std::filesystem;

// Builds widget entries by hand, passes them with an environment and a context to the view
// functions, and checks the resulting tap link, paint roles or text dump. Whole dumps are compared
// with golden files, while smaller checks search the dump for a fragment. The environment has two
// optional parts, the widget files and the URL scheme, and tests leave one out to see pictures or
// links disappear. Each test owns an ImagesFolder, which has to stay alive as long as pictures are
// read through its environment.
constexpr const char* kApp = "app-0123456789";

// Owns a temporary root with an images folder for kApp inside it. The destructor deletes the whole
// tree, so paths from image() are good only while the object lives.
class ImagesFolder {
public:
    ImagesFolder() {
        static int counter = 0;
        // The process id keeps parallel test processes apart, and the static counter keeps apart
        // several folders made in one process.
        root_ = fs::temp_directory_path() /
                ("qel-widget-view-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(root_ / "images" / kApp);
    }
    ~ImagesFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which matters because an
        // exception leaving a destructor ends the process.
        fs::remove_all(root_, ignored);
    }
    std::string image(const std::string& name) const { return (root_ / "images" / kApp / name).string(); }
    void write(const std::string& name, const std::vector<unsigned char>& bytes) const {
        std::ofstream(image(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    }
    // Passing std::nullopt gives an environment without a scheme, the case in which no link can be
    // formed. Leaving the argument out gives "qel", which the expected URLs use.
    ExtensionEnvironment env(std::optional<std::string> scheme = "qel") const {
        return ExtensionEnvironment{WidgetFiles::at(root_.string()), std::move(scheme)};
    }

private:
    fs::path root_;
};

// The view is given as JSON and decoded, so a test exercises the same node type that the view
// function receives. Route and accent stay absent unless a test sets them.
AppWidgetEntry contentEntry(const std::string& viewJson, std::optional<std::string> route = std::nullopt,
                            std::optional<WidgetAccent> accent = std::nullopt) {
    return AppWidgetEntry{{}, {AppWidgetState::Content{kApp, json::decode<WidgetNode>(viewJson), std::move(route),
                                                       accent}}};
}

AppWidgetEntry messageEntry(AppWidgetState::Message m) { return AppWidgetEntry{{}, {m}}; }

AppWidgetEntry brandedEntry(std::optional<WidgetAccent> accent = std::nullopt) {
    AppWidgetEntry e{{}, {AppWidgetState::Message::gone}};
    // The state starts as a message only because the aggregate needs some alternative; emplace
    // then replaces it, so the returned entry holds Branded and nothing of Message::gone.
    e.state.value.emplace<AppWidgetState::Branded>(AppWidgetState::Branded{"Notes", "Today", accent});
    return e;
}

TEST(AppWidgetViewTest, ContentLinksToItsRouteOrTheRootOfTheApp) {
    const ImagesFolder folder;
    const auto env = folder.env();
    const auto text = R"({"type":"text","text":"a"})";
    // With no route the link falls back to "/", so this must equal the link built for an explicit
    // root route.
    EXPECT_EQ(AppWidgetView::body(contentEntry(text), env, {}).url, WidgetLink::url("qel", kApp, "/"));
    EXPECT_EQ(AppWidgetView::body(contentEntry(text, "/notes"), env, {}).url, WidgetLink::url("qel", kApp, "/notes"));
    // A route the link rules refuse gives no link at all.
    EXPECT_EQ(AppWidgetView::body(contentEntry(text, "no-slash"), env, {}).url, std::nullopt);
}

// Runs the seven messages and the branded state twice, once with a scheme and once without.
// Content is checked separately at the end because with a scheme it links to the app and not to
// the panel.
TEST(AppWidgetViewTest, EveryOtherStateLinksToThePanelAndNothingLinksWithoutAScheme) {
    const ImagesFolder folder;
    std::vector<AppWidgetEntry> entries;
    for (auto m : {AppWidgetState::Message::example, AppWidgetState::Message::chooseApp,
                   AppWidgetState::Message::noApps, AppWidgetState::Message::gone,
                   AppWidgetState::Message::unsupportedSize, AppWidgetState::Message::waiting,
                   AppWidgetState::Message::unreadable}) {
        entries.push_back(messageEntry(m));
    }
    entries.push_back(brandedEntry());
    for (const auto& e : entries) {
        EXPECT_EQ(AppWidgetView::body(e, folder.env(), {}).url, WidgetLink::panelURL("qel"));
        EXPECT_EQ(AppWidgetView::body(e, folder.env(std::nullopt), {}).url, std::nullopt);
    }
    EXPECT_EQ(AppWidgetView::body(contentEntry(R"({"type":"divider"})"), folder.env(std::nullopt), {}).url,
              std::nullopt);
}

TEST(AppWidgetViewTest, MessageStatesAndBuiltInTrees) {
    const ImagesFolder folder;
    std::string text;
    for (auto m : {AppWidgetState::Message::chooseApp, AppWidgetState::Message::noApps,
                   AppWidgetState::Message::gone, AppWidgetState::Message::unsupportedSize,
                   AppWidgetState::Message::waiting, AppWidgetState::Message::unreadable,
                   AppWidgetState::Message::example}) {
        // Each dump is preceded by its message name, so a difference in the golden text shows
        // which state changed. The order of the list is part of the golden file: moving an entry
        // changes the expected text.
        text += std::string(messageName(m)) + ":\n" + ui::dump(AppWidgetView::body(messageEntry(m), folder.env(), {}));
    }
    const AppWidgetEntry branded = brandedEntry(WidgetAccent::fromHex("#FFCC00"));
    // Only the branded dump uses this medium, dark, full colour context; the messages above it are
    // dumped with a default one.
    const WidgetContext dark{HostFamily::systemMedium, false, RenderingMode::fullColor, ColorScheme::dark};
    text += "branded:\n" + ui::dump(AppWidgetView::body(branded, folder.env(), dark));
    test::expectGolden("app-widget-states", text);
}

TEST(AppWidgetViewTest, NoAppsSharesTheChooseTitle) {
    const ImagesFolder folder;
    // Cuts the headline out of a dump: it finds the first "font=headline", goes back to the
    // nearest "text " before it, and returns what lies between. A dump without a headline gives an
    // empty string, which is what the gone message is expected to give.
    const auto title = [&](AppWidgetState::Message m) {
        const std::string d = ui::dump(AppWidgetView::body(messageEntry(m), folder.env(), {}));
        const auto at = d.find("font=headline");
        return at == std::string::npos ? std::string() : d.substr(d.rfind("text ", at), at - d.rfind("text ", at));
    };
    // Checked first because two missing headlines would both be empty and the comparison after it
    // would pass without proving anything.
    EXPECT_FALSE(title(AppWidgetState::Message::chooseApp).empty());
    EXPECT_EQ(title(AppWidgetState::Message::noApps), title(AppWidgetState::Message::chooseApp));
    EXPECT_EQ(title(AppWidgetState::Message::gone), "");
}

// Only the content is dumped, and the family is the one field that varies, so equal strings mean
// that a family without a branded tree of its own gets the systemSmall one.
TEST(AppWidgetViewTest, BrandedInAnotherHostFamilyIsTheSmallTree) {
    const ImagesFolder folder;
    const AppWidgetEntry branded = brandedEntry();
    const auto face = [&](HostFamily f) {
        return ui::dump(AppWidgetView::body(branded, folder.env(), WidgetContext{f, false, {}, {}}).content);
    };
    EXPECT_EQ(face(HostFamily::accessoryRectangular), face(HostFamily::systemSmall));
    EXPECT_EQ(face(HostFamily::systemExtraLarge), face(HostFamily::systemSmall));
}

TEST(AppWidgetViewTest, AccentOnlyFromContentAndBrandedStates) {
    const ImagesFolder folder;
    const auto accent = WidgetAccent::fromHex("#1E90FF");
    const auto face = AppWidgetView::body(contentEntry(R"({"type":"divider"})", std::nullopt, accent), folder.env(), {});
    EXPECT_EQ(face.accent.role, ui::Paint::Role::rgb);
    EXPECT_EQ(face.containerBackground.role, ui::Paint::Role::tertiaryFill);
    // The same entry and accent as above, but in accented rendering, where the app's own colour
    // has to give way to the platform accent.
    const WidgetContext accented{HostFamily::systemSmall, false, RenderingMode::accented, ColorScheme::light};
    EXPECT_EQ(AppWidgetView::body(contentEntry(R"({"type":"divider"})", std::nullopt, accent), folder.env(), accented)
                  .accent.role,
              ui::Paint::Role::platformAccent);
    EXPECT_EQ(AppWidgetView::body(messageEntry(AppWidgetState::Message::gone), folder.env(), {}).accent.role,
              ui::Paint::Role::platformAccent);
}

TEST(AppWidgetViewTest, PicturesUpToTheCapDecodeAndAnythingElseIsThePhotoSymbol) {
    const ImagesFolder folder;
    const auto small = test::encodePng(3, 3);
    // A PNG chunk costs 12 bytes beyond its payload: 4 each for length, type and checksum. If the
    // small picture had 100 bytes, the payload would be 262144 - 100 - 12 = 262032, and 100 +
    // 262032 + 12 is exactly the cap. The next file is one byte longer.
    folder.write("exact.png", test::paddedPng(small, 262144 - small.size() - 12));
    folder.write("over.png", test::paddedPng(small, 262145 - small.size() - 12));
    folder.write("photo.jpg", test::encodeJpeg(8, 8, false));
    // Thirty bytes hold the 8-byte PNG signature and end inside the checksum of the header chunk,
    // which would be complete at byte 33, so the file looks like a PNG but has no image data.
    folder.write("broken.png", std::vector<unsigned char>(small.begin(), small.begin() + 30));
    // Confirms the padding arithmetic before the cap is tested; otherwise a wrong size could make
    // a case pass for another reason.
    ASSERT_EQ(fs::file_size(folder.image("exact.png")), 262144u);
    ASSERT_EQ(fs::file_size(folder.image("over.png")), 262145u);
    // An ordinary blocking open for reading waits on a FIFO until a writer appears, and none does
    // here. The lookup therefore has to answer without hanging as well as without a picture.
    ASSERT_EQ(::mkfifo(folder.image("fifo.png").c_str(), 0600), 0);
    fs::create_directories(folder.image("folder.png"));

    const auto context = AppWidgetView::context(folder.env(), kApp);
    struct Case {
        const char* src;
        bool shown;
    };
    for (const Case& c : {Case{"exact.png", true}, Case{"over.png", false}, Case{"photo.jpg", true},
                          Case{"broken.png", false}, Case{"missing.png", false}, Case{"fifo.png", false},
                          Case{"folder.png", false}}) {
        EXPECT_EQ(context.image(c.src).has_value(), c.shown) << c.src;
    }
    // The name decoded in the loop above, now asked of an environment without widget files: the
    // absent folder alone must yield no picture.
    EXPECT_FALSE(AppWidgetView::context(ExtensionEnvironment{std::nullopt, "qel"}, kApp).image("exact.png"));
}

TEST(AppWidgetViewTest, AMissingPictureChangesOnlyItsOwnNode) {
    const ImagesFolder folder;
    folder.write("a.png", test::encodePng(4, 4));
    // Only the src differs between the two trees; the text sibling and the 40 by 20 frame are
    // fixed, so any other difference in the dumps comes from the failed lookup.
    const auto entry = [](const char* src) {
        return contentEntry(std::string(R"({"type":"vstack","children":[{"type":"text","text":"x"},)") +
                            R"({"type":"image","src":")" + src + R"(","width":40,"height":20}]})");
    };
    const std::string shown = ui::dump(AppWidgetView::body(entry("a.png"), folder.env(), {}));
    const std::string missing = ui::dump(AppWidgetView::body(entry("b.png"), folder.env(), {}));
    EXPECT_NE(shown.find("image image/png 4x4"), std::string::npos);
    EXPECT_NE(missing.find("symbol \"photo\""), std::string::npos);
    // Erases the picture or symbol line up to, but not including, its line break. Both dumps keep
    // an empty line at that place, so they compare equal only when everything around the node is
    // the same.
    const auto withoutImageLine = [](std::string d) {
        const auto at = d.find("    image image/png");
        if (at != std::string::npos) d.erase(at, d.find('\n', at) - at);
        const auto sym = d.find("    symbol \"photo\"");
        if (sym != std::string::npos) d.erase(sym, d.find('\n', sym) - sym);
        return d;
    };
    EXPECT_EQ(withoutImageLine(shown), withoutImageLine(missing));
}

// Links inside the tree follow the same rules as the tap link: a route must begin with a slash,
// and without a scheme even a good route gives nothing.
TEST(AppWidgetViewTest, LinksInTheTreeGoToTheAppsRoutes) {
    const ImagesFolder folder;
    const auto context = AppWidgetView::context(folder.env(), kApp);
    EXPECT_EQ(context.link("/x"), WidgetLink::url("qel", kApp, "/x"));
    EXPECT_FALSE(context.link("x"));
    EXPECT_FALSE(AppWidgetView::context(folder.env(std::nullopt), kApp).link("/x"));
}

TEST(LauncherWidgetViewTest, GridOrEmptyMessageAndThePanelLink) {
    const ImagesFolder folder;
    // The missing content, not an empty list of apps, is what stands for having no launcher data
    // here.
    const LauncherEntry empty{{}, std::nullopt};
    const auto message = LauncherWidgetView::body(empty, folder.env(), {});
    EXPECT_EQ(message.url, WidgetLink::panelURL("qel"));
    EXPECT_FALSE(LauncherWidgetView::body(empty, folder.env(std::nullopt), {}).url);
    const LauncherEntry samples{{}, LauncherContent::samples()};
    const WidgetContext inline_{HostFamily::accessoryInline, false, RenderingMode::vibrant, ColorScheme::dark};
    // Both dumps are joined into one golden text, the empty message first and then the samples in
    // the inline, vibrant, dark context.
    test::expectGolden("launcher-widget", ui::dump(message) + ui::dump(LauncherWidgetView::body(samples, folder.env(), inline_)));
}

}  // namespace
}  // namespace qel::widgets
