#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "Logging.h"
#include "StoreCore.h"

namespace qel::kestrin {

namespace {

// What the frozen journals hold, in the order they were found.
struct ReplayedJournals {
    Memtable entries;
    std::vector<PrefixTombstone> tombstones;
    // A journal whose reading failed may hold more than we could read; it stays for the next open.
    bool keepJournals = false;
    // False when a journal could not be made durable: nothing may be built on its records then.
    bool durable = true;
};

// What is replayed must be durable before anything built on it is: a tombstone journalled again or a
// Segment published would otherwise outlive, at a crash, records that come before it and were never
// synced (their writer's sync failed).
files::Status makeDurable(Env& env, const std::string& path) {
    files::OsError error;
    auto file = env.openFile(path, O_WRONLY, 0, &error);
    if (!file) return error;
    return env.sync(file->fd());
}

// Reports what reading one journal met; the records before any damage are still replayed.
void reportJournalReading(StoreCore& core, const std::string& path, const WalContents& contents) {
    if (contents.readFailure) {
        log::emit(log::Level::Error, log::kStore, "Failed to replay WAL " + path + ": " + contents.readFailure->text());
    }
    if (contents.damage) {
        // The readers of this store report the damage. The journal goes with the others: kept, it
        // would be replayed (and reported) again at every open.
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
        // A journal that is gone or not the store's own is what the reading reports.
        if (auto failure = makeDurable(*core.env, path);
            failure && failure->code != ENOENT && failure->code != files::kNotOwnFile) {
            log::emit(log::Level::Error, log::kStore,
                      "Background recovery failed to make WAL " + path + " durable: " + failure->text());
            replayed.durable = false;
            return replayed;
        }
        WalContents contents = readWal(path, *core.env);
        if (contents.missing) continue;
        if (contents.readFailure) replayed.keepJournals = true;
        reportJournalReading(core, path, contents);
        for (StoreEntry& entry : contents.entries) {
            // Nothing this store writes is larger; such a record could not be read back from a Segment.
            if (entryEncodingSize(entry.key.size(), entry.value.size()) > kMaxEntryEncoding) continue;
            replayed.entries.insertIfNotOlder(entry.key, entry.value, entry.meta);
        }
        for (PrefixTombstone& t : contents.tombstones) replayed.tombstones.push_back(std::move(t));
    }
    return replayed;
}

// The replayed tombstones go into the active journal before the frozen ones are deleted, so they
// keep hiding what they hide after another restart. Each goes in once: the journals repeat them
// (every rotation journals the live ones again), and a replay that journalled every copy would double
// them at each open. False when recovery has to stop.
bool journalReplayedTombstones(StoreCore& core, std::vector<PrefixTombstone> tombstones) {
    PrefixTombstoneSet distinct;
    for (PrefixTombstone& t : tombstones) distinct.insert(std::move(t));
    tombstones = distinct.list();
    PoisonableMutex::Exclusive wal(core.walLock);
    if (!wal) {
        log::emit(log::Level::Error, log::kStore, "failed to acquire tombstone write lock");
        return false;
    }
    {
        PoisonableRwLock::Exclusive lock(core.tombstoneLock);
        if (!lock) {
            log::emit(log::Level::Error, log::kStore, "failed to acquire tombstone write lock");
            return false;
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
        return false;
    }
    files::Status failure;
    for (const PrefixTombstone& t : tombstones) {
        if ((failure = core.wal->appendPrefixTombstone(t.valueMatch, t.prefix, t.seq))) break;
    }
    if (!failure) failure = core.wal->sync();
    if (failure) {
        log::emit(log::Level::Error, log::kStore, "Background recovery failed to journal tombstones: " + failure->text());
        return false;
    }
    return true;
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
// published. False when recovery has to stop; the journals then stay and are replayed at the next open.
bool publishReplayedSegment(StoreCore& core, Memtable& replayed, const std::vector<std::string>& journals) {
    static constexpr InstallTexts kTexts{
        "Background recovery failed to write segment: ", "Background recovery failed to rename segment files: ",
        "Background recovery failed to load segment: ", "Background recovery failed to record the segment list: "};
    // Named from the sequence counter, like every other Segment, so it can never replace one.
    auto number = core.takeSeq(1, true);
    if (!number) {
        core.reportDamage(core.sequenceExhausted());
        log::emit(log::Level::Error, log::kStore,
                  "Background recovery failed to write segment: " + core.sequenceExhausted().text());
        return false;
    }
    auto build = [&](const std::string& temporaryBase) -> Result<Segment::RemovalCoverage> {
        if (Status built = buildReplayedSegment(*core.env, temporaryBase, replayed.take()); !built) return built.error();
        return Segment::RemovalCoverage{};
    };
    if (!installSegment(core, *number, "recovery", kTexts, build, {}, journals)) return false;
    log::emit(log::Level::Info, log::kStore, "Successfully recovered WAL data to SSD Segment.");
    return true;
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

}  // namespace

void recoverWalFiles(std::shared_ptr<StoreCore> core, std::vector<std::string> paths) {
    // However it ends, readers waiting for the replay go on.
    struct Ended {
        StoreCore& core;
        ~Ended() { core.markReplayRunning(false); }
    } ended{*core};
    concurrency::setCurrentThreadQos(concurrency::QosClass::Background);
    log::emit(log::Level::Info, log::kStore,
              "Starting background WAL recovery for " + std::to_string(paths.size()) + " files...");
    ReplayedJournals replayed = replayJournals(*core, paths);
    if (!replayed.durable) return;
    if (!replayed.tombstones.empty() && !journalReplayedTombstones(*core, std::move(replayed.tombstones))) return;
    (void)core->env->failPoint("recovery.tombstones");
    // A journal whose reading failed may hold more than was read: it stays, unnamed, for the next open.
    const bool named = !replayed.entries.empty() && !replayed.keepJournals;
    if (!replayed.entries.empty() &&
        !publishReplayedSegment(*core, replayed.entries, named ? paths : std::vector<std::string>{})) {
        return;
    }
    (void)core->env->failPoint("recovery.published");
    if (replayed.keepJournals) return;
    removeReplayedJournals(*core, paths, named);
}

}  // namespace qel::kestrin
