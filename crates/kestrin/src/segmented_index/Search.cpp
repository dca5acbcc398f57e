#include <variant>

#include "kestrin/SegmentedIndex.h"
#include "StoreCore.h"

namespace qel::kestrin {

namespace {

// One ordered source of the merge, with a one-entry look-ahead.
class Cursor {
public:
    virtual ~Cursor() = default;
    // The next entry, or nothing once exhausted.
    virtual std::optional<StoreEntry> next() = 0;

    std::optional<StoreEntry> slot;
    bool exhausted = false;
    // Set when the source turned out damaged: the listing fails instead of coming out short.
    std::optional<KestrinError> damage;
    bool fill() {
        if (!slot && !exhausted) {
            slot = next();
            if (!slot) exhausted = true;
        }
        return slot.has_value();
    }
};

class CopiedCursor final : public Cursor {
public:
    explicit CopiedCursor(std::vector<StoreEntry> entries) : entries_(std::move(entries)) {}
    std::optional<StoreEntry> next() override {
        if (at_ >= entries_.size()) return std::nullopt;
        return std::move(entries_[at_++]);
    }

private:
    std::vector<StoreEntry> entries_;
    std::size_t at_ = 0;
};

// A frozen memtable is immutable: it is walked in place.
class FrozenCursor final : public Cursor {
public:
    FrozenCursor(std::shared_ptr<const FrozenMemtable> frozen, std::string prefix, std::string child)
        : frozen_(std::move(frozen)), child_(std::move(child)) {
        auto front = frozen_->entries.find(prefix);
        if (front != frozen_->entries.end()) {
            front_ = StoreEntry{std::string(front->first), std::string(front->second.value), front->second.meta};
        }
        it_ = frozen_->entries.lower_bound(child_);
    }
    std::optional<StoreEntry> next() override {
        if (front_) return std::exchange(front_, std::nullopt);
        if (it_ == frozen_->entries.end() || !it_->first.starts_with(child_)) return std::nullopt;
        StoreEntry entry{std::string(it_->first), std::string(it_->second.value), it_->second.meta};
        ++it_;
        return entry;
    }

private:
    std::shared_ptr<const FrozenMemtable> frozen_;
    std::string child_;
    std::optional<StoreEntry> front_;
    MemtableMap::const_iterator it_;
};

// Holds its Segment: a compaction may replace it meanwhile, and the listing's snapshot is not
// necessarily the last to let go of it, while this cursor still gives back its pages when it ends.
class SegmentCursor final : public Cursor {
public:
    SegmentCursor(std::shared_ptr<const Segment> held, const std::string& prefix, std::string child)
        : held_(std::move(held)), segment_(*held_), child_(std::move(child)), end_(segment_.entryCount()) {
        bool unreadable = false;
        position_ = end_;
        if (auto at = segment_.findKey(prefix, &unreadable)) {
            // The children start at or just after the prefix's place (the prefix itself, then
            // "prefix/..."): one or two records decide it, instead of a second search.
            std::uint64_t next = *at;
            auto entry = segment_.entryAt(segment_.recordOffset(next));
            if (entry && entry->key == prefix) {
                front_ = std::move(entry);
                ++next;
                entry = next < end_ ? segment_.entryAt(segment_.recordOffset(next)) : std::nullopt;
                if (next < end_ && !entry) unreadable = true;
            } else if (!entry) {
                unreadable = true;
            }
            if (entry && entry->key >= child_) {
                position_ = next;
                ahead_ = std::move(entry);
            } else if (entry) {
                // A key between the prefix and its children (such as "prefix.old"): search.
                position_ = segment_.findKey(child_, &unreadable).value_or(end_);
            }
        }
        if (unreadable) fail("a record cannot be read");
        droppedTo_ = position_;
    }
    ~SegmentCursor() override { segment_.dropListedPages(droppedTo_, position_); }
    std::optional<StoreEntry> next() override {
        if (front_) {
            last_ = front_->key;
            return std::exchange(front_, std::nullopt);
        }
        if (finished_ || position_ >= end_) return std::nullopt;
        auto entry = ahead_ ? std::exchange(ahead_, std::nullopt) : segment_.entryAt(segment_.recordOffset(position_));
        ++position_;
        if (position_ - droppedTo_ >= kDropEvery) {
            segment_.dropListedPages(droppedTo_, position_);
            droppedTo_ = position_;
        }
        if (!entry) {
            fail("record " + std::to_string(position_ - 1) + " cannot be read");
            return std::nullopt;
        }
        if (!entry->key.starts_with(child_)) {
            finished_ = true;
            return std::nullopt;
        }
        if (last_ && *last_ >= entry->key) {
            fail("keys out of order at record " + std::to_string(position_ - 1));
            return std::nullopt;
        }
        last_ = entry->key;
        return entry;
    }

private:
    std::shared_ptr<const Segment> held_;
    const Segment& segment_;
    std::string child_;
    std::uint64_t end_;
    std::uint64_t position_ = 0;
    std::optional<StoreEntry> front_;
    // The record at position_, when the start was found by reading it.
    std::optional<StoreEntry> ahead_;
    std::optional<std::string> last_;
    bool finished_ = false;
    // Records before this one have had their pages given back.
    std::uint64_t droppedTo_ = 0;
    static constexpr std::uint64_t kDropEvery = 16384;

    void fail(const std::string& what) {
        finished_ = true;
        if (!damage) damage = KestrinError::corruption(segmentFilePaths(segment_.base()).dat, what);
    }
};

}  // namespace

Result<std::vector<StoreEntry>> SegmentedIndex::lookup(std::string_view prefixText) const {
    std::vector<StoreEntry> listed;
    if (Status status = forEach(prefixText, [&](StoreEntry&& entry) { listed.push_back(std::move(entry)); }); !status) {
        return status.error();
    }
    return listed;
}

Status SegmentedIndex::forEach(std::string_view prefixText, const std::function<void(StoreEntry&&)>& each) const {
    StoreCore& core = *core_;
    std::string prefix(prefixText);
    std::string child = prefix + "/";
    // What the journals found at open hold is not in the lists until their replay has ended.
    core.waitForReplay();
    if (auto damage = core.damageFound()) return *damage;
    // Without every record of the journals in force, any answer would come from part of the store.
    if (auto failed = core.refusal()) return *failed;

    // Tombstones first, then the memtables, then the Segments: a flush publishes its Segment before
    // it lets go of the frozen memtable, and a compaction forgets tombstones only after publishing,
    // so this order never misses an entry or meets one whose tombstone it has not seen.
    std::shared_ptr<PrefixTombstoneSet> tombstones;
    {
        PoisonableRwLock::Shared lock(core.tombstoneLock);
        if (!lock) return KestrinError::readLockPoisoned();
        tombstones = core.tombstones;
    }
    std::shared_ptr<const TombstoneIndex> index;
    if (!tombstones->empty()) index = tombstones->index();

    std::vector<std::unique_ptr<Cursor>> cursors;
    {
        PoisonableRwLock::Shared lock(core.memtableLock);
        if (!lock) return KestrinError::readLockPoisoned();
        const MemtableMap& active = core.mem.active.entries();
        std::vector<StoreEntry> copied;
        if (auto front = active.find(prefix); front != active.end()) {
            copied.push_back(StoreEntry{std::string(front->first), std::string(front->second.value), front->second.meta});
        }
        for (auto it = active.lower_bound(child); it != active.end() && it->first.starts_with(child); ++it) {
            copied.push_back(StoreEntry{std::string(it->first), std::string(it->second.value), it->second.meta});
        }
        cursors.push_back(std::make_unique<CopiedCursor>(std::move(copied)));
        for (auto it = core.mem.frozen.rbegin(); it != core.mem.frozen.rend(); ++it) {
            cursors.push_back(std::make_unique<FrozenCursor>(*it, prefix, child));
        }
    }
    auto snapshot = core.segments.load();
    for (const auto& segment : snapshot->segments) {
        cursors.push_back(std::make_unique<SegmentCursor>(segment, prefix, child));
    }

    while (true) {
        const std::string* smallest = nullptr;
        for (auto& cursor : cursors) {
            if (cursor->fill() && (smallest == nullptr || cursor->slot->key < *smallest)) smallest = &cursor->slot->key;
            if (cursor->damage) return *cursor->damage;
        }
        if (smallest == nullptr) break;
        std::string key = *smallest;
        std::optional<StoreEntry> best;
        for (auto& cursor : cursors) {
            if (!cursor->slot || cursor->slot->key != key) continue;
            StoreEntry entry = std::move(*cursor->slot);
            cursor->slot.reset();
            if (!best || entry.meta.version() > best->meta.version()) best = std::move(entry);
        }
        if (best->meta.deleted() || best->meta.kind != 0) continue;
        if (index && index->entryTombstoned(best->value, best->key, best->meta.version())) continue;
        each(std::move(*best));
    }
    return {};
}

}  // namespace qel::kestrin
