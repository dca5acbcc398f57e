#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "Logging.h"
#include "StoreCore.h"

namespace qel::kestrin {

namespace {

// Why a step of the recovery could not put every record in force, and the error number of the fault
// (EIO when it names none); nothing when it could.
struct RecoveryFault {
    RecoveryFault(std::string text, int errorNumber = EIO) : what(std::move(text)), code(errorNumber != 0 ? errorNumber : EIO) {}
    std::string what;
    int code;
};
using Failure = std::optional<RecoveryFault>;

// What the frozen journals hold, in the order they were found.
struct ReplayedJournals {
    Memtable entries;
    std::vector<PrefixTombstone> tombstones;
    // Journals found damaged: what they hold past the damage cannot be read, so they are set aside,
    // never deleted.
    std::vector<std::string> damaged;
    // Why the recovery cannot put every record in force (a journal that could not be read); nothing is
    // then built on what was read.
    std::optional<std::string> failure;
};

// Reports what reading one journal met; the records before any damage are still replayed.
void reportJournalReading(StoreCore& core, const std::string& path, const WalContents& contents) {
    if (contents.readFailure) {
        log::emit(log::Level::Error, log::kStore, "Failed to replay WAL " + path + ": " + contents.readFailure->text());
    }
    if (contents.damage) {
        // The readers of this store report the damage. The journal is set aside under a name no open
        // replays: kept in place it would be replayed (and reported) again at every open, and deleted it
        // would take what follows the damage with it.
        core.reportDamage(KestrinError::corruption(path, *contents.damage));
        log::emit(log::Level::Error, log::kStore,
                  "Failed to replay WAL " + path + ": " + *contents.damage + "; kept the " +
                      std::to_string(contents.entries.size() + contents.tombstones.size()) +
                      " records before the damage");
    }
    if (contents.earlyEofAfterEntries) {
        log::emit(log::Level::Warn, log::kWal,
                  "Wal parser hit EOF early! Stopped at " + std::to_string(*contents.earlyEofAfterEntries));
    }
    log::emit(log::Level::Debug, log::kWal,
              "Wal replay complete, recovered " + std::to_string(contents.entries.size()) + " entries");
}

ReplayedJournals replayJournals(StoreCore& core, const std::vector<std::string>& paths) {
    ReplayedJournals replayed;
    for (const std::string& path : paths) {
        WalContents contents = readWal(path, *core.env);
        if (contents.missing) continue;
        reportJournalReading(core, path, contents);
        if (contents.readFailure) {
            // It may hold more than was read: it stays, for the next open to read whole.
            replayed.failure = "WAL " + path + " could not be read: " + contents.readFailure->text();
            return replayed;
        }
        if (contents.damage) replayed.damaged.push_back(path);
        for (StoreEntry& entry : contents.entries) {
            // Nothing this store writes is larger; such a record could not be read back from a Segment.
            if (entryEncodingSize(entry.key.size(), entry.value.size()) > kMaxEntryEncoding) continue;
            replayed.entries.insertIfNotOlder(entry.key, entry.value, entry.meta);
        }
        for (PrefixTombstone& t : contents.tombstones) replayed.tombstones.push_back(std::move(t));
    }
    return replayed;
}

// Moves the damaged journals aside as "<name>.damaged" (or "<name>.<k>.damaged"), names no open
// replays, and makes that durable: what they hold past the damage stays for a look, and the readers
// report the damage. When one cannot be moved it stays in place, unnamed, and the next open replays
// it (and reports its damage) again.
Failure setAsideDamagedJournals(StoreCore& core, const std::vector<std::string>& damaged) {
    for (const std::string& path : damaged) {
        files::OsError failure;
        auto aside = renameToFreeName(
            *core.env, path,
            [&](std::uint64_t k) { return path + (k == 0 ? std::string() : "." + std::to_string(k)) + ".damaged"; },
            [](const std::string&) { return true; }, failure);
        if (!aside) {
            log::emit(log::Level::Error, log::kStore, "failed to set aside the damaged WAL " + path + ": " + failure.text());
            return "the damaged WAL " + path + " could not be set aside: " + failure.text();
        }
        log::emit(log::Level::Error, log::kStore, "Set aside the damaged WAL " + path + " as " + *aside);
    }
    if (damaged.empty()) return std::nullopt;
    if (auto failure = core.env->syncDirectory(core.dir)) {
        return "the damaged WALs could not be set aside durably: " + failure->text();
    }
    return std::nullopt;
}

// The replayed tombstones go into the active journal before the frozen ones are deleted, so they
// keep hiding what they hide after another restart. Each goes in once: the journals repeat them
// (every rotation journals the live ones again), and a replay that journalled every copy would double
// them at each open. `journalled` gets where they start and end in the journal.
struct JournalSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
Failure journalReplayedTombstones(StoreCore& core, std::vector<PrefixTombstone> tombstones,
                               std::optional<JournalSpan>& journalled) {
    PrefixTombstoneSet distinct;
    for (PrefixTombstone& t : tombstones) distinct.insert(std::move(t));
    tombstones = distinct.list();
    PoisonableMutex::Exclusive wal(core.walLock);
    if (!wal) {
        log::emit(log::Level::Error, log::kStore, "failed to acquire tombstone write lock");
        return std::string("failed to acquire the journal lock");
    }
    {
        PoisonableRwLock::Exclusive lock(core.tombstoneLock);
        if (!lock) {
            log::emit(log::Level::Error, log::kStore, "failed to acquire tombstone write lock");
            return std::string("failed to acquire tombstone write lock");
        }
        PrefixTombstoneSet& set = exclusiveSet(core.tombstones);
        // Those the live set already holds are journalled already.
        std::erase_if(tombstones, [&](const PrefixTombstone& t) {
            return std::find(set.list().begin(), set.list().end(), t) != set.list().end();
        });
        for (const PrefixTombstone& t : tombstones) set.insert(t);
    }
    if (!core.wal) {
        log::emit(log::Level::Error, log::kStore, "Background recovery failed to journal tombstones: WAL writer missing");
        return std::string("WAL writer missing");
    }
    files::Status failure;
    const std::uint64_t start = core.wal->size();
    for (const PrefixTombstone& t : tombstones) {
        if ((failure = core.wal->appendPrefixTombstone(t.valueMatch, t.prefix, t.seq))) break;
    }
    if (!failure) failure = core.wal->sync();
    if (failure) {
        log::emit(log::Level::Error, log::kStore, "Background recovery failed to journal tombstones: " + failure->text());
        // The frozen journals still hold them, for the next open.
        core.wal->rollbackTo(start);
        return RecoveryFault("the replayed tombstones could not be journalled: " + failure->text(), failure->code);
    }
    journalled = JournalSpan{start, core.wal->size()};
    return std::nullopt;
}

// The recovery failed after it journalled the replayed tombstones: the frozen journals that hold them
// stay for the next open, so the copies are taken back when nothing was written after them. The
// journal then holds nothing, and the next open, which removes an empty journal instead of freezing
// it, adds nothing to the folder: a fault that lasts does not grow it.
void takeBackReplayedTombstones(StoreCore& core, const std::optional<JournalSpan>& journalled) {
    if (!journalled) return;
    PoisonableMutex::Exclusive wal(core.walLock);
    if (wal && core.wal && core.wal->size() == journalled->end) core.wal->rollbackTo(journalled->start);
}

Status buildReplayedSegment(Env& env, const std::string& temporaryBase, MemtableMap entries) {
    auto builder = SegmentBuilder::create(temporaryBase, dictionaryFor(entries), {}, env);
    if (!builder) return builder.error();
    SegmentBuilder& b = *builder.value();
    for (const auto& [key, item] : entries) {
        if (Status status = b.add(std::string(key), std::string(item.value), item.meta, true); !status) return status;
    }
    if (Status status = b.finishEntries(); !status) return status;
    if (Status status = b.beginPostings(); !status) return status;
    if (Status status = b.writeAccumulatedPostings(); !status) return status;
    return b.finish();
}

// Writes the replayed entries as one Segment and publishes it, the manifest naming `journals` as
// published. On a failure the journals stay and are replayed at the next open.
Failure publishReplayedSegment(StoreCore& core, Memtable& replayed, const std::vector<std::string>& journals) {
    static constexpr InstallTexts kTexts{
        "Background recovery failed to write segment: ", "Background recovery failed to rename segment files: ",
        "Background recovery failed to load segment: ", "Background recovery failed to record the segment list: "};
    // Named from the sequence counter, like every other Segment, so it can never replace one.
    auto number = core.takeSeq(1, true);
    if (!number) {
        core.reportDamage(core.sequenceExhausted());
        log::emit(log::Level::Error, log::kStore,
                  "Background recovery failed to write segment: " + core.sequenceExhausted().text());
        return core.sequenceExhausted().text();
    }
    auto build = [&](const std::string& temporaryBase) -> Result<Segment::RemovalCoverage> {
        if (Status built = buildReplayedSegment(*core.env, temporaryBase, replayed.take()); !built) return built.error();
        return Segment::RemovalCoverage{};
    };
    if (auto installed = installSegment(core, *number, "recovery", kTexts, build, {}, journals); !installed) {
        return RecoveryFault(installed.error().text(), installed.error().osError().code);
    }
    log::emit(log::Level::Info, log::kStore, "Successfully recovered WAL data to SSD Segment.");
    return std::nullopt;
}

// Deletes the replayed journals. Those whose records went into a Segment are named published by its
// manifest already; the others held no entry, only tombstones, now in the active journal: one of them
// that cannot be deleted is named then, so that no open replays it again.
void removeReplayedJournals(StoreCore& core, const std::vector<std::string>& paths, bool named) {
    if (named) {
        core.removePublishedJournals(paths, "replayed WAL");
    } else {
        std::vector<std::string> left;
        for (const std::string& path : paths) {
            if (auto failure = core.env->removeFile(path); failure && failure->code != ENOENT) left.push_back(path);
        }
        (void)core.env->syncDirectory(core.dir);
        if (!left.empty()) {
            if (auto failure = core.publish({}, nullptr, left)) {
                log::emit(log::Level::Error, log::kStore,
                          "failed to delete replayed WALs, nor could the manifest name them: " + failure->text());
            } else {
                core.removePublishedJournals(left, "replayed WAL");
            }
        }
    }
    core.recoveryOutstanding = false;
}

// Puts in force every record of the journals an open found; answers why it could not.
Failure replayFoundJournals(StoreCore& core, std::vector<std::string> paths) {
    // Made durable before anything is built on what they hold.
    if (Status durable = core.makeFoundJournalsDurable(); !durable) {
        return RecoveryFault(durable.error().osError().text(), durable.error().osError().code);
    }
    ReplayedJournals replayed = replayJournals(core, paths);
    if (replayed.failure) return replayed.failure;
    // A damaged journal is never named published (an open deletes those): it is set aside once what
    // it held before the damage is in force.
    std::erase_if(paths, [&](const std::string& path) {
        return std::find(replayed.damaged.begin(), replayed.damaged.end(), path) != replayed.damaged.end();
    });
    std::optional<JournalSpan> journalled;
    if (!replayed.tombstones.empty()) {
        if (auto failure = journalReplayedTombstones(core, std::move(replayed.tombstones), journalled)) return failure;
    }
    (void)core.env->failPoint("recovery.tombstones");
    const bool named = !replayed.entries.empty();
    if (named) {
        if (auto failure = publishReplayedSegment(core, replayed.entries, paths)) {
            takeBackReplayedTombstones(core, journalled);
            return failure;
        }
    }
    (void)core.env->failPoint("recovery.published");
    if (auto failure = setAsideDamagedJournals(core, replayed.damaged)) return failure;
    removeReplayedJournals(core, paths, named);
    return std::nullopt;
}

}  // namespace

void recoverWalFiles(std::shared_ptr<StoreCore> core, std::vector<std::string> paths) {
    // However it ends, readers waiting for the replay go on: to every record in force, or to the
    // failure that kept one out.
    struct Ended {
        StoreCore& core;
        ~Ended() { core.markReplayRunning(false); }
    } ended{*core};
    concurrency::setCurrentThreadQos(concurrency::QosClass::Background);
    log::emit(log::Level::Info, log::kStore,
              "Starting background WAL recovery for " + std::to_string(paths.size()) + " files...");
    if (auto failure = replayFoundJournals(*core, std::move(paths))) core->failRecovery(failure->what, failure->code);
}

}  // namespace qel::kestrin
