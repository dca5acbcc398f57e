#pragma once
// Prefix removals: a tombstone hides every older entry under a path prefix (optionally only entries
// with a given value) until a compaction has dropped them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrin/Types.h"

namespace qel::kestrin {

// The full Unicode lowercase mapping (final sigma included); '\' is a character like any other, never
// a separator. Prefixes and the keys they are tested against are folded by this one function.
std::string normalizeTombstonePrefix(std::string_view prefix);

// Whether `a` makes `b` redundant: not older, as wide in value, and a prefix of b at a '/' boundary
// (ASCII letters compared without case).
bool tombstoneCovers(const PrefixTombstone& a, const PrefixTombstone& b);

class TombstoneIndex {
public:
    explicit TombstoneIndex(const std::vector<PrefixTombstone>& list);
    // Whether a tombstone newer than `version` covers the entry.
    bool entryTombstoned(std::string_view value, std::string_view key, std::uint64_t version) const;
    std::uint64_t maxSeq() const { return maxSeq_; }

private:
    struct Bucket {
        std::uint64_t unscopedSeq = 0;
        std::vector<std::pair<std::string, std::uint64_t>> scoped;
    };
    bool checkTombstones(std::string_view lookup, std::string_view value, std::uint64_t version) const;

    // Prefixes are looked up with ASCII letters compared without case, so that an ASCII key is looked
    // up as it is, without a folded copy: every older entry of a listing is tested.
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::unordered_map<std::string, Bucket, FoldedHash, FoldedEqual> buckets_;
    // Which lengths some prefix has: only those are looked up.
    std::vector<bool> prefixLengths_ = std::vector<bool>(1, false);
    std::uint64_t maxSeq_ = 0;
    std::size_t maxPrefixLength_ = 0;
};

class PrefixTombstoneSet {
public:
    PrefixTombstoneSet() = default;
    PrefixTombstoneSet(const PrefixTombstoneSet& other) : list_(other.list_) {}
    PrefixTombstoneSet& operator=(const PrefixTombstoneSet&) = delete;

    // Drops `t` when a live tombstone covers it; otherwise removes those it covers and appends it.
    void insert(PrefixTombstone t);
    // Removes the tombstones for which `drop` answers true.
    template <class Predicate>
    void removeIf(Predicate drop) {
        std::erase_if(list_, drop);
        discardIndex();
    }
    void clear() {
        list_.clear();
        discardIndex();
    }

    const std::vector<PrefixTombstone>& list() const { return list_; }
    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    // Built on first use after a change; concurrent first users wait for the one builder.
    std::shared_ptr<const TombstoneIndex> index() const;

private:
    void discardIndex();
    std::vector<PrefixTombstone> list_;
    mutable std::mutex indexMutex_;
    mutable std::shared_ptr<const TombstoneIndex> index_;
};

}  // namespace qel::kestrin
