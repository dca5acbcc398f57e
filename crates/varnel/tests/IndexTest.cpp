/*
 * Drives an index through its life on real files with a fake event source: open, start, query,
 * close and open again. Opening checks the options, claims the directory and writes state.json;
 * start scans the roots or, after a finished scan, replays events from the saved id; close saves
 * that id and releases the directory. The tests read state.json between these steps, since a later
 * start relies on what it holds.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include "IndexShared.h"
#include "TestTree.h"
#include "varnel/Varnel.h"

namespace qel::varnel {
namespace {

using testing::FakeEventSource;
using testing::TempTree;

using Env = testing::IndexWorld;

// Reports a failed open and returns null, so callers must assert the handle before using it.
std::unique_ptr<IndexHandle> open(const std::string& dir, const std::string& root, const Env& env,
                                 std::vector<std::string> extensions = {"txt", "pdf"}) {
    auto opened = openRoots(dir, IndexOptions{{{root, "", true}}, extensions}, env.env());
    if (auto* e = std::get_if<VarnelError>(&opened)) {
        ADD_FAILURE() << e->text();
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<IndexHandle>>(opened));
}

// Gives "opened" when nothing was refused, so a case that opens by mistake fails with a readable
// difference.
std::string openError(const std::string& dir, std::vector<RootOptions> roots, std::vector<std::string> extensions) {
    Env env;
    auto opened = openRoots(dir, IndexOptions{std::move(roots), std::move(extensions)}, env.env());
    auto* e = std::get_if<VarnelError>(&opened);
    return e ? e->text() : "opened";
}

std::vector<std::string> names(const IndexHandle& index, const std::string& query) {
    std::vector<std::string> out;
    for (auto& hit : index.query(query, 100)) out.push_back(hit.name);
    return out;
}

TEST(IndexOpenTest, RefusedOptions) {
    TempTree t;
    t.dir("remote");
    t.dir("external");
    std::string root = t.path();
    // The 17 letters of the second case are one over the limit. The remote and external folders
    // exist, so they are refused for their volume and not as unreadable.
    struct Case {
        std::vector<RootOptions> roots;
        std::vector<std::string> extensions;
        std::string text;
    } cases[] = {
        {{{root, "", true}}, {}, "invalid index options: no extensions given"},
        {{{root, "", true}}, {"abcdefghijklmnopq"}, "invalid index options: invalid extension \"abcdefghijklmnopq\": expected 1-16 ASCII letters or digits"},
        {{{root, "", true}}, {"txt", "tar.gz"}, "invalid index options: invalid extension \"tar.gz\": expected 1-16 ASCII letters or digits"},
        {{{root, "", true}}, {""}, "invalid index options: invalid extension \"\": expected 1-16 ASCII letters or digits"},
        {{{root, "", true}}, {"a\"b\\"}, "invalid index options: invalid extension \"a\\\"b\\\\\": expected 1-16 ASCII letters or digits"},
        {{{root + "/missing", "", true}}, {"txt"}, "invalid index options: root " + root + "/missing unreadable: No such file or directory (os error 2)"},
        {{{t / "remote", "", true}}, {"txt"}, "invalid index options: no root is on a local volume"},
        {{{t / "external", "", true}}, {"txt"}, "invalid index options: no root is on a local volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(openError(t / "idx", c.roots, c.extensions), c.text);
    }
}

TEST(IndexOpenTest, ExtensionSetAndSkippedRoots) {
    TempTree t;
    t.dir("home");
    t.dir("external");
    Env env;
    // A root that is not local is skipped, not refused, as long as another remains. Extensions are
    // lowercased and merged: MD, md and Txt become md and txt.
    auto opened = openRoots(t / "idx", IndexOptions{{{t / "home", "", true}, {t / "external", "X", false}}, {"MD", "md", "Txt"}}, env.env());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<IndexHandle>>(opened));
    auto& index = std::get<std::unique_ptr<IndexHandle>>(opened);
    IndexStatus s = index->status();
    EXPECT_EQ(s.skippedRoots, (std::vector<std::string>{t / "external"}));
    EXPECT_EQ(s.phase, Phase::Idle);
    EXPECT_FALSE(s.resumed);
    EXPECT_EQ(s.scannedFiles, 0u);
    EXPECT_EQ(s.lastEventId, 0u);
    auto state = loadState(t / "idx/state.json");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->identity.extensions, (std::vector<std::string>{"md", "txt"}));
    EXPECT_EQ(state->identity.volumes, (std::vector<std::string>{env.volumes->volumeUuid}));
    // Opening already writes state.json, marked as an unfinished scan, so a crash before the scan
    // ends cannot pass for a finished one.
    EXPECT_FALSE(state->scanComplete);
}

TEST(IndexLifecycleTest, WalksReadTheGlobalGitExcludesOfTheUsersHome) {
    // Here home is the indexed root, while user stands for the user's own home folder.
    TempTree home;
    TempTree user;
    TempTree idx;
    home.file("repo/.git/HEAD");
    home.file("repo/kept.txt");
    home.file("repo/dropped.txt");
    user.file(".config/git/ignore", "dropped.txt\n");
    Env env;
    IndexEnv withUser = env.env();
    withUser.userHome = user.path();
    auto opened = openRoots(idx.path(), IndexOptions{{{home.path(), "", true}}, {"txt"}}, withUser);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<IndexHandle>>(opened));
    auto& index = std::get<std::unique_ptr<IndexHandle>>(opened);
    ASSERT_FALSE(index->start());
    ASSERT_TRUE(testing::eventually([&] { return index->status().phase == Phase::Watching; }));
    EXPECT_EQ(names(*index, "kept"), std::vector<std::string>{"kept.txt"});
    // Both files have an indexed extension and the scan is over, so the missing hit comes from the
    // excludes file.
    EXPECT_TRUE(names(*index, "dropped").empty());
}

TEST(IndexLifecycleTest, FreshStartScansThenResumesAfterReopen) {
    TempTree home;
    TempTree idx;
    home.file("Documents/report.pdf");
    home.file("Documents/notes.txt");
    home.file("music/song.mp3");
    Env env;
    auto index = open(idx.path(), home.path(), env);
    ASSERT_TRUE(index);
    ASSERT_FALSE(index->start());
    ASSERT_FALSE(index->start());  // a second start changes nothing
    ASSERT_TRUE(testing::eventually([&] { return index->status().phase == Phase::Watching; }));
    // song.mp3 is not counted, as open() indexes txt and pdf by default.
    EXPECT_EQ(index->status().scannedFiles, 2u);
    auto state = loadState(idx / "state.json");
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->scanComplete);
    EXPECT_GE(state->lastEventId, 1000u);
    auto hits = index->query("report", 10);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].path, home / "Documents/report.pdf");
    EXPECT_EQ(hits[0].location, "Documents");
    EXPECT_EQ(hits[0].size, 1u);
    EXPECT_EQ(hits[0].id.size(), 16u);
    // A deleted file is no hit, and does not count toward the limit.
    std::filesystem::remove(home / "Documents/report.pdf");
    EXPECT_TRUE(index->query("report", 10).empty());

    // Events reach reconciliation; the checkpoint does not save before its interval.
    home.file("Documents/later.txt");
    // Source and event agree on id 2000, the value the saved state must hold after close.
    env.events->current = 2000;
    env.events->send({{home / "Documents/later.txt", 2000, 0x10000 | 0x100}});
    ASSERT_TRUE(testing::eventually([&] { return names(*index, "later").size() == 1; }));

    // It is close, not the destructor, that gives the directory back: this handle is still alive
    // when the directory is opened again below. A second close reports no error either.
    ASSERT_FALSE(index->close());
    EXPECT_FALSE(index->close());
    EXPECT_EQ(index->status().phase, Phase::Stopped);
    ASSERT_TRUE(index->start().has_value());
    EXPECT_EQ(index->start()->text(), "the index is closed");
    EXPECT_EQ(names(*index, "later").size(), 1u);  // queries answer after close
    // close writes the state itself, so id 2000 is saved without waiting for the checkpoint.
    EXPECT_EQ(loadState(idx / "state.json")->lastEventId, 2000u);

    // The engine and lock were released: the same process opens the directory again and resumes.
    auto again = open(idx.path(), home.path(), env);
    ASSERT_TRUE(again);
    // The new handle is not started yet, so this hit comes from the stored index.
    EXPECT_EQ(names(*again, "later").size(), 1u);
    ASSERT_FALSE(again->start());
    EXPECT_EQ(again->status().phase, Phase::Replaying);
    EXPECT_TRUE(again->status().resumed);
    ASSERT_TRUE(env.events->started);
    EXPECT_TRUE(env.events->started->replay);
    EXPECT_EQ(env.events->started->sinceId, 2000u);
    // This event, sent by hand, lets the resumed index go from Replaying to Watching.
    env.events->send({{home.path(), 2001, 0x10}});
    ASSERT_TRUE(testing::eventually([&] { return again->status().phase == Phase::Watching; }));
}

TEST(IndexLifecycleTest, SecondOpenIsRefusedBeforeItTouchesAnything) {
    TempTree home;
    TempTree idx;
    home.file("a.txt");
    Env env;
    auto index = open(idx.path(), home.path(), env);
    ASSERT_TRUE(index);
    // Read while the first handle holds the directory; the refused open must leave these bytes as
    // they are.
    std::string before;
    {
        std::ifstream in(idx / "state.json");
        before.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Other extensions would make this open fresh: it must not rewrite the state or drop the store.
    auto second = openRoots(idx.path(), IndexOptions{{{home.path(), "", true}}, {"md"}}, env.env());
    ASSERT_TRUE(std::holds_alternative<VarnelError>(second));
    EXPECT_EQ(std::get<VarnelError>(second).kind, VarnelError::Kind::Store);
    std::string after;
    {
        std::ifstream in(idx / "state.json");
        after.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(before, after);
    EXPECT_TRUE(std::filesystem::exists(idx / "names"));
}

// Closing without a start is valid: it ends in Stopped and leaves a state that loads.
TEST(IndexLifecycleTest, CloseBeforeStartSavesAndStops) {
    TempTree home;
    TempTree idx;
    Env env;
    auto index = open(idx.path(), home.path(), env);
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->close());
    EXPECT_EQ(index->status().phase, Phase::Stopped);
    EXPECT_TRUE(loadState(idx / "state.json"));
}

TEST(IndexLifecycleTest, KilledDuringTheFirstScanOpensFresh) {
    TempTree home;
    TempTree idx;
    // 3000 files, 100 in each of 30 folders. A scan that finished before the kill would make the
    // scanComplete check below fail.
    for (int i = 0; i < 3000; ++i) home.file("d" + std::to_string(i % 30) + "/f" + std::to_string(i) + ".txt");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The index is opened in the child itself, since threads do not survive a fork. SIGKILL runs
    // no destructor and no close, so the state stays as the unfinished scan left it.
    if (child == 0) {
        Env env;
        auto opened = openRoots(idx.path(), IndexOptions{{{home.path(), "", true}}, {"txt"}}, env.env());
        if (auto* index = std::get_if<std::unique_ptr<IndexHandle>>(&opened)) (void)(*index)->start();
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Tells the kill from a child that ran on to _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(loadState(idx / "state.json")->scanComplete);
    Env env;
    // These are the child's extensions, so a changed set cannot be why the index does not resume.
    auto index = open(idx.path(), home.path(), env, {"txt"});
    ASSERT_TRUE(index);
    ASSERT_FALSE(index->start());
    EXPECT_FALSE(index->status().resumed);
    ASSERT_TRUE(testing::eventually([&] { return index->status().phase == Phase::Watching; }));
    // The scan starts over: the count covers all files once, with nothing added from the child's
    // scan.
    EXPECT_EQ(index->status().scannedFiles, 3000u);
}

}  // namespace
}  // namespace qel::varnel
