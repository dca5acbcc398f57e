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
    const auto r = tree.run({"addToQel", "/tmp/b file.txt", "file:///tmp/a.pdf", "/tmp/c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(tree.pasteboard()), "file:///tmp/b%20file.txt\nfile:///tmp/a.pdf\nfile:///tmp/c\n");
    EXPECT_EQ(tree.opened(), tree.host() + " qel://finder\n");
}

TEST(FinderSyncProgramTest, FailuresLogTheirTextsAndOpenNothing) {
    BundleTree tree;
    // The runtime folder is a plain file: the pasteboard cannot be written.
    std::ofstream(tree.root() / "not-a-folder") << "x";
    auto r = tree.run({"addToQel", "/tmp/a"}, (tree.root() / "not-a-folder").string());
    EXPECT_EQ(r.err, "[com.tavimor.ai:finder-sync] error: The selected items could not be written for Qel.\n");
    EXPECT_EQ(tree.opened(), "");

    tree.opener(3);
    r = tree.run({"addToQel", "/tmp/a"});
    EXPECT_NE(r.err.find("error: Qel did not open the hand-off: "), std::string::npos) << r.err;
    EXPECT_EQ(slurp(tree.pasteboard()), "file:///tmp/a\n");

    // Without a host bundle identifier nothing is touched.
    tree.opener(0);
    std::filesystem::remove(tree.root() / "opened");
    tree.info(R"({"QelURLScheme":"qel"})");
    r = tree.run({"addToQel", "/tmp/other"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(tree.pasteboard()), "file:///tmp/a\n");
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
