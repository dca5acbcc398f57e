#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <limits>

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

// One key's newest version among the sources, where it came from, and which sources held the key.
struct KeyVersions {
    StoreEntry winner;
    RemapSource origin;
    std::vector<std::size_t> holders;
};

// The k-way merge by key of a compaction's sources into one Segment build.
class SegmentMerge {
public:
    SegmentMerge(SegmentBuilder& builder, const std::vector<std::shared_ptr<Segment>>& sources, const MergeSetup& setup,
                 bool remap)
        : builder_(builder), sources_(sources), setup_(setup), remap_(remap), cursors_(sources.size()),
          droppedTo_(sources.size(), 0) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            cursors_[i].segment = sources[i].get();
            cursors_[i].position = sources[i]->firstRecordOffset();
            cursors_[i].refill();
        }
    }

    Status mergeEntries() {
        std::uint64_t merged = 0;
        while (true) {
            if (++merged % kDropEvery == 0) dropPassedPages();
            if (damaged()) return invalidData("a record of a merge source cannot be read");
            std::optional<std::size_t> smallest = smallestKey();
            if (!smallest) return Status::ok();
            if (Status status = append(newestVersion(*smallest)); !status) return status;
        }
    }

    // Remap mode: each source's postings carried over, renumbered to the new ordinals.
    Status remapPostings() {
        std::vector<const TokenMap*> maps;
        for (const auto& s : sources_) maps.push_back(&s->tokenMap());
        TokenMapUnion tokens(maps);
        std::string token;
        std::vector<std::pair<std::size_t, std::uint64_t>> holders;
        std::vector<std::uint32_t> collected;
        std::uint64_t count = 0;
        while (tokens.next(token, holders)) {
            if (++count % 1000 == 0) sched_yield();
            if (count % kDropEvery == 0) {
                for (const auto& source : sources_) source->dropTokenPages();
            }
            collected.clear();
            for (const auto& [source, offset] : holders) {
                if (Status status = collectRemapped(source, offset, collected); !status) return status;
            }
            if (collected.empty()) continue;
            if (Status status = writeRemapped(token, collected); !status) return status;
        }
        if (tokens.failed()) return KestrinError::termMap(false);
        return Status::ok();
    }

    // The smallest version of an entry the new Segment shows; what a removal older than that hides,
    // the Segment does not hold.
    std::uint64_t floor() const { return floor_; }

private:
    bool damaged() const {
        return std::any_of(cursors_.begin(), cursors_.end(), [](const SourceCursor& c) { return c.damaged; });
    }

    // The sources are read once, front to back: the pages a merge has passed need not stay resident.
    // Only those go, so that lookups served from the sources meanwhile keep theirs.
    void dropPassedPages() {
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            sources_[i]->dropDataPages(droppedTo_[i], cursors_[i].position);
            droppedTo_[i] = std::max(droppedTo_[i], cursors_[i].position);
        }
    }

    // The cursor holding the smallest key; on equal keys the lower source index.
    std::optional<std::size_t> smallestKey() const {
        std::optional<std::size_t> smallest;
        for (std::size_t i = 0; i < cursors_.size(); ++i) {
            if (!cursors_[i].slot) continue;
            if (!smallest || cursors_[i].slot->key < cursors_[*smallest].slot->key) smallest = i;
        }
        return smallest;
    }

    // Takes every version of the smallest key out of the cursors and keeps the newest; on equal
    // versions the earlier source wins.
    KeyVersions newestVersion(std::size_t smallest) {
        KeyVersions key{std::move(*cursors_[smallest].slot), RemapSource{smallest, cursors_[smallest].slotOrdinal},
                        {smallest}};
        cursors_[smallest].refill();
        for (std::size_t i = 0; i < cursors_.size(); ++i) {
            while (cursors_[i].slot && cursors_[i].slot->key == key.winner.key) {
                StoreEntry candidate = std::move(*cursors_[i].slot);
                std::uint32_t ordinal = cursors_[i].slotOrdinal;
                cursors_[i].refill();
                key.holders.push_back(i);
                if (candidate.meta.version() > key.winner.meta.version()) {
                    key.winner = std::move(candidate);
                    key.origin = RemapSource{i, ordinal};
                }
            }
        }
        return key;
    }

    Status append(KeyVersions key) {
        StoreEntry& winner = key.winner;
        // Like a reader: the newest version decides, and only it is tested against the tombstones.
        bool covered = setup_.tombstones &&
                       setup_.tombstones->entryTombstoned(winner.value, winner.key, winner.meta.version());
        if (!covered && !winner.meta.deleted()) {
            floor_ = std::min(floor_, winner.meta.version());
            return builder_.add(std::move(winner.key), std::move(winner.value), winner.meta, !remap_, key.origin);
        }
        // Outside a compaction of everything, an older version may live in a Segment left out, and
        // the retired sources are removed one by one: if the process stops between two removals, an
        // older version in a source that is left would come back. Only when every version of the key
        // sits in one source of a compaction of everything can the key go; otherwise a removal keeps
        // hiding it, also once the tombstone that covered it is forgotten.
        bool oneSource = std::all_of(key.holders.begin(), key.holders.end(),
                                     [&](std::size_t s) { return s == key.origin.source; });
        if (setup_.full && oneSource) return Status::ok();
        EntryMeta removal;
        removal.seq = winner.meta.version() | kDeletedBit;
        return builder_.add(std::move(winner.key), std::string(), removal, !remap_, key.origin);
    }

    // The new ordinals of one source's postings list at `offset`; entries not carried over are skipped.
    Status collectRemapped(std::size_t source, std::uint64_t offset, std::vector<std::uint32_t>& collected) const {
        const files::MappedFile& postings = sources_[source]->postings();
        std::uint64_t size = postings.size();
        if (offset > size || size - offset < 8) return invalidData("postings out of bounds in a merge source");
        std::uint64_t length = loadU32(postings.data() + offset + 4);
        if (length > size - offset - 8) return invalidData("postings out of bounds in a merge source");
        const std::uint8_t* bytes = postings.data() + offset + 8;
        const auto& table = builder_.remapTables()[source];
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
        return Status::ok();
    }

    Status writeRemapped(const std::string& token, std::vector<std::uint32_t>& ordinals) {
        std::sort(ordinals.begin(), ordinals.end());
        std::string numbers;
        std::uint32_t last = 0;
        for (std::uint32_t ordinal : ordinals) {
            appendLeb128(numbers, ordinal - last);
            last = ordinal;
        }
        return builder_.writePostingList(token, static_cast<std::uint32_t>(ordinals.size()), numbers);
    }

    SegmentBuilder& builder_;
    const std::vector<std::shared_ptr<Segment>>& sources_;
    const MergeSetup& setup_;
    bool remap_;
    std::vector<SourceCursor> cursors_;
    std::vector<std::uint64_t> droppedTo_;
    std::uint64_t floor_ = std::numeric_limits<std::uint64_t>::max();
};

// Remap mode when every source has postings of this version: they are carried over, not rebuilt.
bool postingsRemappable(const std::vector<std::shared_ptr<Segment>>& sources) {
    return std::all_of(sources.begin(), sources.end(), [](const auto& s) {
        return s->postingsVersion() && *s->postingsVersion() == kPostingsVersion;
    });
}

// Builds the merged Segment's temporary files; answers the smallest version of an entry it shows.
Result<std::uint64_t> mergeSegments(Env& env, const std::string& temporaryBase,
                                    const std::vector<std::shared_ptr<Segment>>& sources, const MergeSetup& setup) {
    bool remap = postingsRemappable(sources);
    std::vector<std::uint64_t> remapSizes;
    if (remap) {
        for (const auto& s : sources) remapSizes.push_back(s->entryCount());
    }
    auto created = SegmentBuilder::create(temporaryBase, sources.front()->dictionary(), remapSizes, env);
    if (!created) return created.error();
    SegmentBuilder& builder = *created.value();
    SegmentMerge merge(builder, sources, setup, remap);

    if (Status status = merge.mergeEntries(); !status) return status.error();
    if (Status status = builder.finishEntries(); !status) return status.error();
    if (Status status = builder.beginPostings(); !status) return status.error();
    Status postings = remap ? merge.remapPostings() : builder.writeAccumulatedPostings();
    if (!postings) return postings.error();
    // The sources are about to be replaced.
    for (const auto& source : sources) source->dropResidentPages();
    if (Status status = builder.finish(); !status) return status.error();
    return merge.floor();
}

// The tombstones a compaction applies, taken under the journal mutex: every removal numbered below
// `appliedBelow` is then in `set` (a removal takes its number and enters the set under that mutex),
// unless a recovery may still bring older ones back.
struct TombstoneSnapshot {
    std::shared_ptr<PrefixTombstoneSet> set;
    std::uint64_t appliedBelow = 0;
    bool recovering = false;
};

std::optional<TombstoneSnapshot> takeTombstoneSnapshot(StoreCore& core) {
    TombstoneSnapshot snapshot;
    // Read first: once it is false, every replayed tombstone is in the set.
    snapshot.recovering = core.recoveryOutstanding.load();
    PoisonableMutex::Exclusive wal(core.walLock);
    if (!wal) {
        log::emit(log::Level::Error, log::kStore, "Compaction failed: journal lock poisoned");
        return std::nullopt;
    }
    {
        PoisonableRwLock::Shared lock(core.tombstoneLock);
        if (!lock) {
            log::emit(log::Level::Error, log::kStore, "prefix_tombstones lock poisoned");
            return std::nullopt;
        }
        snapshot.set = core.tombstones;
    }
    if (!snapshot.recovering) snapshot.appliedBelow = core.sequence.load();
    // The removals this compaction applies must outlive a crash, and so must everything journalled
    // before them: the store after a crash holds a prefix of the writes, never a removal without the
    // writes that came before it.
    if (!snapshot.set->empty() && core.wal) {
        if (auto failure = core.wal->sync()) {
            log::emit(log::Level::Error, log::kStore, "Compaction failed to sync the journal: " + failure->text());
            return std::nullopt;
        }
    }
    return snapshot;
}

// A compaction of every published Segment, with no replay still to come, is the only place where
// nothing older can hide behind a removal; only there are removals and covered entries dropped.
bool takesEverySegment(StoreCore& core, const std::vector<std::shared_ptr<Segment>>& sources, bool recovering) {
    auto current = core.segments.load();
    return !recovering && current->segments.size() == sources.size() &&
           std::all_of(current->segments.begin(), current->segments.end(), [&](const auto& s) {
               return std::find(sources.begin(), sources.end(), s) != sources.end();
           });
}

void traceCompaction(const std::vector<std::shared_ptr<Segment>>& sources, const std::string& finalBase, bool full) {
    if (!log::enabled()) return;
    std::string names;
    for (const auto& s : sources) names += " " + s->base().substr(s->base().rfind('/') + 1);
    log::emit(log::Level::Trace, log::kStore,
              "Compacting" + names + " into " + finalBase.substr(finalBase.rfind('/') + 1) +
                  (full ? " (every Segment)" : ""));
}

// Builds the merged Segment and puts it in place of its sources, then removes the sources' files
// (readers keep their maps). False (logged) when any step fails: the sources then stay.
bool replaceSources(StoreCore& core, const std::vector<std::shared_ptr<Segment>>& sources, std::uint64_t number,
                    const MergeSetup& setup, std::uint64_t appliedBelow) {
    static constexpr InstallTexts kTexts{"Compaction failed: ", "Failed to rename compacted files: ",
                                         "Failed to load compacted segment: ",
                                         "Compaction failed to record the segment list: "};
    auto build = [&](const std::string& temporaryBase) -> Result<Segment::RemovalCoverage> {
        auto merged = mergeSegments(*core.env, temporaryBase, sources, setup);
        if (!merged) return merged.error();
        return Segment::RemovalCoverage{merged.value(), appliedBelow};
    };
    if (!installSegment(core, number, "compaction", kTexts, build, sources)) return false;
    (void)core.env->failPoint("compaction.published");
    // Once the manifest stops naming the sources, no open loads them again, whether or not their
    // files can be removed: only then may the tombstones they needed be forgotten.
    removeReplacedSegments(core, sources);
    return true;
}

// Forgets every tombstone that hides nothing left: nothing in memory is older, and no published
// Segment shows what it hides. Such a tombstone is no longer journalled by the next rotation.
void forgetAppliedTombstones(StoreCore& core) {
    // A replay still to come may bring back entries older than any tombstone.
    if (core.recoveryOutstanding.load()) return;
    // The oldest live version is read before the list: a flush publishes its Segment before it lets
    // go of its memtable, so an entry it carries is seen in one of the two.
    std::uint64_t oldest = core.oldestLiveVersion();
    auto now = core.segments.load();
    auto applied = [&](const PrefixTombstone& t) {
        return t.seq <= oldest && std::all_of(now->segments.begin(), now->segments.end(),
                                              [&](const auto& s) { return s->clearOfRemoval(t.seq); });
    };
    PoisonableRwLock::Exclusive lock(core.tombstoneLock);
    if (!lock) {
        log::emit(log::Level::Error, log::kStore, "failed to acquire prefix tombstones write lock");
        return;
    }
    const auto& live = core.tombstones->list();
    if (std::none_of(live.begin(), live.end(), applied)) return;
    if (log::enabled()) {
        std::string cleared;
        for (const PrefixTombstone& t : live) {
            if (applied(t)) cleared += " " + t.prefix + "@" + std::to_string(t.seq);
        }
        log::emit(log::Level::Trace, log::kStore, "Clearing applied tombstones:" + cleared);
    }
    exclusiveSet(core.tombstones).removeIf(applied);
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
    log::emit(log::Level::Debug, log::kStore, "Starting compaction with " + std::to_string(sources.size()) + " segments");

    auto snapshot = takeTombstoneSnapshot(*core);
    if (!snapshot) return;
    MergeSetup setup;
    if (!snapshot->set->empty()) setup.tombstones = snapshot->set->index();
    setup.full = takesEverySegment(*core, sources, snapshot->recovering);
    traceCompaction(sources, finalBase, setup.full);

    if (!replaceSources(*core, sources, *number, setup, snapshot->appliedBelow)) return;
    forgetAppliedTombstones(*core);
    log::emit(log::Level::Debug, log::kStore, "Compaction finished");
}

}  // namespace qel::kestrin
