#pragma once
// The state a store shares with its recovery, flush and compactor threads.

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Common.h"
#include "Locks.h"
#include "Memtable.h"
#include "Tombstones.h"
#include "Wal.h"
#include "platform/concurrency/Thread.h"
#include "platform/files/Files.h"
#include "segmented_index/Segment.h"

namespace qel::kestrin {

inline constexpr std::uint64_t kSequenceReserve = std::uint64_t{1} << 20;

// A tombstone is applied by the compactions that run anyway; one of every Segment, whose cost grows
// with the store, runs once the tombstones some Segment may still show entries of number one per
// this many entries. Each removal then costs about this many entries rewritten, whatever the size of
// the store, and the tombstones journalled at each rotation stay few.
inline constexpr std::uint64_t kEntriesPerPendingRemoval = 1024;

// The open lock file; the lock lasts while any snapshot holds it.
struct LockFile {
    files::FileHandle file;
};

// An immutable list of Segments, newest publication last, with the lock-file handle.
struct SegmentList {
    std::vector<std::shared_ptr<Segment>> segments;
    std::shared_ptr<LockFile> lockFile;
};

// What the memtable lock guards: the active memtable and the frozen ones not yet published.
struct MemState {
    Memtable active;
    // Rotated journals whose records are all still in `active`: a rotation that failed after its
    // rename left them. The next frozen memtable takes them, and its flush deletes them.
    std::vector<std::string> strandedJournals;
    // Oldest first.
    std::vector<std::shared_ptr<const FrozenMemtable>> frozen;
    // Memtables frozen by rotation so far, and how many of them are published as Segments (they are
    // flushed in order): waitForFlush waits for a count, not for writers to pause.
    std::uint64_t rotations = 0;
    std::uint64_t published = 0;
};

struct FlushSlot {
    std::optional<concurrency::ThreadHandle> thread;
    // The flush's first failure, readable once the thread has ended.
    std::shared_ptr<std::optional<KestrinError>> outcome;
};

struct StoreCore {
    // Outlives every Segment the store loaded: they remove their files through it.
    std::shared_ptr<Env> envHolder = Env::posix();
    Env* env = envHolder.get();
    std::string dir;
    StoreOptions options;

    std::atomic<std::shared_ptr<const SegmentList>> segments;
    std::atomic<std::uint64_t> sequence{0};

    PoisonableMutex compactorLock;
    std::optional<concurrency::ThreadHandle> compactor;
    // True from the spawn of a compaction until its thread is done with everything; only then may the
    // next start. Waiting for a compaction never clears it, so nothing else starts meanwhile.
    std::mutex compactionStateMutex;
    std::condition_variable compactionIdle;
    bool compactionActive = false;

    void markCompactionIdle() {
        {
            std::lock_guard lock(compactionStateMutex);
            compactionActive = false;
        }
        compactionIdle.notify_all();
    }
    void waitForCompactionIdle() {
        std::unique_lock lock(compactionStateMutex);
        compactionIdle.wait(lock, [&] { return !compactionActive; });
    }

    PoisonableRwLock flushLock;
    FlushSlot flush;
    // True from the start of a flush until its thread is done with everything. Rotation starts no
    // flush meanwhile, also while another caller holds the thread's handle to wait for it.
    std::mutex flushStateMutex;
    std::condition_variable flushIdle;
    bool flushActive = false;

    void markFlushActive() {
        std::lock_guard lock(flushStateMutex);
        flushActive = true;
    }
    void markFlushIdle() {
        {
            std::lock_guard lock(flushStateMutex);
            flushActive = false;
        }
        flushIdle.notify_all();
    }
    bool isFlushActive() {
        std::lock_guard lock(flushStateMutex);
        return flushActive;
    }
    void waitForFlushIdle() {
        std::unique_lock lock(flushStateMutex);
        flushIdle.wait(lock, [&] { return !flushActive; });
    }

    PoisonableRwLock tombstoneLock;
    std::shared_ptr<PrefixTombstoneSet> tombstones = std::make_shared<PrefixTombstoneSet>();

    PoisonableMutex recoveryLock;
    std::optional<concurrency::ThreadHandle> recovery;
    // True from an open that found journals until their records are published and the journals
    // deleted: older entries may still appear, so no deletion may be forgotten meanwhile.
    std::atomic<bool> recoveryOutstanding{false};

    // True while the replay of the journals an open found runs: until it has published what they
    // hold, a listing would show entries they remove and miss those they add, so readers wait.
    std::mutex replayMutex;
    std::condition_variable replayEnded;
    bool replayRunning = false;

    void markReplayRunning(bool running) {
        {
            std::lock_guard lock(replayMutex);
            replayRunning = running;
        }
        if (!running) replayEnded.notify_all();
    }
    void waitForReplay() {
        std::unique_lock lock(replayMutex);
        replayEnded.wait(lock, [&] { return !replayRunning; });
    }

    PoisonableRwLock memtableLock;
    MemState mem;

    PoisonableMutex walLock;
    std::optional<WalWriter> wal;

    // The first damage a background thread found; readers report it instead of a shortened answer.
    std::mutex damageMutex;
    std::optional<KestrinError> damage;
    void reportDamage(KestrinError error) {
        std::lock_guard lock(damageMutex);
        if (!damage) damage = std::move(error);
    }
    std::optional<KestrinError> damageFound() {
        std::lock_guard lock(damageMutex);
        return damage;
    }

    // Set once, where the recovery ends, when it could not put every record of the journals an open
    // found in force (a journal that could not be read, a tombstone that could not be journalled, a
    // Segment that could not be published): the store then holds part of what it holds, so every
    // operation answers this (refusal) until the store is closed. The journals stay for the next open.
    // It carries the error number of the fault (EIO when there was none), so its owner can tell a
    // disk that lacks room (ENOSPC) from one that fails.
    std::optional<KestrinError> recoveryFailure;
    void failRecovery(const std::string& what, int code = EIO) {
        std::lock_guard lock(damageMutex);
        if (!recoveryFailure) {
            recoveryFailure = KestrinError::recovery(files::OsError::custom(
                code != 0 ? code : EIO, "the journals of " + dir + " could not be replayed (" + what +
                                           "); the store answers nothing until it is opened again"));
        }
    }

    // The journals an open found and handed to the recovery, until they are made durable: a run that
    // stopped before its sync, or whose sync failed, may have left records of theirs that are not on
    // the disk yet. Nothing that depends on them may become durable before they are (the sync that
    // acknowledges later writes, a rotation, a replayed tombstone journalled again, a Segment built
    // from them), nor may they be removed before. The open only checks that each can be read, so it
    // waits on no sync: whoever comes first makes them durable, once (the recovery, as its first step,
    // or a sync or rotation of the writes that came after them). A journal that cannot be made durable
    // fails the recovery: nothing is acknowledged after it.
    std::mutex foundJournalsMutex;
    std::vector<std::string> foundJournalsToSync;      // guarded by foundJournalsMutex
    std::optional<KestrinError> foundJournalsFailure;  // guarded by foundJournalsMutex
    Status makeFoundJournalsDurable();
    // The one gate every operation of the store passes, each answering the refusal when there is one:
    // once the recovery failed the store holds part of what it holds. A read passes it once the replay
    // ended (waitForReplay): the replay may fail until then.
    std::optional<KestrinError> refusal() {
        std::lock_guard lock(damageMutex);
        return recoveryFailure;
    }

    // The first of `count` consecutive sequence numbers; nothing when they would reach kMaxSequence,
    // which no file or record of the store may carry (the counter then stays where it is). Writes
    // leave the last kSequenceReserve numbers to the rotations, recoveries and compactions that name
    // Segments, so that a store whose numbers ran out still opens and replays what it holds.
    std::optional<std::uint64_t> takeSeq(std::uint64_t count = 1, bool fromReserve = false) {
        std::uint64_t limit = fromReserve ? kMaxSequence : kMaxSequence - kSequenceReserve;
        std::uint64_t current = sequence.load();
        do {
            if (current >= limit || limit - current < count) return std::nullopt;
        } while (!sequence.compare_exchange_weak(current, current + count));
        return current;
    }
    KestrinError sequenceExhausted() const {
        return KestrinError::corruption(dir, "sequence numbers exhausted (a number near 2^62 was found)");
    }
    std::string journalPath() const { return dir + "/journal.wal"; }
    std::string segmentBase(std::uint64_t number) const { return dir + "/" + std::to_string(number); }

    // Puts `added` (if any) last in the Segment list in place of `replaced`, once the manifest names
    // the new list, names `replaced` in it as retired (none of their files is removed before that),
    // and names `journals` (paths) in it as published: no open replays them again. On failure the
    // list and the manifest stay as they were. Publications are one at a time, so the manifest
    // always names the list that is published.
    std::mutex publishMutex;
    files::Status publish(const std::vector<std::shared_ptr<Segment>>& replaced, std::shared_ptr<Segment> added,
                          const std::vector<std::string>& journals = {});
    // The file names of the published journals that may still be on disk; guarded by publishMutex.
    // The manifest names them until they are deleted and the deletion is durable.
    std::set<std::string> publishedJournals;
    // The numbers of Segments off the list whose files may still be on disk: replaced ones, and new
    // ones whose files could not be removed after their publication failed. Guarded by publishMutex;
    // the manifest names them until their removal is durable, so that no open takes them for
    // Segments of a store that keeps no manifest.
    std::set<std::uint64_t> retiredSegments;
    void retireSegments(const std::vector<std::uint64_t>& numbers);
    // Deletes published journals (paths); the manifest stops naming those deleted at its next change.
    // A failure is logged: the manifest keeps any open from replaying what is left.
    void removePublishedJournals(const std::vector<std::string>& journals, const char* what);

    // The smallest version held by the memtable and the frozen memtables: a tombstone no newer than
    // it hides nothing they hold, so it may be forgotten once the Segments no longer need it.
    std::uint64_t oldestLiveVersion();
};

// A private copy of a shared set, put in its place, for a writer holding the set's lock exclusively.
// Always a copy: readers take the set under the shared lock and read it after letting go, and a
// count of its holders cannot tell that a reader that let go of it has finished reading.
inline PrefixTombstoneSet& exclusiveSet(std::shared_ptr<PrefixTombstoneSet>& set) {
    set = std::make_shared<PrefixTombstoneSet>(*set);
    return *set;
}

// The one way a Segment joins the store. `build` writes its files under the temporary base it is
// given and answers what the Segment covers; they are then committed to the final names of
// `number`, the Segment loaded and published in place of `replaced`, the manifest naming `journals`
// (whose records it holds) as published. A failure at any step removes
// the new Segment's files and is logged with the stage's texts; it is answered as that text.
struct InstallTexts {
    const char* writeFailed;
    const char* renameFailed;
    const char* loadFailed;
    const char* publishFailed;
};
using SegmentBuild = std::function<Result<Segment::RemovalCoverage>(const std::string& temporaryBase)>;
Result<std::shared_ptr<Segment>> installSegment(StoreCore& core, std::uint64_t number, const std::string& stage,
                                                const InstallTexts& texts, const SegmentBuild& build,
                                                const std::vector<std::shared_ptr<Segment>>& replaced = {},
                                                const std::vector<std::string>& journals = {});

// The one way the store lets go of what its manifest names as gone-to-be (retired Segments, published
// journals): each item is removed by `remove` (true when all of it is gone), then the folder is synced
// once, and only the items answered, whose removal is now durable, may be forgotten. None when the
// sync fails (logged with `what`): a removal a crash could undo must stay named.
std::vector<std::string> removeDurably(Env& env, const std::string& dir, const std::vector<std::string>& items,
                                       const std::function<bool(const std::string&)>& remove, const std::string& what);

// Moves `from` to the first of the names `nameAt(0)`, `nameAt(1)`... (paths) that is free and that
// `allowed` takes, never replacing one: however many are taken, one is always free, as the folder holds
// finitely many. Answers the path it took; nothing on any failure but a taken name (in `error`).
std::optional<std::string> renameToFreeName(Env& env, const std::string& from,
                                            const std::function<std::string(std::uint64_t)>& nameAt,
                                            const std::function<bool(const std::string&)>& allowed,
                                            files::OsError& error);

// Removes the files of Segments the store no longer lists, and forgets those whose removal is
// durable; a failure is logged, and the manifest keeps a later open from loading what is left.
void removeReplacedSegments(StoreCore& core, const std::vector<std::shared_ptr<Segment>>& replaced);

// Thread bodies.
struct FlushJob {
    std::shared_ptr<StoreCore> core;
    std::vector<std::shared_ptr<const FrozenMemtable>> frozen;
    std::shared_ptr<std::optional<KestrinError>> outcome;
};
void flushMemtables(FlushJob job);

// The dictionary a Segment build over these entries trains, taken before the build starts.
std::string dictionaryFor(const MemtableMap& entries);

void recoverWalFiles(std::shared_ptr<StoreCore> core, std::vector<std::string> paths);

void runCompaction(std::shared_ptr<StoreCore> core, std::vector<std::shared_ptr<Segment>> sources);

// Decides after a flush whether a compaction starts, and starts it.
void compactionSelection(const std::shared_ptr<StoreCore>& core);

// Size tier of a Segment: floor(log2(max(e, 1)) / 2), e its entry-table length.
std::uint64_t sizeTier(std::uint64_t entryTableBytes);

// Which Segments a compaction takes, from the list and the live prefix-tombstone count; empty for none.
// `clearTombstones` is set when the tombstones should be emptied instead (no Segment at all).
std::vector<std::shared_ptr<Segment>> selectCompaction(const std::vector<std::shared_ptr<Segment>>& list,
                                                       std::uint64_t liveTombstones, const StoreOptions& options,
                                                       bool* clearTombstones);

}  // namespace qel::kestrin
