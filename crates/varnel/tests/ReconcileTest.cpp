/*
 * Checks that an index of file names stays in step with a folder tree as change events come in.
 * The fixture scans a temporary tree into a KestrinStore over an in-memory engine. Its tests then
 * pass hand-written events to reconcileRoots and compare the logged prefix removals, the stored
 * entries and the shared status with what they expect. The other tests hold a scan halfway to see
 * its progress, remove subtrees whose names differ only in case, and check the names table against
 * known contents. The last one repeats the case check on the on-disk engine, across a reopen.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <thread>

#include "IndexShared.h"
#include "KestrinEngine.h"
#include "TestTree.h"

namespace qel::varnel {
namespace {

using namespace EventFlags;
using testing::MemoryStore;
using testing::TempTree;

// Each test starts from a finished scan of four txt files in one root, so a display path such as
// "/a/one.txt" is the part of the path below the temporary folder. The engine's contents sit
// behind `mem`, which the fixture shares with the store, so a test can look at entries or make
// removals fail although the store owns the engine.
class ReconcileTest : public ::testing::Test {
protected:
    // Builds the scope, store and status by hand in place of opening an index, then runs one full
    // walk. A fatal failure here makes gtest skip the test body, so no test runs on a half-filled
    // store.
    void SetUp() override {
        t.file("a/one.txt");
        t.file("a/b/two.txt");
        t.file("c/three.txt");
        t.file("top.txt");
        mem = std::make_shared<MemoryStore::Shared>();
        shared = std::make_shared<IndexShared>();
        shared->scope = std::make_shared<IndexScope>(testing::scopeFor({{t.path(), "", true}}, {"txt"}));
        auto counting = std::make_unique<Counting>(mem, &prefixes);
        shared->store = std::make_unique<KestrinStore>(std::move(counting), "memory");
        shared->statePath = t / "state.json";
        // Starts out as complete, so that the store failure test can see it turn false in the
        // state file.
        shared->saved.scanComplete = true;
        shared->status.phase = Phase::Watching;
        ASSERT_FALSE(std::holds_alternative<VarnelError>(scanRoot(*shared, 0, WalkTarget::full())));
        // Drops whatever the first walk logged; from here on the log holds only what a test's own
        // events cause.
        prefixes.clear();
        shared->status.scannedFiles = 0;  // the tests count what reconciliation writes
    }

    // Records every prefix removal.
    struct Counting final : EntryStore {
        // The log is borrowed: the fixture owns the vector and reads it while the store owns this
        // engine.
        Counting(std::shared_ptr<MemoryStore::Shared> s, std::vector<std::string>* p) : inner(std::move(s)), log(p) {}
        std::optional<std::string> insert(std::vector<StoredName> e) override { return inner.insert(std::move(e)); }
        std::optional<std::string> remove(std::string_view k) override { return inner.remove(k); }
        // The prefix is logged before the call is passed on, so a removal that fails is logged
        // too. A folder's walk shows up here as its display path, and the whole root as "".
        std::optional<std::string> removePrefix(const std::string& v, std::string_view p) override {
            log->push_back(std::string(p));
            return inner.removePrefix(v, p);
        }
        std::optional<std::string> listAll(const std::function<void(const StoredName&)>& f) override { return inner.listAll(f); }
        std::optional<std::string> sync() override { return inner.sync(); }
        std::optional<std::string> flush() override { return inner.flush(); }
        MemoryStore inner;
        std::vector<std::string>* log;
    };

    // Asks both sides, the store's own answer and the engine's entries, so a name that is in only
    // one of them counts as not stored.
    bool stored(const std::string& display) { return shared->store->containsEntry(t.path(), display) && mem->entries.count(display); }
    void reconcile(std::vector<FsEvent> events) { reconcileRoots(*shared, events); }
    Phase phase() { return shared->status.phase; }

    TempTree t;
    std::shared_ptr<MemoryStore::Shared> mem;
    std::shared_ptr<IndexShared> shared;
    std::vector<std::string> prefixes;
};

// Three events overlap: /a/b lies in /a, and so does the late file. One removal of "/a" and one
// walk cover them all, and the applied id ends at 7, the highest of the list.
TEST_F(ReconcileTest, PruningWalksTheHighestChangedFolderOnce) {
    t.file("a/b/new.txt");
    t.file("a/c/late.txt");
    reconcile({{t / "a/b", 5, MustScanSubDirs}, {t / "a", 6, MustScanSubDirs}, {t / "a/c/late.txt", 7, ItemIsFile | ItemCreated}});
    EXPECT_EQ(prefixes, (std::vector<std::string>{"/a"}));
    EXPECT_TRUE(stored("/a/b/new.txt"));
    EXPECT_TRUE(stored("/a/c/late.txt"));
    EXPECT_EQ(shared->appliedEventId, 7u);
    EXPECT_TRUE(shared->unsynced);
}

// A .gitignore or .git event concerns the folder that holds it, since the rules for everything
// below may have changed: a/.gitignore gives "/a" and c/.git gives "/c".
TEST_F(ReconcileTest, RuleFilesRewalkTheirFolder) {
    t.file("a/.gitignore", "x\n");
    reconcile({{t / "a/.gitignore", 3, ItemIsFile | ItemCreated}});
    EXPECT_EQ(prefixes, (std::vector<std::string>{"/a"}));
    prefixes.clear();
    // For a .gitignore directly in the root no prefix is removed.
    reconcile({{t / ".gitignore", 4, ItemIsFile | ItemCreated}});
    EXPECT_TRUE(prefixes.empty());
    reconcile({{t / "c/.git", 5, ItemIsDir | ItemRemoved}});
    EXPECT_EQ(prefixes, (std::vector<std::string>{"/c"}));
    prefixes.clear();
    // A change of a folder's metadata alone says nothing about its contents, so it must not cost a
    // walk.
    reconcile({{t / "c", 6, ItemIsDir | ItemInodeMetaMod}});
    EXPECT_TRUE(prefixes.empty());
}

// Plain file events are settled one by one, without removing a prefix. The disk is changed first,
// so that it agrees with the events by the time they are handled.
TEST_F(ReconcileTest, FileChecksAddAndRemoveSingleFiles) {
    t.file("c/new.txt");
    t.file("c/new.doc");
    std::filesystem::remove(t / "c/three.txt");
    reconcile({{t / "c/new.txt", 9, ItemIsFile | ItemCreated},
               {t / "c/new.doc", 10, ItemIsFile | ItemCreated},
               {t / "c/three.txt", 11, ItemIsFile | ItemRemoved}});
    EXPECT_TRUE(prefixes.empty());
    EXPECT_TRUE(stored("/c/new.txt"));
    // The scope takes only the extension txt, so the doc file is passed over even though it
    // exists.
    EXPECT_FALSE(stored("/c/new.doc"));
    EXPECT_FALSE(stored("/c/three.txt"));
    // Of three events only new.txt is written: the doc file is out of scope and the third is a
    // removal. SetUp's reset to 0 makes this an exact count.
    EXPECT_EQ(shared->status.scannedFiles, 1u);
}

TEST_F(ReconcileTest, RemovedFolderLeavesTheStore) {
    std::filesystem::remove_all(t / "a");
    reconcile({{t / "a", 12, ItemIsDir | ItemRemoved}});
    EXPECT_FALSE(stored("/a/one.txt"));
    EXPECT_FALSE(stored("/a/b/two.txt"));
    EXPECT_TRUE(stored("/c/three.txt"));
}

// HistoryDone ends the replay without touching the store, yet its id is still applied. RootChanged
// puts the whole root in doubt, so everything under the prefix "" is removed and walked again,
// which also finds a file that had no event of its own.
TEST_F(ReconcileTest, HistoryDoneAndRescanAll) {
    shared->status.phase = Phase::Replaying;
    reconcile({{t.path(), 20, HistoryDone}});
    EXPECT_TRUE(prefixes.empty());
    EXPECT_EQ(phase(), Phase::Watching);
    EXPECT_EQ(shared->appliedEventId, 20u);

    t.file("c/four.txt");
    reconcile({{t.path(), 21, RootChanged}});
    EXPECT_EQ(prefixes, (std::vector<std::string>{""}));
    EXPECT_TRUE(stored("/c/four.txt"));
    EXPECT_EQ(phase(), Phase::Watching);
}

// The event needs a prefix removal, which the engine refuses. The applied id must stay at 4:
// moving it to 30 would claim a change that never reached the store.
TEST_F(ReconcileTest, StoreFailureMidListMarksTheIndexFailed) {
    shared->appliedEventId = 4;
    mem->failRemove = true;
    reconcile({{t / "a", 30, MustScanSubDirs}});
    EXPECT_EQ(phase(), Phase::Failed);
    ASSERT_TRUE(shared->status.error);
    // A result of 0 from rfind with position 0 means that the text starts with this prefix; the
    // engine's own message may follow.
    EXPECT_EQ(shared->status.error->rfind("index store failed: ", 0), 0u);
    EXPECT_EQ(shared->appliedEventId, 4u);
    EXPECT_TRUE(shared->stopped.load());
    // Read back from disk, not from memory, because the next open relies on the file: a scan
    // marked incomplete there leads to a walk instead of a resume.
    EXPECT_FALSE(loadState(shared->statePath)->scanComplete);
    // Later calls still run.
    mem->failRemove = false;
    t.file("c/five.txt");
    reconcile({{t / "c/five.txt", 31, ItemIsFile | ItemCreated}});
    EXPECT_TRUE(stored("/c/five.txt"));
}

// A path outside the root, one under node_modules and a Mount event are all ignored. Their ids
// still count as applied, up to 42, or the same events would be due again.
TEST_F(ReconcileTest, EventsOutsideTheScopeChangeNothing) {
    reconcile({{"/elsewhere/x.txt", 40, ItemIsFile | ItemCreated},
               {t / "node_modules/x.txt", 41, ItemIsFile | ItemCreated},
               {t / "a", 42, Mount}});
    EXPECT_TRUE(prefixes.empty());
    EXPECT_EQ(shared->appliedEventId, 42u);
}

// An engine whose inserts after the first wait until the test opens the gate.
struct GatedStore final : EntryStore {
    explicit GatedStore(std::shared_ptr<MemoryStore::Shared> s) : inner(std::move(s)) {}
    std::optional<std::string> insert(std::vector<StoredName> e) override {
        {
            std::unique_lock lock(mutex);
            // The post-increment lets the first call through with 0 and holds each later one. The
            // predicate covers spurious wakeups and a release that comes before the wait. The lock
            // ends with this block, so the insert itself runs without it.
            if (inserts++ > 0) opened.wait(lock, [&] { return open; });
        }
        return inner.insert(std::move(e));
    }
    std::optional<std::string> remove(std::string_view k) override { return inner.remove(k); }
    std::optional<std::string> removePrefix(const std::string& v, std::string_view p) override { return inner.removePrefix(v, p); }
    std::optional<std::string> listAll(const std::function<void(const StoredName&)>& f) override { return inner.listAll(f); }
    std::optional<std::string> sync() override { return inner.sync(); }
    std::optional<std::string> flush() override { return inner.flush(); }
    // The gate stays open for good, so inserts that come later pass without waiting.
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    MemoryStore inner;
    std::mutex mutex;
    std::condition_variable opened;
    int inserts = 0;
    bool open = false;
};

// Progress must be visible batch by batch, not only when the root is done. With the second insert
// held, the count has to stand at exactly one batch out of 3000 files.
TEST(ScanProgressTest, StoredBatchesCountWhileTheRootIsStillWalked) {
    TempTree t;
    for (int i = 0; i < 3000; ++i) t.file("many/f" + std::to_string(i) + ".txt");
    auto shared = std::make_shared<IndexShared>();
    shared->scope = std::make_shared<IndexScope>(testing::scopeFor({{t.path(), "", true}}, {"txt"}));
    auto gated = std::make_unique<GatedStore>(std::make_shared<MemoryStore::Shared>());
    // Kept because the store takes ownership on the next line; it stays valid as long as the store
    // does.
    GatedStore* gate = gated.get();
    shared->store = std::make_unique<KestrinStore>(std::move(gated), "memory");
    // Takes the status mutex because the scan updates the count from other threads while the test
    // polls it.
    auto scanned = [&] {
        std::lock_guard lock(shared->statusMutex);
        return shared->status.scannedFiles;
    };
    // Written by the scan thread and read only after the join, so it needs no lock.
    OutcomeOr result = Outcome{};
    std::thread scan([&] { result = scanRoot(*shared, 0, WalkTarget::full()); });
    // One folder's files come from one walker thread: a full first batch, then the walk waits.
    bool progressed = testing::eventually([&] { return scanned() == kWalkBatchSize; });
    // The gate is opened before anything is asserted. An ASSERT that returned earlier would leave
    // the scan waiting and destroy a thread that is still joinable, which ends the process.
    gate->release();
    scan.join();
    EXPECT_TRUE(progressed) << "scanned files while the walk waits: " << scanned();
    ASSERT_TRUE(std::holds_alternative<Outcome>(result));
    EXPECT_EQ(std::get<Outcome>(result).written, 3000u);
    EXPECT_EQ(scanned(), 3000u);
}

// Removal goes by exact case and whole path parts. /Documents/work takes b.txt and 2024/c.txt with
// it, while Work and WORK differ in case, and Workshop and works merely begin with the same
// letters.
TEST(SubtreeRemovalTest, RemovesExactMatchesAndKeepsOtherCases) {
    auto mem = std::make_shared<MemoryStore::Shared>();
    KestrinStore store(std::make_unique<MemoryStore>(mem), "memory");
    ASSERT_FALSE(store.upsertBatch({{"/h", "/Documents/Work/a.txt", 1},
                                    {"/h", "/Documents/work/b.txt", 2},
                                    {"/h", "/Documents/work/2024/c.txt", 3},
                                    {"/h", "/Documents/Workshop/d.txt", 4},
                                    {"/h", "/Documents/WORK", 5},
                                    {"/h", "/Documents/works", 6}}));
    auto removed = store.removeSubtree("/h", "/Documents/work");
    ASSERT_TRUE(std::holds_alternative<bool>(removed));
    // True means that something was removed; the unknown path at the end answers false, which is
    // not an error.
    EXPECT_TRUE(std::get<bool>(removed));
    EXPECT_TRUE(store.containsEntry("/h", "/Documents/Work/a.txt"));
    EXPECT_FALSE(store.containsEntry("/h", "/Documents/work/b.txt"));
    EXPECT_FALSE(store.containsEntry("/h", "/Documents/work/2024/c.txt"));
    EXPECT_TRUE(store.containsEntry("/h", "/Documents/Workshop/d.txt"));
    // The engine's case-blind tombstone hid /Documents/Work: it was written again.
    EXPECT_EQ(mem->entries.count("/Documents/Work/a.txt"), 1u);
    EXPECT_EQ(mem->entries.count("/Documents/work/b.txt"), 0u);
    // So was a file of the parent folder whose name is the removed folder's in another case.
    EXPECT_EQ(mem->entries.count("/Documents/WORK"), 1u);
    EXPECT_TRUE(store.containsEntry("/h", "/Documents/WORK"));
    EXPECT_TRUE(store.containsEntry("/h", "/Documents/works"));
    // Rebuilds the names from the engine, so this shows that Work/a.txt survives there and not
    // just in memory.
    ASSERT_FALSE(store.reloadNames());
    EXPECT_TRUE(store.containsEntry("/h", "/Documents/Work/a.txt"));
    // A single file's display path removes that file and its emptied location.
    EXPECT_TRUE(std::get<bool>(store.removeSubtree("/h", "/Documents/Workshop/d.txt")));
    EXPECT_EQ(store.withNames([](const NamesTable& t) { return t.roots[0].locations.count("/Documents/Workshop"); }), 0u);
    EXPECT_FALSE(std::get<bool>(store.removeSubtree("/h", "/Nothing")));
}

// Shows what is derived from a path: "/Documents/Work" has depth 2 and folds to lower case without
// its leading slash. A name added twice stays one entry with the later time, 9.
TEST(NamesTableTest, LocationsAndNames) {
    NamesTable table;
    buildNameEntries(table, {"/Users/ann", "/Documents/Work/Plan.pdf", 5});
    buildNameEntries(table, {"/Users/ann", "/Documents/Work/Plan.pdf", 9});
    buildNameEntries(table, {"/Users/ann", "/src/build/out/R\xC3\xA9sum\xC3\xA9.pdf", 1});
    buildNameEntries(table, {"/Users/ann", "/.config/x/a", 1});
    buildNameEntries(table, {"/Users/ann", "/Top.pdf", 1});
    const RootNames& r = table.roots.at(0);
    const LocationEntry& work = r.locations.at("/Documents/Work");
    EXPECT_EQ(work.depth, 2);
    EXPECT_EQ(work.folded, "documents/work");
    EXPECT_FALSE(work.noisy || work.hidden);
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work.at(0).modified, 9u);
    // A plain ASCII name has no folded form. One with accents has, and it keeps its capitals:
    // "Resume.pdf".
    EXPECT_FALSE(work.at(0).folded);
    const LocationEntry& out = r.locations.at("/src/build/out");
    EXPECT_TRUE(out.noisy);
    ASSERT_TRUE(out.at(0).folded);
    EXPECT_EQ(out.at(0).folded->text, "Resume.pdf");
    // One dotted part anywhere in the path is enough; the last folder, x, has no dot itself.
    EXPECT_TRUE(r.locations.at("/.config/x").hidden);
    // A file directly in the root belongs to the location "", at depth 0.
    EXPECT_EQ(r.locations.at("").depth, 0);
}

// The names of one folder against a plain map, through growth, removals that move the last name
// into the gap, arena compaction and emptying, in a small and a large (indexed) folder.
TEST(NamesTableTest, ManyNamesInOneFolderStayFindable) {
    for (int count : {20, 3000}) {
        SCOPED_TRACE(count);
        LocationEntry location;
        std::map<std::string, std::uint64_t> expected;
        // Every seventh name has accents, so entries with and without a folded form are mixed in
        // one folder and must stay matched to their names when others are moved.
        auto nameOf = [](int i) { return i % 7 == 0 ? "R\xC3\xA9sum\xC3\xA9 " + std::to_string(i) + ".pdf" : "f" + std::to_string(i) + ".txt"; };
        // An ASSERT inside this lambda leaves only the lambda, so the test goes on after a failed
        // check.
        auto check = [&] {
            ASSERT_EQ(location.size(), expected.size());
            for (const auto& [name, modified] : expected) {
                auto at = location.find(name);
                ASSERT_TRUE(at) << name;
                NameView view = location.at(*at);
                EXPECT_EQ(view.name, name);
                EXPECT_EQ(view.modified, modified);
                EXPECT_EQ(view.folded != nullptr, name[0] == 'R');
                if (view.folded) {
                    EXPECT_EQ(view.folded->text.rfind("Resume ", 0), 0u) << name;
                }
            }
        };
        for (int i = 0; i < count; ++i) {
            location.put(nameOf(i), static_cast<std::uint64_t>(i));
            expected[nameOf(i)] = static_cast<std::uint64_t>(i);
        }
        location.put(nameOf(3), 99);  // a repeat replaces the time only
        expected[nameOf(3)] = 99;
        check();
        // Removes every second name, and the repeated erase must find nothing. f3.txt, whose time
        // was replaced, is odd and stays.
        for (int i = 0; i < count; i += 2) {
            EXPECT_TRUE(location.erase(nameOf(i)));
            EXPECT_FALSE(location.erase(nameOf(i)));
            expected.erase(nameOf(i));
        }
        EXPECT_FALSE(location.find("f0.txt"));
        check();
        location.compact();
        check();
        // Puts the removed names back after compaction, with a new time, to show that freed places
        // can be filled again.
        for (int i = 0; i < count; i += 2) {
            location.put(nameOf(i), 7);
            expected[nameOf(i)] = 7;
        }
        check();
        for (const auto& [name, modified] : expected) EXPECT_TRUE(location.erase(name));
        EXPECT_TRUE(location.empty());
        EXPECT_FALSE(location.find("f1.txt"));
        // An emptied folder must work like a new one, with its first name at index 0.
        location.put("again.txt", 1);
        EXPECT_EQ(location.nameAt(0), "again.txt");
    }
}

}  // namespace
}  // namespace qel::varnel

namespace qel::varnel {
namespace {

// The in-memory engine cannot show what lasts on disk, so this repeats the case check on the real
// engine and adds a pair that differs in a non-ASCII letter.
TEST(SubtreeRemovalTest, OnTheStoreEngineOtherCasesSurviveAReopen) {
    testing::TempTree t;
    auto openStore = [&] {
        auto engine = openKestrinEngine(t / "names");
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<EntryStore>>(engine));
        return std::make_unique<KestrinStore>(std::move(std::get<std::unique_ptr<EntryStore>>(engine)), t / "names");
    };
    {
        // This store lives only inside the block, so it is closed before the same folder is opened
        // again.
        auto store = openStore();
        // The literals are split after the escape because "b" and "e" are hex digits and would
        // otherwise be read as part of it.
        ASSERT_FALSE(store->upsertBatch({{"/h", "/Documents/Work/a.txt", 1},
                                         {"/h", "/Documents/work/b.txt", 2},
                                         {"/h", "/Documents/\xC3\x9C" "ber/c.txt", 3},
                                         {"/h", "/Documents/\xC3\xBC" "ber/d.txt", 4}}));
        ASSERT_TRUE(std::get<bool>(store->removeSubtree("/h", "/Documents/work")));
        ASSERT_TRUE(std::get<bool>(store->removeSubtree("/h", "/Documents/\xC3\xBC" "ber")));
        ASSERT_FALSE(store->flush());
    }
    auto store = openStore();
    // Loads the names from what the reopened engine holds, so the checks below depend on the data
    // that was flushed.
    ASSERT_FALSE(store->reloadNames());
    EXPECT_TRUE(store->containsEntry("/h", "/Documents/Work/a.txt"));
    EXPECT_FALSE(store->containsEntry("/h", "/Documents/work/b.txt"));
    EXPECT_TRUE(store->containsEntry("/h", "/Documents/\xC3\x9C" "ber/c.txt"));
    EXPECT_FALSE(store->containsEntry("/h", "/Documents/\xC3\xBC" "ber/d.txt"));
}

}  // namespace
}  // namespace qel::varnel
