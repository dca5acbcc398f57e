#pragma once
// The in-memory write buffer: the newest value and EntryMeta of each key, in byte order of the keys.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Common.h"

namespace qel::kestrin {

struct MemtableValue {
    std::string_view value;
    EntryMeta meta;
};

// A sorted map from key to value and EntryMeta, compact for a long load: the texts live back to back
// in large blocks, and the order is kept in short sorted runs of 8-byte handles, instead of a tree
// node and two strings per entry (about 120 instead of 220 bytes for a path-like entry).
// Texts seen through it stay valid until the key is written again or the map goes.
class MemtableMap {
public:
    using value_type = std::pair<std::string_view, MemtableValue>;

    class const_iterator {
    public:
        const_iterator() = default;
        value_type operator*() const { return map_->itemAt(map_->runs_[run_][at_]); }
        const value_type* operator->() const {
            current_ = **this;
            return &current_;
        }
        const_iterator& operator++() {
            if (++at_ == map_->runs_[run_].size()) {
                ++run_;
                at_ = 0;
            }
            return *this;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.run_ == b.run_ && a.at_ == b.at_;
        }

    private:
        friend class MemtableMap;
        const_iterator(const MemtableMap* map, std::size_t run, std::size_t at) : map_(map), run_(run), at_(at) {}
        const MemtableMap* map_ = nullptr;
        std::size_t run_ = 0;
        std::size_t at_ = 0;
        mutable value_type current_;
    };

    MemtableMap() = default;
    MemtableMap(MemtableMap&&) noexcept = default;
    MemtableMap& operator=(MemtableMap&&) noexcept = default;

    const_iterator begin() const { return {this, 0, 0}; }
    const_iterator end() const { return {this, runs_.size(), 0}; }
    // The first key not less than `key`.
    const_iterator lower_bound(std::string_view key) const;
    const_iterator find(std::string_view key) const;

    // Adds the key, or replaces its value and EntryMeta.
    void put(std::string_view key, std::string_view value, const EntryMeta& meta);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The bytes of the text blocks, which a stream of ever longer values for one key can grow.
    std::size_t bytes() const { return blockBytes_; }

private:
    struct Head {
        EntryMeta meta;
        std::uint32_t keyLength;
        std::uint32_t valueLength;
        std::uint32_t valueRoom;
    };
    value_type itemAt(std::uint64_t handle) const;
    std::uint8_t* recordAt(std::uint64_t handle) const;
    std::string_view keyAt(std::uint64_t handle) const;
    std::uint64_t allocate(std::string_view key, std::string_view value, const EntryMeta& meta);
    std::pair<std::size_t, std::size_t> locate(std::string_view key) const;

    // Handles in key order, split into runs of at most kRunSize; no run is empty.
    std::vector<std::vector<std::uint64_t>> runs_;
    // Mapped directly rather than taken from the heap, so that a flushed memtable's memory goes back
    // to the system at once instead of staying in the allocator's free lists.
    struct Block {
        std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
        Block(std::size_t size);
        Block(Block&& other) noexcept : bytes(std::exchange(other.bytes, nullptr)), size(other.size) {}
        Block& operator=(Block&&) = delete;
        ~Block();
    };
    // A handle is (block << 32) | offset.
    std::vector<Block> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockSize_ = 0;
    std::size_t blockBytes_ = 0;
    std::size_t count_ = 0;
};

class Memtable {
public:
    // Adds the entry or replaces the key's value and EntryMeta.
    void insert(std::string_view key, std::string_view value, const EntryMeta& meta);
    // Replay from journals: keeps whichever version of the key is newer, so journals replayed in any
    // order give the newest version (equal versions: the later record wins).
    void insertIfNotOlder(std::string_view key, std::string_view value, const EntryMeta& meta);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::size_t bytes() const { return entries_.bytes(); }
    const MemtableMap& entries() const { return entries_; }
    // The smallest version ever inserted (max when empty): nothing older than it is held here.
    std::uint64_t minVersion() const { return minVersion_; }
    // Takes the whole map out, leaving the memtable empty.
    MemtableMap take();

private:
    MemtableMap entries_;
    std::uint64_t minVersion_ = std::numeric_limits<std::uint64_t>::max();
};

// What the text blocks of one memtable may grow to before it is rotated, whatever its entry count.
inline constexpr std::size_t kMemtableByteLimit = 32 * 1024 * 1024;

// A memtable taken out by rotation, waiting to be written as Segment `number`. Readers still see it
// until its Segment is published; a failed flush leaves it here to be tried again.
struct FrozenMemtable {
    MemtableMap entries;
    std::uint64_t number = 0;
    // The journals that hold its records; deleted once its Segment is published.
    std::vector<std::string> journalPaths;
    std::uint64_t minVersion = std::numeric_limits<std::uint64_t>::max();
    // Set by the first flush of it. A number names one attempt only: a flush tried again takes a new
    // one, so that nothing a failed attempt left under its number (files it could not remove, their
    // removal marker) ever meets the files of the Segment committed later.
    mutable std::atomic<bool> flushTried{false};
};

}  // namespace qel::kestrin
