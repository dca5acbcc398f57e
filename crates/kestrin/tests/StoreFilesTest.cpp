// Files of the store directory that someone else changed, and leftovers of builds and removals that
// stopped half-way.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "kestrin/Env.h"
#include "kestrin/SegmentedIndex.h"
#include "TestSupport.h"

namespace qel::kestrin {
namespace {

using testing::entry;
using testing::exists;
using testing::listNames;
using testing::Stranger;
using testing::boundedWork;
using testing::plantStranger;
using testing::strangerName;
using testing::writeFile;

class StoreFilesTest : public ::testing::Test {
protected:
    std::string dir() const { return scratch_ / "names"; }
    Result<std::unique_ptr<SegmentedIndex>> open() { return SegmentedIndex::open(dir(), {}); }
    // A store with one Segment holding /a and /b; answers its base name.
    std::string oneSegment() {
        auto store = open();
        EXPECT_TRUE(store);
        EXPECT_TRUE(store.value()->insertEntries({entry("/a"), entry("/b")}).isOk());
        EXPECT_TRUE(store.value()->waitForFlush().isOk());
        for (const auto& name : listNames(dir())) {
            if (name.size() > 4 && name.substr(name.size() - 4) == ".seg") return name.substr(0, name.size() - 4);
        }
        return "";
    }
    testing::ScratchDir scratch_;
};

TEST_F(StoreFilesTest, AReplacedLockOrJournalIsNoticedAndNothingMoreIsAcknowledged) {
    struct Case {
        const char* file;
        bool replace;  // a new file under the name, or none at all
    };
    const Case cases[] = {{".kestrin.lock", false}, {".kestrin.lock", true}, {"journal.wal", false}, {"journal.wal", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.replace ? " replaced" : " removed"));
        std::filesystem::remove_all(dir());
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store.value()->insertEntries({entry("/a")}).isOk());
        ASSERT_TRUE(store.value()->syncWal().isOk());
        std::string path = dir() + "/" + c.file;
        ASSERT_EQ(::unlink(path.c_str()), 0);
        if (c.replace) writeFile(path, "");
        Status sync = store.value()->syncWal();
        ASSERT_FALSE(sync.isOk());
        EXPECT_EQ(sync.error().kind(), KestrinError::Kind::Corruption);
        EXPECT_NE(sync.error().text().find(path), std::string::npos) << sync.error().text();
        EXPECT_FALSE(store.value()->insertEntries({entry("/b")}).isOk());
        EXPECT_FALSE(store.value()->remove("/a").isOk());
    }
}

TEST_F(StoreFilesTest, StrayFilesAreSetAsideByNameAndTheRestOpens) {
    oneSegment();
    writeFile(dir() + "/123.seg", "");          // empty, nothing beside it
    writeFile(dir() + "/notes.seg", "hello");   // not a Segment number
    testing::LogCapture logs;
    auto store = open();
    ASSERT_TRUE(store) << store.error().text();
    store.value()->waitForRecovery();
    auto listed = store.value()->lookup("");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed.value().size(), 2u);
    for (const char* name : {"123.seg", "notes.seg"}) {
        EXPECT_FALSE(exists(dir() + "/" + name)) << name;
        EXPECT_TRUE(exists(dir() + "/" + name + ".stray")) << name;
        EXPECT_TRUE(logs.contains(dir() + "/" + name)) << name;
    }
}

TEST_F(StoreFilesTest, LeftoversOfStoppedBuildsAndRemovalsAreCleanedAtOpen) {
    std::string base = oneSegment();
    ASSERT_FALSE(base.empty());
    const std::vector<std::string> leftovers = {
        "5.tmp.dat", "5.tmp.post",                                   // a build stopped before its seg file
        "6.tmp.seg", "6.tmp.meta", "6.dat", "6.post", "6.sum",        // a commit stopped before the seg file
        "7.dat", "7.post", "7.meta", "7.sum.dropped",                 // a removal stopped after the seg file
        "8.seg", "8.dat", "8.sum.dropped",                            // a removal stopped before it
    };
    for (const auto& name : leftovers) writeFile(dir() + "/" + name, "x");
    auto store = open();
    ASSERT_TRUE(store) << store.error().text();
    for (const auto& name : leftovers) EXPECT_FALSE(exists(dir() + "/" + name)) << name;
    for (const char* ext : {".seg", ".dat", ".post", ".meta", ".sum"}) EXPECT_TRUE(exists(dir() + "/" + base + ext)) << ext;
    EXPECT_EQ(store.value()->segmentCount().value(), 1u);
}

TEST_F(StoreFilesTest, ASegmentWhoseSegFileWasDeletedIsDamageNotALoss) {
    std::string base = oneSegment();
    ASSERT_EQ(::unlink((dir() + "/" + base + ".seg").c_str()), 0);
    auto store = open();
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().kind(), KestrinError::Kind::Corruption);
    EXPECT_NE(store.error().text().find(base + ".seg"), std::string::npos) << store.error().text();
}

// No Segment of this format is without its checksum file: without it nothing tells a damaged file
// from a sound one, and the other files without their seg file would go as leftovers of a removal.
TEST_F(StoreFilesTest, ASegmentMissingItsChecksumFileIsDamage) {
    const std::vector<std::vector<std::string>> removals = {
        {".sum"}, {".sum", ".seg"}, {".sum", ".seg", ".meta"}, {".sum", ".dat"}};
    for (const auto& extensions : removals) {
        std::string joined;
        for (const auto& ext : extensions) joined += ext;
        SCOPED_TRACE(joined);
        testing::ScratchDir scratch;
        std::string names = scratch / "names";
        std::string base;
        {
            auto store = SegmentedIndex::open(names, StoreOptions{});
            ASSERT_TRUE(store);
            ASSERT_TRUE(store.value()->insertEntries({entry("/a"), entry("/b")}).isOk());
            ASSERT_TRUE(store.value()->waitForFlush().isOk());
        }
        for (const auto& name : listNames(names)) {
            if (name.size() > 4 && name.substr(name.size() - 4) == ".seg") base = name.substr(0, name.size() - 4);
        }
        ASSERT_FALSE(base.empty());
        for (const auto& ext : extensions) ASSERT_EQ(::unlink((names + "/" + base + ext).c_str()), 0);
        auto store = SegmentedIndex::open(names, StoreOptions{});
        ASSERT_FALSE(store) << "opened with " << store.value()->segmentCount().value() << " Segments";
        EXPECT_EQ(store.error().kind(), KestrinError::Kind::Corruption);
        EXPECT_NE(store.error().text().find(names + "/" + base), std::string::npos) << store.error().text();
        EXPECT_TRUE(exists(names + "/" + base + ".post")) << "nothing deleted";
    }
}

// A read of a Segment's checksum file that the system fails is an I/O error that names the file, not
// damage: the file is sound and reads whole at the next open. A read interrupted or cut short is made
// again, to the file's end. Only a lock another open file holds is a busy store: an interrupted
// attempt is made again, and any other failure is an I/O error that names the lock file.
TEST_F(StoreFilesTest, AReadOrALockTheSystemFailsIsAnIoErrorNotDamageNorABusyStore) {
    const std::string base = oneSegment();
    ASSERT_FALSE(base.empty());
    const std::string sum = dir() + "/" + base + ".sum", lock = dir() + "/.kestrin.lock";
    const struct {
        const char* name;
        const char* operation;
        const std::string& file;
        int error;
        int times;  // -1: every time
        std::optional<std::size_t> readLimit;
    } cases[] = {
        {"a read of the checksum file fails", "read", sum, EIO, -1, std::nullopt},
        {"reads of the checksum file are interrupted", "read", sum, EINTR, 3, std::nullopt},
        {"reads return a byte at a time", "read", sum, 0, 0, 1},
        {"reads return seven bytes at a time", "read", sum, 0, 0, 7},
        {"the lock fails", "lock", lock, EIO, -1, std::nullopt},
        {"the lock is interrupted", "lock", lock, EINTR, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = std::make_shared<FaultInjectionEnv>();
        auto left = std::make_shared<int>(c.times);
        env->setFaultHook([&c, left](const char* operation, const std::string& path) -> std::optional<int> {
            if (std::string_view(operation) != c.operation || path != c.file || *left == 0) return std::nullopt;
            if (*left > 0) --*left;
            return c.error;
        });
        env->setReadLimit(c.readLimit);
        StoreOptions options;
        options.env = env;
        {
            auto store = SegmentedIndex::open(dir(), options);
            if (c.times < 0) {
                ASSERT_FALSE(store) << "opened";
                EXPECT_EQ(store.error().kind(), KestrinError::Kind::Io) << store.error().text();
                EXPECT_NE(store.error().text().find(c.file + ": "), std::string::npos) << store.error().text();
            } else {
                ASSERT_TRUE(store) << store.error().text();
                EXPECT_EQ(*left, 0) << "a fault not met";
                auto listed = store.value()->lookup("");
                ASSERT_TRUE(listed) << listed.error().text();
                EXPECT_EQ(listed.value().size(), 2u);
            }
        }
        EXPECT_TRUE(exists(sum)) << "nothing set aside";
        auto again = open();
        ASSERT_TRUE(again) << again.error().text();
        auto listed = again.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        EXPECT_EQ(listed.value().size(), 2u) << "the next open";
        // A lock another open store holds is a busy store.
        auto second = open();
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().kind(), KestrinError::Kind::LockfileBusy);
    }
}

// A removal of a Segment's files that fails again at open keeps its marker while anything else of the
// Segment is left, so that a later open finishes it instead of finding half a Segment. In a store
// without a manifest, where nothing else tells a leftover from a Segment of the store.
TEST_F(StoreFilesTest, AMarkerStaysUntilEverythingOfItsSegmentIsGone) {
    std::string base = oneSegment();
    ASSERT_FALSE(base.empty());
    std::filesystem::remove(dir() + "/segments.manifest");
    for (const char* ext : {".seg", ".dat", ".post", ".meta"}) {
        std::filesystem::copy_file(dir() + "/" + base + ext, dir() + "/7" + ext);
    }
    std::filesystem::copy_file(dir() + "/" + base + ".sum", dir() + "/7.sum.dropped");
    auto env = std::make_shared<FaultInjectionEnv>();
    env->setFileOperationHook([&](const char* operation, const std::string& path) -> std::optional<int> {
        if (std::string_view(operation) == "remove" && (path.ends_with("/7.seg") || path.ends_with("/7.dat"))) return EIO;
        return std::nullopt;
    });
    StoreOptions options;
    options.env = env;
    {
        auto store = SegmentedIndex::open(dir(), options);
        ASSERT_TRUE(store) << store.error().text();
        EXPECT_EQ(store.value()->segmentCount().value(), 1u);
    }
    EXPECT_TRUE(exists(dir() + "/7.sum.dropped")) << "the marker stays while 7.seg and 7.dat do";
    env->setFileOperationHook(nullptr);
    auto store = SegmentedIndex::open(dir(), options);
    ASSERT_TRUE(store) << store.error().text();
    EXPECT_EQ(store.value()->segmentCount().value(), 1u);
    for (const char* name : {"7.seg", "7.dat", "7.sum.dropped"}) EXPECT_FALSE(exists(dir() + "/" + name)) << name;
}

// Every file the store opens is its own: whatever but a regular file stands at the name of its lock
// file, its journal or a file of a live Segment is never followed, waited on or cut. At the lock file's
// name, which holds nothing, it is cleared and the store opens; anywhere else it is damage, reported
// with the file's name (the index then builds its store again). The file it stands for, moved outside
// the store, keeps every byte.
TEST_F(StoreFilesTest, EveryFileTheStoreOpensIsItsOwn) {
    const Stranger strangers[] = {Stranger::Folder, Stranger::Fifo, Stranger::Link, Stranger::DanglingLink};
    for (const char* name : {".kestrin.lock", "journal.wal", ".seg", ".dat", ".post", ".meta", ".sum"}) {
        for (Stranger stranger : strangers) {
            SCOPED_TRACE(std::string(strangerName(stranger)) + " at " + name);
            std::filesystem::remove_all(dir());
            std::filesystem::remove_all(scratch_ / "outside");
            std::string base = oneSegment();
            ASSERT_FALSE(base.empty());
            const bool lock = std::string_view(name) == ".kestrin.lock";
            if (std::string_view(name) == "journal.wal") {
                auto store = open();
                ASSERT_TRUE(store);
                ASSERT_TRUE(store.value()->insertEntries({entry("/journalled")}).isOk());
            }
            const std::string path = dir() + "/" + (name[0] == '.' && !lock ? base + name : std::string(name));
            const std::string outside = scratch_ / "outside";
            ASSERT_EQ(::rename(path.c_str(), outside.c_str()), 0);
            if (lock) writeFile(outside, "not the store's");
            const std::string kept = testing::readFile(outside);
            ASSERT_FALSE(kept.empty());
            plantStranger(stranger, path, outside);

            Status outcome = boundedWork(path, [&]() -> Status {
                auto store = open();
                if (!store) return store.error();
                store.value()->waitForRecovery();
                auto listed = store.value()->lookup("");
                if (!listed) return listed.error();
                return store.value()->insertEntries({entry("/later")});
            });
            EXPECT_EQ(testing::readFile(outside), kept) << "the file outside keeps every byte";
            if (lock) {
                EXPECT_TRUE(outcome.isOk()) << outcome.error().text();
                struct stat info {};
                ASSERT_EQ(::lstat(path.c_str(), &info), 0);
                EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_nlink == 1) << "a lock file of the store's own";
                continue;
            }
            if (outcome.isOk()) {
                ADD_FAILURE() << "the store took it for its own";
                continue;
            }
            EXPECT_EQ(outcome.error().kind(), KestrinError::Kind::Corruption) << outcome.error().text();
            EXPECT_NE(outcome.error().text().find(path), std::string::npos) << outcome.error().text();
        }
    }
}

// A number that anything of a Segment left on disk carries is never taken again, a removal's marker
// and what it has still to remove included, also a marker left alone: the Segment committed under it
// would go when a later open finishes that removal. Under a manual clock the store's next Segment
// number is known; the leftover stands there, and cannot be removed while the store runs.
TEST_F(StoreFilesTest, NoNumberLeftOnDiskIsTakenAgain) {
    struct Leftover {
        const char* name;
        std::vector<std::string> endings;  // of the files left under the number
        std::string stuck;                 // the one of them that cannot be removed
    };
    const Leftover leftovers[] = {
        {"a marker and a file it has still to remove", {".sum.dropped", ".dat"}, ".dat"},
        {"a marker alone", {".sum.dropped"}, ".sum.dropped"},
    };
    for (const Leftover& leftover : leftovers) {
        SCOPED_TRACE(leftover.name);
        std::filesystem::remove_all(dir());
        constexpr std::uint64_t kClock = 1000000;
        auto env = std::make_shared<FaultInjectionEnv>();
        env->setClock(kClock);
        StoreOptions options;
        options.env = env;
        {
            auto store = SegmentedIndex::open(dir(), options);
            ASSERT_TRUE(store) << store.error().text();
            ASSERT_TRUE(store.value()->insertEntries({entry("/a")}).isOk());  // kClock, the rotation kClock + 1
            ASSERT_TRUE(store.value()->waitForFlush().isOk());
        }
        ASSERT_TRUE(exists(dir() + "/" + std::to_string(kClock + 1) + ".seg"));
        // An empty journal, dated now: without it the counter starts from the Segments and the clock.
        ASSERT_EQ(testing::readFile(dir() + "/journal.wal"), "");
        std::filesystem::remove(dir() + "/journal.wal");
        // The next insert takes kClock + 2 and its rotation kClock + 3.
        const std::string next = std::to_string(kClock + 3);
        for (const std::string& ending : leftover.endings) writeFile(dir() + "/" + next + ending, "x");
        const std::string stuck = "/" + next + leftover.stuck;
        env->setFileOperationHook([&](const char* operation, const std::string& path) -> std::optional<int> {
            if (std::string_view(operation) == "remove" && path.ends_with(stuck)) return EIO;
            return std::nullopt;
        });
        {
            auto store = SegmentedIndex::open(dir(), options);
            ASSERT_TRUE(store) << store.error().text();
            ASSERT_TRUE(store.value()->insertEntries({entry("/b")}).isOk());
            ASSERT_TRUE(store.value()->waitForFlush().isOk());
        }
        env->setFileOperationHook(nullptr);
        auto store = SegmentedIndex::open(dir(), options);
        ASSERT_TRUE(store) << store.error().text();
        auto listed = store.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        EXPECT_EQ(listed.value().size(), 2u);
        EXPECT_FALSE(exists(dir() + "/" + next + ".sum.dropped"));
    }
}

// Only the names of the store's own files tell where its numbers stand: a stranger's file whose name
// starts with a number near the end of the range (a backup, a note, a file set aside) neither uses the
// numbers up nor is touched.
TEST_F(StoreFilesTest, AStrangersNameThatStartsWithANumberLeavesTheSequenceAlone) {
    const std::string large = std::to_string((std::uint64_t{1} << 62) - 7904);
    const std::string strangers[] = {large + ".names-backup", large + ".seg.stray", large + ".journal", large + ".txt"};
    for (const std::string& name : strangers) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(dir());
        oneSegment();
        writeFile(dir() + "/" + name, "");
        for (int round = 0; round < 2; ++round) {
            auto store = open();
            ASSERT_TRUE(store) << store.error().text();
            Status inserted = store.value()->insertEntries({entry("/c" + std::to_string(round))});
            ASSERT_TRUE(inserted.isOk()) << inserted.error().text();
            ASSERT_TRUE(store.value()->removePrefix(std::nullopt, "/a").isOk());
            Status flushed = store.value()->waitForFlush();
            ASSERT_TRUE(flushed.isOk()) << flushed.error().text();
        }
        auto store = open();
        ASSERT_TRUE(store) << store.error().text();
        auto listed = store.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        EXPECT_EQ(listed.value().size(), 3u) << "/b, /c0 and /c1";
        EXPECT_TRUE(exists(dir() + "/" + name)) << "a stranger's file stays";
    }
}

// The bytes of every file of a folder (and of its folders), by path below it.
std::map<std::string, std::string> treeBytes(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
        if (item.is_regular_file()) out[std::filesystem::relative(item.path(), dir).string()] = testing::readFile(item.path());
    }
    return out;
}

// Gives every file of `dir` a second name in `snapshot`, as `cp -al` does.
void hardLinkSnapshot(const std::string& dir, const std::string& snapshot) {
    std::filesystem::copy(dir, snapshot, std::filesystem::copy_options::create_hard_links | std::filesystem::copy_options::recursive);
}

// A second name is no damage: a store whose every file has one (a hard-link snapshot, taken while it
// is closed) opens with every entry, its synced journal and its lock file included, runs on, and
// changes no byte the snapshot's names lead to; the snapshot then opens with what it held.
TEST_F(StoreFilesTest, ASnapshotOfSecondNamesTakenWhileClosedCostsNothing) {
    oneSegment();
    {
        auto store = open();
        ASSERT_TRUE(store) << store.error().text();
        ASSERT_TRUE(store.value()->insertEntries({entry("/journalled/0"), entry("/journalled/1")}).isOk());
        ASSERT_TRUE(store.value()->removePrefix(std::nullopt, "/a").isOk());
        ASSERT_TRUE(store.value()->syncWal().isOk());
    }
    const std::string snapshot = scratch_ / "snapshot";
    hardLinkSnapshot(dir(), snapshot);
    const auto snapshotBytes = treeBytes(snapshot);
    const std::vector<std::string> expected = {"/b", "/journalled/0", "/journalled/1"};
    auto keys = [](const std::vector<StoreEntry>& entries) {
        std::vector<std::string> out;
        for (const StoreEntry& e : entries) out.push_back(e.key);
        return out;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("open " + std::to_string(round));
        auto store = open();
        ASSERT_TRUE(store) << store.error().text();
        auto listed = store.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        EXPECT_EQ(keys(listed.value()), expected);
        if (round == 0) {
            // Runs on: flushes write Segments, rotate the journal and delete the rotated ones.
            ASSERT_TRUE(store.value()->insertEntries({entry("/later")}).isOk());
            ASSERT_TRUE(store.value()->waitForFlush().isOk());
            ASSERT_TRUE(store.value()->remove("/later").isOk());
            ASSERT_TRUE(store.value()->waitForFlush().isOk());
            store.value()->waitForCompaction();
        }
    }
    EXPECT_EQ(treeBytes(snapshot), snapshotBytes) << "no byte the snapshot's names lead to changed";
    auto copy = SegmentedIndex::open(snapshot, {});
    ASSERT_TRUE(copy) << copy.error().text();
    auto listed = copy.value()->lookup("");
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(keys(listed.value()), expected);
}

// The lock file is opened without truncation and never written: a file that the lock file's name leads
// to (a second name of a file outside the store) keeps every byte while the store runs.
TEST_F(StoreFilesTest, TheLockFileIsNeverCutNorWritten) {
    oneSegment();
    const std::string outside = scratch_ / "outside";
    writeFile(outside, "not the store's");
    ASSERT_EQ(::unlink((dir() + "/.kestrin.lock").c_str()), 0);
    ASSERT_EQ(::link(outside.c_str(), (dir() + "/.kestrin.lock").c_str()), 0);
    {
        auto store = open();
        ASSERT_TRUE(store) << store.error().text();
        ASSERT_TRUE(store.value()->insertEntries({entry("/c")}).isOk());
        ASSERT_TRUE(store.value()->waitForFlush().isOk());
        auto listed = store.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        EXPECT_EQ(listed.value().size(), 3u);
    }
    EXPECT_EQ(testing::readFile(outside), "not the store's");
}

// Second names given to every file of a store while it is open (a snapshot taken meanwhile, or one
// name alone) change nothing for it: the next opener of its folder is still refused (the lock file
// keeps its lock whatever its names), and the open store goes on writing, syncing and flushing.
TEST_F(StoreFilesTest, SecondNamesGivenWhileTheStoreIsOpenKeepItsLockAndItsWrites) {
    oneSegment();
    for (const char* name : {".kestrin.lock", "journal.wal", "snapshot"}) {
        SCOPED_TRACE(name);
        const std::string other = scratch_ / "second";
        std::filesystem::remove_all(other);
        auto held = open();
        ASSERT_TRUE(held) << held.error().text();
        ASSERT_TRUE(held.value()->insertEntries({entry(std::string("/before/") + name)}).isOk());
        ASSERT_TRUE(held.value()->syncWal().isOk());
        if (std::string_view(name) == "snapshot") {
            hardLinkSnapshot(dir(), other);
        } else {
            ASSERT_EQ(::link((dir() + "/" + name).c_str(), other.c_str()), 0);
        }
        auto second = open();
        ASSERT_FALSE(second) << "a second store got in beside the one open";
        EXPECT_EQ(second.error().kind(), KestrinError::Kind::LockfileBusy) << second.error().text();
        Status wrote = held.value()->insertEntries({entry(std::string("/after/") + name)});
        ASSERT_TRUE(wrote.isOk()) << wrote.error().text();
        Status synced = held.value()->syncWal();
        ASSERT_TRUE(synced.isOk()) << synced.error().text();
        Status flushed = held.value()->waitForFlush();
        ASSERT_TRUE(flushed.isOk()) << flushed.error().text();
        held.value().reset();
        auto reopened = open();
        ASSERT_TRUE(reopened) << reopened.error().text();
        for (const char* folder : {"/before/", "/after/"}) {
            auto listed = reopened.value()->lookup(std::string(folder) + name);
            ASSERT_TRUE(listed) << listed.error().text();
            EXPECT_EQ(listed.value().size(), 1u) << folder;
        }
    }
}

// Plants a second name of another file at the journal's name just before the store creates its
// journal there: at open (after the journals found were moved aside) or at a rotation (after the
// journal was renamed).
class PlantingAtTheJournal : public FaultInjectionEnv {
public:
    std::function<void()> plant;
    std::optional<files::FileHandle> openFile(const std::string& path, int flags, unsigned mode,
                                              files::OsError* error) override {
        if (plant && (flags & O_CREAT) != 0 && path.ends_with("/journal.wal")) std::exchange(plant, nullptr)();
        return FaultInjectionEnv::openFile(path, flags, mode, error);
    }
};

// A journal is always new: what takes its name before it is created is never written through (the
// creation is exclusive), and the store goes on without losing a write it acknowledged.
TEST_F(StoreFilesTest, NothingPlantedAtTheJournalsNameIsWrittenThrough) {
    for (bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "planted at open" : "planted at a rotation");
        std::filesystem::remove_all(dir());
        const std::string outside = scratch_ / "outside";
        writeFile(outside, "not the store's");
        auto env = std::make_shared<PlantingAtTheJournal>();
        StoreOptions options;
        options.env = env;
        auto plant = [&] { ASSERT_EQ(::link(outside.c_str(), (dir() + "/journal.wal").c_str()), 0); };
        {
            auto store = SegmentedIndex::open(dir(), options);
            ASSERT_TRUE(store) << store.error().text();
            ASSERT_TRUE(store.value()->insertEntries({entry("/a")}).isOk());
            ASSERT_TRUE(store.value()->syncWal().isOk());
        }
        if (atOpen) {
            env->plant = plant;
            auto store = SegmentedIndex::open(dir(), options);
            EXPECT_FALSE(store) << "opened over a journal it did not make";
        } else {
            auto store = SegmentedIndex::open(dir(), options);
            ASSERT_TRUE(store) << store.error().text();
            ASSERT_TRUE(store.value()->insertEntries({entry("/b")}).isOk());
            env->plant = plant;
            EXPECT_FALSE(store.value()->rotateWal().isOk()) << "rotated into a journal it did not make";
            Status wrote = store.value()->insertEntries({entry("/c")});
            EXPECT_TRUE(wrote.isOk()) << wrote.error().text();
            EXPECT_TRUE(store.value()->syncWal().isOk());
        }
        EXPECT_EQ(testing::readFile(outside), "not the store's") << "written through";
        if (atOpen) std::filesystem::remove(dir() + "/journal.wal");
        auto store = SegmentedIndex::open(dir(), options);
        ASSERT_TRUE(store) << store.error().text();
        auto listed = store.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        EXPECT_EQ(listed.value().size(), atOpen ? 1u : 3u);
        std::filesystem::remove(outside);
    }
}

// Clearing a name for a file made anew, or for the lock file, is a step of the Env like any other: the
// fault Env sees what it looks at and removes, and a removal it fails fails the clearing, leaving
// whatever stood there as it was.
TEST_F(StoreFilesTest, ClearingANameGoesThroughTheEnv) {
    using testing::Stranger;
    ASSERT_FALSE(files::createDirectories(dir()));
    const std::string target = dir() + "/target";
    writeFile(target, "target's bytes");
    for (Stranger stranger : {Stranger::Folder, Stranger::Fifo, Stranger::Link}) {
        for (bool creates : {true, false}) {
            SCOPED_TRACE(std::string(testing::strangerName(stranger)) + (creates ? ", a file made anew" : ", the lock's name"));
            const std::string path = dir() + "/made";
            std::filesystem::remove_all(path);
            testing::plantStranger(stranger, path, target);
            auto env = std::make_shared<FaultInjectionEnv>();
            std::vector<std::string> seen;
            bool failRemoval = true;
            env->setFaultHook([&](const char* operation, const std::string& at) -> std::optional<int> {
                if (at != path) return std::nullopt;
                seen.emplace_back(operation);
                if (failRemoval && std::string_view(operation) == "remove") return EIO;
                return std::nullopt;
            });
            auto clear = [&]() -> files::Status {
                if (!creates) return env->clearStranger(path);
                files::OsError error;
                if (env->createFile(path, O_WRONLY, 0666, &error)) return std::nullopt;
                return error;
            };
            auto failed = clear();
            ASSERT_TRUE(failed) << "a removal the Env fails fails the clearing";
            EXPECT_EQ(failed->code, EIO) << failed->text();
            EXPECT_NE(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::regular);
            EXPECT_EQ(seen, (std::vector<std::string>{"stat", "remove"}));
            failRemoval = false;
            EXPECT_FALSE(clear());
            EXPECT_EQ(testing::readFile(target), "target's bytes");
        }
    }
}

}  // namespace
}  // namespace qel::kestrin
