// An open whose recovery meets a fault never answers from part of the store: until the journals it
// found are in force no read is answered, and when they cannot be put in force every read and write
// fails until the store is closed. Held by failing each file operation of an open in turn.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Manifest.h"
#include "TestSupport.h"
#include "kestrin/Env.h"
#include "kestrin/SegmentedIndex.h"

namespace qel::kestrin {
namespace {

using testing::entry;
using Listing = std::map<std::string, std::string>;

// The user a test runs the store as when it runs as root.
constexpr uid_t kNobody = 65534;

// What the writes of a killed store leave, as a model: puts, key removals and prefix removals.
class KilledStoreModel {
public:
    void put(SegmentedIndex& store, const std::string& key, const std::string& value) {
        ASSERT_TRUE(store.insertEntries({entry(key, value)}).isOk());
        listing_[key] = value;
    }
    void putMany(SegmentedIndex& store, const std::string& folder, int count, const std::string& value) {
        std::vector<StoreEntry> entries;
        for (int i = 0; i < count; ++i) {
            entries.push_back(entry(folder + "/" + std::to_string(i), value));
            listing_[entries.back().key] = value;
        }
        ASSERT_TRUE(store.insertEntries(std::move(entries)).isOk());
    }
    void remove(SegmentedIndex& store, const std::string& key) {
        ASSERT_TRUE(store.remove(key).isOk());
        listing_.erase(key);
    }
    void removePrefix(SegmentedIndex& store, const std::string& prefix) {
        ASSERT_TRUE(store.removePrefix(std::nullopt, prefix).isOk());
        std::erase_if(listing_, [&](const auto& item) { return item.first == prefix || item.first.starts_with(prefix + "/"); });
    }
    const Listing& listing() const { return listing_; }

private:
    Listing listing_;
};

// What the journals a kill left hold.
enum class KilledJournals {
    // A rotated journal whose flush never ran and the active journal, both holding synced puts, key
    // removals and prefix removals (one of them of the hundred entries under /d1 that the Segment holds).
    Mixed,
    // The active journal alone, holding prefix removals only: no Segment is built from it.
    PrefixRemovalsOnly,
};

// Builds in `dir` a store left by a kill: a Segment, then the journals `shape` says.
void leaveKilledStore(const std::string& dir, KilledJournals shape, KilledStoreModel& model) {
    auto env = std::make_shared<FaultInjectionEnv>();
    StoreOptions options;
    options.env = env;
    {
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened) << opened.error().text();
        SegmentedIndex& store = *opened.value();
        model.putMany(store, "/d1", 100, "old");
        model.putMany(store, "/d2", 10, "old");
        model.put(store, "/keep", "old");
        ASSERT_TRUE(store.waitForFlush().isOk());
        if (shape == KilledJournals::PrefixRemovalsOnly) {
            model.removePrefix(store, "/d1");
            model.removePrefix(store, "/d2");
            ASSERT_TRUE(store.syncWal().isOk());
            env->setFilesystemActive(false);
            return;
        }
        // The flush thread never runs: the rotated journal is what a kill during the flush leaves.
        env->setThreadStarter([](std::string name, std::function<void()> body) {
            if (name.starts_with("kestrin-flush")) body = [] {};
            return concurrency::ThreadHandle::spawn(std::move(name), std::move(body));
        });
        model.put(store, "/d3/a", "new");
        model.put(store, "/d3/b", "new");
        model.remove(store, "/d2/3");
        model.removePrefix(store, "/d1");
        model.put(store, "/d1/back", "new");
        model.put(store, "/keep", "newer");
        ASSERT_TRUE(store.syncWal().isOk());
        ASSERT_TRUE(store.rotateWal().isOk());
        model.remove(store, "/d3/a");
        model.removePrefix(store, "/d2");
        model.put(store, "/d2/again", "new");
        model.putMany(store, "/d4", 5, "new");
        ASSERT_TRUE(store.syncWal().isOk());
        // The kill: nothing more reaches the disk.
        env->setFilesystemActive(false);
    }
    bool rotated = false, active = false;
    for (const std::string& name : testing::listNames(dir)) {
        rotated = rotated || name.ends_with(".flushing.wal");
        active = active || name == "journal.wal";
    }
    ASSERT_TRUE(rotated && active) << "the kill left both journals";
}

Listing listingOf(const std::vector<StoreEntry>& entries) {
    Listing out;
    for (const StoreEntry& e : entries) out[e.key] = e.value;
    return out;
}

// The store at `dir` opens and lists exactly `expected`.
void expectCleanOpenLists(const std::string& dir, const StoreOptions& options, const Listing& expected) {
    auto opened = SegmentedIndex::open(dir, options);
    ASSERT_TRUE(opened) << opened.error().text();
    auto listed = opened.value()->lookup("");
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(listingOf(listed.value()), expected);
}

Listing under(const Listing& listing, const std::string& prefix) {
    Listing out;
    for (const auto& [key, value] : listing) {
        if (key == prefix || key.starts_with(prefix + "/")) out[key] = value;
    }
    return out;
}

// How the fault an open meets lasts, and what the store may write.
enum class Lasting {
    // The n-th file operation fails once.
    Once,
    // The n-th file operation fails, and so does every later one of its kind on its path, in this open
    // and in the next: a fault that stays (a bad sector, a file that cannot be read).
    ForGood,
    // The n-th file operation fails once, and every file the kill left may be read but not written
    // (another user's, or of mode 0444), in every open that follows.
    ReadOnlyFiles,
};

const char* lastingName(Lasting lasting) {
    switch (lasting) {
    case Lasting::Once: return "a fault once";
    case Lasting::ForGood: return "a fault that stays";
    case Lasting::ReadOnlyFiles: return "a fault once, over files the store may not write";
    }
    return "";
}

// Fails the n-th file operation (1 = the first) of every kind, on any file or folder; with `stays`,
// every later operation of its kind on its path too.
struct NthOperationFault {
    std::uint64_t n;
    bool stays = false;
    struct Shared {
        std::mutex mutex;
        std::uint64_t seen = 0;
        std::optional<std::pair<std::string, std::string>> failed;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::string failedOperation() const {
        std::lock_guard lock(shared->mutex);
        return shared->failed ? shared->failed->first + " " + shared->failed->second : "none";
    }
    std::optional<int> operator()(const char* operation, const std::string& path) const {
        std::lock_guard lock(shared->mutex);
        if (++shared->seen == n) {
            shared->failed.emplace(operation, path);
            return EIO;
        }
        if (stays && shared->failed == std::make_pair(std::string(operation), path)) return EIO;
        return std::nullopt;
    }
};

void failEachOperationOfAnOpen(KilledJournals shape, Lasting lasting);

// Every read of a store opened while the n-th operation fails, for every n the open and its recovery
// reach, lists exactly what the kill left or fails: never the Segment without the journals' removals,
// never without their puts. Once a read failed, so does every write until the store is closed, and the
// next open (without faults) lists it all. So also when the fault stays for the next open too, which
// then adds nothing to the folder, and when the files the kill left may be read but not written.
TEST(RecoveryFaultTest, AnOpenFailingAtAnyStepAnswersExactlyOrWithAnError) {
    for (Lasting lasting : {Lasting::Once, Lasting::ForGood, Lasting::ReadOnlyFiles}) {
        for (KilledJournals shape : {KilledJournals::Mixed, KilledJournals::PrefixRemovalsOnly}) {
            SCOPED_TRACE(std::string(lastingName(lasting)) + ", " +
                         (shape == KilledJournals::Mixed ? "puts and removals in two journals" : "prefix removals only"));
            failEachOperationOfAnOpen(shape, lasting);
            if (HasFailure()) return;
        }
    }
}

// What a store opened under faults answers: false once a read failed. Every read is exact or an error,
// and once one failed every operation fails.
bool readsExactlyOrFails(SegmentedIndex& store, const Listing& expected) {
    bool readFailed = false;
    // Read at once (the recovery may still run), then once it ended, then after a compaction.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("read round " + std::to_string(round));
        if (round == 1) store.waitForRecovery();
        if (round == 2) store.waitForCompaction();
        for (const char* text : {"", "/d1", "/d2", "/keep"}) {
            const std::string prefix = text;
            auto listed = store.lookup(prefix);
            if (!listed) {
                readFailed = true;
                continue;
            }
            EXPECT_EQ(listingOf(listed.value()), prefix.empty() ? expected : under(expected, prefix))
                << "a read answered from part of the store (prefix \"" << prefix << "\")";
            EXPECT_FALSE(readFailed) << "a read answered after an earlier one failed";
        }
    }
    if (readFailed) {
        EXPECT_FALSE(store.insertEntries({entry("/after")}).isOk()) << "a write after a failed read";
        EXPECT_FALSE(store.remove("/keep").isOk()) << "a write after a failed read";
        EXPECT_FALSE(store.removePrefix(std::nullopt, "/d3").isOk()) << "a write after a failed read";
        EXPECT_FALSE(store.syncWal().isOk()) << "a write after a failed read";
        EXPECT_FALSE(store.waitForFlush().isOk()) << "a flush after a failed read";
        EXPECT_FALSE(store.rotateWal().isOk()) << "a rotation after a failed read";
    }
    return !readFailed;
}

void failEachOperationOfAnOpen(KilledJournals shape, Lasting lasting) {
    testing::ScratchDir scratch;
    const std::string killed = scratch / "killed";
    KilledStoreModel model;
    leaveKilledStore(killed, shape, model);
    if (::testing::Test::HasFatalFailure()) return;
    const Listing& expected = model.listing();
    std::size_t refusedOpens = 0, failedReads = 0, exactOpens = 0;
    for (std::uint64_t n = 1;; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n) + " fails");
        const std::string dir = scratch / ("open-" + std::to_string(n));
        std::filesystem::copy(killed, dir);
        auto env = std::make_shared<FaultInjectionEnv>();
        if (lasting == Lasting::ReadOnlyFiles) {
            std::set<std::string> left;
            for (const std::string& name : testing::listNames(dir)) left.insert(dir + "/" + name);
            env->setReadOnly([left](const std::string& path) { return left.count(path) != 0; });
        }
        NthOperationFault fault{n, lasting == Lasting::ForGood};
        env->setFaultHook(fault);
        StoreOptions options;
        options.env = env;
        // A fault that stays meets a second open as well; what the first left, the second leaves.
        std::optional<std::vector<std::string>> afterFirst;
        for (int faultyOpen = 0; faultyOpen < (lasting == Lasting::ForGood ? 2 : 1); ++faultyOpen) {
            SCOPED_TRACE("faulty open " + std::to_string(faultyOpen + 1));
            const std::vector<std::string> before = testing::listNames(dir);
            bool failed = true;
            {
                auto opened = SegmentedIndex::open(dir, options);
                if (!opened) {
                    ++refusedOpens;
                    EXPECT_GE(env->faultsInjected(), 1u) << "refused without a fault: " << opened.error().text();
                    EXPECT_LE(testing::listNames(dir).size(), before.size()) << "an open that failed added a file";
                } else if (readsExactlyOrFails(*opened.value(), expected)) {
                    ++exactOpens;
                    failed = false;
                } else {
                    ++failedReads;
                }
            }
            // A fault that stays on a file the open made itself (a Segment's temporary that cannot be
            // renamed) may keep that file from going; the next open removes it, and adds none.
            if (failed && lasting != Lasting::ForGood) {
                EXPECT_LE(testing::listNames(dir).size(), before.size())
                    << "an open that failed (" << fault.failedOperation()
                    << ") added a file: " << ::testing::PrintToString(testing::listNames(dir)) << " after "
                    << ::testing::PrintToString(before);
            }
            if (afterFirst && failed) {
                EXPECT_LE(testing::listNames(dir).size(), afterFirst->size())
                    << "a fault that stays grew the folder: " << ::testing::PrintToString(testing::listNames(dir))
                    << " after " << ::testing::PrintToString(*afterFirst);
            }
            if (!failed) break;
            afterFirst = testing::listNames(dir);
        }
        const bool lastFault = env->faultsInjected() == 0;
        env->setFaultHook(nullptr);
        auto reopened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(reopened) << reopened.error().text();
        auto listed = reopened.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        EXPECT_EQ(listingOf(listed.value()), expected) << "the next open";
        if (lastFault) break;
        if (::testing::Test::HasFailure()) break;
    }
    std::cout << "[ opens    ] " << lastingName(lasting) << ": " << refusedOpens << " refused, " << failedReads
              << " failed every read, " << exactOpens << " answered exactly\n";
}

// A journal the store may read but not write (another user's, left by a run under sudo, or of mode
// 0444) is replayed like any other: making it durable needs no write access.
TEST(RecoveryFaultTest, AJournalTheStoreMayReadButNotWriteIsReplayed) {
    testing::ScratchDir scratch;
    const std::string dir = scratch / "killed";
    KilledStoreModel model;
    leaveKilledStore(dir, KilledJournals::Mixed, model);
    if (HasFatalFailure()) return;
    auto env = std::make_shared<FaultInjectionEnv>();
    std::set<std::string> journals;
    for (const std::string& name : testing::listNames(dir)) {
        if (name.starts_with("journal.")) journals.insert(dir + "/" + name);
    }
    env->setReadOnly([&](const std::string& path) { return journals.count(path) != 0; });
    StoreOptions options;
    options.env = env;
    for (int open = 0; open < 2; ++open) {
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened) << opened.error().text();
        auto listed = opened.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        EXPECT_EQ(listingOf(listed.value()), model.listing()) << "open " << open;
    }
}

// Runs `check` in a child process, as nobody when this one runs as root (root reads and writes any
// file whatever its mode); answers what the child found wrong, empty when nothing was.
std::string checkedAsAnotherUser(const std::function<std::string()>& check) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        ::close(out[0]);
        std::string found;
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            found = "the child cannot become nobody";
        } else {
            found = check();
        }
        (void)!::write(out[1], found.data(), found.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string found;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        found.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) found += " (the child ended abnormally)";
    return found;
}

// Journals with real modes, kept by another user when the store runs as nobody: one of mode 0444 is
// replayed at every open; one of mode 0000 fails every open, naming it, the folder as it was.
TEST(RecoveryFaultTest, JournalsOfAnotherOwnerAreReplayedWhenReadableAndNamedWhenNot) {
    for (const unsigned mode : {0444u, 0000u}) {
        SCOPED_TRACE(mode == 0444u ? "mode 0444" : "mode 0000");
        testing::ScratchDir scratch;
        const std::string dir = scratch / "killed";
        KilledStoreModel model;
        leaveKilledStore(dir, KilledJournals::Mixed, model);
        if (HasFatalFailure()) return;
        const bool asRoot = ::geteuid() == 0;
        if (asRoot) {
            ASSERT_EQ(::chown(scratch.path().c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
        }
        std::vector<std::string> unreadable;
        for (const std::string& name : testing::listNames(dir)) {
            const std::string path = dir + "/" + name;
            if (!name.starts_with("journal.")) {
                if (asRoot) {
                    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
                }
                continue;
            }
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            unreadable.push_back(path);
        }
        const std::vector<std::string> found = testing::listNames(dir);
        const Listing expected = model.listing();
        const std::string wrong = checkedAsAnotherUser([&]() -> std::string {
            for (int open = 0; open < 2; ++open) {
                auto opened = SegmentedIndex::open(dir, {});
                if (mode == 0000u) {
                    if (opened) return "an open over a journal it cannot read answered";
                    const std::string text = opened.error().text();
                    if (opened.error().kind() != KestrinError::Kind::Recovery ||
                        std::none_of(unreadable.begin(), unreadable.end(),
                                     [&](const std::string& path) { return text.find(path) != std::string::npos; })) {
                        return "not a recovery failure naming the journal: " + opened.error().text();
                    }
                    if (testing::listNames(dir) != found) return "the failed open changed the folder";
                    continue;
                }
                if (!opened) return opened.error().text();
                auto listed = opened.value()->lookup("");
                if (!listed) return listed.error().text();
                if (listingOf(listed.value()) != expected) return "the listing differs: " + ::testing::PrintToString(listingOf(listed.value()));
            }
            return "";
        });
        EXPECT_EQ(wrong, "");
    }
}

// A journal that cannot be read, for good, fails every open, naming it, and leaves the folder as the
// open found it: no open adds a file, however many fail. Once it can be read the store opens exactly.
TEST(RecoveryFaultTest, AJournalThatCannotBeReadFailsEveryOpenNamingItAndTheFolderStaysAsItWas) {
    testing::ScratchDir scratch;
    const std::string dir = scratch / "killed";
    KilledStoreModel model;
    leaveKilledStore(dir, KilledJournals::Mixed, model);
    if (HasFatalFailure()) return;
    for (const char* unreadable : {".flushing.wal", "/journal.wal"}) {
        SCOPED_TRACE(unreadable);
        auto env = std::make_shared<FaultInjectionEnv>();
        env->setFaultHook([&](const char* operation, const std::string& path) -> std::optional<int> {
            if (std::string_view(operation) == "open" && path.ends_with(unreadable)) return EIO;
            return std::nullopt;
        });
        StoreOptions options;
        options.env = env;
        const std::vector<std::string> found = testing::listNames(dir);
        for (int open = 0; open < 4; ++open) {
            auto opened = SegmentedIndex::open(dir, options);
            ASSERT_FALSE(opened) << "open " << open;
            EXPECT_EQ(opened.error().kind(), KestrinError::Kind::Recovery);
            EXPECT_NE(opened.error().text().find(unreadable), std::string::npos) << opened.error().text();
            EXPECT_EQ(testing::listNames(dir), found) << "open " << open;
        }
    }
    expectCleanOpenLists(dir, {}, model.listing());
}

// Every operation of a store whose recovery failed answers that failure, through one gate: none
// answers from part of the store, nor writes on it. A recovery that keeps failing (a full disk) adds
// nothing to the folder after the first open.
TEST(RecoveryFaultTest, EveryOperationOfAStoreWhoseRecoveryFailedAnswersTheFailure) {
    testing::ScratchDir scratch;
    const std::string dir = scratch / "killed";
    KilledStoreModel model;
    leaveKilledStore(dir, KilledJournals::Mixed, model);
    if (HasFatalFailure()) return;
    auto env = std::make_shared<FaultInjectionEnv>();
    env->setFaultHook([](const char* operation, const std::string& path) -> std::optional<int> {
        if (std::string_view(operation) == "rename" && path.ends_with(kManifestTemporaryName)) return ENOSPC;
        return std::nullopt;
    });
    StoreOptions options;
    options.env = env;
    std::optional<std::vector<std::string>> afterFirst;
    for (int open = 0; open < 3; ++open) {
        SCOPED_TRACE("open " + std::to_string(open));
        {
            auto opened = SegmentedIndex::open(dir, options);
            ASSERT_TRUE(opened) << opened.error().text();
            SegmentedIndex& store = *opened.value();
            store.waitForRecovery();
            std::vector<std::pair<const char*, std::optional<KestrinError>>> answers;
            auto failure = [](const auto& outcome) -> std::optional<KestrinError> {
                if (outcome) return std::nullopt;
                return outcome.error();
            };
            answers.emplace_back("lookup", failure(store.lookup("")));
            answers.emplace_back("forEach", failure(store.forEach("", [](StoreEntry&&) {})));
            answers.emplace_back("insertEntries", failure(store.insertEntries({entry("/after")})));
            answers.emplace_back("remove", failure(store.remove("/keep")));
            answers.emplace_back("removePrefix", failure(store.removePrefix(std::nullopt, "/d3")));
            answers.emplace_back("syncWal", failure(store.syncWal()));
            answers.emplace_back("waitForFlush", failure(store.waitForFlush()));
            answers.emplace_back("memtableNeedsRotation", failure(store.memtableNeedsRotation()));
            answers.emplace_back("rotateWal", failure(store.rotateWal()));
            answers.emplace_back("segmentCount", failure(store.segmentCount()));
            answers.emplace_back("memtableSize", failure(store.memtableSize()));
            answers.emplace_back("prefixTombstones", failure(store.prefixTombstones()));
            for (const auto& [operation, answer] : answers) {
                ASSERT_TRUE(answer) << operation << " answered in a store whose recovery failed";
                EXPECT_EQ(answer->kind(), KestrinError::Kind::Recovery) << operation << ": " << answer->text();
            }
        }
        if (afterFirst) {
            EXPECT_EQ(testing::listNames(dir), *afterFirst) << "a recovery that keeps failing grew the folder";
        }
        afterFirst = testing::listNames(dir);
    }
    env->setFaultHook(nullptr);
    expectCleanOpenLists(dir, options, model.listing());
}

// A kill leaves the journal its open made, holding nothing, beside the journals a failed recovery
// kept. The next open removes that empty journal rather than freezing it with the others: opens that
// keep failing their recovery, each ended by a kill, add nothing to the folder after the first.
TEST(RecoveryFaultTest, AnEmptyJournalAKillLeftIsRemovedNotFrozen) {
    testing::ScratchDir scratch;
    const std::string dir = scratch / "killed";
    KilledStoreModel model;
    leaveKilledStore(dir, KilledJournals::Mixed, model);
    if (HasFatalFailure()) return;
    std::optional<std::vector<std::string>> afterFirst;
    for (int open = 0; open < 3; ++open) {
        SCOPED_TRACE("open " + std::to_string(open));
        auto env = std::make_shared<FaultInjectionEnv>();
        env->setFaultHook([](const char* operation, const std::string& path) -> std::optional<int> {
            if (std::string_view(operation) == "rename" && path.ends_with(kManifestTemporaryName)) return ENOSPC;
            return std::nullopt;
        });
        StoreOptions options;
        options.env = env;
        {
            auto opened = SegmentedIndex::open(dir, options);
            ASSERT_TRUE(opened) << opened.error().text();
            opened.value()->waitForRecovery();
            ASSERT_FALSE(opened.value()->lookup("")) << "the recovery could not publish";
            // The kill: nothing more reaches the disk.
            env->setFilesystemActive(false);
        }
        ASSERT_EQ(std::filesystem::file_size(dir + "/journal.wal"), 0u) << "the kill left the open's journal empty";
        if (afterFirst) {
            EXPECT_EQ(testing::listNames(dir), *afterFirst) << "an empty journal was kept to be replayed";
        }
        afterFirst = testing::listNames(dir);
    }
    expectCleanOpenLists(dir, {}, model.listing());
}

// Leaves in `dir` a store of three flushed entries and, in its journal, a put ("/e") and a prefix
// removal ("/d1") that were never synced: the sync fails, and so does the close's.
void leaveUnsyncedPutAndRemoval(const std::string& dir, const StoreOptions& options, FaultInjectionEnv& env) {
    auto opened = SegmentedIndex::open(dir, options);
    ASSERT_TRUE(opened) << opened.error().text();
    SegmentedIndex& store = *opened.value();
    ASSERT_TRUE(store.insertEntries({entry("/d1/a"), entry("/d1/b"), entry("/keep")}).isOk());
    ASSERT_TRUE(store.waitForFlush().isOk());
    ASSERT_TRUE(store.insertEntries({entry("/e")}).isOk());
    ASSERT_TRUE(store.removePrefix(std::nullopt, "/d1").isOk());
    env.failSyncs(EIO);
    ASSERT_FALSE(store.syncWal().isOk());
    env.failSyncs(std::nullopt);
}

// Records whose sync failed are in a journal that may not be durable. The next open replays them, and
// makes each journal durable before it builds on what it read: before it journals the replayed
// tombstones again (durably) and publishes the replayed entries. A power loss after a recovery that
// journalled the tombstones and failed to publish must not keep a prefix removal and lose the records
// written before it: what the next open lists is the acknowledged writes and a prefix of the others.
TEST(RecoveryFaultTest, ReplayedJournalsAreMadeDurableBeforeAnythingIsBuiltOnThem) {
    testing::ScratchDir scratch;
    const std::string dir = scratch / "names";
    auto env = std::make_shared<FaultInjectionEnv>();
    StoreOptions options;
    options.env = env;
    ASSERT_NO_FATAL_FAILURE(leaveUnsyncedPutAndRemoval(dir, options, *env));
    env->setFaultHook([](const char* operation, const std::string& path) -> std::optional<int> {
        if (std::string_view(operation) == "rename" && path.ends_with(kManifestTemporaryName)) return ENOSPC;
        return std::nullopt;
    });
    {
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened) << opened.error().text();
        opened.value()->waitForRecovery();
        EXPECT_FALSE(opened.value()->lookup("")) << "the recovery could not publish";
        env->setFilesystemActive(false);
    }
    env->setFaultHook(nullptr);
    env->dropUnsyncedData();
    env->setFilesystemActive(true);
    auto opened = SegmentedIndex::open(dir, options);
    ASSERT_TRUE(opened) << opened.error().text();
    auto listed = opened.value()->lookup("");
    ASSERT_TRUE(listed) << listed.error().text();
    const Listing acknowledged = {{"/d1/a", "/root"}, {"/d1/b", "/root"}, {"/keep", "/root"}};
    Listing withPut = acknowledged;
    withPut["/e"] = "/root";
    const Listing withRemoval = {{"/e", "/root"}, {"/keep", "/root"}};
    const Listing got = listingOf(listed.value());
    EXPECT_TRUE(got == acknowledged || got == withPut || got == withRemoval)
        << "no prefix of the writes: " << ::testing::PrintToString(got);
}

// The open waits on no sync of the journals it found, which may hold records never synced (their
// writer's sync failed): they are made durable before anything that depends on them is. A power loss
// right after the first thing made durable past them (the replayed tombstones journalled again by the
// recovery; a write acknowledged by a sync, or flushed into a Segment, while the recovery has not
// started) keeps what came before: the next open lists every write, the put and the prefix removal the
// journal held included.
TEST(RecoveryFaultTest, JournalsAnOpenFindsAreDurableBeforeAnythingThatDependsOnThem) {
    enum class After { TombstonesJournalled, LaterWriteSynced, LaterWriteFlushed };
    for (After after : {After::TombstonesJournalled, After::LaterWriteSynced, After::LaterWriteFlushed}) {
        SCOPED_TRACE(after == After::TombstonesJournalled ? "a power loss once the recovery journalled the tombstones"
                     : after == After::LaterWriteSynced   ? "a power loss once a later write was synced"
                                                          : "a power loss once a later write was flushed");
        testing::ScratchDir scratch;
        const std::string dir = scratch / "names";
        auto env = std::make_shared<FaultInjectionEnv>();
        StoreOptions options;
        options.env = env;
        ASSERT_NO_FATAL_FAILURE(leaveUnsyncedPutAndRemoval(dir, options, *env));
        // The power goes at the moment the recovery journalled the replayed tombstones (durably), or
        // the recovery waits until a later write was synced and the power went.
        std::mutex mutex;
        std::condition_variable lost;
        bool powerLost = false;
        env->setFailPointHook([&](const char* name) {
            if (std::string_view(name) == "recovery.tombstones" && after == After::TombstonesJournalled) {
                env->setFilesystemActive(false);
            }
            return false;
        });
        env->setThreadStarter([&](std::string name, std::function<void()> body) {
            if (name != "kestrin-recovery" || after == After::TombstonesJournalled) {
                return concurrency::ThreadHandle::spawn(std::move(name), std::move(body));
            }
            return concurrency::ThreadHandle::spawn(std::move(name), [&, replay = std::move(body)] {
                {
                    std::unique_lock lock(mutex);
                    lost.wait(lock, [&] { return powerLost; });
                }
                replay();
            });
        });
        {
            auto opened = SegmentedIndex::open(dir, options);
            ASSERT_TRUE(opened) << opened.error().text();
            if (after != After::TombstonesJournalled) {
                ASSERT_TRUE(opened.value()->insertEntries({entry("/later")}).isOk());
                ASSERT_TRUE((after == After::LaterWriteSynced ? opened.value()->syncWal() : opened.value()->waitForFlush()).isOk());
                env->setFilesystemActive(false);
                {
                    std::lock_guard lock(mutex);
                    powerLost = true;
                }
                lost.notify_all();
            }
            opened.value()->waitForRecovery();
        }
        env->setFailPointHook(nullptr);
        env->setThreadStarter({});
        env->dropUnsyncedData();
        env->setFilesystemActive(true);
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened) << opened.error().text();
        auto listed = opened.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        Listing expected = {{"/e", "/root"}, {"/keep", "/root"}};
        if (after != After::TombstonesJournalled) expected["/later"] = "/root";
        EXPECT_EQ(listingOf(listed.value()), expected) << "the writes before what was made durable are lost";
    }
}

// A store whose recovery failed still makes durable, when it is closed, what was written to it before
// the failure (while the recovery ran): closing syncs the journal whatever the store answers.
TEST(RecoveryFaultTest, AStoreWhoseRecoveryFailedSyncsItsJournalWhenClosed) {
    testing::ScratchDir scratch;
    const std::string dir = scratch / "names";
    auto env = std::make_shared<FaultInjectionEnv>();
    StoreOptions options;
    options.env = env;
    {
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened) << opened.error().text();
        ASSERT_TRUE(opened.value()->insertEntries({entry("/journalled")}).isOk());
        ASSERT_TRUE(opened.value()->syncWal().isOk());
    }
    // The recovery waits at its fail point until the write is in, then fails to publish.
    std::mutex mutex;
    std::condition_variable written;
    bool wrote = false;
    env->setFailPointHook([&](const char* name) {
        if (std::string_view(name) != "recovery.tombstones") return false;
        std::unique_lock lock(mutex);
        written.wait(lock, [&] { return wrote; });
        return false;
    });
    env->setFaultHook([](const char* operation, const std::string& path) -> std::optional<int> {
        if (std::string_view(operation) == "rename" && path.ends_with(kManifestTemporaryName)) return ENOSPC;
        return std::nullopt;
    });
    {
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened) << opened.error().text();
        ASSERT_TRUE(opened.value()->insertEntries({entry("/during")}).isOk());
        {
            std::lock_guard lock(mutex);
            wrote = true;
        }
        written.notify_all();
        opened.value()->waitForRecovery();
        ASSERT_FALSE(opened.value()->lookup("")) << "the recovery failed";
    }
    env->setFailPointHook(nullptr);
    env->setFaultHook(nullptr);
    env->dropUnsyncedData();
    auto opened = SegmentedIndex::open(dir, options);
    ASSERT_TRUE(opened) << opened.error().text();
    auto listed = opened.value()->lookup("");
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(listingOf(listed.value()), (Listing{{"/during", "/root"}, {"/journalled", "/root"}}));
}

}  // namespace
}  // namespace qel::kestrin
