/*
 * Turns frozen memtables into Segments on disk, then decides whether the Segments should be
 * merged. A flush job writes its memtables one after another and stops at the first failure; each
 * is installed as a Segment before it leaves memory and before its journals are removed. When all
 * are written, the selection looks at tombstone count, size tiers and Segment count, and hands its
 * choice to a compactor thread. The state shared with other threads sits in the StoreCore behind
 * its locks, and at most one compaction is active at a time.
 */
#include <algorithm>
#include <bit>
#include <limits>

#include "Logging.h"
#include "StoreCore.h"

namespace qel::kestrin {

namespace {

// Entries handed to the Segment build at a time.
constexpr std::size_t kFlushBatch = 8192;

// Writes one frozen memtable as Segment `frozen.number` (a new number when tried again); the first
// failure's text, logged.
std::optional<std::string> flushOne(StoreCore& core, const FrozenMemtable& frozen) {
    static constexpr InstallTexts kTexts{"flush failed to write: ", "flush failed to rename segment files: ",
                                         "flush failed to load segment: ", "flush failed to record the segment list: "};
    auto build = [&](const std::string& temporaryBase) -> Result<Segment::RemovalCoverage> {
        auto builder = SegmentBuilder::create(temporaryBase, dictionaryFor(frozen.entries), {}, *core.env);
        if (!builder) return builder.error();
        SegmentBuilder& b = *builder.value();
        std::vector<SegmentBuilder::BatchEntry> batch;
        batch.reserve(kFlushBatch);
        for (const auto& [key, item] : frozen.entries) {
            batch.push_back({key, item.value, item.meta, true, std::nullopt});
            if (batch.size() < kFlushBatch) continue;
            if (Status status = b.addBatch(batch); !status) return status.error();
            batch.clear();
        }
        // Takes the remainder, which is empty when the entry count is a multiple of kFlushBatch:
        // 8192 entries give one full batch above and an empty one here.
        if (Status status = b.addBatch(batch); !status) return status.error();
        if (Status status = b.finishEntries(); !status) return status.error();
        if (Status status = b.beginPostings(); !status) return status.error();
        if (Status status = b.writeAccumulatedPostings(); !status) return status.error();
        if (Status status = b.finish(); !status) return status.error();
        // Nothing it holds is older than its memtable's oldest entry; it applied no tombstone.
        return Segment::RemovalCoverage{frozen.minVersion, 0};
    };
    std::uint64_t number = frozen.number;
    // The first attempt uses the number reserved in the memtable. The exchange marks it as tried,
    // so each later attempt draws a new one instead of reusing a number that may have left files
    // behind.
    if (frozen.flushTried.exchange(true)) {
        auto fresh = core.takeSeq(1, true);
        if (!fresh) {
            log::emit(log::Level::Error, log::kStore, kTexts.writeFailed + core.sequenceExhausted().text());
            return core.sequenceExhausted().text();
        }
        number = *fresh;
    }
    // The entries stay in memory and in their journal when it fails.
    auto installed = installSegment(core, number, "flush", kTexts, build, {}, frozen.journalPaths);
    if (!installed) return installed.error().text();
    (void)core.env->failPoint("flush.published");
    log::emit(log::Level::Trace, log::kStore, "Published flushed Segment " + std::to_string(number));

    {
        // Runs only after the Segment is installed, so a reader finds the entries in memory, in
        // the Segment, or briefly in both, but not in neither. The memtable is matched by address.
        PoisonableRwLock::Exclusive lock(core.memtableLock);
        if (lock) {
            std::erase_if(core.mem.frozen, [&](const auto& f) { return f.get() == &frozen; });
            ++core.mem.published;
        }
    }

    // The manifest names the journals as published: one left behind is never replayed, where it could
    // bring back entries whose tombstones are gone.
    core.removePublishedJournals(frozen.journalPaths, "rotated WAL");
    (void)core.env->failPoint("flush.journal_removed");
    return std::nullopt;
}

}  // namespace

// Trains on a sample of the first kTrainingThreshold entries in map order. The encodings are
// joined in one string, and `sizes` holds each one's length so that they can be told apart.
std::string dictionaryFor(const MemtableMap& entries) {
    std::string samples, encoding;
    std::vector<std::size_t> sizes;
    std::size_t index = 0;
    for (const auto& [key, item] : entries) {
        if (index >= kTrainingThreshold) break;
        // The index advances for skipped entries too, so the threshold bounds the entries looked
        // at, not the samples taken.
        if (SegmentBuilder::isSample(index++)) {
            encoding.clear();
            appendEntryEncoding(encoding, key, item.value, item.meta);
            samples += encoding;
            sizes.push_back(encoding.size());
        }
    }
    return SegmentBuilder::trainDictionary(samples, sizes);
}

void flushMemtables(FlushJob job) {
    // Marks the flush idle on every way out, including the early return after a failure, and only
    // after the compaction selection has returned.
    struct Idle {
        StoreCore& core;
        ~Idle() { core.markFlushIdle(); }
    } idle{*job.core};
    for (const auto& frozen : job.frozen) {
        if (auto failure = flushOne(*job.core, *frozen)) {
            *job.outcome = KestrinError::flush(*failure);
            return;
        }
    }
    job.frozen.clear();
    compactionSelection(job.core);
}

// Each tier spans a factor of four: sizes 1 to 3 give 0, 4 to 15 give 1, 16 to 63 give 2. Zero
// counts as 1, since a bit width of 0 minus 1 would wrap to a huge tier.
std::uint64_t sizeTier(std::uint64_t entryTableBytes) {
    std::uint64_t e = std::max<std::uint64_t>(entryTableBytes, 1);
    return static_cast<std::uint64_t>(std::bit_width(e) - 1) / 2;
}

// The first rule that matches wins: too many tombstones take the whole list, then the lowest tier
// holding `fanIn` Segments, then the smallest Segments of an overlong list. With a fan-in of 4 and
// tiers 5,3,5,3,5,3,5, tier 3 has only three members, so the four of tier 5 are chosen.
std::vector<std::shared_ptr<Segment>> selectCompaction(const std::vector<std::shared_ptr<Segment>>& list,
                                                       std::uint64_t liveTombstones, const StoreOptions& options,
                                                       bool* clearTombstones) {
    *clearTombstones = false;
    if (liveTombstones > options.prefixTombstoneLimit) {
        if (list.empty()) *clearTombstones = true;
        return list;
    }
    std::uint64_t fanIn = options.mergeFanIn;
    std::vector<std::uint64_t> tiers;
    for (const auto& segment : list) tiers.push_back(sizeTier(segment->entryTableBytes()));
    std::vector<std::uint64_t> distinct = tiers;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (std::uint64_t tier : distinct) {
        std::vector<std::shared_ptr<Segment>> group;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (tiers[i] == tier) group.push_back(list[i]);
        }
        if (group.size() >= fanIn && fanIn > 0) {
            group.resize(fanIn);
            return group;
        }
    }
    // Keeps 3 * fanIn below from overflowing.
    if (fanIn > std::numeric_limits<std::uint64_t>::max() / 3) return {};
    if (list.size() > 3 * fanIn) {
        auto sorted = list;
        // Reached when the Segments are spread over many tiers, none of them full: with a fan-in
        // of 4, from 13 Segments on. Equal sizes keep their list order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a->entryTableBytes() < b->entryTableBytes(); });
        sorted.resize(fanIn);
        return sorted;
    }
    return {};
}

namespace {

// Whether the tombstones that some Segment may still show entries of are enough to rewrite every
// Segment for: at least one per kEntriesPerPendingRemoval entries. Until then the compactions that
// run anyway apply them. Only tombstones older than everything in memory count: the compaction can
// let those go.
bool pendingRemovalsWarrantAFullCompaction(StoreCore& core, const std::vector<std::shared_ptr<Segment>>& list) {
    std::uint64_t oldest = core.oldestLiveVersion();
    std::shared_ptr<PrefixTombstoneSet> set;
    {
        PoisonableRwLock::Shared lock(core.tombstoneLock);
        if (!lock) return false;
        // The copied pointer keeps the set alive, so the scan over tombstones and Segments runs
        // without the lock.
        set = core.tombstones;
    }
    std::uint64_t pending = static_cast<std::uint64_t>(
        std::count_if(set->list().begin(), set->list().end(), [&](const PrefixTombstone& t) {
            return t.seq <= oldest &&
                   std::any_of(list.begin(), list.end(), [&](const auto& s) { return !s->clearOfRemoval(t.seq); });
        }));
    std::uint64_t entries = 0;
    for (const auto& segment : list) entries += segment->entryCount();
    // Division rounded up, without a sum that could overflow: at 1000 entries per removal, 2500
    // entries would need 3.
    std::uint64_t needed = entries / kEntriesPerPendingRemoval + (entries % kEntriesPerPendingRemoval != 0 ? 1 : 0);
    return pending > 0 && pending >= needed;
}

// Past the tombstone limit with no Segment at all: only tombstones that nothing older can still meet
// may go.
void forgetTombstonesOfAStoreWithoutSegments(StoreCore& core) {
    // Both values are read before the Segment list. A flush installs its Segment before dropping
    // the memtable, so entries that no longer hold back `oldest` already show up in the list read
    // next, and nothing is removed.
    bool recovering = core.recoveryOutstanding.load();
    std::uint64_t oldest = core.oldestLiveVersion();
    if (!core.segments.load()->segments.empty()) return;
    PoisonableRwLock::Exclusive lock(core.tombstoneLock);
    if (!lock) {
        log::emit(log::Level::Error, log::kStore, "failed to acquire prefix tombstones write-lock");
        return;
    }
    if (!recovering) {
        exclusiveSet(core.tombstones).removeIf([&](const PrefixTombstone& t) { return t.seq <= oldest; });
    }
}

// Starts the compactor over `candidates` unless a compaction is still active.
void startCompaction(const std::shared_ptr<StoreCore>& core, std::vector<std::shared_ptr<Segment>> candidates) {
    // Held through check, join and start, so two callers cannot replace the thread at once.
    PoisonableMutex::Exclusive lock(core->compactorLock);
    if (!lock) {
        log::emit(log::Level::Error, log::kStore, "failed to acquire compactor write-lock");
        return;
    }
    {
        std::lock_guard state(core->compactionStateMutex);
        if (core->compactionActive) return;
        core->compactionActive = true;
    }
    // The previous run is no longer active, so this waits only for its thread to end.
    if (core->compactor) core->compactor->join();
    core->compactor.reset();
    auto thread = core->env->startThread("kestrin-compactor", [core, candidates]() mutable {
        struct Idle {
            StoreCore& core;
            ~Idle() { core.markCompactionIdle(); }
        } idle{*core};
        (void)core->env->failPoint("compaction.started");
        runCompaction(core, std::move(candidates));
        (void)core->env->failPoint("compaction.finished");
    });
    if (thread) {
        core->compactor.emplace(std::move(*thread));
    } else {
        // No thread means no Idle guard, so the flag is reset here; left set, it would turn away
        // every later compaction.
        core->markCompactionIdle();
    }
}

}  // namespace

void compactionSelection(const std::shared_ptr<StoreCore>& core) {
    std::uint64_t live;
    {
        PoisonableRwLock::Shared lock(core->tombstoneLock);
        if (!lock) {
            log::emit(log::Level::Error, log::kStore, "failed to acquire prefix tombstone lock");
            return;
        }
        live = core->tombstones->size();
    }
    auto snapshot = core->segments.load();
    bool clear = false;
    auto candidates = selectCompaction(snapshot->segments, live, core->options, &clear);
    if (clear) {
        forgetTombstonesOfAStoreWithoutSegments(*core);
        return;
    }
    // Falls back to rewriting every Segment only when the size rules chose nothing. The cheap
    // checks come first, since the last one scans the tombstones against the Segments.
    if (candidates.empty() && live > 0 && !core->recoveryOutstanding.load() &&
        pendingRemovalsWarrantAFullCompaction(*core, snapshot->segments)) {
        candidates = snapshot->segments;
    }
    if (!candidates.empty()) startCompaction(core, std::move(candidates));
}

}  // namespace qel::kestrin
