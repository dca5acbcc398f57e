// The store spine: directory and lock, journal, memtable, rotation, flush, recovery and close.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <thread>

#include <filesystem>

#include <gtest/gtest.h>

#include "kestrin/Env.h"
#include "kestrin/SegmentedIndex.h"
#include "TestSupport.h"
#include "Wal.h"
#include "segmented_index/Segment.h"

namespace qel::kestrin {
namespace {

using testing::entry;
using testing::exists;
using testing::listNames;
using testing::readFile;
using testing::writeFile;

// The Env of the stores these tests open: fail points are attached to it.
const std::shared_ptr<FaultInjectionEnv>& testEnv() {
    // One environment serves the whole test process, so a hook set on it by one test stays in
    // force until something clears it. That is why the code below resets the hook to null before
    // moving on.
    static const auto env = std::make_shared<FaultInjectionEnv>();
    return env;
}

// The environment is filled in on a by-value copy of the options, and just when the caller left it
// null, so a test can bring its own. A failed open records a non-fatal failure and returns null,
// because the ASSERT macros can't be used in a function that returns a value.
std::unique_ptr<SegmentedIndex> openOrDie(const std::string& dir, StoreOptions options = {}) {
    if (!options.env) options.env = testEnv();
    auto opened = SegmentedIndex::open(dir, options);
    EXPECT_TRUE(opened.isOk()) << (opened ? "" : opened.error().text());
    if (!opened) return nullptr;
    return std::move(opened.value());
}

std::vector<std::string> keys(const std::vector<StoreEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.key);
    return out;
}

// A failed lookup comes back as an empty list, the same as a store with no entries. The EXPECT is
// what tells the two apart, since it fails the test in the first case.
std::vector<std::string> listedKeys(SegmentedIndex& store, const std::string& prefix = "") {
    auto listed = store.lookup(prefix);
    EXPECT_TRUE(listed.isOk());
    return listed ? keys(listed.value()) : std::vector<std::string>{};
}

std::vector<std::string> segmentFiles(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& name : listNames(dir)) {
        // The length must exceed 4 so that a bare ".seg" is not counted, while "5.seg" with its 5
        // characters is. A temporary name such as "17.tmp.seg" ends the same way and would count
        // too, so an empty result also rules out leftovers of that kind.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".seg") out.push_back(name);
    }
    return out;
}

// Injects failures at the named failpoints while alive.
class InjectedFailures {
public:
    // The names are stored before the hook is installed, so the hook finds them from its first
    // call. They live in one static list and the hook sits on the shared environment, so two
    // instances must not be alive at once: the second would replace the first one's names, and
    // whichever ended first would end both.
    explicit InjectedFailures(std::vector<std::string> names) {
        active() = std::move(names);
        testEnv()->setFailPointHook([](const char* name) {
            // Returning true makes the named step fail, and false lets it run. The comparison is
            // on the full name, so "flush.commit.seg" does not also stop "flush.commit.post".
            for (const auto& n : active()) {
                if (n == name) return true;
            }
            return false;
        });
    }
    ~InjectedFailures() {
        // The hook is taken away before the names it reads are cleared, the reverse of the order
        // in the constructor.
        testEnv()->setFailPointHook(nullptr);
        active().clear();
    }

private:
    static std::vector<std::string>& active() {
        static std::vector<std::string> names;
        return names;
    }
};

class StoreTest : public ::testing::Test {
protected:
    // The path lies two levels below the scratch directory, so opening a missing store has to
    // create a parent as well. Tests that plant files before the first open must call
    // createDirectories themselves.
    std::string dir() const { return scratch_ / "index/names"; }
    testing::ScratchDir scratch_;
};

TEST_F(StoreTest, OpeningAMissingDirectoryCreatesItWithAnEmptyLockFileAndJournal) {
    // The clock is read before the open, so the first sequence number, counted in microseconds
    // since the epoch, can't be lower than this reading unless the counter began elsewhere.
    auto before = std::chrono::system_clock::now();
    {
        auto store = openOrDie(dir());
        ASSERT_TRUE(store);
        EXPECT_EQ(listNames(dir()), (std::vector<std::string>{".kestrin.lock", "journal.wal"}));
        EXPECT_EQ(readFile(dir() + "/.kestrin.lock"), "");
        ASSERT_TRUE(store->insertEntries({entry("/a")}).isOk());
        auto listed = store->lookup("");
        ASSERT_TRUE(listed);
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count();
        EXPECT_GE(listed.value()[0].meta.seq, static_cast<std::uint64_t>(micros)) << "the counter starts at the clock";
    }
    // The entry "/a" was still in the memtable when the store closed. It stays in the journal
    // alone, and the next open has to replay it.
    EXPECT_TRUE(segmentFiles(dir()).empty()) << "close writes no Segment";
}

TEST_F(StoreTest, ASecondOpenOfAHeldDirectoryIsRefused) {
    auto first = openOrDie(dir());
    ASSERT_TRUE(first);
    // This open comes from the process that already holds the lock. A plain fcntl record lock
    // belongs to the process and would let it through, so the refusal has to work within one
    // process as well as between two.
    auto second = SegmentedIndex::open(dir(), {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind(), KestrinError::Kind::LockfileBusy);
    EXPECT_EQ(second.error().text(),
              "failed to create lockfile, this typically means there is another instance of an index running in the "
              "same directory");
    EXPECT_EQ(second.error().osError().code, EWOULDBLOCK);

    // The child tries the open and reports through its exit code: 0 for a refusal of the expected
    // kind, 1 for anything else. It leaves with _exit, which skips the destructors and exit
    // handlers it inherited, so the scratch directory and the parent's store are not torn down
    // twice.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto other = SegmentedIndex::open(dir(), {});
        ::_exit(!other && other.error().kind() == KestrinError::Kind::LockfileBusy ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process is refused too";

    ASSERT_TRUE(first->insertEntries({entry("/still/works")}).isOk());
    EXPECT_EQ(listedKeys(*first), (std::vector<std::string>{"/still/works"}));
    // The store must be gone before the next open. The one opened in the following line is a
    // temporary, closed again at the end of its statement.
    first.reset();
    EXPECT_TRUE(openOrDie(dir())) << "the lock ends with the store";
}

TEST_F(StoreTest, EveryWriteIsJournalledBeforeItIsVisible) {
    auto store = openOrDie(dir());
    // The batch is given out of key order on purpose: the journal keeps the order of the batch,
    // "/b" then "/a", while the listing is sorted by key.
    ASSERT_TRUE(store->insertEntries({entry("/b", "/r"), entry("/a", "/r")}).isOk());
    ASSERT_TRUE(store->remove("/b").isOk());
    // The value to match comes first and the prefix second. The prefix reaches the journal in
    // lower case, as "/c\\d", and covers neither key, so "/a" stays in the listing.
    ASSERT_TRUE(store->removePrefix(std::string("/r"), "/C\\D").isOk());
    // The journal is read below from its file while the store still has it open, so the records
    // are synced first.
    ASSERT_TRUE(store->syncWal().isOk());
    auto listed = store->lookup("");
    ASSERT_TRUE(listed);
    ASSERT_EQ(keys(listed.value()), (std::vector<std::string>{"/a"}));

    WalContents journal = readWal(dir() + "/journal.wal");
    // Three entries result from two inserts and one removal, because a removal is journalled as an
    // entry of its own, marked deleted and with an empty value. The prefix removal is a tombstone
    // and is counted apart.
    ASSERT_EQ(journal.entries.size(), 3u);
    EXPECT_EQ(journal.entries[0].key, "/b");
    EXPECT_EQ(journal.entries[1].key, "/a");
    // The whole entry is compared, metadata included, so the sequence number a reader sees is the
    // very one that was journalled.
    EXPECT_EQ(journal.entries[1], listed.value()[0]);
    EXPECT_LT(journal.entries[0].meta.seq, journal.entries[1].meta.seq);
    EXPECT_TRUE(journal.entries[2].meta.deleted());
    EXPECT_EQ(journal.entries[2].value, "");
    ASSERT_EQ(journal.tombstones.size(), 1u);
    EXPECT_EQ(journal.tombstones[0].prefix, "/c\\d");
    EXPECT_EQ(journal.tombstones[0].valueMatch, std::optional<std::string>("/r"));
    EXPECT_FALSE(journal.damage || journal.tornTail);
}

TEST_F(StoreTest, AnEntryOverTheRecordLimitIsRefusedBeforeAnythingIsWritten) {
    auto store = openOrDie(dir());
    // With a limit of 8192 the key gets 8192 - 50 = 8142 bytes. The value "/r" takes 2 and the
    // rest of the encoding 48, which fills the record to the last byte. One more "x" makes 8193
    // and is refused.
    std::string largest(kMaxEntryEncoding - 4 - 4 - 40 - 2, 'k');
    ASSERT_TRUE(store->insertEntries({entry(largest, "/r")}).isOk()) << "exactly 8192 bytes fit";
    ASSERT_TRUE(store->syncWal().isOk());
    auto size = readFile(dir() + "/journal.wal").size();
    // The entry that fits comes first in the batch. The journal's unchanged size below shows that
    // it was not written either: one entry that is too large refuses the whole batch.
    Status refused = store->insertEntries({entry("/ok"), entry(largest + "x", "/r")});
    ASSERT_FALSE(refused.isOk());
    EXPECT_EQ(refused.error().kind(), KestrinError::Kind::EntryTooLarge);
    // A removal is journalled as a record too, so it falls under the same limit. Here the key
    // alone takes up all 8192 bytes and leaves nothing for the other fields.
    EXPECT_FALSE(store->remove(std::string(kMaxEntryEncoding, 'k')).isOk());
    ASSERT_TRUE(store->syncWal().isOk());
    EXPECT_EQ(readFile(dir() + "/journal.wal").size(), size);
    EXPECT_EQ(listedKeys(*store).size(), 0u) << "keys without '/' are not under the empty prefix";
    auto exact = store->lookup(largest);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact.value().size(), 1u);

    // After a flush the entry reads back from its Segment.
    ASSERT_TRUE(store->waitForFlush().isOk());
    exact = store->lookup(largest);
    ASSERT_TRUE(exact);
    ASSERT_EQ(exact.value().size(), 1u);
    EXPECT_EQ(exact.value()[0].value, "/r");
}

TEST_F(StoreTest, RotationPassesTheLimitAndTheFlushPublishesASegment) {
    StoreOptions options;
    // The limit has to be passed, not just reached, before a rotation. Ten entries leave the
    // memtable at 10, and the eleventh brings it to 11 and rotates it. The prefix tombstone
    // written first does not count towards the size.
    options.memtableEntryLimit = 10;
    auto store = openOrDie(dir(), options);
    ASSERT_TRUE(store->removePrefix(std::nullopt, "/gone").isOk());
    std::vector<StoreEntry> batch;
    for (int i = 0; i < 10; ++i) batch.push_back(entry("/k" + std::to_string(i)));
    ASSERT_TRUE(store->insertEntries(batch).isOk());
    EXPECT_EQ(store->memtableSize().value(), 10u) << "10 entries do not rotate";
    ASSERT_TRUE(store->insertEntries({entry("/k10")}).isOk());
    ASSERT_TRUE(store->waitForFlush().isOk());
    EXPECT_EQ(store->memtableSize().value(), 0u);
    EXPECT_EQ(store->segmentCount().value(), 1u);
    for (const auto& name : listNames(dir())) {
        EXPECT_EQ(name.find("flushing"), std::string::npos) << "the rotated journal is deleted: " << name;
    }
    // The eleven entries went to the Segment, so the new journal repeats none of them. The
    // tombstone has to be repeated, because the rotated journal that held it is deleted after the
    // flush.
    WalContents journal = readWal(dir() + "/journal.wal");
    EXPECT_TRUE(journal.entries.empty());
    ASSERT_EQ(journal.tombstones.size(), 1u) << "the new journal starts with the live tombstones";
    EXPECT_EQ(journal.tombstones[0].prefix, "/gone");
    EXPECT_EQ(listedKeys(*store).size(), 11u);
}

// A full listing gives back the pages it has read as it goes; what it lists, and what the next
// listing and lookups read from those pages, stays whole.
TEST_F(StoreTest, ListingsOfLargeSegmentsStayWhole) {
    StoreOptions options;
    // The batch is one entry larger than the limit, so a single insert of 40001 entries passes it
    // and everything lands in one Segment.
    options.memtableEntryLimit = 40000;
    auto store = openOrDie(dir(), options);
    std::vector<StoreEntry> batch;
    std::vector<std::string> expected;
    for (int i = 0; i < 40001; ++i) {
        char key[48];
        // The index is padded to six digits so that the order of generation is also the sorted
        // order of the keys; without it "a10" would come before "a2". A key takes 22 characters
        // and its terminator, well within the buffer.
        std::snprintf(key, sizeof key, "/Documents/a%06d.txt", i);
        batch.push_back(entry(key));
        expected.push_back(key);
    }
    ASSERT_TRUE(store->insertEntries(batch).isOk());
    ASSERT_TRUE(store->waitForFlush().isOk());
    ASSERT_EQ(store->segmentCount().value(), 1u);
    // The second round reads the same Segment after the first listing has given its pages back.
    // The single-key lookup lands in the middle of the range, away from both ends.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(listedKeys(*store), expected);
        EXPECT_EQ(listedKeys(*store, "/Documents/a020000.txt"), std::vector<std::string>{"/Documents/a020000.txt"});
    }
}

TEST_F(StoreTest, RotatingAnEmptyMemtableRenamesNothing) {
    auto store = openOrDie(dir());
    ASSERT_TRUE(store->rotateWal().isOk());
    ASSERT_TRUE(store->waitForFlush().isOk());
    // The exact list shows that no rotated journal and no Segment came from an empty memtable, not
    // even through waitForFlush.
    EXPECT_EQ(listNames(dir()), (std::vector<std::string>{".kestrin.lock", "journal.wal"}));
}

TEST_F(StoreTest, ReopeningReplaysTheJournalIntoASegment) {
    {
        // The store closes at the end of this block without a flush, so the reopening has just the
        // journal to work from: two versions of "/a" and a removal of "/b".
        auto store = openOrDie(dir());
        ASSERT_TRUE(store->insertEntries({entry("/a", "/r1"), entry("/b", "/r1")}).isOk());
        ASSERT_TRUE(store->insertEntries({entry("/a", "/r2")}).isOk());
        ASSERT_TRUE(store->remove("/b").isOk());
    }
    auto store = openOrDie(dir());
    // Replay can still be running when open returns. The Segment count and the file names checked
    // below are settled once it has ended.
    store->waitForRecovery();
    auto listed = store->lookup("");
    ASSERT_TRUE(listed);
    ASSERT_EQ(keys(listed.value()), (std::vector<std::string>{"/a"}));
    EXPECT_EQ(listed.value()[0].value, "/r2");
    EXPECT_EQ(store->segmentCount().value(), 1u);
    // The replayed entries now live in the Segment and there are no live tombstones to repeat, so
    // the new journal is empty.
    EXPECT_EQ(readFile(dir() + "/journal.wal"), "");
    for (const auto& name : listNames(dir())) EXPECT_EQ(name.find("frozen"), std::string::npos) << name;
}

TEST_F(StoreTest, JournalsFoundAtOpenAreFrozenAndReplayed) {
    ASSERT_FALSE(files::createDirectories(dir()));
    EntryMeta meta;
    meta.seq = 100;
    // These journals are written as bare records, without the header and framing found in a
    // journal the store writes itself. Replay accepts such files as well, which lets the tests
    // build them byte by byte.
    writeFile(dir() + "/journal.wal", encodeEntryRecord("/new", "v", meta));
    meta.seq = 42;
    writeFile(dir() + "/journal.42.flushing.wal", encodeEntryRecord("/old", "v", meta));
    auto store = openOrDie(dir());
    store->waitForRecovery();
    EXPECT_EQ(listedKeys(*store), (std::vector<std::string>{"/new", "/old"}));
    EXPECT_FALSE(exists(dir() + "/journal.wal.frozen"));
    EXPECT_FALSE(exists(dir() + "/journal.42.flushing.wal.frozen"));
}

TEST_F(StoreTest, FrozenJournalsOfAnInterruptedRecoveryAreReplayedAndNeverReplaced) {
    ASSERT_FALSE(files::createDirectories(dir()));
    EntryMeta meta;
    meta.seq = 10;
    // A recovery that never finished left this one; the run after it wrote a new journal.wal.
    writeFile(dir() + "/journal.wal.frozen", encodeEntryRecord("/left", "v", meta) + encodeEntryRecord("/same", "old", meta));
    meta.seq = 20;
    // This journal would be frozen under the name that the leftover file already holds. Renaming
    // it over that file would lose "/left", so the listing below must show keys from both.
    writeFile(dir() + "/journal.wal", encodeEntryRecord("/later", "v", meta) + encodeEntryRecord("/same", "new", meta));
    meta.seq = 5;
    writeFile(dir() + "/journal.7.flushing.wal.frozen", encodeEntryRecord("/older", "v", meta));
    auto store = openOrDie(dir());
    store->waitForRecovery();
    auto listed = store->lookup("");
    ASSERT_TRUE(listed);
    // The keys come back sorted, so "/same" is at index 3. Its version with sequence number 20 has
    // to beat the one with 10, whichever journal was replayed first.
    EXPECT_EQ(keys(listed.value()), (std::vector<std::string>{"/later", "/left", "/older", "/same"}));
    EXPECT_EQ(listed.value()[3].value, "new") << "the newest version wins whatever the replay order";
    for (const auto& name : listNames(dir())) EXPECT_EQ(name.find("frozen"), std::string::npos) << name;
}

// A journal holding an entry, a tombstone and damage: what the replay keeps is "/one" and the tombstone.
std::string damagedJournalBytes() {
    // The sequence numbers run 1, 2, 3 in file order. The stray byte stands where the third record
    // should begin, so "/three" is complete on disk and still out of reach. The tombstone covers
    // no key in the journal, so it doesn't hide "/one".
    EntryMeta meta;
    meta.seq = 1;
    std::string first = encodeEntryRecord("/one", "v", meta);
    std::string second = encodePrefixTombstoneRecord(std::nullopt, "/x", 2);
    meta.seq = 3;
    return first + second + "\x07" + encodeEntryRecord("/three", "v", meta);
}

// The store after its damaged journal was set aside: "/one" alone, no damage reported, and the
// journal's bytes kept whole under `asidePath`.
void expectDamageSetAside(const std::string& dir, const std::string& asidePath, const std::string& bytes,
                          StoreOptions options = {}) {
    auto store = openOrDie(dir, std::move(options));
    // The lookup follows the open directly, without waitForRecovery, so it must not answer from a
    // recovery that is only half done.
    auto listed = store->lookup("");
    ASSERT_TRUE(listed) << listed.error().text();
    ASSERT_EQ(listed.value().size(), 1u);
    EXPECT_EQ(listed.value()[0].key, "/one");
    EXPECT_FALSE(exists(dir + "/journal.wal.frozen"));
    EXPECT_EQ(testing::readFile(asidePath), bytes) << "set aside whole, never deleted";
}

TEST_F(StoreTest, AJournalKeepsEveryRecordBeforeItsDamage) {
    ASSERT_FALSE(files::createDirectories(dir()));
    const std::string bytes = damagedJournalBytes();
    writeFile(dir() + "/journal.wal", bytes);
    // The capture starts before the open, because the damage is logged while the journal is
    // replayed.
    testing::LogCapture logs;
    auto store = openOrDie(dir());
    store->waitForRecovery();
    ASSERT_EQ(store->prefixTombstones().value().size(), 1u) << "the records before the damage are replayed";
    EXPECT_TRUE(logs.contains("Corrupted WAL"));
    // A listing would miss whatever followed the damage: it names the file instead.
    auto listed = store->lookup("");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), KestrinError::Kind::Corruption);
    EXPECT_NE(listed.error().text().find("journal.wal.frozen"), std::string::npos) << listed.error().text();
    store.reset();
    // Kept in place, it would be replayed and reported again at every open (and its tombstones
    // journalled again each time); what it held before the damage is in the store now. Set aside, it
    // keeps what follows the damage, which no Segment holds.
    EXPECT_FALSE(exists(dir() + "/journal.wal.frozen"));
    EXPECT_EQ(testing::readFile(dir() + "/journal.wal.frozen.damaged"), bytes) << "set aside whole, never deleted";
    // Opening three times shows that the state has settled. If each replay journalled the
    // tombstone again without noticing the one already there, the count after closing would grow
    // from one open to the next.
    for (int open = 0; open < 3; ++open) {
        store = openOrDie(dir());
        store->waitForRecovery();
        auto again = store->lookup("");
        ASSERT_TRUE(again) << again.error().text();
        ASSERT_EQ(again.value().size(), 1u);
        EXPECT_EQ(again.value()[0].key, "/one");
        EXPECT_EQ(store->prefixTombstones().value().size(), 1u);
        store.reset();
        EXPECT_EQ(readWal(dir() + "/journal.wal").tombstones.size(), 1u) << "the tombstone is journalled once";
    }
}

// However many set-aside names are taken, a damaged journal is set aside under a free one.
TEST_F(StoreTest, ADamagedJournalIsSetAsideHoweverManyNamesAreTaken) {
    ASSERT_FALSE(files::createDirectories(dir()));
    const std::string bytes = damagedJournalBytes();
    writeFile(dir() + "/journal.wal", bytes);
    const std::string aside = dir() + "/journal.wal.frozen";
    writeFile(aside + ".damaged", "taken");
    // Together with the name that has no number, 1001 names are now taken and ".1001.damaged" is
    // the first one free. A search that gave up after a fixed number of tries, or that overwrote
    // the last name, would fail here.
    for (int k = 1; k <= 1000; ++k) writeFile(aside + "." + std::to_string(k) + ".damaged", "taken");
    {
        auto store = openOrDie(dir());
        auto listed = store->lookup("");
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().kind(), KestrinError::Kind::Corruption) << listed.error().text();
    }
    expectDamageSetAside(dir(), aside + ".1001.damaged", bytes);
    EXPECT_EQ(testing::readFile(aside + ".1000.damaged"), "taken");
}

// Each record of a journal is bound to its place: framing copied over a record from another record of
// the journal, or from an older journal of the store at the same place, is damage the first listing
// names (the index then builds again), never a record dropped without a word nor a removed key back.
TEST_F(StoreTest, FramingCopiedFromElsewhereIsNamedAsDamage) {
    // The journal a store leaves after `writes`.
    auto journalAfter = [&](const std::function<void(SegmentedIndex&)>& writes) {
        // The store is opened over whatever the previous call left in the directory, and recovery
        // moves that into a Segment before the writes begin. The bytes returned therefore hold the
        // new writes alone, and two calls in a row give an older and a newer journal of the same
        // store.
        auto store = openOrDie(dir());
        store->waitForRecovery();
        writes(*store);
        EXPECT_TRUE(store->syncWal().isOk());
        store.reset();
        return readFile(dir() + "/journal.wal");
    };
    // The store opened over the journal `bytes`: the listing answers nothing from part of the store but
    // names the journal, which is set aside whole.
    auto expectNamed = [&](const std::string& bytes) {
        writeFile(dir() + "/journal.wal", bytes);
        auto store = openOrDie(dir());
        store->waitForRecovery();
        auto listed = store->lookup("");
        // The message calls value(), which is valid just when the lookup succeeded. The macro
        // evaluates it on failure alone, and that is exactly the case where a value is there.
        ASSERT_FALSE(listed) << "read without a word: " << ::testing::PrintToString(keys(listed.value()));
        EXPECT_EQ(listed.error().kind(), KestrinError::Kind::Corruption) << listed.error().text();
        EXPECT_NE(listed.error().text().find("/journal.wal."), std::string::npos) << listed.error().text();
        store.reset();
        std::vector<std::string> setAside;
        for (const auto& name : listNames(dir())) {
            if (name.ends_with(".damaged")) setAside.push_back(readFile(dir() + "/" + name));
        }
        EXPECT_EQ(setAside, std::vector<std::string>{bytes}) << "set aside whole";
        // The directory is removed so that the next case starts without this one's Segments and
        // set-aside journals.
        std::filesystem::remove_all(dir());
    };
    {
        SCOPED_TRACE("the length record of a longer record over the last one, announcing a length past the end");
        // The first record begins right after the journal header, so the second begins this many
        // bytes further on. The first has 8 + 22 = 30 bytes of key and value against 9 + 2 = 11 in
        // the second, so its length, copied over the second's, announces 19 bytes more than are
        // there.
        const std::size_t longRecord = kRecordFramingSize + encodeEntryRecord("/p0/long", "/Users/ann/a/long/root", {}).size();
        std::string bytes = journalAfter([](SegmentedIndex& store) {
            ASSERT_TRUE(store.insertEntries({entry("/p0/long", "/Users/ann/a/long/root")}).isOk());
            ASSERT_TRUE(store.insertEntries({entry("/p0/short", "/r")}).isOk());
        });
        bytes.replace(kJournalHeaderSize + longRecord, kLengthRecordSize, bytes.substr(kJournalHeaderSize, kLengthRecordSize));
        expectNamed(bytes);
    }
    {
        SCOPED_TRACE("a put of an older journal over the removal of its key, a record of the same size at the same place");
        // The empty value matters: a removal is journalled with an empty value too, so both
        // records have the same size and one can replace the other without moving a byte.
        const std::string put = journalAfter([](SegmentedIndex& store) { ASSERT_TRUE(store.insertEntries({entry("/p0/k", "")}).isOk()); });
        std::string bytes = journalAfter([](SegmentedIndex& store) { ASSERT_TRUE(store.remove("/p0/k").isOk()); });
        ASSERT_EQ(bytes.size(), put.size());
        // Everything after the header is exchanged, so the header is from the newer journal and
        // the record from the older one. If the record were accepted, the removal would be gone
        // and "/p0/k" would be listed again.
        bytes.replace(kJournalHeaderSize, bytes.size() - kJournalHeaderSize, put.substr(kJournalHeaderSize));
        expectNamed(bytes);
    }
}

// A kill after the records before the damage are published and before the journal is set aside: the
// journal was never named published, so the next open replays it again, reports the damage again and
// sets it aside; it is never deleted.
TEST_F(StoreTest, AKillBetweenPublishingADamagedJournalsRecordsAndSettingItAsideKeepsIt) {
    ASSERT_FALSE(files::createDirectories(dir()));
    const std::string bytes = damagedJournalBytes();
    writeFile(dir() + "/journal.wal", bytes);
    // The test has an environment of its own, because it switches the file system off, which on
    // the shared one would affect other stores. The hook refers to the environment by reference; a
    // shared pointer copied into it would make the environment keep itself alive.
    auto env = std::make_shared<FaultInjectionEnv>();
    env->setFailPointHook([&](const char* name) {
        // The kill: nothing more reaches the disk.
        if (std::string_view(name) == "recovery.published") env->setFilesystemActive(false);
        return false;
    });
    StoreOptions options;
    options.env = env;
    // The store is a temporary and is destroyed at the end of this statement, while the file
    // system is still off. Its closing therefore can't finish the work that the kill interrupted.
    openOrDie(dir(), options)->waitForRecovery();
    env->setFailPointHook(nullptr);
    env->setFilesystemActive(true);
    ASSERT_TRUE(exists(dir() + "/journal.wal.frozen")) << "the kill fell before the journal was set aside";
    {
        auto store = openOrDie(dir(), options);
        auto listed = store->lookup("");
        ASSERT_FALSE(listed) << "the damage is reported again";
        EXPECT_EQ(listed.error().kind(), KestrinError::Kind::Corruption) << listed.error().text();
    }
    expectDamageSetAside(dir(), dir() + "/journal.wal.frozen.damaged", bytes, options);
}

// A power loss right after the recovery ended: the damaged journal's new name is durable, so it is
// neither replayed nor reported again.
TEST_F(StoreTest, APowerLossAfterADamagedJournalIsSetAsideKeepsItAside) {
    ASSERT_FALSE(files::createDirectories(dir()));
    const std::string bytes = damagedJournalBytes();
    writeFile(dir() + "/journal.wal", bytes);
    auto env = std::make_shared<FaultInjectionEnv>();
    StoreOptions options;
    options.env = env;
    {
        auto store = openOrDie(dir(), options);
        store->waitForRecovery();
        // Recovery has ended by now, but the store is still open. Switching the file system off
        // here keeps its closing from syncing anything that recovery itself left unsynced.
        env->setFilesystemActive(false);
    }
    // Whatever was not synced is dropped before the file system comes back, so the next open sees
    // what a power loss would have left behind.
    env->dropUnsyncedData();
    env->setFilesystemActive(true);
    expectDamageSetAside(dir(), dir() + "/journal.wal.frozen.damaged", bytes, options);
}

// Every rotation journals the live tombstones again, so journals repeat them: a replay journals each
// once, and replaying the same journals again writes nothing new.
TEST_F(StoreTest, ReplayingTheSameJournalsJournalsEachTombstoneOnce) {
    ASSERT_FALSE(files::createDirectories(dir()));
    // The same two tombstones go into both journals, four records in all for two distinct ones.
    // They differ in value match, prefix and sequence number, so neither may be taken for a repeat
    // of the other.
    std::string tombstones = encodePrefixTombstoneRecord(std::nullopt, "/x", 7) +
                             encodePrefixTombstoneRecord(std::string("/r"), "/y", 8);
    writeFile(dir() + "/journal.41.flushing.wal", tombstones);
    writeFile(dir() + "/journal.wal", tombstones);
    for (int open = 0; open < 3; ++open) {
        auto store = openOrDie(dir());
        store->waitForRecovery();
        EXPECT_EQ(store->prefixTombstones().value().size(), 2u);
        store.reset();
        EXPECT_EQ(readWal(dir() + "/journal.wal").tombstones.size(), 2u) << "after open " << open;
    }
}

TEST_F(StoreTest, ATornJournalKeepsEveryWholeRecordAtEveryCut) {
    EntryMeta meta;
    std::vector<std::string> records;
    for (int i = 0; i < 3; ++i) {
        meta.seq = 10 + i;
        records.push_back(encodeEntryRecord("/k" + std::to_string(i), "value" + std::to_string(i), meta));
    }
    // The tombstone goes to index 1, which makes the order "/k0", tombstone, "/k1", "/k2". The
    // expected counts below rely on that position.
    records.insert(records.begin() + 1, encodePrefixTombstoneRecord(std::string("/nomatch"), "/zzz", 11));
    std::string all;
    for (const auto& r : records) all += r;
    // The range includes both ends: a cut of 0 gives an empty file and a cut at the full size
    // leaves nothing missing. Neither may be reported as torn.
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        std::string path = scratch_ / "cut.wal";
        writeFile(path, all.substr(0, cut));
        WalContents contents = readWal(path);
        std::size_t whole = 0, entries = 0, offset = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // The records that fit whole before the cut are counted, and the offset stops at the
            // end of the last one. A cut inside "/k1" leaves whole = 2 and entries = 1, so one
            // entry and one tombstone are expected. The tail is torn because the cut lies past the
            // offset; a cut right on a boundary is not torn.
            if (offset + records[i].size() > cut) break;
            offset += records[i].size();
            ++whole;
            if (i != 1) ++entries;
        }
        EXPECT_EQ(contents.entries.size(), entries) << "cut " << cut;
        EXPECT_EQ(contents.tombstones.size(), whole >= 2 ? 1u : 0u) << "cut " << cut;
        EXPECT_EQ(contents.tornTail, cut != offset) << "cut " << cut;
        EXPECT_FALSE(contents.damage);
    }
    // The edge cases: the first 30 bytes of a record after a whole one.
    writeFile(scratch_ / "30.wal", records[0] + records[2].substr(0, 30));
    EXPECT_EQ(readWal(scratch_ / "30.wal").entries.size(), 1u);
    writeFile(scratch_ / "empty.wal", "");
    WalContents empty = readWal(scratch_ / "empty.wal");
    EXPECT_TRUE(empty.entries.empty() && !empty.tornTail && !empty.damage);
}

TEST_F(StoreTest, ADamagedLengthReadsAsATornTailWithoutAllocatingIt) {
    EntryMeta meta;
    meta.seq = 1;
    std::string record = encodeEntryRecord("/a", "v", meta);
    std::string huge = record;
    // The first byte is kept and the four after it, which hold the length, are all set to 0xFF.
    // Read as a 32-bit number in either byte order that is 4294967295, far more than the file
    // holds, so the reader must compare it with what is left before making room for it.
    huge[1] = '\xFF';
    huge[2] = '\xFF';
    huge[3] = '\xFF';
    huge[4] = '\xFF';
    writeFile(scratch_ / "huge.wal", record + huge);
    WalContents contents = readWal(scratch_ / "huge.wal");
    EXPECT_EQ(contents.entries.size(), 1u);
    EXPECT_TRUE(contents.tornTail);
}

TEST_F(StoreTest, TheCounterStartsAboveEverythingOnDisk) {
    ASSERT_FALSE(files::createDirectories(dir()));
    auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    // A journal modified an hour from now.
    writeFile(dir() + "/journal.wal", "");
    std::int64_t hour = 3600LL * 1000000;
    // The first element leaves the access time as it is. The second sets the modification time in
    // whole seconds with no fraction, which the expected value below is built on.
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>((now + hour) / 1000000), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir() + "/journal.wal").c_str(), times, 0), 0);
    {
        auto store = openOrDie(dir());
        ASSERT_TRUE(store->insertEntries({entry("/a")}).isOk());
        auto listed = store->lookup("");
        ASSERT_TRUE(listed);
        // Dividing and multiplying drops the fraction of a second, just as the modification time
        // did, and one second is added. If now plus an hour were 5400000, the file would carry
        // 5000000 and the counter would start at 6000000. The first entry has to fall within one
        // second from there.
        std::uint64_t expected = static_cast<std::uint64_t>((now + hour) / 1000000 * 1000000 + 1000000);
        EXPECT_GE(listed.value()[0].meta.seq, expected);
        EXPECT_LT(listed.value()[0].meta.seq, expected + 1000000);
    }
    // A journal whose records ran ahead of the clock, and a Segment named far in the future.
    std::string far = std::to_string(static_cast<std::uint64_t>(now) * 4);
    EntryMeta meta;
    // Twice the clock lies above the real time and above the journal's age, and the Segment name
    // at four times the clock lies above this in turn. Each step can therefore pass for one reason
    // alone: the source it tests was taken into account.
    meta.seq = static_cast<std::uint64_t>(now) * 2;
    writeFile(dir() + "/journal.wal", encodeEntryRecord("/b", "v", meta));
    {
        auto store = openOrDie(dir());
        store->waitForRecovery();
        ASSERT_TRUE(store->insertEntries({entry("/c")}).isOk());
        auto listed = store->lookup("/c");
        ASSERT_TRUE(listed);
        EXPECT_GT(listed.value()[0].meta.seq, meta.seq) << "above every sequence number in the journals";
        // The flush makes sure that a complete Segment exists, whose files are then copied under
        // the far name.
        ASSERT_TRUE(store->waitForFlush().isOk());
    }
    auto segments = segmentFiles(dir());
    ASSERT_FALSE(segments.empty());
    // Taking the last 4 characters off the ".seg" name leaves the stem that the Segment's five
    // files share. All five are copied, so the copy opens as a complete Segment.
    std::string existing = dir() + "/" + segments[0].substr(0, segments[0].size() - 4);
    for (const char* ext : {".seg", ".dat", ".post", ".meta", ".sum"}) {
        std::filesystem::copy_file(existing + ext, dir() + "/" + far + ext);
    }
    auto store = openOrDie(dir());
    store->waitForRecovery();
    ASSERT_TRUE(store->insertEntries({entry("/d")}).isOk());
    auto listed = store->lookup("/d");
    ASSERT_TRUE(listed);
    EXPECT_GT(listed.value()[0].meta.seq, std::stoull(far)) << "above every Segment number";
}

TEST_F(StoreTest, TemporarySegmentsAreRemovedAtOpenAlsoWithoutTheirSegFile) {
    {
        auto store = openOrDie(dir());
        ASSERT_TRUE(store->insertEntries({entry("/a")}).isOk());
        // A single entry is far below any rotation, yet a Segment appears: waitForFlush also
        // writes out what is still in the memtable.
        ASSERT_TRUE(store->waitForFlush().isOk());
    }
    std::string base = dir() + "/" + segmentFiles(dir())[0].substr(0, segmentFiles(dir())[0].size() - 4);
    for (const char* ext : {".seg", ".dat", ".post", ".meta"}) {
        // Hard links give the temporary names full contents without a copy. Removing them takes
        // away the names alone, so the real Segment must still be there, as the count at the end
        // confirms.
        ASSERT_EQ(::link((base + ext).c_str(), (dir() + "/17.tmp" + ext).c_str()), 0);
    }
    // This build left a ".dat" and no ".seg", so a cleanup that looked for temporary Segments by
    // their ".seg" file would pass it by.
    writeFile(dir() + "/18.tmp.dat", "partial");
    auto store = openOrDie(dir());
    for (const char* ext : {".seg", ".dat", ".post", ".meta"}) EXPECT_FALSE(exists(dir() + "/17.tmp" + ext));
    EXPECT_FALSE(exists(dir() + "/18.tmp.dat")) << "a build that stopped before its seg file is cleaned too";
    EXPECT_EQ(store->segmentCount().value(), 1u);
}

TEST_F(StoreTest, OpenFailures) {
    ASSERT_FALSE(files::createDirectories(dir()));
    writeFile(dir() + "/5.seg", "not a token map");
    for (const char* ext : {".dat", ".post", ".meta"}) writeFile(dir() + "/5" + ext, "");
    // Resealing writes the checksum file to match the planted contents. The open then gets past
    // the checksum and fails on the token map itself, which is the error wanted here.
    testing::resealSegment(dir() + "/5");
    auto bad = SegmentedIndex::open(dir(), {});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), KestrinError::Kind::TermMap);
    EXPECT_EQ(bad.error().text(), "FST error in " + dir() + "/5.seg");
    // The bad Segment is removed so that the next failure can come from nothing but the directory
    // standing at the journal's name.
    for (const char* ext : {".seg", ".dat", ".post", ".meta", ".sum"}) ::unlink((dir() + "/5" + ext).c_str());

    ASSERT_FALSE(files::createDirectories(dir() + "/journal.wal"));
    auto directory = SegmentedIndex::open(dir(), {});
    ASSERT_FALSE(directory);
    // Every journal found was moved aside: what stands at the journal's name now is not one of the store's.
    EXPECT_EQ(directory.error().kind(), KestrinError::Kind::Corruption);
    EXPECT_EQ(directory.error().text(),
              "damaged store file " + dir() + "/journal.wal: not a regular file");
    EXPECT_TRUE(exists(dir() + "/journal.wal")) << "a directory is not frozen";

    writeFile(scratch_ / "file", "");
    // The parent of this path is a regular file, so the store's directory can't be created and the
    // error comes from the system.
    auto onFile = SegmentedIndex::open(scratch_ / "file/names", {});
    ASSERT_FALSE(onFile);
    EXPECT_EQ(onFile.error().kind(), KestrinError::Kind::Os);
}

TEST_F(StoreTest, AFailedFlushIsReportedAndNothingIsDropped) {
    StoreOptions options;
    options.memtableEntryLimit = 4;
    auto store = openOrDie(dir(), options);
    std::vector<StoreEntry> batch;
    for (int i = 0; i < 6; ++i) batch.push_back(entry("/f" + std::to_string(i)));
    {
        // The failures last until the end of this block. After it the same store goes on with a
        // working disk, which shows that a failed flush can be tried again.
        InjectedFailures failing({"build.create"});
        testing::LogCapture logs;
        // Six entries pass the limit of 4 and start a flush that fails. The insert itself still
        // succeeds, because its entries are already journalled; the failure is reported by
        // waitForFlush.
        ASSERT_TRUE(store->insertEntries(batch).isOk());
        Status flushed = store->waitForFlush();
        ASSERT_FALSE(flushed.isOk());
        EXPECT_EQ(flushed.error().kind(), KestrinError::Kind::Flush);
        EXPECT_EQ(flushed.error().text(), "flush failed to write: injected failure");
        EXPECT_TRUE(logs.contains("flush failed to write: injected failure"));
        EXPECT_EQ(listedKeys(*store).size(), 6u) << "the frozen entries stay visible";
        EXPECT_FALSE(store->waitForFlush().isOk()) << "and fail again while the disk keeps failing";
    }
    ASSERT_TRUE(store->insertEntries({entry("/after")}).isOk());
    // This wait has two things to write, the six entries frozen earlier and the new one. Once they
    // are in Segments, the rotated journals that protected them can go.
    ASSERT_TRUE(store->waitForFlush().isOk());
    EXPECT_EQ(listedKeys(*store).size(), 7u);
    EXPECT_EQ(store->memtableSize().value(), 0u);
    for (const auto& name : listNames(dir())) EXPECT_EQ(name.find("flushing"), std::string::npos) << name;
    store.reset();
    auto reopened = openOrDie(dir(), options);
    reopened->waitForRecovery();
    EXPECT_EQ(listedKeys(*reopened).size(), 7u);
}

TEST_F(StoreTest, AFailedCommitOrLoadKeepsTheJournalAndTheEntries) {
    for (const char* point : {"flush.commit.post", "flush.commit.seg"}) {
        SCOPED_TRACE(point);
        // Each fail point gets a directory of its own, so the files checked below come from that
        // failure alone.
        testing::ScratchDir scratch;
        std::string path = scratch / "names";
        auto store = openOrDie(path);
        ASSERT_TRUE(store->insertEntries({entry("/x"), entry("/y")}).isOk());
        {
            InjectedFailures failing({point});
            EXPECT_FALSE(store->waitForFlush().isOk());
        }
        EXPECT_EQ(listedKeys(*store).size(), 2u);
        bool rotatedJournal = false;
        for (const auto& name : listNames(path)) rotatedJournal |= name.find("flushing") != std::string::npos;
        // The rotated journal is the one copy on disk of the two entries while no Segment has been
        // published. Deleting it before the commit succeeds would lose them at the reopening.
        EXPECT_TRUE(rotatedJournal);
        EXPECT_TRUE(segmentFiles(path).empty());
        store.reset();
        auto reopened = openOrDie(path);
        reopened->waitForRecovery();
        EXPECT_EQ(listedKeys(*reopened).size(), 2u);
    }
}

TEST_F(StoreTest, RecoveredTombstonesOutliveTheJournalsTheyCameFrom) {
    ASSERT_FALSE(files::createDirectories(dir()));
    EntryMeta meta;
    meta.seq = 10;
    writeFile(dir() + "/journal.wal",
              encodeEntryRecord("/a/x", "v", meta) + encodePrefixTombstoneRecord(std::nullopt, "/a", 11));
    {
        auto store = openOrDie(dir());
        store->waitForRecovery();
        // The tombstone's sequence number 11 is above the entry's 10, so it hides "/a/x". The
        // entry must stay hidden after the next open, when the journal both came from no longer
        // exists.
        EXPECT_TRUE(listedKeys(*store).empty());
        EXPECT_FALSE(exists(dir() + "/journal.wal.frozen"));
    }
    auto store = openOrDie(dir());
    store->waitForRecovery();
    EXPECT_TRUE(listedKeys(*store).empty()) << "the tombstone was journalled again before its journal went";
    EXPECT_EQ(store->prefixTombstones().value().size(), 1u);
}

TEST_F(StoreTest, APoisonedLockIsReportedToEveryLaterCaller) {
    auto store = openOrDie(dir());
    // The hook throws instead of returning true, so the insert is left by an exception in the
    // middle of its change. The store can't know how far the memtable got, and from then on it
    // refuses callers rather than answer from it.
    testEnv()->setFailPointHook([](const char* name) -> bool {
        if (std::strcmp(name, "insert.memtable") == 0) throw std::runtime_error("failed while holding the locks");
        return false;
    });
    EXPECT_THROW((void)store->insertEntries({entry("/a")}), std::runtime_error);
    testEnv()->setFailPointHook(nullptr);
    Status again = store->insertEntries({entry("/b")});
    ASSERT_FALSE(again.isOk());
    // The insert and the removal fail with different texts, one for reading the lock's data and
    // one for writing it, so both ways of taking the lock have to notice the poisoning.
    EXPECT_EQ(again.error().text(), "failed to read lock data");
    auto listed = store->lookup("");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), KestrinError::Kind::ReadLockPoisoned);
    Status removal = store->remove("/a");
    ASSERT_FALSE(removal.isOk());
    EXPECT_EQ(removal.error().text(), "failed to write lock data");
}

// A rotation that comes while a chunk has been journalled but is not yet in the memtable must not
// separate the two: the entry would sit in the new memtable while its record goes with the rotated
// journal, which its flush deletes.
TEST_F(StoreTest, AnEntryWrittenWhileTheJournalRotatesIsJournalled) {
    static SegmentedIndex* target = nullptr;
    static std::thread rotator;
    static std::mutex mutex;
    static std::condition_variable rotated;
    static bool done = false;
    static std::atomic<bool> started{false};
    {
        auto store = openOrDie(dir());
        // This entry goes in before the hook is set. It gives the rotation something to move,
        // since rotating an empty memtable does nothing.
        ASSERT_TRUE(store->insertEntries({entry("/before")}).isOk());
        target = store.get();
        // The flags are static so that lambdas without captures can reach them. They are reset
        // here because they would otherwise keep their values if the test ran again in the same
        // process.
        started = false;
        done = false;
        testEnv()->setFailPointHook([](const char* name) -> bool {
            // The exchange lets the first arrival through and turns away later ones, so one
            // rotator thread is started at most. Assigning a second thread to the same variable
            // before the join would end the process.
            if (std::strcmp(name, "insert.journalled") != 0 || started.exchange(true)) return false;
            rotator = std::thread([] {
                EXPECT_TRUE(target->rotateWal().isOk());
                std::lock_guard lock(mutex);
                done = true;
                rotated.notify_all();
            });
            // Give the rotation every chance to slip in; it must wait for the chunk instead.
            std::unique_lock lock(mutex);
            // With the lock order intact the rotation can't finish while the insert is paused
            // here, so this wait runs its full 200 milliseconds. The result is ignored on purpose:
            // the check is made on the entries found after reopening.
            rotated.wait_for(lock, std::chrono::milliseconds(200), [] { return done; });
            return false;
        });
        ASSERT_TRUE(store->insertEntries({entry("/during")}).isOk());
        testEnv()->setFailPointHook(nullptr);
        // The rotator uses a raw pointer to the store, so it has to be joined before the block
        // ends and the store is destroyed.
        rotator.join();
        // Closing waits for the flush the rotation started (which deletes the rotated journal) and
        // leaves the memtable to the journal.
    }
    auto store = openOrDie(dir());
    store->waitForRecovery();
    EXPECT_EQ(listedKeys(*store), (std::vector<std::string>{"/before", "/during"}));
}

TEST_F(StoreTest, ConcurrentWritersAndRotationsLoseNothing) {
    StoreOptions options;
    options.memtableEntryLimit = 64;
    options.mergeFanIn = 4;
    {
        auto store = openOrDie(dir(), options);
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value, because the loop goes on changing it while
            // the threads run. Each thread writes under a prefix of its own, so the insert and the
            // removal of a key follow each other in one thread and the outcome is certain.
            writers.emplace_back([&, t] {
                for (int i = 0; i < 600; ++i) {
                    std::string key = "/t" + std::to_string(t) + "/" + std::to_string(i);
                    EXPECT_TRUE(store->insertEntries({entry(key)}).isOk());
                    if (i % 7 == 0) {
                        EXPECT_TRUE(store->remove(key).isOk());
                    }
                }
            });
        }
        for (auto& w : writers) w.join();
        ASSERT_TRUE(store->syncWal().isOk());
    }
    auto store = openOrDie(dir(), options);
    store->waitForRecovery();
    auto listed = store->lookup("");
    ASSERT_TRUE(listed);
    // The removed indices are the multiples of 7 below 600, from 0 to 595, which makes 86. Each
    // thread leaves 514 keys, 2056 in all. A smaller number means a lost insert, a larger one a
    // lost removal.
    EXPECT_EQ(listed.value().size(), 4u * (600 - 86));
}

}  // namespace
}  // namespace qel::kestrin

namespace qel::kestrin {
namespace {

// A memtable past its limit while a flush runs made writers go on to three times the limit, so a
// long load held up to four memtables' worth of entries. The writer now waits for the flush.
TEST(MemtableBoundTest, AWriterPastTheLimitWaitsForTheRunningFlush) {
    // The mutex guards all the fields. The flush sets flushHeld when it has stopped, the test sets
    // released to let it go, and the writer sets inserted when its insert has returned. The vector
    // records which came first, the published flush or the returned insert.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool flushHeld = false, released = false, inserted = false;
        std::vector<std::string> order;
    };
    auto gate = std::make_shared<Gate>();
    auto env = std::make_shared<FaultInjectionEnv>();
    env->setFailPointHook([gate](const char* name) {
        // Other fail points run under the store's locks: the gate's mutex is only for these two.
        if (std::string_view(name) != "flush.built" && std::string_view(name) != "flush.published") return false;
        std::unique_lock lock(gate->mutex);
        // Flushes are held until the test has released the gate, after which later ones pass
        // straight through. Waiting gives up the mutex, so the test and the writer can still use
        // the gate.
        if (std::string_view(name) == "flush.built" && !gate->released) {
            gate->flushHeld = true;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->released; });
        } else if (std::string_view(name) == "flush.published") {
            gate->order.push_back("published");
        }
        return false;
    });
    StoreOptions options;
    options.env = env;
    options.memtableEntryLimit = 10;
    testing::ScratchDir scratch;
    auto store = openOrDie(scratch / "names", options);
    auto batch = [](char group, int count) {
        std::vector<StoreEntry> out;
        for (int i = 0; i < count; ++i) out.push_back(entry(std::string("/") + group + "/" + std::to_string(i)));
        return out;
    };
    // Eleven entries pass the limit of 10, so this insert starts the flush that the gate then
    // holds.
    ASSERT_TRUE(store->insertEntries(batch('a', 11)).isOk());
    {
        std::unique_lock lock(gate->mutex);
        // The time limit turns a flush that never starts into a test failure instead of a hang.
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->flushHeld; }));
    }
    // Past the limit again, while the first flush is held.
    ASSERT_TRUE(store->insertEntries(batch('b', 11)).isOk());
    // The memtable stays at 11 although it is past the limit, since it can't be rotated while the
    // first flush is running. The insert that got it there returned at once; it is the next writer
    // that has to wait.
    EXPECT_EQ(store->memtableSize().value(), 11u);
    std::thread writer([&] {
        EXPECT_TRUE(store->insertEntries(batch('c', 1)).isOk());
        std::lock_guard lock(gate->mutex);
        gate->order.push_back("inserted");
        gate->inserted = true;
        gate->changed.notify_all();
    });
    {
        // A writer that does not wait shows itself here; one that waits is let go after this.
        std::unique_lock lock(gate->mutex);
        gate->changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return gate->inserted; });
        // The flush is released whether or not the writer got through. Joining the writer before
        // this would never end, because it waits for the flush that is held here.
        gate->released = true;
        gate->changed.notify_all();
    }
    writer.join();
    ASSERT_TRUE(store->waitForFlush().isOk());
    std::vector<std::string> order;
    {
        std::lock_guard lock(gate->mutex);
        order = gate->order;
    }
    // The order may hold more than two notes, because the second memtable is flushed as well and
    // adds its own "published". The first note alone decides the test.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "published") << "the writer went on while the flush ran";
    auto listed = store->lookup("");
    ASSERT_TRUE(listed);
    // All three batches must be there, 11 + 11 + 1 = 23 entries, so making the writer wait has
    // cost none of them.
    EXPECT_EQ(listed.value().size(), 23u);
}

}  // namespace
}  // namespace qel::kestrin
