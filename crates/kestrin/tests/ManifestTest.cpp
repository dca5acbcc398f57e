// The manifest of live Segments: a Segment the store replaced never comes back at open, whatever the
// file system left of it, and stores from before the manifest still open.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <mutex>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "Crc32c.h"
#include "Manifest.h"
#include "TestSupport.h"
#include "kestrin/SegmentedIndex.h"

namespace qel::kestrin {
namespace {

using testing::entry;
using testing::listNames;
using testing::Stranger;
using testing::boundedWork;
using testing::plantStranger;
using testing::strangerName;

// Whether `path` names a file of a committed Segment (or its dropped marker).
bool isCommittedSegmentFile(const std::string& path) {
    if (path.find(".tmp") != std::string::npos) return false;
    for (const char* ext : {".seg", ".dat", ".post", ".meta", ".sum", ".sum.dropped"}) {
        if (path.ends_with(ext)) return true;
    }
    return false;
}

std::vector<StoreEntry> entriesUnder(const std::string& folder, int count) {
    std::vector<StoreEntry> out;
    for (int i = 0; i < count; ++i) out.push_back(entry(folder + "/" + std::to_string(i)));
    return out;
}

class ManifestTest : public ::testing::Test {
protected:
    std::string dir() const { return scratch_ / "names"; }
    StoreOptions options() const {
        StoreOptions o;
        o.mergeFanIn = mergeFanIn_;
        o.env = env_;
        return o;
    }
    std::unique_ptr<SegmentedIndex> openStore() {
        auto store = SegmentedIndex::open(dir(), options());
        EXPECT_TRUE(store) << (store ? "" : store.error().text());
        if (!store) return nullptr;
        store.value()->waitForRecovery();
        return std::move(store.value());
    }
    void flushed(SegmentedIndex& store, std::vector<StoreEntry> entries) {
        ASSERT_TRUE(store.insertEntries(std::move(entries)).isOk());
        ASSERT_TRUE(store.waitForFlush().isOk());
    }
    std::size_t countUnder(SegmentedIndex& store, const std::string& prefix) {
        auto listed = store.lookup(prefix);
        EXPECT_TRUE(listed) << (listed ? "" : listed.error().text());
        return listed ? listed.value().size() : 0;
    }
    std::uint64_t mergeFanIn_ = 2;
    std::size_t segFilesOnDisk() {
        std::size_t n = 0;
        for (const auto& name : listNames(dir())) n += name.ends_with(".seg") ? 1 : 0;
        return n;
    }
    // A session of the previous version of the store, which keeps no manifest: it loads every
    // committed Segment, and flushes, replays and compacts through the same Segment files and steps
    // as this one (build under ".tmp", commit with the seg file last, remove a replaced Segment's
    // checksum file first), but never reads, writes nor removes the manifest. Run as this store with
    // the manifest out of sight, then the manifest put back as it was.
    void previousVersionSession(const std::function<void(SegmentedIndex&)>& work) {
        const std::string manifest = dir() + "/" + kManifestName;
        std::optional<std::string> kept;
        if (testing::exists(manifest)) kept = testing::readFile(manifest);
        std::filesystem::remove(manifest);
        {
            auto store = openStore();
            ASSERT_TRUE(store);
            work(*store);
        }
        std::filesystem::remove(manifest);
        if (kept) testing::writeFile(manifest, *kept);
    }
    testing::ScratchDir scratch_;
    std::shared_ptr<FaultInjectionEnv> env_ = std::make_shared<FaultInjectionEnv>();
};

// A prefix removal applied by a compaction whose sources cannot be removed (every removal and rename
// of a committed Segment's files refused, as for immutable files): the tombstone is forgotten, and
// the sources stay on disk. No open brings back what it hid.
TEST_F(ManifestTest, ARemovalStaysRemovedWhenTheReplacedSegmentsCannotBeDeleted) {
    struct Case {
        int error;
        bool partial;  // a large Segment written after the removal stays out of the compaction
    };
    const Case cases[] = {{EIO, false}, {EPERM, false}, {EACCES, false}, {EIO, true}, {EPERM, true}, {EACCES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.partial ? "partial" : "full") + " compaction, errno " + std::to_string(c.error));
        std::filesystem::remove_all(dir());
        env_ = std::make_shared<FaultInjectionEnv>();
        env_->setFileOperationHook([error = c.error](const char*, const std::string& path) -> std::optional<int> {
            if (isCommittedSegmentFile(path)) return error;
            return std::nullopt;
        });
        testing::LogCapture logs;
        std::size_t live;
        {
            auto store = openStore();
            ASSERT_TRUE(store);
            auto first = entriesUnder("/gone", 15);
            first.push_back(entry("/keep/a"));
            flushed(*store, first);
            ASSERT_TRUE(store->removePrefix(std::nullopt, "/gone").isOk());
            // More entries than one pending removal warrants a compaction of everything for.
            if (c.partial) flushed(*store, entriesUnder("/big", 1100));
            flushed(*store, entriesUnder("/keep/b", 16));  // the same size tier as the first: compacted with it
            store->waitForCompaction();
            ASSERT_EQ(countUnder(*store, "/gone"), 0u);
            // A rotation journals only the live tombstones: afterwards nothing on disk names the removal.
            flushed(*store, {entry("/later")});
            store->waitForCompaction();
            ASSERT_TRUE(store->prefixTombstones().value().empty()) << "the compaction applied the removal";
            live = store->segmentCount().value();
            ASSERT_GT(segFilesOnDisk(), live) << "the replaced Segments are still on disk";
        }
        EXPECT_TRUE(logs.contains("failed to remove replaced Segment"));
        for (int reopen = 0; reopen < 2; ++reopen) {
            auto store = openStore();
            ASSERT_TRUE(store);
            EXPECT_EQ(countUnder(*store, "/gone"), 0u) << "reopen " << reopen;
            EXPECT_EQ(countUnder(*store, "/keep"), 17u);
            EXPECT_EQ(countUnder(*store, "/big"), c.partial ? 1100u : 0u);
            EXPECT_EQ(store->segmentCount().value(), live);
        }
        EXPECT_TRUE(logs.contains("failed to remove a Segment the store no longer holds"));
        // Once the file system lets them go, the next open removes them.
        env_->setFileOperationHook(nullptr);
        {
            auto store = openStore();
            ASSERT_TRUE(store);
            EXPECT_EQ(countUnder(*store, "/gone"), 0u);
        }
        EXPECT_EQ(segFilesOnDisk(), live);
    }
}

bool isRotatedOrReplayedJournal(const std::string& path) {
    std::string_view name(path);
    name.remove_prefix(name.rfind('/') + 1);
    return name.starts_with("journal.") && (name.ends_with(".flushing.wal") || name.ends_with(".frozen"));
}

// A removal applied by a compaction and forgotten, of entries whose journal could not be deleted
// once their Segment was published (the journal rotated by a flush, or replayed by the recovery at
// open): no open replays that journal again, so the entries stay removed, and an immutable journal
// (which cannot be renamed either) does not stop the open.
TEST_F(ManifestTest, AJournalWhosePublishedRecordsCannotBeDeletedIsNeverReplayed) {
    struct Case {
        int error;
        bool immutable;     // its rename fails too
        bool byRecovery;    // the journal is replayed at open instead of rotated by a flush
    };
    std::vector<Case> cases;
    for (int error : {EIO, EPERM, EACCES}) {
        for (bool immutable : {false, true}) {
            for (bool byRecovery : {false, true}) cases.push_back({error, immutable, byRecovery});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.byRecovery ? "replayed" : "rotated") + (c.immutable ? " immutable" : "") +
                     " journal, errno " + std::to_string(c.error));
        std::filesystem::remove_all(dir());
        env_ = std::make_shared<FaultInjectionEnv>();
        // Only the first journal deleted is refused (under each name an open gives it): the later
        // ones, which carry the removal, go.
        struct Stuck {
            std::mutex mutex;
            std::string path;
        };
        auto stuck = std::make_shared<Stuck>();
        auto refuse = [c, stuck](const char* operation, const std::string& path) -> std::optional<int> {
            if (!isRotatedOrReplayedJournal(path)) return std::nullopt;
            bool removal = std::string_view(operation) == "remove";
            std::lock_guard lock(stuck->mutex);
            if (stuck->path.empty() && removal) stuck->path = path;
            bool same = !stuck->path.empty() && (path == stuck->path || path.starts_with(stuck->path + "."));
            if (same && (removal || c.immutable)) return c.error;
            return std::nullopt;
        };
        auto first = entriesUnder("/gone", 15);
        first.push_back(entry("/keep/a"));
        testing::LogCapture logs;
        {
            auto store = openStore();
            ASSERT_TRUE(store);
            if (c.byRecovery) {
                // Left in the journal by this run; the next open replays it.
                ASSERT_TRUE(store->insertEntries(first).isOk());
                store.reset();
                env_->setFileOperationHook(refuse);
                store = openStore();
                ASSERT_TRUE(store);
                EXPECT_TRUE(logs.contains("failed to delete replayed WAL"));
            } else {
                env_->setFileOperationHook(refuse);
                flushed(*store, first);
                EXPECT_TRUE(logs.contains("failed to delete rotated WAL"));
            }
            ASSERT_EQ(countUnder(*store, "/gone"), 15u);
            ASSERT_TRUE(store->removePrefix(std::nullopt, "/gone").isOk());
            flushed(*store, entriesUnder("/keep/b", 16));  // the same size tier as the first: compacted with it
            store->waitForCompaction();
            ASSERT_EQ(countUnder(*store, "/gone"), 0u);
            flushed(*store, {entry("/later")});
            store->waitForCompaction();
            ASSERT_TRUE(store->prefixTombstones().value().empty()) << "the compaction applied the removal";
        }
        auto journalsOnDisk = [&] {
            std::size_t n = 0;
            for (const auto& name : listNames(dir())) n += isRotatedOrReplayedJournal(name) ? 1 : 0;
            return n;
        };
        ASSERT_EQ(journalsOnDisk(), 1u) << "the first journal is still on disk";
        for (int reopen = 0; reopen < 2; ++reopen) {
            auto store = openStore();
            ASSERT_TRUE(store);
            EXPECT_EQ(countUnder(*store, "/gone"), 0u) << "reopen " << reopen;
            EXPECT_EQ(countUnder(*store, "/keep"), 17u);
            EXPECT_EQ(countUnder(*store, "/later"), 1u);
            // A flush after the open: the journal stays named while it is on disk.
            flushed(*store, {entry("/after/" + std::to_string(reopen))});
        }
        EXPECT_TRUE(logs.contains("failed to delete published WAL"));
        // Once the file system lets it go, the next open deletes it.
        env_->setFileOperationHook(nullptr);
        {
            auto store = openStore();
            ASSERT_TRUE(store);
            EXPECT_EQ(countUnder(*store, "/gone"), 0u);
            EXPECT_EQ(countUnder(*store, "/after"), 2u);
        }
        EXPECT_EQ(journalsOnDisk(), 0u);
    }
}

// A manifest written before it named published journals still opens the store with its Segments.
TEST_F(ManifestTest, AManifestWithoutJournalsStillOpens) {
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        flushed(*store, entriesUnder("/a", 3));
        flushed(*store, entriesUnder("/b", 3));
    }
    auto read = readManifest(*env_, dir());
    ASSERT_TRUE(read && read.value());
    const auto& numbers = read.value()->segments;
    std::string bytes(kManifestMagic, sizeof kManifestMagic);
    putU32(bytes, 1);
    putU32(bytes, static_cast<std::uint32_t>(numbers.size()));
    for (std::uint64_t number : numbers) putU64(bytes, number);
    putU32(bytes, crc32c(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    testing::writeFile(dir() + "/" + kManifestName, bytes);
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->segmentCount().value(), numbers.size());
    EXPECT_EQ(countUnder(*store, ""), 6u);
}

// The writer holds to the reader's bounds: lists at them are written and read back, one past them is
// refused and the manifest in place stays.
TEST_F(ManifestTest, TheWriterKeepsToWhatTheReaderTakes) {
    std::filesystem::create_directories(dir());
    const auto names = [](std::size_t count, std::size_t length) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < count; ++i) {
            std::string name = std::to_string(i) + ".wal";
            out.push_back(name + std::string(length > name.size() ? length - name.size() : 0, 'x'));
        }
        return out;
    };
    auto write = [&](std::vector<std::uint64_t> segments, std::vector<std::string> journals,
                     std::vector<std::uint64_t> retired = {}) {
        return writeManifest(*env_, dir(), Manifest{std::move(segments), std::move(journals), std::move(retired)}).inPlace;
    };
    const std::vector<std::uint64_t> atBound(std::size_t{1} << 20, 7);
    const std::vector<std::string> journals = names(std::size_t{1} << 16, 5);
    ASSERT_TRUE(write(atBound, journals, atBound));
    auto read = readManifest(*env_, dir());
    ASSERT_TRUE(read && read.value()) << (read ? "" : read.error().text());
    EXPECT_EQ(read.value()->segments.size(), atBound.size());
    EXPECT_EQ(read.value()->publishedJournals, journals);
    EXPECT_EQ(read.value()->retiredSegments.size(), atBound.size());
    ASSERT_TRUE(write({1, 2}, names(1, 255), {3}));
    read = readManifest(*env_, dir());
    ASSERT_TRUE(read && read.value()) << (read ? "" : read.error().text());
    EXPECT_EQ(read.value()->segments, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(read.value()->publishedJournals, names(1, 255));
    EXPECT_EQ(read.value()->retiredSegments, (std::vector<std::uint64_t>{3}));

    std::vector<std::uint64_t> tooMany = atBound;
    tooMany.push_back(8);
    EXPECT_FALSE(write(tooMany, {}));
    EXPECT_FALSE(write({1}, {}, tooMany));
    EXPECT_FALSE(write({1}, names((std::size_t{1} << 16) + 1, 5)));
    EXPECT_FALSE(write({1}, names(1, 256)));
    EXPECT_FALSE(write({1}, {"../0.wal"}));
    read = readManifest(*env_, dir());
    ASSERT_TRUE(read && read.value());
    EXPECT_EQ(read.value()->segments, (std::vector<std::uint64_t>{1, 2}));
}

// A Segment list the manifest cannot take is not published: the flush fails, its files go, and its
// entries stay readable and are flushed by the next attempt.
// The Segments are counted while the store runs: no compaction may merge them meanwhile, as one with
// a fan-in of two would start once the retried flush published the second.
TEST_F(ManifestTest, AFlushWhoseManifestCannotBeWrittenPublishesNothing) {
    mergeFanIn_ = 8;
    auto store = openStore();
    ASSERT_TRUE(store);
    flushed(*store, entriesUnder("/a", 3));
    env_->setFileOperationHook([](const char* operation, const std::string& path) -> std::optional<int> {
        if (std::string_view(operation) == "rename" && path.ends_with(kManifestTemporaryName)) return ENOSPC;
        return std::nullopt;
    });
    ASSERT_TRUE(store->insertEntries(entriesUnder("/b", 3)).isOk());
    Status failed = store->waitForFlush();
    ASSERT_FALSE(failed.isOk());
    EXPECT_NE(failed.error().text().find("flush failed to record the segment list"), std::string::npos)
        << failed.error().text();
    EXPECT_EQ(store->segmentCount().value(), 1u);
    EXPECT_EQ(segFilesOnDisk(), 1u);
    EXPECT_EQ(countUnder(*store, "/b"), 3u);
    env_->setFileOperationHook(nullptr);
    ASSERT_TRUE(store->waitForFlush().isOk());
    EXPECT_EQ(store->segmentCount().value(), 2u);
    store.reset();
    store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(countUnder(*store, ""), 6u);
}

// A store written before the manifest existed opens with every Segment it holds, and has a manifest
// once its list changes; a manifest that fails its checks stops the open, naming it.
TEST_F(ManifestTest, StoresWithoutAManifestOpenAndADamagedOneIsReported) {
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        flushed(*store, entriesUnder("/a", 3));
    }
    std::string manifest = dir() + "/" + kManifestName;
    ASSERT_TRUE(testing::exists(manifest));
    std::filesystem::remove(manifest);
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->segmentCount().value(), 1u);
        EXPECT_EQ(countUnder(*store, ""), 3u);
        EXPECT_FALSE(testing::exists(manifest)) << "opening writes nothing";
        flushed(*store, entriesUnder("/b", 3));
        EXPECT_TRUE(testing::exists(manifest));
    }
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        EXPECT_EQ(countUnder(*store, ""), 6u);
    }
    std::string bytes = testing::readFile(manifest);
    for (std::size_t at : {std::size_t{0}, std::size_t{9}, bytes.size() - 1}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x10);
        testing::writeFile(manifest, changed);
        auto store = SegmentedIndex::open(dir(), options());
        ASSERT_FALSE(store) << "byte " << at;
        EXPECT_EQ(store.error().kind(), KestrinError::Kind::Corruption);
        EXPECT_NE(store.error().text().find(manifest), std::string::npos) << store.error().text();
    }
    testing::writeFile(manifest, bytes);
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(countUnder(*store, ""), 6u);
}

// A store goes between this version and the previous one, which keeps no manifest, both ways. What
// the previous version adds (a flush, or the replay of this version's journal) is kept by this one:
// a complete Segment the manifest does not name is loaded. Where the previous version compacted away
// a Segment the manifest names, the open reports damage (the index then builds the store again from
// its folders), never a store with entries silently missing.
TEST_F(ManifestTest, AStoreGoesBetweenVersionsWithoutASilentLoss) {
    enum class Side { This, Previous };
    struct Session {
        Side side;
        const char* folder;
        int entries;       // flushed, unless left in the journal
        bool inJournal;    // left in the journal, for the next open to replay
    };
    struct Case {
        const char* name;
        std::vector<Session> sessions;
        std::size_t expected;  // entries this version lists at the end; 0: the open reports damage
    };
    // With a fan-in of 2, two Segments of one size tier are compacted: 10 and 100 entries are of
    // different tiers, two of 10 of the same one.
    const Case cases[] = {
        {"the previous version flushes", {{Side::This, "/a", 10, false}, {Side::Previous, "/b", 100, false}}, 110},
        {"the previous version replays this version's journal",
         {{Side::This, "/a", 10, false}, {Side::This, "/c", 5, true}, {Side::Previous, "/b", 0, false}},
         15},
        {"back and forth, with a compaction on this side",
         {{Side::This, "/a", 10, false},
          {Side::Previous, "/b", 100, false},
          {Side::This, "/c", 10, false},
          {Side::Previous, "/d", 1000, false}},
         1120},
        {"the previous version compacts this version's Segment",
         {{Side::This, "/a", 10, false}, {Side::Previous, "/b", 10, false}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir());
        std::size_t written = 0;
        for (const Session& session : c.sessions) {
            auto work = [&](SegmentedIndex& store) {
                EXPECT_EQ(countUnder(store, ""), written) << "each version sees what the other wrote";
                if (session.entries == 0) return;
                if (session.inJournal) {
                    ASSERT_TRUE(store.insertEntries(entriesUnder(session.folder, session.entries)).isOk());
                } else {
                    flushed(store, entriesUnder(session.folder, session.entries));
                }
                store.waitForCompaction();
                written += static_cast<std::size_t>(session.entries);
            };
            if (session.side == Side::Previous) {
                previousVersionSession(work);
            } else {
                auto store = openStore();
                ASSERT_TRUE(store);
                work(*store);
            }
        }
        if (c.expected == 0) {
            auto store = SegmentedIndex::open(dir(), options());
            ASSERT_FALSE(store) << "opened with " << countUnder(*store.value(), "") << " of " << written << " entries";
            EXPECT_EQ(store.error().kind(), KestrinError::Kind::Corruption) << store.error().text();
            EXPECT_NE(store.error().text().find(std::string("missing, while ") + kManifestName + " names it"),
                      std::string::npos)
                << store.error().text();
            continue;
        }
        for (int reopen = 0; reopen < 2; ++reopen) {
            auto store = openStore();
            ASSERT_TRUE(store);
            EXPECT_EQ(countUnder(*store, ""), c.expected) << "reopen " << reopen;
        }
    }
}

// A manifest of version 2 (no retired list) cannot tell a Segment the store replaced from one a
// store without a manifest added: a complete Segment it does not name is damage, not dropped.
TEST_F(ManifestTest, AnOlderManifestReportsASegmentItDoesNotNameAsDamage) {
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        flushed(*store, entriesUnder("/a", 3));
        flushed(*store, entriesUnder("/b", 30));
    }
    auto read = readManifest(*env_, dir());
    ASSERT_TRUE(read && read.value());
    const std::vector<std::uint64_t> numbers = read.value()->segments;
    ASSERT_EQ(numbers.size(), 2u);
    const auto writeVersion2 = [&](const std::vector<std::uint64_t>& named) {
        std::string bytes(kManifestMagic, sizeof kManifestMagic);
        putU32(bytes, 2);
        putU32(bytes, static_cast<std::uint32_t>(named.size()));
        for (std::uint64_t number : named) putU64(bytes, number);
        putU32(bytes, 0);
        putU32(bytes, crc32c(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        testing::writeFile(dir() + "/" + kManifestName, bytes);
    };
    writeVersion2({numbers[0]});
    auto store = SegmentedIndex::open(dir(), options());
    ASSERT_FALSE(store) << "opened with " << countUnder(*store.value(), "") << " entries";
    EXPECT_EQ(store.error().kind(), KestrinError::Kind::Corruption);
    EXPECT_NE(store.error().text().find(std::to_string(numbers[1]) + ".seg"), std::string::npos) << store.error().text();
    writeVersion2(numbers);
    auto whole = openStore();
    ASSERT_TRUE(whole);
    EXPECT_EQ(countUnder(*whole, ""), 33u);
}

// A compaction whose manifest cannot be written leaves its new Segment on disk when its files cannot
// be removed either. The removal of what it holds is then applied by a later compaction and forgotten:
// the manifest names the leftover retired, so no open loads it back over the removal.
TEST_F(ManifestTest, AnUnpublishedSegmentLeftOnDiskNeverComesBackOverALaterRemoval) {
    struct Refusals {
        std::mutex mutex;
        bool armed = false, used = false;
    };
    auto refusals = std::make_shared<Refusals>();
    // Committed Segment files are never removed (as for immutable files); the manifest's rename is
    // refused once, when the first compaction publishes.
    env_->setFileOperationHook([refusals](const char* operation, const std::string& path) -> std::optional<int> {
        if (isCommittedSegmentFile(path)) return EPERM;
        std::lock_guard lock(refusals->mutex);
        if (refusals->armed && std::string_view(operation) == "rename" && path.ends_with(kManifestTemporaryName)) {
            refusals->armed = false;
            return ENOSPC;
        }
        return std::nullopt;
    });
    env_->setFailPointHook([refusals](const char* name) {
        std::lock_guard lock(refusals->mutex);
        if (std::string_view(name) == "compaction.committed" && !refusals->used) refusals->armed = refusals->used = true;
        return false;
    });
    testing::LogCapture logs;
    std::size_t onDisk;
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        auto first = entriesUnder("/gone", 15);
        first.push_back(entry("/keep/a"));
        flushed(*store, first);
        flushed(*store, entriesUnder("/keep/b", 16));  // the same size tier as the first: compacted with it
        store->waitForCompaction();
        ASSERT_TRUE(logs.contains("Compaction failed to record the segment list"));
        ASSERT_TRUE(logs.contains("failed to remove the files of an unpublished Segment"));
        ASSERT_EQ(store->segmentCount().value(), 2u);
        ASSERT_EQ(segFilesOnDisk(), 3u) << "the compacted Segment stays on disk, off the list";
        ASSERT_TRUE(store->removePrefix(std::nullopt, "/gone").isOk());
        flushed(*store, {entry("/later/1")});
        store->waitForCompaction();
        flushed(*store, {entry("/later/2")});
        store->waitForCompaction();
        ASSERT_EQ(countUnder(*store, "/gone"), 0u);
        ASSERT_TRUE(store->prefixTombstones().value().empty()) << "a compaction applied the removal";
        onDisk = segFilesOnDisk();
        ASSERT_GT(onDisk, store->segmentCount().value());
    }
    for (int reopen = 0; reopen < 2; ++reopen) {
        auto store = openStore();
        ASSERT_TRUE(store);
        EXPECT_EQ(countUnder(*store, "/gone"), 0u) << "reopen " << reopen;
        EXPECT_EQ(countUnder(*store, "/keep"), 17u);
        EXPECT_EQ(countUnder(*store, "/later"), 2u);
    }
    env_->setFileOperationHook(nullptr);
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        EXPECT_EQ(countUnder(*store, "/gone"), 0u);
        EXPECT_EQ(segFilesOnDisk(), store->segmentCount().value()) << "the leftovers are removed once they can be";
    }
}

// File operations a test refuses: the rename of the manifest's temporary (a publication that fails,
// as on a full disk), and the removals or the rename of chosen files of a Segment, told by their
// endings. Read by the store's threads; set by the test.
struct Refusals {
    std::mutex mutex;
    bool publication = false;
    std::vector<std::string> removals;  // endings: ".seg", ".sum.dropped"...
    bool markerRename = false;

    // Publications fail, and so do these removals (and the marker's rename).
    void arm(std::vector<std::string> refused, bool refuseMarkerRename = false) {
        std::lock_guard lock(mutex);
        publication = true;
        removals = std::move(refused);
        markerRename = refuseMarkerRename;
    }
    void publicationsWork() {
        std::lock_guard lock(mutex);
        publication = false;
    }
};

FaultInjectionEnv::FileOperationHook refusing(std::shared_ptr<Refusals> refusals) {
    return [refusals](const char* operation, const std::string& path) -> std::optional<int> {
        std::lock_guard lock(refusals->mutex);
        const std::string_view op(operation);
        if (op == "rename" && refusals->publication && path.ends_with(kManifestTemporaryName)) return ENOSPC;
        // The checksum file's rename to the marker, not a commit's rename from the temporary.
        if (op == "rename" && refusals->markerRename && path.ends_with(".sum") && !path.ends_with(".tmp.sum")) return EIO;
        if (op != "remove") return std::nullopt;
        for (const std::string& ending : refusals->removals) {
            if (path.ends_with(ending)) return EIO;
        }
        return std::nullopt;
    };
}

std::size_t markersIn(const std::string& dir) {
    std::size_t n = 0;
    for (const auto& name : listNames(dir)) n += name.ends_with(".sum.dropped") ? 1 : 0;
    return n;
}

// A flush whose publication fails removes its new Segment. When the removal of the marker fails, the
// marker stays behind; the flush tried again must not commit under the same number, or the next open
// would take the marker for a removal cut short and delete the published Segment with its entries.
TEST_F(ManifestTest, ARemovalMarkerNeverRemovesASegmentCommittedAfterIt) {
    auto refusals = std::make_shared<Refusals>();
    env_->setFileOperationHook(refusing(refusals));
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        flushed(*store, entriesUnder("/a", 3));
        refusals->arm({".sum.dropped"});
        ASSERT_TRUE(store->insertEntries(entriesUnder("/b", 60)).isOk());
        ASSERT_FALSE(store->waitForFlush().isOk());
        ASSERT_EQ(markersIn(dir()), 1u);
        refusals->publicationsWork();
        ASSERT_TRUE(store->waitForFlush().isOk());
        EXPECT_EQ(countUnder(*store, ""), 63u);
    }
    env_->setFileOperationHook(nullptr);
    for (int reopen = 0; reopen < 2; ++reopen) {
        SCOPED_TRACE("reopen " + std::to_string(reopen));
        auto store = SegmentedIndex::open(dir(), options());
        ASSERT_TRUE(store) << store.error().text();
        store.value()->waitForRecovery();
        EXPECT_EQ(countUnder(*store.value(), ""), 63u);
        EXPECT_EQ(markersIn(dir()), 0u);
    }
}

// A flush whose publication fails and whose removal of the new Segment fails half-way (any of its
// steps) leaves what the next open must not stop at: the entries are still in their journal, and the
// leftover is never a Segment the store published. Every open lists every entry, also while the
// removals still fail, and the leftover goes once they work. In a store that has published before
// (its manifest names what it holds) and in one whose very first publication failed (no manifest).
TEST_F(ManifestTest, AFailedPublicationWhoseRemovalStopsHalfWayLocksNothingOut) {
    struct Case {
        const char* name;
        std::vector<std::string> removals;
        bool markerRename;
    };
    const Case cases[] = {
        {"the four files stay, the marker goes", {".seg", ".dat", ".post", ".meta"}, false},
        {"only the seg file stays", {".seg"}, false},
        {"only the data file stays", {".dat"}, false},
        {"the marker stays", {".sum.dropped"}, false},
        {"no marker, the checksum file stays", {".sum"}, true},
        {"no marker, the seg file stays", {".seg"}, true},
        {"nothing goes", {".seg", ".dat", ".post", ".meta", ".sum", ".sum.dropped"}, true},
    };
    for (const Case& c : cases) {
        for (const bool published : {true, false}) {
            for (const bool triedAgain : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (published ? "" : ", nothing published before") +
                             (triedAgain ? ", the flush tried again" : ""));
                std::filesystem::remove_all(dir());
                env_ = std::make_shared<FaultInjectionEnv>();
                auto refusals = std::make_shared<Refusals>();
                env_->setFileOperationHook(refusing(refusals));
                const std::size_t before = published ? 3 : 0;
                {
                    auto store = openStore();
                    ASSERT_TRUE(store);
                    if (published) flushed(*store, entriesUnder("/a", 3));
                    refusals->arm(c.removals, c.markerRename);
                    ASSERT_TRUE(store->insertEntries(entriesUnder("/b", 60)).isOk());
                    ASSERT_FALSE(store->waitForFlush().isOk());
                    if (triedAgain) {
                        refusals->publicationsWork();
                        ASSERT_TRUE(store->waitForFlush().isOk());
                    }
                    EXPECT_EQ(countUnder(*store, ""), before + 60);
                }
                refusals->publicationsWork();
                for (const bool removalsWork : {false, true}) {
                    SCOPED_TRACE(removalsWork ? "removals work" : "removals still fail");
                    if (removalsWork) env_->setFileOperationHook(nullptr);
                    auto store = SegmentedIndex::open(dir(), options());
                    ASSERT_TRUE(store) << store.error().text();
                    store.value()->waitForRecovery();
                    EXPECT_EQ(countUnder(*store.value(), ""), before + 60 + (removalsWork ? 1 : 0));
                    ASSERT_TRUE(store.value()->insertEntries({entry(removalsWork ? "/d" : "/c")}).isOk());
                    ASSERT_TRUE(store.value()->waitForFlush().isOk());
                }
                auto store = openStore();
                ASSERT_TRUE(store);
                EXPECT_EQ(countUnder(*store, ""), before + 62);
                EXPECT_EQ(segFilesOnDisk(), store->segmentCount().value()) << "the leftovers are removed once they can be";
                EXPECT_EQ(markersIn(dir()), 0u);
            }
        }
    }
}

// What the code before left of such a failed removal: the four files of a Segment the manifest does
// not name, without checksum file and without marker. Never complete, it was never published: the
// open removes it and replays its journal.
TEST_F(ManifestTest, AnIncompleteSegmentTheManifestDoesNotNameIsRemovedAtOpen) {
    auto refusals = std::make_shared<Refusals>();
    env_->setFileOperationHook(refusing(refusals));
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        flushed(*store, entriesUnder("/a", 3));
        refusals->arm({".seg", ".dat", ".post", ".meta", ".sum.dropped"});
    }
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->insertEntries(entriesUnder("/b", 60)).isOk());
        ASSERT_FALSE(store->waitForFlush().isOk());
    }
    env_->setFileOperationHook(nullptr);
    for (const auto& name : listNames(dir())) {
        if (name.ends_with(".sum.dropped")) std::filesystem::remove(dir() + "/" + name);
    }
    ASSERT_EQ(segFilesOnDisk(), 2u);
    auto store = SegmentedIndex::open(dir(), options());
    ASSERT_TRUE(store) << store.error().text();
    store.value()->waitForRecovery();
    EXPECT_EQ(countUnder(*store.value(), ""), 63u);
    EXPECT_EQ(segFilesOnDisk(), 2u) << "the leftover went, the replayed journal came";
}

// Directory syncs that fail when a test says so; everything else as FaultInjectionEnv does it.
class DirectorySyncFaults : public FaultInjectionEnv {
public:
    // The next `count` directory syncs fail with EIO.
    void failDirectorySyncs(int count) { failing_ = count; }
    files::Status syncDirectory(const std::string& dir) override {
        int left = failing_.load();
        while (left > 0 && !failing_.compare_exchange_weak(left, left - 1)) {
        }
        if (left > 0) return files::OsError::fromErrno(EIO);
        return FaultInjectionEnv::syncDirectory(dir);
    }

private:
    std::atomic<int> failing_{0};
};

std::vector<std::uint64_t> retiredNamed(Env& env, const std::string& dir) {
    auto read = readManifest(env, dir);
    EXPECT_TRUE(read && read.value()) << (read ? "no manifest" : read.error().text());
    return read && read.value() ? read.value()->retiredSegments : std::vector<std::uint64_t>{};
}

// The Segments a compaction replaced are named retired until their removal is durable, and no longer:
// once the folder is synced after the removal, the next manifest names none of them. A removal whose
// folder sync failed stays named (a crash could undo it) until an open finds the files gone.
TEST_F(ManifestTest, TheRetiredListEmptiesOnceItsRemovalsAreDurable) {
    auto env = std::make_shared<DirectorySyncFaults>();
    env_ = env;
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        flushed(*store, entriesUnder("/a", 3));
        flushed(*store, entriesUnder("/b", 3));  // the same size tier: compacted with the first
        store->waitForCompaction();
        ASSERT_EQ(store->segmentCount().value(), 1u);
        flushed(*store, entriesUnder("/c", 1));
        EXPECT_TRUE(retiredNamed(*env_, dir()).empty()) << "the removal of the replaced Segments is durable";

        // The folder sync after the next compaction's removal of its sources fails.
        env->setFailPointHook([env](const char* name) {
            if (std::string_view(name) == "compaction.source_removed") env->failDirectorySyncs(1);
            return false;
        });
        flushed(*store, entriesUnder("/d", 1));
        store->waitForCompaction();
        env->setFailPointHook(nullptr);
        ASSERT_EQ(store->segmentCount().value(), 2u);
        flushed(*store, entriesUnder("/e", 30));
        EXPECT_EQ(retiredNamed(*env_, dir()).size(), 2u) << "a removal a crash could undo stays named";
    }
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(countUnder(*store, ""), 38u);
    flushed(*store, entriesUnder("/f", 100));
    EXPECT_TRUE(retiredNamed(*env_, dir()).empty()) << "the open found them gone";
}

// A manifest of a later version than this store writes is not read as one of its own: it is damage.
TEST_F(ManifestTest, AManifestOfALaterVersionIsRefused) {
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        flushed(*store, entriesUnder("/a", 3));
    }
    const std::string path = dir() + "/" + kManifestName;
    const std::string sound = testing::readFile(path);
    for (std::uint32_t version : {kManifestVersion + 1, std::uint32_t{0}, std::uint32_t{0xFFFFFFFF}}) {
        SCOPED_TRACE("version " + std::to_string(version));
        std::string bytes = sound.substr(0, sound.size() - 4);
        std::string word;
        putU32(word, version);
        bytes.replace(4, 4, word);
        putU32(bytes, crc32c(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        testing::writeFile(path, bytes);
        auto store = SegmentedIndex::open(dir(), options());
        ASSERT_FALSE(store) << "opened with " << countUnder(*store.value(), "") << " entries";
        EXPECT_EQ(store.error().kind(), KestrinError::Kind::Corruption);
        EXPECT_NE(store.error().text().find("unknown version"), std::string::npos) << store.error().text();
    }
    testing::writeFile(path, sound);
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(countUnder(*store, ""), 3u);
}

// Plants a stranger at the manifest's temporary right after the store cleared it, just before it
// opens it: the race that the check of what was opened closes.
class PlantingBeforeTheOpen : public FaultInjectionEnv {
public:
    std::function<void()> plant;
    std::optional<files::FileHandle> openFile(const std::string& path, int flags, unsigned mode,
                                              files::OsError* error) override {
        if (plant && path.ends_with(kManifestTemporaryName)) std::exchange(plant, nullptr)();
        return FaultInjectionEnv::openFile(path, flags, mode, error);
    }
};

// What takes the temporary's place between its clearing and its open is refused by the open: nothing
// is written through it, cut or waited on; that publication fails and the next one goes through.
TEST_F(ManifestTest, TheTemporaryIsCheckedAgainAfterItIsCleared) {
    const Stranger strangers[] = {Stranger::Fifo, Stranger::Link, Stranger::SecondName, Stranger::Folder};
    for (Stranger stranger : strangers) {
        SCOPED_TRACE(strangerName(stranger));
        std::filesystem::remove_all(dir());
        auto env = std::make_shared<PlantingBeforeTheOpen>();
        env_ = env;
        const std::string outside = scratch_ / "outside";
        testing::writeFile(outside, "not the store's");
        const std::string path = dir() + "/" + kManifestTemporaryName;
        Status outcome = boundedWork(path, [&]() -> Status {
            auto store = openStore();
            if (!store) return KestrinError::corruption(dir(), "did not open");
            flushed(*store, entriesUnder("/a", 3));
            env->plant = [&] { plantStranger(stranger, path, outside); };
            if (Status status = store->insertEntries(entriesUnder("/b", 3)); !status) return status;
            if (store->waitForFlush().isOk()) return KestrinError::corruption(path, "published through it");
            if (Status status = store->waitForFlush(); !status) return status;
            return countUnder(*store, "") == 6 ? Status::ok() : KestrinError::corruption(dir(), "entries lost");
        });
        EXPECT_TRUE(outcome.isOk()) << outcome.error().text();
        EXPECT_EQ(testing::readFile(outside), "not the store's");
        std::filesystem::remove(outside);
    }
}

// The manifest is durable before it replaces the old one: a power loss right after a flush (every
// write not synced is lost) leaves a store that opens with what the flush published.
TEST_F(ManifestTest, AManifestWriteSurvivesALossOfWhatWasNotSynced) {
    {
        auto store = openStore();
        ASSERT_TRUE(store);
        flushed(*store, entriesUnder("/a", 5));
        flushed(*store, entriesUnder("/b", 50));
    }
    env_->dropUnsyncedData();
    auto store = openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(countUnder(*store, ""), 55u);
}

// Nothing at the manifest's paths stops the store, and nothing there hangs it. At the temporary's
// path (found at open, or planted while the store runs) it is cleared: every flush publishes. At the
// manifest's own path it is damage (which the index answers by building the store again), never an
// OS error that every later open would repeat.
TEST_F(ManifestTest, NothingAtTheManifestsPathsStopsTheStore) {
    enum class Where { TemporaryAtOpen, TemporaryWhileOpen, Manifest };
    const Stranger strangers[] = {Stranger::Folder, Stranger::Fifo, Stranger::Link, Stranger::DanglingLink};
    for (Where where : {Where::TemporaryAtOpen, Where::TemporaryWhileOpen, Where::Manifest}) {
        for (Stranger stranger : strangers) {
            const bool atManifest = where == Where::Manifest;
            SCOPED_TRACE(std::string(strangerName(stranger)) + (atManifest ? " at the manifest's path" : " at the temporary's path") +
                         (where == Where::TemporaryWhileOpen ? ", planted while the store runs" : ""));
            std::filesystem::remove_all(dir());
            std::filesystem::remove_all(scratch_ / "saved");
            {
                auto store = openStore();
                ASSERT_TRUE(store);
                flushed(*store, entriesUnder("/a", 3));
            }
            const std::string path = dir() + "/" + (atManifest ? kManifestName : kManifestTemporaryName);
            // A link's target: a sound manifest, outside the store.
            const std::string saved = scratch_ / "saved";
            std::filesystem::copy_file(dir() + "/" + kManifestName, saved);
            const std::string sound = testing::readFile(saved);
            if (atManifest) std::filesystem::remove(path);
            if (where != Where::TemporaryWhileOpen) plantStranger(stranger, path, saved);

            Status outcome = boundedWork(path, [&]() -> Status {
                auto store = SegmentedIndex::open(dir(), options());
                if (!store) return store.error();
                store.value()->waitForRecovery();
                if (where == Where::TemporaryWhileOpen) plantStranger(stranger, path, saved);
                if (Status status = store.value()->insertEntries(entriesUnder("/b", 4)); !status) return status;
                return store.value()->waitForFlush();
            });
            if (atManifest) {
                if (outcome.isOk()) {
                    ADD_FAILURE() << "the store opened";
                    continue;
                }
                EXPECT_EQ(outcome.error().kind(), KestrinError::Kind::Corruption) << outcome.error().text();
                EXPECT_NE(outcome.error().text().find(path), std::string::npos) << outcome.error().text();
                continue;
            }
            if (!outcome.isOk()) {
                ADD_FAILURE() << outcome.error().text();
                continue;
            }
            auto store = openStore();
            ASSERT_TRUE(store);
            EXPECT_EQ(countUnder(*store, ""), 7u);
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
            EXPECT_EQ(testing::readFile(saved), sound) << "nothing is written through a link";
        }
    }
}

}  // namespace
}  // namespace qel::kestrin
