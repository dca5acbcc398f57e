/*
 * Checks how widget files are located, named and read from a folder shared with the host app. Most
 * tests write a file into a temporary folder, read it back through WidgetFiles, and compare either
 * the failure or the decoded value. A read ends as missing when there is no regular file and as
 * invalid when the content is too big or breaks its format, while icons give just a value or
 * nothing. Size caps are tested on both sides, at exactly the cap and one byte over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Folder/BoundedRead.h"
#include "Folder/BundleInfo.h"
#include "Folder/WidgetFiles.h"
#include "Support/WidgetTree.h"

namespace qel {
namespace {

using Failure = WidgetFiles::ReadFailure;
using test::WidgetFolder;

// Turns a read into something a table can compare: the failure if the variant holds one, or
// nullopt for a successful read, whose value is ignored.
template <class T>
std::optional<Failure> failureOf(const WidgetFiles::Read<T>& read) {
    if (const auto* f = std::get_if<Failure>(&read)) return *f;
    return std::nullopt;
}

// A JSON object of exactly `size` bytes holding the given members, padded through an ignored member.
std::string paddedObject(const std::string& members, std::size_t size) {
    // The comma comes right after the members, so they must not be empty, or the object would not
    // be valid JSON.
    const std::string head = "{" + members + R"(,"pad":")";
    const std::string tail = "\"}";
    // The padding is what is left after head and tail. The size must be at least their sum, since
    // the subtraction is unsigned and would wrap to a huge count.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST(WidgetFilesTest, LocatesTheFolderFromTheAccountEntryAndTheBundleKey) {
    const std::string home = widget_files::homeFolder();
    ASSERT_FALSE(home.empty());
    // The account entry wins over a different $HOME.
    const char* saved = std::getenv("HOME");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string savedHome = saved ? saved : "";
    ::setenv("HOME", "/nonexistent-home", 1);
    auto files = WidgetFiles::forBundle(BundleInfo({{"QelHostBundleIdentifier", std::string("com.example.qel")}}));
    // HOME is put back before the assertions, because a failing ASSERT leaves the test at once and
    // would otherwise carry the changed value into later tests.
    if (saved) ::setenv("HOME", savedHome.c_str(), 1);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->directory, home + "/Library/Application Support/com.example.qel/widgets");

    struct Case {
        const char* name;
        BundleInfo info;
    };
    // The nullopt entry stands for a key that is present but holds no string, as opposed to the
    // absent key above it. A slash is refused because the identifier becomes one folder name in
    // the path.
    const Case refused[] = {
        {"absent", BundleInfo()},
        {"a number", BundleInfo({{"QelHostBundleIdentifier", std::nullopt}})},
        {"empty", BundleInfo({{"QelHostBundleIdentifier", std::string()}})},
        {"a slash", BundleInfo({{"QelHostBundleIdentifier", std::string("com/example")}})},
    };
    for (const Case& c : refused) EXPECT_FALSE(WidgetFiles::forBundle(c.info)) << c.name;
}

// The layout is checked as plain strings under /w, so the folder need not exist: building a path
// reads nothing from disk.
TEST(WidgetFilesTest, NamesEveryFileOfTheLayout) {
    const WidgetFiles files = WidgetFiles::at("/w");
    EXPECT_EQ(files.snapshotURL("app-0123456789", "weather", WidgetFamily::systemMedium),
              "/w/snapshots/app-0123456789.weather.systemMedium.json");
    EXPECT_EQ(files.imageURL("app-0123456789", "photos/cover.png"), "/w/images/app-0123456789/photos/cover.png");
    EXPECT_EQ(files.iconURL("app-0123456789"), "/w/icons/app-0123456789.svg");
    EXPECT_EQ(files.catalogURL(), "/w/catalog.json");
    EXPECT_EQ(files.launcherURL(), "/w/launcher.json");
}

TEST(WidgetFilesTest, CatalogIsReadWithinItsCapAndItsEnvelopeIsLenient) {
    WidgetFolder folder;
    const WidgetFiles files = folder.files();
    EXPECT_EQ(failureOf(files.readCatalog()), Failure::missing) << "no file";

    const std::string app = R"({"appId":"app-0123456789","name":"Weather","widgets":[]})";
    struct Case {
        const char* name;
        std::string contents;
        std::optional<Failure> expected;
    };
    // The date text in writtenAt is not checked, but the member has to be there. An unknown member
    // is ignored at the top level, where the padding sits, yet makes the file invalid inside an
    // app.
    const Case cases[] = {
        {"exactly the cap", paddedObject(R"("writtenAt":"x","apps":[)" + app + "]", WidgetFiles::catalogMaxBytes),
         std::nullopt},
        {"one byte over", paddedObject(R"("writtenAt":"x","apps":[])", WidgetFiles::catalogMaxBytes + 1),
         Failure::invalid},
        {"empty", "", Failure::invalid},
        {"not a date in writtenAt", R"({"writtenAt":"whenever","apps":[]})", std::nullopt},
        {"no writtenAt", R"({"apps":[]})", Failure::invalid},
        {"an extra member inside an app", R"({"writtenAt":"x","apps":[{"appId":"app-0123456789","name":"W","widgets":[],"v":1}]})",
         Failure::invalid},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, so the reader has to see the new contents on every
        // call.
        folder.write("catalog.json", c.contents);
        auto read = files.readCatalog();
        EXPECT_EQ(failureOf(read), c.expected) << c.name;
    }
    // The last case left an invalid catalog behind, so a good one is written again before its
    // decoded content is checked.
    folder.write("catalog.json", paddedObject(R"("writtenAt":"x","apps":[)" + app + "]", WidgetFiles::catalogMaxBytes));
    auto read = files.readCatalog();
    ASSERT_TRUE(std::holds_alternative<WidgetCatalogFile>(read));
    EXPECT_EQ(std::get<WidgetCatalogFile>(read).apps.at(0).name, "Weather");
}

// A path that is not a regular file is missing, and is never read: a FIFO with no writer would
// otherwise block the reader forever, and a device would feed it without end.
TEST(WidgetFilesTest, OnlyRegularFilesAreRead) {
    WidgetFolder folder;
    const WidgetFiles files = folder.files();
    std::filesystem::create_directories(folder.path("catalog.json"));
    EXPECT_EQ(failureOf(files.readCatalog()), Failure::missing) << "a folder";

    ASSERT_EQ(::mkfifo(folder.path("launcher.json").c_str(), 0600), 0);
    EXPECT_EQ(failureOf(files.readLauncher()), Failure::missing) << "a FIFO";

    std::filesystem::create_directories(folder.path("snapshots"));
    // The name is that of a valid snapshot and only its target is a device, so the check has to
    // look at what the link leads to and not at the link itself.
    std::filesystem::create_symlink("/dev/zero", folder.path("snapshots/app-0123456789.w.systemSmall.json"));
    EXPECT_EQ(failureOf(files.readSnapshot("app-0123456789", "w", WidgetFamily::systemSmall)), Failure::missing)
        << "a device";

    std::filesystem::create_directories(folder.path("icons"));
    ASSERT_EQ(::mkfifo(folder.path("icons/app-0123456789.svg").c_str(), 0600), 0);
    // An icon read has no failure kinds, so a FIFO gives the same empty result as an absent icon.
    EXPECT_FALSE(files.readIcon("app-0123456789")) << "a FIFO icon";
}

TEST(WidgetFilesTest, ReadsNoMoreThanOneByteBeyondTheCap) {
    WidgetFolder folder;
    // A sparse file far beyond the cap: only cap + 1 bytes are ever read.
    const std::string path = folder.write("big.json", "");
    // Truncating upwards sets the length to 2 to the power 40 bytes without writing them, so the
    // file takes almost no disk space.
    ASSERT_EQ(::truncate(path.c_str(), 1LL << 40), 0);
    auto read = widget_files::readRegularFile(path, 1024);
    EXPECT_EQ(read.status, widget_files::BoundedRead::Status::tooLarge);
    // A file over the limit hands back no bytes at all, so a caller cannot mistake the first part
    // for the whole.
    EXPECT_TRUE(read.bytes.empty());

    folder.write("exact.json", std::string(1024, 'a'));
    read = widget_files::readRegularFile(folder.path("exact.json"), 1024);
    EXPECT_EQ(read.status, widget_files::BoundedRead::Status::ok);
    EXPECT_EQ(read.bytes.size(), 1024u);
}

TEST(WidgetFilesTest, SnapshotsAreCappedAndTheirTreesBoundedInDepth) {
    WidgetFolder folder;
    const WidgetFiles files = folder.files();
    const std::string name = "snapshots/app-0123456789.weather.systemSmall.json";
    // Reads the file afresh on each call, so the same lambda serves before the file exists and
    // after each rewrite.
    const auto read = [&] { return files.readSnapshot("app-0123456789", "weather", WidgetFamily::systemSmall); };
    EXPECT_EQ(failureOf(read()), Failure::missing);

    struct Case {
        const char* name;
        std::string contents;
        std::optional<Failure> expected;
    };
    // The limit lies between these two trees: 8 levels pass and 9 do not. In the table the deep
    // tree comes second, after a valid entry, which shows that every entry is measured and that
    // one bad entry rejects the whole snapshot.
    const std::string fine = test::entryJson("2025-01-01T00:00:00Z", test::nestedTree(8));
    const std::string deep = test::entryJson("2025-01-01T01:00:00Z", test::nestedTree(9));
    const std::string good = test::snapshotJson(fine);
    const Case cases[] = {
        {"depth 8", good, std::nullopt},
        {"second entry 9 deep", test::snapshotJson(fine + "," + deep), Failure::invalid},
        {"not JSON", "{", Failure::invalid},
        {"an invalid node", test::snapshotJson(test::entryJson("2025-01-01T00:00:00Z", R"({"type":"gauge"})")),
         Failure::invalid},
    };
    for (const Case& c : cases) {
        folder.write(name, c.contents);
        EXPECT_EQ(failureOf(read()), c.expected) << c.name;
    }

    // Exactly the cap and one byte over, with white space after a valid snapshot.
    const auto cap = static_cast<std::size_t>(WidgetContract::snapshotMaxBytes);
    // White space after the JSON value is allowed, so the padding changes only the size. With the
    // content valid in both writes, the size alone decides the result.
    folder.write(name, good + std::string(cap - good.size(), ' '));
    EXPECT_EQ(failureOf(read()), std::nullopt) << "exactly the cap";
    folder.write(name, good + std::string(cap + 1 - good.size(), ' '));
    EXPECT_EQ(failureOf(read()), Failure::invalid) << "one byte over";
}

TEST(WidgetFilesTest, LauncherListIsNotCountedButItsAppsAreStrict) {
    WidgetFolder folder;
    const WidgetFiles files = folder.files();
    std::string apps;
    // Forty apps are all kept: the reader does not cut the list or refuse it for its length.
    for (int i = 0; i < 40; ++i) {
        if (i) apps += ",";
        char id[16];
        // The id is 4 characters and 10 digits, 14 in all, so with its closing zero it fits the 16
        // bytes.
        std::snprintf(id, sizeof id, "app-%010d", i);
        apps += R"({"appId":")" + std::string(id) + R"(","name":"A","iconRevision":1})";
    }
    folder.write("launcher.json", R"({"apps":[)" + apps + "]}");
    auto read = files.readLauncher();
    ASSERT_TRUE(std::holds_alternative<WidgetLauncherFile>(read));
    EXPECT_EQ(std::get<WidgetLauncherFile>(read).apps.size(), 40u);

    // This differs from the accepted entries in its iconRevision of 0 instead of 1, which is
    // enough to make the whole file invalid.
    folder.write("launcher.json", R"({"apps":[{"appId":"app-0123456789","name":"A","iconRevision":0}]})");
    EXPECT_EQ(failureOf(files.readLauncher()), Failure::invalid);
}

TEST(WidgetFilesTest, IconsAreReadWithinTheirCapAndChecked) {
    WidgetFolder folder;
    const WidgetFiles files = folder.files();
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    const auto cap = static_cast<std::size_t>(WidgetContract::launcherIconMaxBytes);
    struct Case {
        const char* name;
        std::string contents;
        bool returned;
    };
    // The spaces come after the markup, so the first two cases differ only in size. The entity
    // case holds a valid svg too and is refused for its declaration.
    const Case cases[] = {
        {"exactly the cap", svg + std::string(cap - svg.size(), ' '), true},
        {"one byte over", svg + std::string(cap + 1 - svg.size(), ' '), false},
        {"empty", "", false},
        {"not markup", "PNG", false},
        {"an entity", "<!DOCTYPE svg [<!ENTITY x \"y\">]>" + svg, false},
    };
    for (const Case& c : cases) {
        folder.write("icons/app-0123456789.svg", c.contents);
        auto icon = files.readIcon("app-0123456789");
        EXPECT_EQ(icon.has_value(), c.returned) << c.name;
        if (icon) {
            // The icon comes back byte for byte, with the padding spaces still in place.
            EXPECT_EQ(*icon, c.contents) << c.name;
        }
    }
    EXPECT_FALSE(files.readIcon("app-9999999999")) << "absent";
}

}  // namespace
}  // namespace qel
