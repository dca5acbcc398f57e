/*
 * Builds small folder trees in temporary folders, walks them through walkRoot, and compares the
 * display paths delivered with an exact expected set. The walked() helper gathers the batches of
 * one walk into that set, so a missing file and an unwanted one both fail a test. The cases cover
 * full, subtree and shallow targets, ignore files, repository markers, links, batch sizes and
 * stopping. Trees are complete before the walk that reads them, and a scope built from the tree's
 * path and a list of extensions decides what is wanted.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>

#include "TestTree.h"
#include "Walk.h"
#include "platform/tests/support/Waiting.h"

namespace qel::varnel {
namespace {

using testing::TempTree;

// Order and duplicates are lost in the set, so a test that cares about a file delivered twice must
// compare the totals in `sizes` as well.
std::set<std::string> walked(const IndexScope& scope, const WalkTarget& target, std::vector<std::size_t>* sizes = nullptr) {
    std::mutex mutex;
    std::set<std::string> out;
    std::atomic<bool> stop{false};
    walkRoot(scope, 0, target, stop, [&](std::vector<WalkedFile> batch) {
        // The lock lets the callback be called from several threads at once; it guards both
        // `sizes` and `out`.
        std::lock_guard lock(mutex);
        if (sizes) sizes->push_back(batch.size());
        for (auto& f : batch) out.insert(f.displayPath);
    });
    return out;
}

// One tree holding a sample of each rule, next to files that must survive it. The scope asks for
// pdf and txt only, so any other extension in a result comes from inside the repository.
class WalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        t.file("Documents/Plan.pdf");
        t.file("Documents/notes.txt");
        t.file("Documents/skip.doc");
        t.file(".hidden/a.txt");
        t.file(".env.txt");
        t.file("build/out.txt");
        t.file("node_modules/pkg/index.txt");
        t.file("Library/prefs.txt");
        // The folder "Library" is skipped at the root but wanted here, one level down.
        t.file("Documents/Library/kept.txt");
        t.file("repo/.git/HEAD");
        // The second pattern starts with a slash, so it is tied to repo/ itself and drops
        // repo/generated.
        t.file("repo/.gitignore", "ignored.c\n/generated/\n");
        t.file("repo/src/main.c");
        t.file("repo/src/ignored.c");
        t.file("repo/generated/gen.c");
        // A "build" folder is walked inside a repository, unlike the one at the root; node_modules
        // is left out in both places.
        t.file("repo/build/artifact.o");
        t.file("repo/.env");
        t.file("repo/node_modules/x.js");
        t.file("repo/sub/deep/file.rs");
        t.file("plain/.ignore", "secret.txt\n");
        t.file("plain/secret.txt");
        t.file("plain/open.txt");
        t.file("never/.metadata_never_index");
        t.file("never/inside.txt");
        t.file("locked/hidden.txt");
        t.file("after/visible.txt");
        // Both link targets are reached by their real paths, so following either link would show
        // as an extra path.
        std::filesystem::create_symlink(t / "Documents/Plan.pdf", t / "Documents/link.pdf");
        std::filesystem::create_directory_symlink(t / "repo", t / "repolink");
        ::chmod((t / "locked").c_str(), 0);
        // The folder is closed only after its file is made, since nothing could be created in it
        // afterwards by an ordinary user.
        scope = testing::scopeFor({{t.path(), "", true}}, {"pdf", "txt"});
    }
    TempTree t;
    IndexScope scope;
};

TEST_F(WalkTest, FullWalkAppliesScopeIgnoreFilesAndLinks) {
    // Inside repo/ files count whatever their extension, dot files included, while elsewhere dot
    // files and skip.doc are left out. The entry below after/ shows that the unreadable folder
    // does not end the walk.
    std::set<std::string> expected = {
        "/Documents/Plan.pdf", "/Documents/notes.txt", "/Documents/Library/kept.txt", "/repo/.gitignore",
        "/repo/src/main.c", "/repo/build/artifact.o", "/repo/.env", "/repo/sub/deep/file.rs", "/plain/open.txt",
        "/after/visible.txt",
    };
    if (::geteuid() == 0) expected.insert("/locked/hidden.txt");  // root reads unreadable folders
    EXPECT_EQ(walked(scope, WalkTarget::full()), expected);
}

TEST_F(WalkTest, SubtreeAndShallowTargets) {
    EXPECT_EQ(walked(scope, WalkTarget::subtree(t / "repo/sub")), (std::set<std::string>{"/repo/sub/deep/file.rs"}));
    // A shallow walk takes the folder's own files only. ignored.c is still missing, so the
    // .gitignore of the folder above must be applied to a target below it.
    EXPECT_EQ(walked(scope, WalkTarget::shallow(t / "repo/src")), (std::set<std::string>{"/repo/src/main.c"}));
    EXPECT_EQ(walked(scope, WalkTarget::shallow(t / "repo")), (std::set<std::string>{"/repo/.gitignore", "/repo/.env"}));
    // Naming a folder as the target does not override the rules: a skipped folder, an ignored one
    // and a linked one each give nothing.
    EXPECT_TRUE(walked(scope, WalkTarget::subtree(t / "node_modules")).empty());
    EXPECT_TRUE(walked(scope, WalkTarget::subtree(t / "repo/generated")).empty());
    EXPECT_TRUE(walked(scope, WalkTarget::subtree(t / "repolink")).empty());
}

TEST(WalkBatchTest, BatchesHoldAtMost1024AndStopEndsTheWalk) {
    TempTree t;
    for (int d = 0; d < 5; ++d) {
        // 5 folders of 500 files make 2500, enough to need more than one batch at the size in the
        // test's name.
        for (int i = 0; i < 500; ++i) t.file("d" + std::to_string(d) + "/f" + std::to_string(i) + ".txt");
    }
    IndexScope scope = testing::scopeFor({{t.path(), "", true}}, {"txt"});
    std::vector<std::size_t> sizes;
    EXPECT_EQ(walked(scope, WalkTarget::full(), &sizes).size(), 2500u);
    std::size_t sum = 0;
    for (std::size_t s : sizes) {
        EXPECT_LE(s, kWalkBatchSize);
        sum += s;
    }
    // The set above shows 2500 different paths; the same sum over the batches shows that none was
    // delivered twice.
    EXPECT_EQ(sum, 2500u);

    // Stop is set before the walk begins, so not even a part-filled batch may arrive.
    std::atomic<bool> stop{true};
    std::size_t delivered = 0;
    walkRoot(scope, 0, WalkTarget::full(), stop, [&](std::vector<WalkedFile> batch) { delivered += batch.size(); });
    EXPECT_EQ(delivered, 0u);
}

TEST(WalkIgnoreTest, TheUsersGlobalExcludesApplyInsideRepositories) {
    TempTree home;
    TempTree t;
    t.file("repo/.git/HEAD");
    t.file("repo/main.c");
    t.file("repo/debug.log");
    t.file("repo/sub/trace.log");
    t.file("repo/cache.bin");
    t.file("plain/notes.log");
    IndexScope scope = testing::scopeFor({{t.path(), "", true}}, {"log"});
    const std::set<std::string> everything = {"/repo/main.c", "/repo/debug.log", "/repo/sub/trace.log", "/repo/cache.bin",
                                              "/plain/notes.log"};
    {
        scope.gitUser = GitUserEnv{home.path(), ""};
        // The home folder is still empty, so this first walk is the baseline with nothing
        // excluded.
        EXPECT_EQ(walked(scope, WalkTarget::full()), everything);
        // The configured file, by "~/"; patterns with a slash are relative to the root.
        home.file(".gitconfig", "[core]\n\texcludesFile = ~/.global-ignore\n");
        home.file(".global-ignore", "*.log\n/repo/cache.bin\n");
        // The settings were written after `gitUser` was set, so the walk itself has to read them.
        // "*.log" drops debug.log and trace.log, the slashed pattern drops cache.bin, and
        // plain/notes.log stays because it lies outside a repository.
        EXPECT_EQ(walked(scope, WalkTarget::full()), (std::set<std::string>{"/repo/main.c", "/plain/notes.log"}));
        // The walk starts below the repository's top, yet the excludes must still reach trace.log.
        EXPECT_EQ(walked(scope, WalkTarget::shallow(t / "repo/sub")), std::set<std::string>{});
    }
    {
        // Nothing configured: $XDG_CONFIG_HOME/git/ignore.
        TempTree xdg;
        xdg.file("git/ignore", "*.bin\n");
        // The home folder named here does not exist, which leaves only the file under `xdg`; its
        // one pattern drops cache.bin alone.
        scope.gitUser = GitUserEnv{xdg / "nohome", xdg.path()};
        EXPECT_EQ(walked(scope, WalkTarget::full()),
                  (std::set<std::string>{"/repo/main.c", "/repo/debug.log", "/repo/sub/trace.log", "/plain/notes.log"}));
    }
}

// A folder's markers and ignore files are read from its own listing in a full walk and asked for
// one by one on a subtree's chain: links are followed as the file system would, and both agree.
TEST(WalkMarkerTest, MarkersFromTheListingAgreeWithTheSubtreeWalk) {
    TempTree t;
    namespace fs = std::filesystem;
    t.file("store/marker");
    t.file("linkmarker/a.txt");
    // This link leads to a real file, so it counts as a marker and a.txt is not expected.
    fs::create_symlink(t / "store/marker", t / "linkmarker/.metadata_never_index");
    t.file("danglingmarker/b.txt");
    // This link leads nowhere, so it is no marker and b.txt is expected.
    fs::create_symlink(t / "nowhere", t / "danglingmarker/.metadata_never_index");
    // Here .git is a file, as in a linked worktree, and still makes wt/ a repository: .env and
    // keep.c are expected despite the txt scope.
    t.file("wt/.git", "gitdir: /elsewhere\n");
    t.file("wt/.gitignore", "skip.txt\n");
    t.file("wt/skip.txt");
    t.file("wt/.env");
    t.file("wt/keep.c");
    t.file("gitstore/info/exclude", "excluded.txt\n");
    t.file("linkrepo/excluded.txt");
    t.file("linkrepo/kept.txt");
    // The exclude list is reached through the linked .git folder, which drops excluded.txt.
    fs::create_directory_symlink(t / "gitstore", t / "linkrepo/.git");
    // With .jj the .gitignore applies and drops gone.txt, but dot files stay hidden, so .dot.txt
    // is not expected.
    t.dir("jjrepo/.jj");
    t.file("jjrepo/.gitignore", "gone.txt\n");
    t.file("jjrepo/gone.txt");
    t.file("jjrepo/here.txt");
    t.file("jjrepo/.dot.txt");
    t.file("rules/list", "secret.txt\n");
    t.file("linkignore/secret.txt");
    t.file("linkignore/open.txt");
    fs::create_symlink(t / "rules/list", t / "linkignore/.ignore");
    t.file("dgit/.gitignore", "no.txt\n");
    t.file("dgit/no.txt");
    t.file("dgit/yes.txt");
    t.file("dgit/.h.txt");
    // A dangling .git gives the same result as .jj above: no.txt is ignored and .h.txt stays
    // hidden.
    fs::create_directory_symlink(t / "nowhere", t / "dgit/.git");
    t.file("outer/never/.metadata_never_index");
    t.file("outer/never/deep/c.txt");
    t.file("outer/d.txt");
    IndexScope scope = testing::scopeFor({{t.path(), "", true}}, {"txt"});

    const std::set<std::string> expected = {"/danglingmarker/b.txt", "/wt/.gitignore", "/wt/.env",        "/wt/keep.c",
                                            "/linkrepo/kept.txt",    "/jjrepo/here.txt", "/linkignore/open.txt",
                                            "/dgit/yes.txt",         "/outer/d.txt"};
    EXPECT_EQ(walked(scope, WalkTarget::full()), expected);
    for (const char* dir : {"linkmarker", "danglingmarker", "wt", "linkrepo", "jjrepo", "linkignore", "dgit", "outer",
                            "outer/never", "outer/never/deep"}) {
        // The part of the full result under `dir`. For "outer" that is only /outer/d.txt; for
        // "outer/never/deep" it is empty, so the subtree walk must notice the marker one folder
        // above its target.
        std::set<std::string> below;
        for (const std::string& path : expected) {
            if (path.rfind("/" + std::string(dir) + "/", 0) == 0) below.insert(path);
        }
        EXPECT_EQ(walked(scope, WalkTarget::subtree(t / dir)), below) << dir;
    }
}

TEST(WalkBatchTest, NonUtf8FoldersArePrunedAndTimesAreWholeSeconds) {
    TempTree t;
    t.file("ok/a.txt");
    // The byte 0xFF never occurs in valid UTF-8, so this folder's name cannot be decoded.
    t.file("bad\xFF/b.txt");
    t.touch("ok/a.txt", 1700000000);
    IndexScope scope = testing::scopeFor({{t.path(), "Label", false}}, {"txt"});
    std::vector<WalkedFile> files;
    std::atomic<bool> stop{false};
    walkRoot(scope, 0, WalkTarget::full(), stop, [&](std::vector<WalkedFile> b) { files.insert(files.end(), b.begin(), b.end()); });
    // Stops the test here on a wrong count, so that files[0] below is never read from an empty
    // vector.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], (WalkedFile{t.path(), "/Label/ok/a.txt", 1700000000}));
}

// A FIFO (or a folder) in the place of an ignore file or of the user's git settings is no file: the
// walk neither waits on it nor stops, and applies what the other files say.
TEST(WalkIgnoreTest, AnIgnoreFileThatIsNoFileHoldsNothingUp) {
    TempTree home;
    TempTree t;
    t.file("repo/.git/HEAD");
    t.file("repo/main.log");
    t.file("repo/sub/.gitignore", "trace.log\n");
    t.file("repo/sub/trace.log");
    t.file("plain/notes.log");
    // Opening a FIFO for reading normally blocks until a writer opens it, so a walk that treated
    // it as a plain file would hang.
    ASSERT_EQ(::mkfifo((t / "repo/.gitignore").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((t / "plain/.ignore").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((home / ".gitconfig").c_str(), 0644), 0);
    std::filesystem::create_directories(home / ".config/git/config");
    IndexScope scope = testing::scopeFor({{t.path(), "", true}}, {"log"});
    scope.gitUser = GitUserEnv{home.path(), ""};
    const auto found = qel::testing::withoutWaitingOn({t / "repo/.gitignore", t / "plain/.ignore", home / ".gitconfig"},
                                                      [&] { return walked(scope, WalkTarget::full()); });
    // The real .gitignore in repo/sub still drops trace.log, and it is listed itself while the
    // FIFO of the same name is not.
    EXPECT_EQ(found, (std::set<std::string>{"/repo/main.log", "/repo/sub/.gitignore", "/plain/notes.log"}));
}

}  // namespace
}  // namespace qel::varnel
