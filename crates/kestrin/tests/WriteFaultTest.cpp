// What a write that fails or is refused leaves behind: nothing applied, nothing journalled, and the
// journal still readable to its end for everything written after it.

#include <filesystem>
#include <functional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <limits>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "kestrin/Env.h"
#include "kestrin/SegmentedIndex.h"
#include "TestSupport.h"
#include "Wal.h"

namespace qel::kestrin {
namespace {

using testing::entry;

// Each call of open() uses the same directory and the same environment, so letting the store go
// and calling it again is a restart, with any fault still armed.
class WriteFaultTest : public ::testing::Test {
protected:
    std::unique_ptr<SegmentedIndex> open() {
        StoreOptions options;
        options.env = env_;
        auto opened = SegmentedIndex::open(dir(), options);
        // The error may be read only when there is one, hence the test before text().
        EXPECT_TRUE(opened.isOk()) << (opened ? "" : opened.error().text());
        if (!opened) return nullptr;
        // Replay is waited for here, so the tests start from a store that has finished recovering.
        opened.value()->waitForRecovery();
        return std::move(opened.value());
    }
    using Listing = std::map<std::string, std::string>;
    // Gives the whole store as a map from key to value. A failed lookup is recorded as a test
    // failure and gives an empty map, so the caller goes on.
    Listing listing(SegmentedIndex& store) {
        auto listed = store.lookup("");
        EXPECT_TRUE(listed.isOk()) << (listed ? "" : listed.error().text());
        std::map<std::string, std::string> out;
        if (listed) {
            for (const auto& e : listed.value()) out[e.key] = e.value;
        }
        return out;
    }
    std::string dir() const { return scratch_ / "names"; }
    testing::ScratchDir scratch_;
    std::shared_ptr<FaultInjectionEnv> env_ = std::make_shared<FaultInjectionEnv>();
};

// A batch large enough to go past the journal's buffer, so its append reaches the file.
std::vector<StoreEntry> bigBatch(const std::string& dir, const std::string& value) {
    std::vector<StoreEntry> batch;
    for (int i = 0; i < 200; ++i) batch.push_back(entry(dir + "/" + std::to_string(i), value));
    return batch;
}

TEST_F(WriteFaultTest, TextThatIsNotUtf8IsRefusedAndNothingIsWritten) {
    auto store = open();
    ASSERT_TRUE(store->insertEntries({entry("/kept", "v")}).isOk());
    // Brings the first insert into the file before the copy is taken; otherwise a later sync would
    // change the journal for a reason other than the refused writes.
    ASSERT_TRUE(store->syncWal().isOk());
    std::string journalBefore = testing::readFile(dir() + "/journal.wal");
    const std::string bad = "/caf\xC3";  // a cut two-byte sequence
    struct Case {
        const char* what;
        std::function<Status()> write;
    };
    // Both inserts put a good entry ahead of the bad one: a batch is refused as a whole, so "/ok"
    // must not turn up either. The other cases cover each text a removal takes.
    const Case cases[] = {
        {"key", [&] { return store->insertEntries({entry("/ok"), entry(bad, "v")}); }},
        {"value", [&] { return store->insertEntries({entry("/ok"), entry("/x", "\xFF")}); }},
        {"removed key", [&] { return store->remove(bad); }},
        {"prefix", [&] { return store->removePrefix(std::nullopt, bad); }},
        {"value match", [&] { return store->removePrefix(std::string("\xFE"), "/kept"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Status status = c.write();
        ASSERT_FALSE(status.isOk());
        EXPECT_EQ(status.error().kind(), KestrinError::Kind::InvalidInput);
        EXPECT_NE(status.error().text().find("UTF-8"), std::string::npos) << status.error().text();
    }
    // A refused record that had slipped into the journal's buffer would reach the file with this
    // sync and show up in the comparison.
    ASSERT_TRUE(store->syncWal().isOk());
    EXPECT_EQ(testing::readFile(dir() + "/journal.wal"), journalBefore);
    EXPECT_EQ(listing(*store), (std::map<std::string, std::string>{{"/kept", "v"}}));
    EXPECT_TRUE(store->prefixTombstones().value().empty());
}

// A failed append used to leave half a record; everything after it was lost at replay.
TEST_F(WriteFaultTest, AFailedAppendLeavesNoHalfRecordAndLaterWritesSurvive) {
    struct Case {
        const char* what;
        std::function<void(FaultInjectionEnv&)> fault;
    };
    // The two faults stop the append at different points: the first fails the write itself, the
    // second runs out of room on the way. The 200 keys of the failed batch alone take more than
    // 1000 bytes.
    const Case cases[] = {
        {"write error", [](FaultInjectionEnv& env) { env.failNthWrite(1); }},
        {"disk full", [](FaultInjectionEnv& env) { env.setSpaceLeft(1000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir scratch;
        std::map<std::string, std::string> acknowledged;
        {
            auto store = open();
            ASSERT_TRUE(store->insertEntries(bigBatch("/before", "v")).isOk());
            for (int i = 0; i < 200; ++i) acknowledged["/before/" + std::to_string(i)] = "v";
            // Leaves nothing waiting in the buffer, so the fault armed next meets the bytes of the
            // failing batch and not those of this one.
            ASSERT_TRUE(store->syncWal().isOk());
            c.fault(*env_);
            Status failed = store->insertEntries(bigBatch("/failed", "v"));
            ASSERT_FALSE(failed.isOk());
            EXPECT_EQ(failed.error().kind(), KestrinError::Kind::Wal);
            // Gives the room back, so the writes that follow can succeed.
            env_->setSpaceLeft(std::nullopt);
            EXPECT_EQ(listing(*store), acknowledged) << "the failed insert applied nothing";
            ASSERT_TRUE(store->insertEntries(bigBatch("/after", "w")).isOk());
            // A removal is added so that the replay has to get past the failed spot for both kinds
            // of record.
            ASSERT_TRUE(store->remove("/before/3").isOk());
            ASSERT_TRUE(store->syncWal().isOk());
            for (int i = 0; i < 200; ++i) acknowledged["/after/" + std::to_string(i)] = "w";
            acknowledged.erase("/before/3");
        }
        // Opened from the file alone: had half a record stayed behind, the replay would stop there
        // and "/after" would be missing.
        auto store = open();
        EXPECT_EQ(listing(*store), acknowledged);
        // The store is closed before its directory goes, and the next case starts from an empty
        // one.
        store.reset();
        std::filesystem::remove_all(dir());
    }
}

TEST_F(WriteFaultTest, ASyncThatCannotWriteReportsItAndALaterSyncWritesEverything) {
    std::map<std::string, std::string> acknowledged;
    {
        auto store = open();
        // Two small entries stay in the journal's buffer, so the insert succeeds and the shortage
        // of space is met only by the sync.
        ASSERT_TRUE(store->insertEntries({entry("/a", "1"), entry("/b", "2")}).isOk());
        // Ten bytes are too few for the two records, so the sync must fail and yet keep them for
        // the next attempt.
        env_->setSpaceLeft(10);
        EXPECT_FALSE(store->syncWal().isOk());
        env_->setSpaceLeft(std::nullopt);
        ASSERT_TRUE(store->insertEntries({entry("/c", "3")}).isOk());
        ASSERT_TRUE(store->syncWal().isOk());
        acknowledged = {{"/a", "1"}, {"/b", "2"}, {"/c", "3"}};
        // Drops what was not synced while the store is still open, so the three entries can come
        // back only if the second sync really put them on disk.
        env_->dropUnsyncedData();
    }
    auto store = open();
    EXPECT_EQ(listing(*store), acknowledged);
}

// Unlike the tests on bare tombstones, this goes through removePrefix, which folds the prefix
// itself, so the caller may pass it in any case.
TEST_F(WriteFaultTest, PrefixRemovalFoldsPrefixAndKeysAlike) {
    struct Case {
        std::string prefix;
        std::vector<std::string> hidden, kept;
    };
    // A trailing slash makes no difference: "/Docs/" also hides "/Docs" itself, and "/" hides
    // everything. In "/ΟΔΟΣΑ" the sigma is no longer the last letter and folds differently, but
    // the name would stay visible in any case, as no slash follows the prefix. A backslash is part
    // of the name, so "/win/dir/f" stays.
    const Case cases[] = {
        {"/Äpfel", {"/Äpfel/x", "/äpfel/y", "/ÄPFEL"}, {"/Äpfelmus/z"}},
        {"/Σ", {"/Σ/z", "/σ/w"}, {"/Σx/z"}},
        {"/ΟΔΟΣ", {"/ΟΔΟΣ/a", "/οδος/b"}, {"/ΟΔΟΣΑ/c"}},
        {"/Docs/", {"/docs/a", "/Docs/b/c", "/Docs"}, {"/Docsx/d"}},
        {"/Win\\Dir", {"/win\\dir/f"}, {"/win/dir/f", "/win\\dirx", "/win\\dir\\g"}},
        {"/", {"/a", "/b/c"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        testing::ScratchDir scratch;
        {
            auto store = open();
            std::vector<StoreEntry> batch;
            for (const auto& k : c.hidden) batch.push_back(entry(k));
            for (const auto& k : c.kept) batch.push_back(entry(k));
            ASSERT_TRUE(store->insertEntries(batch).isOk());
            ASSERT_TRUE(store->removePrefix(std::nullopt, c.prefix).isOk());
            std::vector<std::string> listed;
            // The listing comes from a map and is therefore in key order; the expected names are
            // sorted below to match.
            for (const auto& [k, v] : listing(*store)) listed.push_back(k);
            std::vector<std::string> kept = c.kept;
            std::sort(kept.begin(), kept.end());
            EXPECT_EQ(listed, kept);
            // Drives the removal through journal, flush and compaction, so the second listing
            // tests what is on disk and not only the memtable.
            ASSERT_TRUE(store->syncWal().isOk());
            ASSERT_TRUE(store->waitForFlush().isOk());
            store->waitForCompaction();
        }
        auto store = open();
        std::vector<std::string> listed;
        for (const auto& [k, v] : listing(*store)) listed.push_back(k);
        std::vector<std::string> kept = c.kept;
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(listed, kept) << "after a restart";
        store.reset();
        std::filesystem::remove_all(dir());
    }
}

TEST_F(WriteFaultTest, APrefixHasTheSizeBoundOfAnEntry) {
    auto store = open();
    // The slash counts too: 1 + 8191 makes 8192 bytes, the largest size taken, and one more is
    // refused. The value match has the same bound, as its 8193 bytes show.
    EXPECT_TRUE(store->removePrefix(std::nullopt, "/" + std::string(8191, 'a')).isOk());
    Status tooLong = store->removePrefix(std::nullopt, "/" + std::string(8192, 'a'));
    ASSERT_FALSE(tooLong.isOk());
    EXPECT_EQ(tooLong.error().kind(), KestrinError::Kind::InvalidInput);
    Status matchTooLong = store->removePrefix(std::string(8193, 'v'), "/a");
    EXPECT_FALSE(matchTooLong.isOk());
    // Only the first removal left a tombstone; the refused ones added none.
    EXPECT_EQ(store->prefixTombstones().value().size(), 1u);
}

// One damaged record near 2^63 made every later write lose to older data.
TEST_F(WriteFaultTest, ASequenceNumberNearTheTopIsDamageNotASeed) {
    // Returns an error, if any, so false means success. The directory has to exist before the
    // journal is written by hand.
    ASSERT_FALSE(files::createDirectories(dir()));
    EntryMeta meta;
    meta.seq = 1700000000000000ull;
    std::string records = encodeEntryRecord("/old", "v", meta);
    // The second record is well formed, and only its number, 2^63 - 2, is beyond what the store
    // accepts. So it is the check on the number that has to catch it.
    meta.seq = (std::uint64_t{1} << 63) - 2;
    records += encodeEntryRecord("/bogus", "v", meta);
    testing::writeFile(dir() + "/journal.wal", records);
    auto store = open();
    // The store opens in spite of the damage but refuses to list, so that a reader does not take a
    // partial answer for the whole. Writes are still accepted.
    auto listed = store->lookup("");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), KestrinError::Kind::Corruption);
    ASSERT_TRUE(store->insertEntries({entry("/new", "v")}).isOk());
    EXPECT_LT(store->prefixTombstones().value().size(), 1u);
    // The counter did not jump: a fresh write still gets a number well below the damaged one.
    ASSERT_TRUE(store->removePrefix(std::nullopt, "/zzz").isOk());
    // Tombstones can be listed with their numbers, so this one shows where the counter stands; an
    // inserted entry could not be listed here.
    ASSERT_EQ(store->prefixTombstones().value().size(), 1u);
    EXPECT_LT(store->prefixTombstones().value()[0].seq, kMaxSequence);
}

// A number just under the cap, or a journal dated far in the future, must not name a file the next
// open refuses: the counter's seed is bounded, and a write that would pass the cap is refused.
TEST_F(WriteFaultTest, ASequenceCounterNearItsCapLeavesTheStoreOpenable) {
    // Reports the latest possible time for every file, as if the journal came from the far future.
    struct FutureJournals : FaultInjectionEnv {
        std::optional<std::int64_t> modificationTimeMicros(const std::string&) override {
            return std::numeric_limits<std::int64_t>::max();
        }
    };
    struct Case {
        const char* what;
        std::uint64_t newest;  // the largest number in the journal
        bool future;
        bool writable;
    };
    // In the first case three numbers remain up to the cap, too few for the batch of four below,
    // so it is refused. In the second the number is ordinary and only the date is extreme; its
    // bounded seed must leave room for writes.
    const Case cases[] = {
        {"a number just under the cap", kMaxSequence - 3, false, false},
        {"a journal dated at the end of time", 1700000000000000ull, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir scratch;
        std::string names = scratch / "names";
        ASSERT_FALSE(files::createDirectories(names));
        EntryMeta meta;
        meta.seq = c.newest;
        testing::writeFile(names + "/journal.wal", encodeEntryRecord("/old", "v", meta));
        StoreOptions options;
        options.env = c.future ? std::make_shared<FutureJournals>() : std::make_shared<FaultInjectionEnv>();
        {
            auto opened = SegmentedIndex::open(names, options);
            ASSERT_TRUE(opened) << opened.error().text();
            auto& store = *opened.value();
            store.waitForRecovery();
            // A single batch of four, so it either fits below the cap as a whole or fails as a
            // whole.
            Status inserted = store.insertEntries({entry("/a", "v"), entry("/b", "v"), entry("/c", "v"), entry("/d", "v")});
            EXPECT_EQ(inserted.isOk(), c.writable);
            if (!inserted) {
                EXPECT_EQ(inserted.error().kind(), KestrinError::Kind::Corruption) << inserted.error().text();
            }
            (void)store.remove("/old");
            (void)store.removePrefix(std::nullopt, "/zzz");
            (void)store.waitForFlush();
            // The results of the calls above are ignored, since near the cap they may be refused.
            // They are there to give the store every chance to write a file that the next open
            // would reject.
            store.waitForCompaction();
        }
        auto reopened = SegmentedIndex::open(names, options);
        ASSERT_TRUE(reopened) << reopened.error().text();
        reopened.value()->waitForRecovery();
        auto listed = reopened.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        // With writes possible, "/old" is removed and the four new entries remain. Near the cap
        // "/old" alone is expected, so its removal must not have taken effect either.
        EXPECT_EQ(listed.value().size(), c.writable ? 4u : 1u);
        // No file may have been set aside under a stray name when the store was opened again.
        for (const auto& name : testing::listNames(names)) EXPECT_EQ(name.find(".stray"), std::string::npos) << name;
    }
}

// A rotation that fails after renaming the journal must not leave the renamed journal to come back
// at the next open behind the removals acknowledged after it.
TEST_F(WriteFaultTest, ARotationThatFailsAfterItsRenameLeavesNoJournalBehind) {
    struct Case {
        const char* what;
        std::function<void(FaultInjectionEnv&)> arm;
    };
    // Three points of the same rotation, all after the rename: while the new journal is opened, at
    // its first write, and once it is in place.
    const Case cases[] = {
        {"the new journal's first write fails", [](FaultInjectionEnv& env) { env.failNthWrite(1); }},
        {"the new journal cannot be opened",
         [](FaultInjectionEnv& env) {
             env.setFailPointHook([&env](const char* name) {
                 if (std::string(name) != "rotate.renamed") return false;
                 // Disarms itself at the first hit, so only this rotation fails and the later
                 // flushes can rotate.
                 env.setFailPointHook(nullptr);
                 return true;
             });
         }},
        {"the rotation fails once the new journal is in place",
         [](FaultInjectionEnv& env) {
             env.setFailPointHook([&env](const char* name) {
                 if (std::string(name) != "rotate.new_journal") return false;
                 env.setFailPointHook(nullptr);
                 return true;
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir scratch;
        std::string names = scratch / "names";
        auto faults = std::make_shared<FaultInjectionEnv>();
        StoreOptions options;
        options.env = faults;
        // Two Segments are then enough to start the compaction that the end of the test needs.
        options.mergeFanIn = 2;
        {
            auto opened = SegmentedIndex::open(names, options);
            ASSERT_TRUE(opened);
            auto& store = *opened.value();
            // A live tombstone, so the rotation writes to its new journal at once.
            ASSERT_TRUE(store.removePrefix(std::nullopt, "/zzz").isOk());
            ASSERT_TRUE(store.insertEntries({entry("/x", "v")}).isOk());
            // Empties the buffer first, so the first write after arming belongs to the new
            // journal.
            ASSERT_TRUE(store.syncWal().isOk());
            c.arm(*faults);
            ASSERT_FALSE(store.rotateWal().isOk());
            faults->setFailPointHook(nullptr);
            // The removal is acknowledged after the failure, in a newer journal than the insert of
            // "/x". Once compaction has dropped both, a leftover old journal would be replayed
            // with nothing to hide "/x" any more.
            ASSERT_TRUE(store.remove("/x").isOk());
            ASSERT_TRUE(store.syncWal().isOk());
            ASSERT_TRUE(store.waitForFlush().isOk());
            // A second Segment: the compaction of both drops the removal, which hid nothing left.
            ASSERT_TRUE(store.insertEntries({entry("/y", "v")}).isOk());
            ASSERT_TRUE(store.waitForFlush().isOk());
            store.waitForCompaction();
            // Looks for the cause itself: a journal still under its renamed form would be picked
            // up at the next open.
            for (const auto& name : testing::listNames(names)) {
                EXPECT_EQ(name.find(".flushing.wal"), std::string::npos) << name << " is left behind";
            }
        }
        auto reopened = SegmentedIndex::open(names, options);
        ASSERT_TRUE(reopened) << reopened.error().text();
        reopened.value()->waitForRecovery();
        auto listed = reopened.value()->lookup("");
        ASSERT_TRUE(listed);
        // Only "/y" may be left; a second name would be "/x" brought back from the old journal.
        ASSERT_EQ(listed.value().size(), 1u) << "the removal of /x came undone";
        EXPECT_EQ(listed.value()[0].key, "/y");
    }
}

// In a journal written before checksums, zeros after the records are a torn tail. Zeros right after
// the first record are where a journal written before the header has its first checksum record:
// nothing tells the two apart, so the record is reported as damage rather than taken unchecked.
TEST_F(WriteFaultTest, ZeroedJournalBytesAreATornTailAtTheEndAndDamageInTheMiddle) {
    EntryMeta meta;
    meta.seq = 1700000000000000ull;
    std::string good = encodeEntryRecord("/a", "v", meta);
    // The next number, so the two records follow each other as a store would write them.
    meta.seq += 1;
    std::string second = encodeEntryRecord("/b", "w", meta);
    std::string zeros(200, '\0');
    // Starts each journal in an empty directory, so no Segment from an earlier open can supply the
    // entries.
    auto reset = [&] {
        std::filesystem::remove_all(dir());
        ASSERT_FALSE(files::createDirectories(dir()));
    };
    reset();
    {
        // Two records come first, so the zeros are not where a first checksum record would stand:
        // they count as a torn tail, and both entries are listed.
        testing::writeFile(dir() + "/journal.wal", good + second + zeros);
        auto store = open();
        EXPECT_EQ(listing(*store), (std::map<std::string, std::string>{{"/a", "v"}, {"/b", "w"}}));
    }
    // With one record before them the zeros are damage, whether or not a good record follows.
    for (const std::string& journal : {good + zeros + good, good + zeros}) {
        reset();
        testing::writeFile(dir() + "/journal.wal", journal);
        auto store = open();
        auto listed = store->lookup("");
        ASSERT_FALSE(listed);
        // The message has to name the file, so that a user can tell which one is damaged.
        EXPECT_NE(listed.error().text().find("journal.wal"), std::string::npos);
    }
}

// waitForFlush used to wait for an empty memtable, which a busy writer never leaves.
TEST(FlushWaitTest, WaitsForWhatWasWrittenBeforeTheCallNotForWritersToStop) {
    testing::ScratchDir scratch;
    StoreOptions options;
    // Small enough that the writer keeps causing rotations while the wait runs.
    options.memtableEntryLimit = 50;
    auto opened = SegmentedIndex::open(scratch / "names", options);
    ASSERT_TRUE(opened);
    auto& store = *opened.value();
    ASSERT_TRUE(store.insertEntries({entry("/first")}).isOk());
    // A bound on the writer, so the test ends and fails even if waitForFlush waits for the writer
    // to finish, instead of hanging.
    constexpr int kMaxBatches = 20000;
    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    std::thread writer([&] {
        for (int i = 0; i < kMaxBatches && !stop; ++i) {
            std::vector<StoreEntry> batch;
            for (int j = 0; j < 5; ++j) batch.push_back(entry("/w/" + std::to_string(i) + "/" + std::to_string(j)));
            if (!store.insertEntries(batch).isOk()) break;
            ++batches;
        }
    });
    while (batches < 20) std::this_thread::yield();
    // By now at least 20 batches of 5, or 100 entries, have been written, twice the memtable's
    // limit, and more are coming in during the call.
    EXPECT_TRUE(store.waitForFlush().isOk());
    // Taken before the writer is told to stop. If it equals kMaxBatches, the wait lasted until the
    // writer had run out.
    int atReturn = batches;
    stop = true;
    writer.join();
    EXPECT_LT(atReturn, kMaxBatches) << "returned only once the writer had stopped";
    EXPECT_GE(store.segmentCount().value(), 1u);
}

// The file size limit of the process (RLIMIT_FSIZE) stops the journal mid-record; once it is lifted,
// every write acknowledged after it, and every one before, is there after a restart.
TEST_F(WriteFaultTest, AFileSizeLimitLosesNothingAcknowledgedOnceLifted) {
    // The child reports through this file, as the two processes share no memory after the fork.
    std::string ack = scratch_ / "ack";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // All work under the limit happens in the child, so neither the limit nor the signal setting
    // touches the test process. SIGXFSZ would end the process by default; ignored, it lets the
    // write fail with an error that the store can handle.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        StoreOptions options;
        // Far above the 60 rounds of 200 entries, 12000 in all, so the memtable does not rotate on
        // its count and the records build up in one journal until the limit stops it.
        options.memtableEntryLimit = 1000000;
        auto store = SegmentedIndex::open(dir(), options);
        if (!store) ::_exit(2);
        rlimit original{};
        ::getrlimit(RLIMIT_FSIZE, &original);
        rlimit tight = original;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the soft
        // one again later.
        tight.rlim_cur = 40000;
        ::setrlimit(RLIMIT_FSIZE, &tight);
        std::string log;
        int failures = 0;
        for (int round = 0; round < 60; ++round) {
            // Half of the rounds run after the limit is lifted, on the same open store, so it must
            // recover without a restart.
            if (round == 30) ::setrlimit(RLIMIT_FSIZE, &original);
            std::string value = "r" + std::to_string(round);
            Status inserted = store.value()->insertEntries(bigBatch("/r" + std::to_string(round), value));
            // A round counts as acknowledged only when insert and sync both succeeded; after a
            // failed insert no sync is tried.
            Status synced = inserted.isOk() ? store.value()->syncWal() : inserted;
            if (synced.isOk()) {
                log += "ok " + std::to_string(round) + "\n";
            } else {
                ++failures;
                // Keeps the two failures apart: "failed" was refused and must be absent, while
                // "unsynced" was applied but not confirmed on disk.
                log += (inserted.isOk() ? "unsynced " : "failed ") + std::to_string(round) + "\n";
            }
        }
        // Written after the limit is lifted, so it is not cut short itself. The exit that follows
        // runs no destructors: the store is not closed, and the parent finds only what was written
        // before.
        testing::writeFile(ack, log);
        ::_exit(failures > 0 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Code 2 means that the store did not open, and 3 that no write failed, in which case the test
    // would have shown nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << " (3: the limit was never met)";
    std::istringstream lines(testing::readFile(ack));
    auto store = open();
    Listing listed = listing(*store);
    int acknowledged = 0;
    for (std::string word, round; lines >> word >> round;) {
        // Looked up before the loop below, whose operator[] would add missing keys. One key stands
        // for the batch, as an insert applies all or nothing.
        bool present = listed.count("/r" + round + "/0") != 0;
        if (word == "ok") {
            ++acknowledged;
            // Every entry of the round is compared, so a batch that came back only in part is
            // caught; a missing key reads as an empty value and fails.
            for (int i = 0; i < 200; ++i) EXPECT_EQ(listed["/r" + round + "/" + std::to_string(i)], "r" + round);
        } else if (word == "failed") {
            EXPECT_FALSE(present) << "round " << round << " failed and was still applied";
        }
    }
    // Rounds 30 to 59 ran without the limit, so at least 30 must be acknowledged.
    EXPECT_GE(acknowledged, 30) << "every round after the limit lifted is acknowledged";
}

}  // namespace
}  // namespace qel::kestrin

namespace qel::kestrin {
namespace {

// Before, a flush thread the system refused failed every rotation and every wait for the flush (the
// index's close among them) while the refusal lasted. The caller now writes the memtables out itself;
// refused compactions are skipped, which loses nothing.
TEST(ThreadRefusalTest, AFlushWhoseThreadIsRefusedRunsOnTheCaller) {
    testing::ScratchDir scratch;
    auto env = std::make_shared<FaultInjectionEnv>();
    std::atomic<int> refused{0};
    // An empty result is how the starter refuses a thread. Only flush and compaction are refused;
    // other threads start as usual, so the store can still open and recover.
    env->setThreadStarter([&](std::string name, std::function<void()> body) -> std::optional<concurrency::ThreadHandle> {
        if (name == "kestrin-flush" || name == "kestrin-compactor") {
            ++refused;
            return std::nullopt;
        }
        return concurrency::ThreadHandle::spawn(std::move(name), std::move(body));
    });
    StoreOptions options;
    options.env = env;
    options.mergeFanIn = 2;
    options.memtableEntryLimit = 10;
    std::string dir = scratch / "names";
    {
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened);
        SegmentedIndex& store = *opened.value();
        for (int batch = 0; batch < 3; ++batch) {
            std::vector<StoreEntry> entries;
            // Each batch of 15 passes the limit of 10, so the inserts themselves ask for
            // rotations.
            for (int i = 0; i < 15; ++i) entries.push_back(entry("/b" + std::to_string(batch) + "/" + std::to_string(i)));
            ASSERT_TRUE(store.insertEntries(entries).isOk()) << "the insert's rotation flushes on the caller";
        }
        ASSERT_TRUE(store.remove("/b0/0").isOk());
        Status flushed = store.waitForFlush();
        ASSERT_TRUE(flushed.isOk()) << flushed.error().text();
        // The removal was written out too, with no thread to do it: the waiting caller has emptied
        // the memtable.
        EXPECT_EQ(store.memtableSize().value(), 0u);
        EXPECT_GE(store.segmentCount().value(), 1u);
        auto listed = store.lookup("");
        ASSERT_TRUE(listed);
        // Three batches of 15 make 45, less the one removed.
        EXPECT_EQ(listed.value().size(), 44u);
    }
    // Shows that threads were really asked for and refused; without it the test could pass on the
    // ordinary path.
    EXPECT_GE(refused.load(), 2);
    // Lets threads start again, so the second open reads under normal conditions what the caller's
    // flushes wrote.
    env->setThreadStarter(nullptr);
    auto reopened = SegmentedIndex::open(dir, options);
    ASSERT_TRUE(reopened);
    auto listed = reopened.value()->lookup("");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed.value().size(), 44u);
}

}  // namespace
}  // namespace qel::kestrin
