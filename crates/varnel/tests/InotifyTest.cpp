#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "Events.h"
#include "IndexShared.h"
#include "TestTree.h"
#include "varnel/Varnel.h"

namespace qel::varnel {
namespace {

using testing::TempTree;

std::unique_ptr<IndexHandle> openWithEnv(const std::string& dir, const std::string& root, const IndexEnv& env) {
    auto opened = openRoots(dir, IndexOptions{{{root, "", true}}, {"txt"}}, env);
    if (auto* e = std::get_if<VarnelError>(&opened)) {
        ADD_FAILURE() << e->text();
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<IndexHandle>>(opened));
}

std::unique_ptr<IndexHandle> openSystem(const std::string& dir, const std::string& root) {
    return openWithEnv(dir, root, IndexEnv::system());
}

// When the entry's status last changed, in microseconds since the epoch.
std::uint64_t ctimeMicrosOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || st.st_ctim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000 + static_cast<std::uint64_t>(st.st_ctim.tv_nsec) / 1000;
}

bool finds(const IndexHandle& index, const std::string& query, const std::string& path) {
    for (auto& hit : index.query(query, 100)) {
        if (hit.path == path) return true;
    }
    return false;
}

// The start of a stream over `home` alone, indexing ".txt" files.
EventStart txtStart(const TempTree& home) {
    EventStart start;
    start.roots = {home.path()};
    start.scope = std::make_shared<IndexScope>(testing::scopeFor({{home.path(), "", true}}, {"txt"}));
    return start;
}

// An event stream over `start`, returned once every folder is watched.
struct Watching {
    std::unique_ptr<EventStream> stream;
    EventChannel::Receiver receiver;

    static void start(const EventStart& start, std::optional<Watching>& out) {
        auto [sender, receiver] = EventChannel::make();
        auto created = makeInotifyEventSource()->start(start, std::move(sender));
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<EventStream>>(created));
        out.emplace(Watching{std::move(std::get<std::unique_ptr<EventStream>>(created)), std::move(receiver)});
        out->stream->watching().wait();
    }

    // Adds the paths of the events that arrive to `seen` until `done` holds or 10 s pass.
    template <typename Done>
    void receiveUntil(std::set<std::string>& seen, Done done, const std::function<void(const FsEvent&)>& check = {}) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            EventBatch batch;
            if (receiver.receiveFor(batch, std::chrono::milliseconds(100)) != concurrency::ReceiveStatus::Received) continue;
            for (const FsEvent& e : batch) {
                if (check) check(e);
                seen.insert(e.path);
            }
        }
    }
};

TEST(InotifyTest, CreatedRenamedAndDeletedFilesShowInQueries) {
    TempTree home;
    TempTree idx;
    home.file("docs/first.txt");
    auto index = openSystem(idx.path(), home.path());
    ASSERT_TRUE(index);
    ASSERT_FALSE(index->start());
    ASSERT_TRUE(testing::eventually([&] { return index->status().phase == Phase::Watching; }));
    ASSERT_TRUE(finds(*index, "first", home / "docs/first.txt"));

    home.file("docs/created.txt");
    EXPECT_TRUE(testing::eventually([&] { return finds(*index, "created", home / "docs/created.txt"); }));

    std::filesystem::rename(home / "docs/created.txt", home / "docs/renamed.txt");
    EXPECT_TRUE(testing::eventually([&] { return finds(*index, "renamed", home / "docs/renamed.txt"); }));

    home.file("newdir/deep/inner.txt");
    EXPECT_TRUE(testing::eventually([&] { return finds(*index, "inner", home / "newdir/deep/inner.txt"); }));
    // A file created in a folder that appeared after the start is seen through its new watch.
    home.file("newdir/deep/second.txt");
    EXPECT_TRUE(testing::eventually([&] { return finds(*index, "second", home / "newdir/deep/second.txt"); }));

    std::filesystem::rename(home / "newdir", home / "moved");
    EXPECT_TRUE(testing::eventually([&] { return finds(*index, "inner", home / "moved/deep/inner.txt"); }));

    std::filesystem::remove_all(home / "docs");
    // The names table forgets deleted files, not only the stat check at query time.
    EXPECT_TRUE(testing::eventually([&] {
        return index->shared().store->withNames([](const NamesTable& t) {
            for (auto& r : t.roots) {
                for (auto& [loc, e] : r.locations) {
                    if (loc == "/docs") return false;
                }
            }
            return true;
        });
    }));
    EXPECT_FALSE(index->close());
}

TEST(InotifyTest, ResumeRewalksOnlyFoldersChangedWhileClosed) {
    TempTree home;
    TempTree idx;
    for (int i = 0; i < 40; ++i) home.file("stable/s" + std::to_string(i) + ".txt");
    home.file("work/old.txt");
    home.file("top.txt");
    // Without a replay margin, exactly the folders changed after the saved point are replayed.
    IndexEnv env = IndexEnv::system();
    env.events = makeInotifyEventSource(std::chrono::microseconds(0));
    std::uint64_t savedId = 0;
    {
        auto index = openWithEnv(idx.path(), home.path(), env);
        ASSERT_TRUE(index);
        ASSERT_FALSE(index->start());
        ASSERT_TRUE(testing::eventually([&] { return index->status().phase == Phase::Watching; }));
        ASSERT_FALSE(index->close());
        std::lock_guard lock(index->shared().stateMutex);
        savedId = index->shared().saved.lastEventId;
    }
    home.file("work/added.txt");
    std::filesystem::remove(home / "work/old.txt");
    std::filesystem::remove(home / "top.txt");
    home.file("newtop.txt");
    // ctimes come from a coarse clock that can lag the saved point by a tick: the changed folders are
    // changed again until their ctimes have passed it.
    ASSERT_TRUE(testing::eventually([&] {
        bool past = true;
        for (const std::string& dir : {home / "work", home.path()}) {
            if (ctimeMicrosOf(dir) > savedId) continue;
            std::ofstream(dir + "/probe.tmp") << "x";
            std::filesystem::remove(dir + "/probe.tmp");
            past = false;
        }
        return past;
    }));

    auto index = openWithEnv(idx.path(), home.path(), env);
    ASSERT_TRUE(index);
    ASSERT_FALSE(index->start());
    EXPECT_TRUE(index->status().resumed);
    ASSERT_TRUE(testing::eventually([&] { return index->status().phase == Phase::Watching; }));
    EXPECT_TRUE(finds(*index, "added", home / "work/added.txt"));
    EXPECT_TRUE(finds(*index, "newtop", home / "newtop.txt"));
    EXPECT_FALSE(index->shared().store->containsEntry(home.path(), "/work/old.txt"));
    EXPECT_FALSE(index->shared().store->containsEntry(home.path(), "/top.txt"));
    EXPECT_TRUE(index->shared().store->containsEntry(home.path(), "/stable/s1.txt"));
    // Only the changed folder and the root's own files were written again.
    EXPECT_LT(index->status().scannedFiles, 10u);
}

// A marker at a root changes nothing in the scope (a root is never the top of a work tree, and its own
// marker does not keep it out): every file written in its folders around the marker's creation is
// indexed.
TEST(InotifyTest, AMarkerAtARootLosesNoFileWrittenAroundIt) {
    constexpr int kFolders = 32;  // the more watches, the longer the window in which events went lost
    constexpr int kBefore = 10;
    constexpr int kAfter = 40;
    const std::vector<std::pair<const char*, std::function<void(const TempTree&)>>> markers = {
        {".git folder", [](const TempTree& home) { home.dir(".git"); }},
        {".git file", [](const TempTree& home) { home.file(".git", "gitdir: /elsewhere\n"); }},
        {".metadata_never_index", [](const TempTree& home) { home.file(".metadata_never_index"); }},
    };
    for (const auto& [marker, create] : markers) {
        SCOPED_TRACE(marker);
        TempTree home;
        TempTree idx;
        for (int f = 0; f < kFolders; ++f) home.file("d" + std::to_string(f) + "/deep/old.txt");
        auto index = openSystem(idx.path(), home.path());
        ASSERT_TRUE(index);
        ASSERT_FALSE(index->start());
        ASSERT_TRUE(testing::eventually([&] { return index->status().phase == Phase::Watching; }));
        std::vector<std::string> written;
        auto writeFile = [&](int i) {
            std::string folder = "d" + std::to_string(i % kFolders) + (i % 2 ? "/deep" : "");
            std::string rel = folder + "/n" + std::to_string(i) + ".txt";
            home.file(rel);
            written.push_back("/" + rel);
        };
        for (int i = 0; i < kBefore; ++i) writeFile(i);
        create(home);
        for (int i = kBefore; i < kBefore + kAfter; ++i) writeFile(i);
        auto missing = [&] {
            std::vector<std::string> out;
            for (const std::string& key : written) {
                if (!index->shared().store->containsEntry(home.path(), key)) out.push_back(key);
            }
            return out;
        };
        testing::eventually([&] { return missing().empty(); });
        std::vector<std::string> left = missing();
        EXPECT_TRUE(left.empty()) << left.size() << " of " << written.size() << " not indexed, first " << left.front();
        EXPECT_FALSE(index->close());
    }
}

// The script thread calls start: watching the tree (seconds for a large one) and the replay of a
// resumed index happen on the stream's own thread.
TEST(InotifyTest, WatchesAreSetUpOffTheStartingThread) {
    TempTree home;
    home.file("a/b/c.txt");
    EventStart start = txtStart(home);
    start.replay = true;  // since 0: the root counts as changed and its stored children are read
    std::promise<std::thread::id> readOn;
    start.stored = [&](std::size_t) {
        readOn.set_value(std::this_thread::get_id());
        return StoredChildren{};
    };
    std::optional<Watching> watching;
    ASSERT_NO_FATAL_FAILURE(Watching::start(start, watching));
    auto& stream = watching->stream;
    auto future = readOn.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
    stream->stop();
}

// The watches of a tree are set up on several threads: every folder the scope keeps is watched,
// however deep, and a pruned folder is not.
TEST(InotifyTest, EveryKeptFolderOfAWideTreeIsWatched) {
    TempTree home;
    std::vector<std::string> leaves;
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            std::string leaf = "d" + std::to_string(a) + "/e" + std::to_string(b) + "/f";
            home.file(leaf + "/keep.txt");
            leaves.push_back(leaf);
        }
    }
    home.file("d0/node_modules/pkg/keep.txt");
    EventStart start = txtStart(home);
    std::optional<Watching> watching;
    ASSERT_NO_FATAL_FAILURE(Watching::start(start, watching));
    auto& stream = watching->stream;
    for (const std::string& leaf : leaves) home.file(leaf + "/new.txt");
    home.file("d0/node_modules/pkg/new.txt");
    std::set<std::string> seen;
    auto allSeen = [&] {
        for (const std::string& leaf : leaves) {
            if (!seen.count(home / (leaf + "/new.txt"))) return false;
        }
        return true;
    };
    watching->receiveUntil(seen, allSeen,
                           [](const FsEvent& e) { EXPECT_EQ(e.path.find("node_modules"), std::string::npos) << e.path; });
    for (const std::string& leaf : leaves) EXPECT_EQ(seen.count(home / (leaf + "/new.txt")), 1u) << leaf;
    stream->stop();
}

// A folder learns from its own listing whether it holds the scope's marker (then only the marker is
// watched) or starts a work tree (then its hidden folders are watched); links are followed.
TEST(InotifyTest, MarkersAndWorkTreesFromTheFoldersOwnListing) {
    TempTree home;
    home.file("never/.metadata_never_index");
    home.dir("never/sub");
    home.file("store/marker");
    home.dir("linkmarker");
    std::filesystem::create_symlink(home / "store/marker", home / "linkmarker/.metadata_never_index");
    home.file("repo/.git", "gitdir: /elsewhere\n");
    home.dir("plain");
    EventStart start = txtStart(home);
    std::optional<Watching> watching;
    ASSERT_NO_FATAL_FAILURE(Watching::start(start, watching));
    auto& stream = watching->stream;
    std::set<std::string> seen;
    auto waitFor = [&](const std::string& path) {
        watching->receiveUntil(seen, [&] { return seen.count(path) == 1; });
        return seen.count(path) == 1;
    };
    home.dir("repo/.cache");
    ASSERT_TRUE(waitFor(home / "repo/.cache"));
    home.dir("plain/.cache");
    ASSERT_TRUE(waitFor(home / "plain/.cache"));
    for (const char* file : {"repo/.cache/x.txt", "plain/.cache/x.txt", "never/new.txt", "never/sub/new.txt",
                             "linkmarker/new.txt"}) {
        home.file(file);
    }
    std::filesystem::remove(home / "never/.metadata_never_index");
    ASSERT_TRUE(waitFor(home / "never/.metadata_never_index"));
    EXPECT_EQ(seen.count(home / "repo/.cache/x.txt"), 1u);
    for (const char* file : {"plain/.cache/x.txt", "never/new.txt", "never/sub/new.txt", "linkmarker/new.txt"}) {
        EXPECT_EQ(seen.count(home / file), 0u) << file;
    }
    stream->stop();
}

}  // namespace
}  // namespace qel::varnel
