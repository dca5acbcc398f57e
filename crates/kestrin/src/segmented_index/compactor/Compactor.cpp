#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "Logging.h"
#include "StoreCore.h"

namespace qel::kestrin {

namespace {

// Entries, or tokens, merged between two returns of the passed source pages. Each return costs
// every processor that runs one of the process's threads a TLB flush, so they are spaced out; a
// few MiB of source pages stay resident in between.
constexpr std::uint64_t kDropEvery = 32768;

KestrinError invalidData(const char* text) { return KestrinError::os(files::OsError::custom(EINVAL, text)); }

struct SourceCursor {
    const Segment* segment = nullptr;
    std::uint64_t position = 0;
    std::uint32_t nextOrdinal = 0;
    std::optional<StoreEntry> slot;
    std::uint32_t slotOrdinal = 0;
    bool damaged = false;

    void refill() {
        slot = std::nullopt;
        if (nextOrdinal >= segment->entryCount()) return;
        slot = segment->entryData(position);
        if (!slot) {
            // A record that cannot be read would silently drop the rest of the source.
            damaged = true;
            return;
        }
        slotOrdinal = nextOrdinal++;
    }
};

struct MergeSetup {
    bool full = false;
    std::shared_ptr<const TombstoneIndex> tombstones;
};

Result<std::uint32_t> mergeSegments(Env& env, const std::string& temporaryBase,
                                    const std::vector<std::shared_ptr<Segment>>& sources, const MergeSetup& setup) {
    std::optional<std::string> dictionary = sources.front()->dictionary();
    bool remap = std::all_of(sources.begin(), sources.end(), [](const auto& s) {
        return s->postingsVersion() && *s->postingsVersion() == kPostingsVersion;
    });
    std::vector<std::uint64_t> remapSizes;
    if (remap) {
        for (const auto& s : sources) remapSizes.push_back(s->entryCount());
    }
    auto created = SegmentBuilder::create(temporaryBase, dictionary, remapSizes, env);
    if (!created) return created.error();
    SegmentBuilder& builder = *created.value();

    std::vector<SourceCursor> cursors(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        cursors[i].segment = sources[i].get();
        cursors[i].position = sources[i]->firstRecordOffset();
        cursors[i].refill();
    }
    auto damaged = [&] {
        return std::any_of(cursors.begin(), cursors.end(), [](const SourceCursor& c) { return c.damaged; });
    };

    std::uint64_t merged = 0;
    // The sources are read once, front to back: the pages a merge has passed need not stay resident.
    // Only those go, so that lookups served from the sources meanwhile keep theirs.
    std::vector<std::uint64_t> droppedTo(sources.size(), 0);
    auto dropPassedPages = [&] {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            sources[i]->dropDataPages(droppedTo[i], cursors[i].position);
            droppedTo[i] = std::max(droppedTo[i], cursors[i].position);
        }
    };
    while (true) {
        if (++merged % kDropEvery == 0) dropPassedPages();
        if (damaged()) return invalidData("a record of a merge source cannot be read");
        std::optional<std::size_t> smallest;
        for (std::size_t i = 0; i < cursors.size(); ++i) {
            if (!cursors[i].slot) continue;
            if (!smallest || cursors[i].slot->key < cursors[*smallest].slot->key) smallest = i;
        }
        if (!smallest) break;
        StoreEntry winner = std::move(*cursors[*smallest].slot);
        RemapSource origin{*smallest, cursors[*smallest].slotOrdinal};
        cursors[*smallest].refill();
        std::vector<std::size_t> holders{*smallest};
        for (std::size_t i = 0; i < cursors.size(); ++i) {
            while (cursors[i].slot && cursors[i].slot->key == winner.key) {
                StoreEntry candidate = std::move(*cursors[i].slot);
                std::uint32_t ordinal = cursors[i].slotOrdinal;
                cursors[i].refill();
                holders.push_back(i);
                if (candidate.meta.version() > winner.meta.version()) {
                    winner = std::move(candidate);
                    origin = RemapSource{i, ordinal};
                }
            }
        }
        // Like a reader: the newest version decides, and only it is tested against the tombstones.
        bool covered = setup.tombstones &&
                       setup.tombstones->entryTombstoned(winner.value, winner.key, winner.meta.version());
        if (covered || winner.meta.deleted()) {
            // Outside a compaction of everything, an older version may live in a Segment left out: the
            // removal or the covered entry stays to keep hiding it.
            if (!setup.full) {
                if (Status added = builder.add(std::move(winner.key), std::move(winner.value), winner.meta, !remap, origin);
                    !added) {
                    return added.error();
                }
                continue;
            }
            // The retired sources are removed one by one; if the process stops between two removals,
            // an older version in a source that is left would come back. Only when every version of
            // the key sits in one source can the key go; otherwise a removal keeps hiding it.
            bool oneSource = std::all_of(holders.begin(), holders.end(), [&](std::size_t s) { return s == origin.source; });
            if (oneSource) continue;
            EntryMeta removal;
            removal.seq = winner.meta.version() | kDeletedBit;
            if (Status added = builder.add(std::move(winner.key), std::string(), removal, !remap, origin); !added) {
                return added.error();
            }
            continue;
        }
        Status added = builder.add(std::move(winner.key), std::move(winner.value), winner.meta, !remap, origin);
        if (!added) return added.error();
    }

    if (Status status = builder.finishEntries(); !status) return status.error();
    if (Status status = builder.beginPostings(); !status) return status.error();
    if (!remap) {
        if (Status status = builder.writeAccumulatedPostings(); !status) return status.error();
    } else {
        std::vector<const TokenMap*> maps;
        for (const auto& s : sources) maps.push_back(&s->tokenMap());
        TokenMapUnion tokens(maps);
        std::string token;
        std::vector<std::pair<std::size_t, std::uint64_t>> holders;
        std::vector<std::uint32_t> collected;
        std::uint64_t count = 0;
        while (tokens.next(token, holders)) {
            if (++count % 1000 == 0) sched_yield();
            if (count % kDropEvery == 0) {
                for (const auto& source : sources) source->dropTokenPages();
            }
            collected.clear();
            for (const auto& [source, offset] : holders) {
                const files::MappedFile& postings = sources[source]->postings();
                std::uint64_t size = postings.size();
                if (offset > size || size - offset < 8) return invalidData("postings out of bounds in a merge source");
                std::uint64_t length = loadU32(postings.data() + offset + 4);
                if (length > size - offset - 8) return invalidData("postings out of bounds in a merge source");
                const std::uint8_t* bytes = postings.data() + offset + 8;
                const auto& table = builder.remapTables()[source];
                std::uint32_t old = 0;
                std::uint64_t i = 0;
                while (i < length) {
                    std::uint32_t number = 0;
                    unsigned shift = 0;
                    while (i < length) {
                        std::uint8_t byte = bytes[i++];
                        if (shift < 32) number |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
                        shift += 7;
                        if ((byte & 0x80) == 0) break;
                    }
                    old += number;
                    if (old >= table.size()) return invalidData("postings mapped to a missing posting");
                    if (table[old] != 0xFFFFFFFFu) collected.push_back(table[old]);
                }
            }
            if (collected.empty()) continue;
            std::sort(collected.begin(), collected.end());
            std::string numbers;
            std::uint32_t last = 0;
            for (std::uint32_t ordinal : collected) {
                appendLeb128(numbers, ordinal - last);
                last = ordinal;
            }
            if (Status status = builder.writePostingList(token, static_cast<std::uint32_t>(collected.size()), numbers);
                !status) {
                return status.error();
            }
        }
        if (tokens.failed()) return KestrinError::termMap(false);
    }
    // The sources are about to be replaced.
    for (const auto& source : sources) source->dropResidentPages();
    if (Status status = builder.finish(); !status) return status.error();
    return builder.entryCount();
}

}  // namespace

void runCompaction(std::shared_ptr<StoreCore> core, std::vector<std::shared_ptr<Segment>> sources) {
    concurrency::setCurrentThreadQos(concurrency::QosClass::Background);
    if (sources.empty()) return;
    auto number = core->takeSeq(1, true);
    if (!number) {
        log::emit(log::Level::Error, log::kStore, "Compaction failed: " + core->sequenceExhausted().text());
        return;
    }
    std::string finalBase = core->segmentBase(*number);
    std::string temporaryBase = finalBase + ".tmp";
    log::emit(log::Level::Debug, log::kStore, "Starting compaction with " + std::to_string(sources.size()) + " segments");

    std::shared_ptr<PrefixTombstoneSet> snapshot;
    {
        PoisonableRwLock::Shared lock(core->tombstoneLock);
        if (!lock) {
            log::emit(log::Level::Error, log::kStore, "prefix_tombstones lock poisoned");
            return;
        }
        snapshot = core->tombstones;
    }
    if (!snapshot->empty()) {
        // The removals this compaction applies must outlive a crash, and so must everything journalled
        // before them: the store after a crash holds a prefix of the writes, never a removal without
        // the writes that came before it.
        PoisonableMutex::Exclusive wal(core->walLock);
        if (!wal) {
            log::emit(log::Level::Error, log::kStore, "Compaction failed: journal lock poisoned");
            return;
        }
        if (core->wal) {
            if (auto failure = core->wal->sync()) {
                log::emit(log::Level::Error, log::kStore, "Compaction failed to sync the journal: " + failure->text());
                return;
            }
        }
    }
    MergeSetup setup;
    if (!snapshot->empty()) setup.tombstones = snapshot->index();
    // A compaction of every published Segment, with no replay still to come, is the only place where
    // nothing older can hide behind a removal; only there are removals and covered entries dropped.
    bool recovering = core->recoveryOutstanding.load();
    {
        auto current = core->segments.load();
        setup.full = !recovering && current->segments.size() == sources.size() &&
                     std::all_of(current->segments.begin(), current->segments.end(), [&](const auto& s) {
                         return std::find(sources.begin(), sources.end(), s) != sources.end();
                     });
    }

    if (log::enabled()) {
        std::string names;
        for (const auto& s : sources) names += " " + s->base().substr(s->base().rfind('/') + 1);
        log::emit(log::Level::Trace, log::kStore,
                  "Compacting" + names + " into " + finalBase.substr(finalBase.rfind('/') + 1) +
                      (setup.full ? " (every Segment)" : ""));
    }
    auto merged = mergeSegments(*core->env, temporaryBase, sources, setup);
    if (!merged) {
        log::emit(log::Level::Error, log::kStore, "Compaction failed: " + merged.error().text());
        deleteSegmentFiles(segmentFilePaths(temporaryBase), *core->env);
        return;
    }
    (void)core->env->failPoint("compaction.built");
    if (auto failure = commitSegment(temporaryBase, finalBase, "compaction", *core->env)) {
        log::emit(log::Level::Error, log::kStore, "Failed to rename compacted files: " + failure->text());
        deleteSegmentFiles(segmentFilePaths(temporaryBase), *core->env);
        return;
    }
    auto loaded = Segment::load(finalBase, *core->env);
    if (!loaded) {
        log::emit(log::Level::Error, log::kStore, "Failed to load compacted segment: " + loaded.error().text());
        deleteSegmentFiles(segmentFilePaths(finalBase), *core->env);
        return;
    }
    std::shared_ptr<Segment> compacted = std::move(loaded.value());
    core->publish([&](const std::vector<std::shared_ptr<Segment>>& current) {
        std::vector<std::shared_ptr<Segment>> next;
        for (const auto& s : current) {
            if (std::find(sources.begin(), sources.end(), s) == sources.end()) next.push_back(s);
        }
        next.push_back(compacted);
        for (const auto& s : sources) s->markRemoveOnRelease();
        return next;
    });
    (void)core->env->failPoint("compaction.published");

    // The retired files go now (readers keep their maps): once a tombstone is forgotten, a source
    // that came back after a crash would bring back what it hid.
    for (const auto& s : sources) {
        SegmentPaths paths = segmentFilePaths(s->base());
        // The seg file first: without it a leftover is never loaded.
        deleteSegmentFiles(paths, *core->env);
        (void)core->env->failPoint("compaction.source_removed");
    }
    (void)core->env->syncDirectory(core->dir);

    // The oldest live version is read before the list: a flush publishes its Segment before it lets
    // go of its memtable, so an entry it carries is seen in one of the two.
    std::uint64_t oldest = core->oldestLiveVersion();
    auto now = core->segments.load();
    bool alone = now->segments.size() == 1 && now->segments.front() == compacted;
    if (setup.full && alone && !core->recoveryOutstanding.load()) {
        std::unordered_set<std::uint64_t> applied;
        for (const PrefixTombstone& t : snapshot->list()) applied.insert(t.seq);
        PoisonableRwLock::Exclusive lock(core->tombstoneLock);
        if (!lock) {
            log::emit(log::Level::Error, log::kStore, "failed to acquire prefix tombstones write lock");
            return;
        }
        bool allClearable = std::all_of(snapshot->list().begin(), snapshot->list().end(),
                                        [&](const PrefixTombstone& t) { return t.seq <= oldest; });
        if (log::enabled()) {
            std::string cleared;
            for (const PrefixTombstone& t : snapshot->list()) {
                if (t.seq <= oldest) cleared += " " + t.prefix + "@" + std::to_string(t.seq);
            }
            log::emit(log::Level::Trace, log::kStore, "Clearing applied tombstones:" + cleared);
        }
        if (core->tombstones == snapshot && allClearable) {
            core->tombstones = std::make_shared<PrefixTombstoneSet>();
        } else {
            exclusiveSet(core->tombstones).removeIf([&](const PrefixTombstone& t) {
                return applied.count(t.seq) != 0 && t.seq <= oldest;
            });
        }
    }
    log::emit(log::Level::Debug, log::kStore, "Compaction finished");
}

}  // namespace qel::kestrin
