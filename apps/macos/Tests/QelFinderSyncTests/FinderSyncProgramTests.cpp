// QelFinderSync run as the file manager would: from its place inside a host application's bundle,
// with Info.json beside it, a pasteboard folder of its own and a recording opener.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;

using qel::testing::slurp;

class BundleTree {
public:
    BundleTree() {
        host_ = root_ / "Applications" / "Qel.app";
        bundle_ = host_ / "Contents" / "PlugIns" / "QelFinderSync.appex";
        fs::create_directories(bundle_);
        fs::create_directories(root_ / "runtime");
        fs::copy_file(QEL_FINDER_SYNC, bundle_ / "QelFinderSync");
        fs::permissions(bundle_ / "QelFinderSync", fs::perms::owner_all);
        info(R"({"QelURLScheme":"qel","QelHostBundleIdentifier":"com.example.qel","QelServiceMenuTitle":"Add to Qel"})");
        // The opener records its arguments and the application it was asked to use.
        opener(0);
    }
    void info(const std::string& json) const { file("Info.json", json); }
    void file(const std::string& name, const std::string& contents) const { std::ofstream(bundle_ / name) << contents; }
    void opener(int exitStatus) const {
        const fs::path script = root_ / "opener";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s %s\\n' \"$QEL_OPEN_WITH\" \"$*\" >> '" << (root_ / "opened").string()
                              << "'\nexit " << exitStatus << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // A file of the tree, created; answers its absolute path.
    std::string item(const std::string& name) const {
        fs::create_directories(root_ / "items");
        std::ofstream(root_ / "items" / name) << "x";
        return (root_ / "items" / name).string();
    }
    fs::path pasteboard() const { return root_ / "runtime" / "qel-pasteboards" / "com.example.qel.finder-items"; }
    std::string opened() const { return slurp(root_ / "opened"); }
    std::string host() const { return host_.string(); }
    fs::path root() const { return root_; }

    qel::testing::ProgramRun run(std::vector<std::string> args, const std::string& runtime = "") const {
        std::vector<std::string> argv{(bundle_ / "QelFinderSync").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return qel::testing::runProgram(
            argv,
            {"XDG_RUNTIME_DIR=" + (runtime.empty() ? (root_ / "runtime").string() : runtime),
             "QEL_WORKSPACE_OPENER=" + (root_ / "opener").string(), "PATH=/usr/bin:/bin"},
            root_);
    }

private:
    qel::testing::ScratchFolder scratch_{"qel-finder-test"};
    fs::path root_ = scratch_.path(), host_, bundle_;
};

TEST(FinderSyncProgramTest, WritesThreeFileURLsInOrderAndOpensTheHandOffLink) {
    BundleTree tree;
    const std::string b = tree.item("b file.txt"), a = tree.item("a.pdf"), c = tree.item("c");
    const auto r = tree.run({"addToQel", b, "file://" + a, c});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string items = (tree.root() / "items").string();
    EXPECT_EQ(slurp(tree.pasteboard()),
              "file://" + items + "/b%20file.txt\nfile://" + items + "/a.pdf\nfile://" + items + "/c\n");
    EXPECT_EQ(tree.opened(), tree.host() + " qel://finder\n");
}

TEST(FinderSyncProgramTest, OneSelectedItemStaysOneItem) {
    BundleTree tree;
    const std::string plain = tree.item("a");
    // A name holding a line break is an item of its own, its break escaped inside its one line.
    const std::string broken = tree.item("two\nlines");
    auto r = tree.run({"addToQel", broken});
    EXPECT_EQ(r.err, "");
    const std::string items = (tree.root() / "items").string();
    EXPECT_EQ(slurp(tree.pasteboard()), "file://" + items + "/two%0Alines\n");
    EXPECT_EQ(tree.opened(), tree.host() + " qel://finder\n");

    // Items the pasteboard file cannot carry as one well-formed file URL of an existing path: the
    // selection is refused whole, the earlier hand-off is cleared and no link is opened.
    const std::string refused[] = {
        "file://" + plain + "\nfile:///etc/passwd",
        "file://" + plain + "\rfile:///etc/passwd",
        "file://" + plain + "\n",
        "file://" + plain + " x",
        "file://" + plain + "?q",
        "file://" + plain + "#f",
        "file://host" + plain,
        "file://user@" + plain,
        "file:" + plain.substr(1),
        "file://" + plain + "%00",
        "file://" + plain + "%",
        "file://" + (tree.root() / "items" / "missing").string(),
    };
    for (const std::string& item : refused) {
        std::filesystem::remove(tree.root() / "opened");
        r = tree.run({"addToQel", item});
        EXPECT_EQ(r.err, "[com.tavimor.ai:finder-sync] error: The selected items could not be written for Qel.\n") << item;
        EXPECT_FALSE(fs::exists(tree.pasteboard())) << item;
        EXPECT_EQ(tree.opened(), "") << item;
        // A good item beside it does not carry it through.
        r = tree.run({"addToQel", plain, item});
        EXPECT_FALSE(fs::exists(tree.pasteboard())) << item;
    }
    // The host "localhost" and the form without an authority name a local file too.
    r = tree.run({"addToQel", "file://localhost" + plain, "file:" + plain});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(tree.pasteboard()), "file://localhost" + plain + "\nfile:" + plain + "\n");
}

TEST(FinderSyncProgramTest, FailuresLogTheirTextsAndOpenNothing) {
    BundleTree tree;
    const std::string a = tree.item("a"), other = tree.item("other");
    const std::string items = (tree.root() / "items").string();
    // The runtime folder is a plain file: the pasteboard cannot be written.
    std::ofstream(tree.root() / "not-a-folder") << "x";
    auto r = tree.run({"addToQel", a}, (tree.root() / "not-a-folder").string());
    EXPECT_EQ(r.err, "[com.tavimor.ai:finder-sync] error: The selected items could not be written for Qel.\n");
    EXPECT_EQ(tree.opened(), "");

    tree.opener(3);
    r = tree.run({"addToQel", a});
    EXPECT_NE(r.err.find("error: Qel did not open the hand-off: "), std::string::npos) << r.err;
    EXPECT_EQ(slurp(tree.pasteboard()), "file://" + items + "/a\n");

    // Without a host bundle identifier nothing is touched.
    tree.opener(0);
    std::filesystem::remove(tree.root() / "opened");
    tree.info(R"({"QelURLScheme":"qel"})");
    r = tree.run({"addToQel", other});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(tree.pasteboard()), "file://" + items + "/a\n");
    EXPECT_EQ(tree.opened(), "");
}

TEST(FinderSyncProgramTest, PrintsTheMenuForSelectedItemsOnly) {
    BundleTree tree;
    EXPECT_EQ(tree.run({"menu", "items"}).out,
              R"({"title":"","items":[{"title":"Add to Qel","action":"addToQel:","keyEquivalent":"","image":{"path":")" +
                  tree.host() + R"(","width":16,"height":16}}]})" + "\n");
    EXPECT_EQ(tree.run({"menu", "toolbar"}).out, "null\n");
    // The title is a key of the ServicesMenu table.
    tree.file("ServicesMenu.json", R"({"Add to Qel":"Zu Qel hinzufügen"})");
    EXPECT_NE(tree.run({"menu", "items"}).out.find(R"("title":"Zu Qel hinzufügen")"), std::string::npos);
}

}  // namespace
