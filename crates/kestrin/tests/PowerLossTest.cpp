// The test environment's power loss: what was not synced is lost, file data and folder entries alike,
// and the store keeps every promise across it.

#include <fcntl.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <map>
#include <string_view>

#include <gtest/gtest.h>

#include "Manifest.h"
#include "TestSupport.h"
#include "kestrin/Env.h"
#include "kestrin/SegmentedIndex.h"

namespace qel::kestrin {
namespace {

using testing::entry;
using testing::exists;
using testing::readFile;

// The files of a folder and their bytes.
std::map<std::string, std::string> folderBytes(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const std::string& name : testing::listNames(dir)) out[name] = readFile(dir + "/" + name);
    return out;
}

// Writes `bytes` to a file created through `env` (what stood at its name removed), synced when `sync`
// is set.
void writeThrough(FaultInjectionEnv& env, const std::string& path, const std::string& bytes, bool sync) {
    if (exists(path)) {
        ASSERT_FALSE(env.removeFile(path));
    }
    files::OsError error;
    auto file = env.openFile(path, O_WRONLY | O_CREAT | O_EXCL, 0644, &error);
    ASSERT_TRUE(file) << error.text();
    ASSERT_FALSE(env.write(file->fd(), bytes.data(), bytes.size()));
    if (sync) {
        ASSERT_FALSE(env.sync(file->fd()));
    }
}

// Each row starts from a folder holding "a" (bytes "A") and "b" (bytes "B"), both durable, changes it
// through the environment, and names what a power loss leaves.
TEST(PowerLossTest, FolderChangesWithoutAFolderSyncAreUndone) {
    struct Case {
        const char* what;
        std::function<void(FaultInjectionEnv&, const std::string& dir)> change;
        std::map<std::string, std::string> left;
    };
    const Case cases[] = {
        {"a created file disappears", [](FaultInjectionEnv& env, const std::string& dir) {
             writeThrough(env, dir + "/c", "C", true);
         }, {{"a", "A"}, {"b", "B"}}},
        {"a created file stays once its folder is synced", [](FaultInjectionEnv& env, const std::string& dir) {
             writeThrough(env, dir + "/c", "C", true);
             ASSERT_FALSE(env.syncDirectory(dir));
         }, {{"a", "A"}, {"b", "B"}, {"c", "C"}}},
        {"...with only what was synced of it", [](FaultInjectionEnv& env, const std::string& dir) {
             writeThrough(env, dir + "/c", "C", false);
             ASSERT_FALSE(env.syncDirectory(dir));
         }, {{"a", "A"}, {"b", "B"}, {"c", ""}}},
        {"a removed file comes back", [](FaultInjectionEnv& env, const std::string& dir) {
             ASSERT_FALSE(env.removeFile(dir + "/a"));
         }, {{"a", "A"}, {"b", "B"}}},
        {"a removal stays once its folder is synced", [](FaultInjectionEnv& env, const std::string& dir) {
             ASSERT_FALSE(env.removeFile(dir + "/a"));
             ASSERT_FALSE(env.syncDirectory(dir + "/"));
         }, {{"b", "B"}}},
        {"a file renamed over another: both come back", [](FaultInjectionEnv& env, const std::string& dir) {
             ASSERT_FALSE(env.rename(dir + "/a", dir + "/b"));
         }, {{"a", "A"}, {"b", "B"}}},
        {"a new file renamed over another, then removed", [](FaultInjectionEnv& env, const std::string& dir) {
             writeThrough(env, dir + "/b.tmp", "new", true);
             ASSERT_FALSE(env.rename(dir + "/b.tmp", dir + "/b"));
             ASSERT_FALSE(env.removeFile(dir + "/b"));
         }, {{"a", "A"}, {"b", "B"}}},
        {"a renamed file keeps what was synced under its new name", [](FaultInjectionEnv& env, const std::string& dir) {
             files::OsError error;
             auto file = env.openFile(dir + "/a", O_WRONLY | O_APPEND, 0644, &error);
             ASSERT_TRUE(file) << error.text();
             ASSERT_FALSE(env.renameNoReplace(dir + "/a", dir + "/d"));
             ASSERT_FALSE(env.write(file->fd(), "+", 1));
             ASSERT_FALSE(env.sync(file->fd()));
         }, {{"a", "A+"}, {"b", "B"}}},
        {"a rename made durable", [](FaultInjectionEnv& env, const std::string& dir) {
             ASSERT_FALSE(env.rename(dir + "/a", dir + "/b"));
             ASSERT_FALSE(env.syncDirectory(dir));
         }, {{"b", "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir scratch;
        testing::writeFile(scratch / "a", "A");
        testing::writeFile(scratch / "b", "B");
        FaultInjectionEnv env;
        c.change(env, scratch.path());
        env.dropUnsyncedData();
        EXPECT_EQ(folderBytes(scratch.path()), c.left);
    }
}

// A file system that writes its folders back in any order: each set of changes is kept or undone
// whole, a rename together with every change of the two names.
TEST(PowerLossTest, FolderChangesAreKeptOrUndoneInSets) {
    testing::ScratchDir scratch;
    testing::writeFile(scratch / "a", "A");
    testing::writeFile(scratch / "b", "B");
    FaultInjectionEnv env;
    writeThrough(env, scratch / "b.tmp", "new", true);
    ASSERT_FALSE(env.rename(scratch / "b.tmp", scratch / "b"));
    ASSERT_FALSE(env.removeFile(scratch / "a"));
    std::vector<std::vector<std::string>> asked;
    env.dropUnsyncedData([&](const std::vector<std::string>& paths) {
        asked.push_back(paths);
        return paths.size() == 2;
    });
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{scratch / "a"}, {scratch / "b", scratch / "b.tmp"}}));
    EXPECT_EQ(folderBytes(scratch.path()), (std::map<std::string, std::string>{{"a", "A"}, {"b", "new"}}));
}

// A Segment replaced by a compaction leaves the retired list only once its removal is durable. Here
// a flush committed before the compaction removed its sources publishes after it, and the power fails
// once that manifest (which no longer names the sources retired) is in place but before the folder is
// synced: the manifest's rename reached the disk, the removal of the first source's files did not.
// It must not come back (here the removals it hid are gone with the second source; were that Segment
// the only one, its entries would be back).
TEST(PowerLossTest, AReplacedSegmentIsForgottenOnlyOnceItsRemovalIsDurable) {
    testing::ScratchDir scratch;
    const std::string dir = scratch / "names";
    auto env = std::make_shared<FaultInjectionEnv>();
    StoreOptions options;
    options.mergeFanIn = 2;
    options.env = env;
    auto count = [](SegmentedIndex& store, const std::string& prefix) {
        auto listed = store.lookup(prefix);
        EXPECT_TRUE(listed) << (listed ? "" : listed.error().text());
        return listed ? listed.value().size() : 0;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::string firstSegment;
    bool lastFlushRuns = false, lastFlushCommitted = false, compactionDone = false, manifestRenamed = false;
    // The compaction waits until the last flush has committed; that flush publishes once the
    // compaction is done.
    env->setFailPointHook([&](const char* name) {
        std::string_view point(name);
        std::unique_lock lock(mutex);
        if (point == "compaction.started") changed.wait(lock, [&] { return lastFlushCommitted; });
        if (point == "flush.committed" && lastFlushRuns) {
            lastFlushCommitted = true;
            changed.notify_all();
            changed.wait(lock, [&] { return compactionDone; });
        }
        if (point == "compaction.finished") {
            compactionDone = true;
            changed.notify_all();
        }
        return false;
    });
    env->setFaultHook([&, raw = env.get()](const char* operation, const std::string& path) -> std::optional<int> {
        std::string_view op(operation);
        std::lock_guard lock(mutex);
        if (!compactionDone) return std::nullopt;
        if (op == "rename" && path.ends_with(kManifestTemporaryName)) manifestRenamed = true;
        if (op == "syncdir" && manifestRenamed) {
            raw->setFilesystemActive(false);
            return EIO;
        }
        return std::nullopt;
    });
    {
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened) << opened.error().text();
        auto& store = *opened.value();
        std::vector<StoreEntry> first;
        for (int i = 0; i < 15; ++i) first.push_back(entry("/gone/" + std::to_string(i)));
        first.push_back(entry("/keep/a"));
        ASSERT_TRUE(store.insertEntries(first).isOk());
        ASSERT_TRUE(store.waitForFlush().isOk());
        for (const std::string& name : testing::listNames(dir)) {
            if (name.ends_with(".seg")) firstSegment = dir + "/" + name.substr(0, name.size() - 4);
        }
        // Removed key by key: the compaction of every Segment drops the removals with what they hid.
        for (int i = 0; i < 15; ++i) ASSERT_TRUE(store.remove("/gone/" + std::to_string(i)).isOk());
        std::vector<StoreEntry> second;
        for (int i = 0; i < 16; ++i) second.push_back(entry("/keep/b/" + std::to_string(i)));
        ASSERT_TRUE(store.insertEntries(second).isOk());
        ASSERT_TRUE(store.waitForFlush().isOk());
        ASSERT_EQ(count(store, "/gone"), 0u);
        ASSERT_TRUE(store.insertEntries({entry("/later")}).isOk());
        {
            std::lock_guard lock(mutex);
            lastFlushRuns = true;
        }
        (void)store.waitForFlush();
        store.waitForCompaction();
        std::lock_guard lock(mutex);
        ASSERT_TRUE(manifestRenamed);
    }
    env->setFaultHook(nullptr);
    env->setFailPointHook(nullptr);
    // The manifest's rename reached the disk; nothing else since the last folder sync did.
    // The manifest's rename reached the disk, and so did every other change since the last folder sync
    // but the removal of the first Segment's files.
    env->dropUnsyncedData([&](const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            if (path.starts_with(firstSegment + ".")) return false;
        }
        return true;
    });
    env->setFilesystemActive(true);
    auto opened = SegmentedIndex::open(dir, options);
    ASSERT_TRUE(opened) << opened.error().text();
    opened.value()->waitForRecovery();
    EXPECT_EQ(opened.value()->segmentCount().value(), 2u) << "a replaced Segment came back";
    EXPECT_EQ(count(*opened.value(), "/gone"), 0u) << "a removed entry came back";
    EXPECT_EQ(count(*opened.value(), "/keep"), 17u);
    EXPECT_EQ(count(*opened.value(), "/later"), 1u);
}

// A Segment's removal renames its checksum file to the dropped marker and makes that durable before
// anything else of it goes; then the other files go, and a second folder sync makes that durable
// before the marker goes. A power loss between the two syncs, on a file system that wrote back one of
// the removals and not the others, must leave the marker beside what is left, so that the next open
// finishes the removal instead of finding part of a Segment. Here the Segment is the one a store's
// first flush could not publish (no manifest yet says which Segments are live); its entries are still
// in the rotated journal.
TEST(PowerLossTest, ARemovalCutBetweenItsTwoFolderSyncsLeavesItsMarker) {
    for (const char* kept : {".seg", ".dat", ".post", ".meta"}) {
        SCOPED_TRACE(std::string("the removal of the ") + kept + " file reached the disk");
        testing::ScratchDir scratch;
        const std::string dir = scratch / "names";
        auto env = std::make_shared<FaultInjectionEnv>();
        bool lastRemoved = false, cut = false;
        env->setFaultHook([&, raw = env.get()](const char* operation, const std::string& path) -> std::optional<int> {
            std::string_view op(operation);
            if (op == "rename" && path.ends_with(kManifestTemporaryName)) return ENOSPC;
            const bool final = path.find(".tmp") == std::string::npos;
            if (op == "remove" && final && path.ends_with(".meta")) lastRemoved = true;
            if (op == "syncdir" && lastRemoved && !cut) {
                // The power fails before the second folder sync.
                cut = true;
                raw->setFilesystemActive(false);
                return EIO;
            }
            return std::nullopt;
        });
        StoreOptions options;
        options.env = env;
        {
            auto opened = SegmentedIndex::open(dir, options);
            ASSERT_TRUE(opened) << opened.error().text();
            std::vector<StoreEntry> entries;
            for (int i = 0; i < 10; ++i) entries.push_back(entry("/a/" + std::to_string(i)));
            ASSERT_TRUE(opened.value()->insertEntries(std::move(entries)).isOk());
            ASSERT_FALSE(opened.value()->waitForFlush().isOk());
        }
        ASSERT_TRUE(cut) << "the removal reached its second folder sync";
        env->setFaultHook(nullptr);
        env->dropUnsyncedData([&](const std::vector<std::string>& paths) {
            return paths.size() == 1 && paths[0].ends_with(kept) && paths[0].find(".tmp") == std::string::npos;
        });
        env->setFilesystemActive(true);
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened) << opened.error().text();
        opened.value()->waitForRecovery();
        auto listed = opened.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        EXPECT_EQ(listed.value().size(), 10u);
    }
}

}  // namespace
}  // namespace qel::kestrin
