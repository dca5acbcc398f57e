#pragma once
// The in-memory write buffer: the newest value and EntryMeta of each key, in byte order of the keys.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "Common.h"

namespace qel::kestrin {

struct MemtableValue {
    std::string value;
    EntryMeta meta;
};

using MemtableMap = std::map<std::string, MemtableValue, std::less<>>;

class Memtable {
public:
    // Adds the entry or replaces the key's value and EntryMeta.
    void insert(std::string key, std::string value, const EntryMeta& meta);
    // Replay from journals: keeps whichever version of the key is newer, so journals replayed in any
    // order give the newest version (equal versions: the later record wins).
    void insertIfNotOlder(std::string key, std::string value, const EntryMeta& meta);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const MemtableMap& entries() const { return entries_; }
    // The smallest version ever inserted (max when empty): nothing older than it is held here.
    std::uint64_t minVersion() const { return minVersion_; }
    // Takes the whole map out, leaving the memtable empty.
    MemtableMap take();

private:
    MemtableMap entries_;
    std::uint64_t minVersion_ = std::numeric_limits<std::uint64_t>::max();
};

// A memtable taken out by rotation, waiting to be written as Segment `number`. Readers still see it
// until its Segment is published; a failed flush leaves it here to be tried again.
struct FrozenMemtable {
    MemtableMap entries;
    std::uint64_t number = 0;
    std::string journalPath;
    std::uint64_t minVersion = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace qel::kestrin
