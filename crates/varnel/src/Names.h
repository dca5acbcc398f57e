#pragma once
// Every indexed file in two forms: one store entry (key the display path, value the root text,
// modification time in microseconds) in the engine, and the in-memory NamesTable the search reads:
// per root, a map of locations (the display path's directory), each holding its names in flat
// arrays with their masks and, for non-ASCII names, the folded form.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Fold.h"
#include "Walk.h"

namespace qel::varnel {

// One name of a location as readers see it; views stay valid while the table is not written.
struct NameView {
    std::string_view name;
    std::uint64_t modified = 0;
    std::uint64_t charMask = 0;
    const FoldedText* folded = nullptr;  // none for ASCII names
};

// A location's names in flat arrays: a 24-byte record per name, the names' bytes in one arena,
// and, once the location holds many names, an open-addressing index of record numbers. Folded
// forms (non-ASCII names only) sit in slots whose number follows the name's bytes in the arena.
class LocationEntry {
public:
    std::string folded;
    std::uint64_t charMask = 0;
    std::uint16_t depth = 0;
    bool noisy = false;
    bool hidden = false;

    // A name's record as the search reads it.
    struct Record {
        std::uint64_t charMask;
        std::uint32_t modified;  // kWideTime: the time follows the name (and its slot) in the arena
        std::uint32_t pairMask;  // asciiPairMask of the name (or its folded name), folded to 32 bits; all bits when not ASCII
        std::uint32_t offset;    // into the arena
        std::uint32_t length;    // the name's bytes, with the flags below
    };
    static constexpr std::uint32_t kFoldedFlag = 0x80000000u;  // a folded-slot number follows the name
    static constexpr std::uint32_t kWideTimeFlag = 0x40000000u;
    // Bits 22-29: the first byte of the name (or its folded name) that is not a separator, ASCII
    // letters lowered; 0 when not ASCII or none.
    static constexpr std::uint32_t kHeadShift = 22;
    static constexpr std::uint32_t kLengthMask = 0x3FFFFFu;
    static constexpr std::uint32_t kWideTime = UINT32_MAX;

    std::size_t size() const { return records_.size(); }
    const Record* records() const { return records_.data(); }
    const char* arena() const { return arena_.data(); }
    // Each record's head byte (see kHeadShift), in record order: a pass over the heads alone
    // finds the names that can begin with a letter without reading their records.
    const char* heads() const { return heads_.data(); }
    // A record's name and time, given its location's arena.
    static std::string_view nameIn(const char* arena, const Record& r) { return std::string_view(arena + r.offset, r.length & kLengthMask); }
    static std::uint64_t timeIn(const char* arena, const Record& r) {
        if ((r.length & kWideTimeFlag) == 0) return r.modified;
        std::uint64_t time;
        std::memcpy(&time, arena + r.offset + extentOf(r) - sizeof time, sizeof time);
        return time;
    }
    std::string_view nameOf(const Record& r) const { return nameIn(arena_.data(), r); }
    static char headOf(const Record& r) { return static_cast<char>((r.length >> kHeadShift) & 0xFF); }
    std::uint64_t timeOf(const Record& r) const { return timeIn(arena_.data(), r); }
    const FoldedText* foldedOf(const Record& r) const {
        return (r.length & kFoldedFlag) != 0 ? &foldedSlots_->texts[slotOf(r)] : nullptr;
    }
    // Every name's mask ORed together, and the newest time: bounds for skipping the location
    // whole. Removals leave them as they were (still bounds); compact() makes them exact again.
    std::uint64_t namesMask() const { return namesMask_; }
    std::uint64_t newest() const { return newest_; }
    // headBit() of every name's head ORed together, a bound like namesMask().
    std::uint64_t headsMask() const { return headsMask_; }
    // A head's bit: letters and digits their own, other bytes shared, and a bit of its own for
    // the names whose head is unknown (0), which may begin with anything.
    static std::uint64_t headBit(unsigned char head) {
        if (head == 0) return std::uint64_t{1} << 63;
        if (head >= 'a' && head <= 'z') return std::uint64_t{1} << (head - 'a');
        if (head >= '0' && head <= '9') return std::uint64_t{1} << (26 + head - '0');
        return std::uint64_t{1} << (36 + head % 27);
    }
    // The location's place in its root's summaries; kept by RootNames.
    std::uint32_t summaryIndex = UINT32_MAX;
    bool empty() const { return records_.empty(); }
    NameView at(std::size_t i) const;
    std::string_view nameAt(std::size_t i) const;
    std::uint64_t modifiedAt(std::size_t i) const { return timeOf(records_[i]); }
    std::optional<std::size_t> find(std::string_view name) const;
    // Adds the name, or replaces its time (and masks) when present.
    void put(std::string_view name, std::uint64_t modified);
    bool erase(std::string_view name);
    // Gives back the room kept for growth and the bytes of erased names.
    void compact();
    // Room for a bulk load: the names, their bytes and how many of them are not ASCII.
    void reserve(std::size_t names, std::size_t nameBytes, std::size_t foldedNames);
    // Arena bytes a name takes.
    static std::size_t storedBytes(std::string_view name);

private:
    struct FoldedSlots {
        std::vector<FoldedText> texts;
        std::vector<std::uint32_t> free;
    };

    std::uint32_t slotOf(const Record& r) const;
    // The arena bytes of a record: its name, slot number and wide time.
    static std::size_t extentOf(const Record& r) {
        return (r.length & kLengthMask) + ((r.length & kFoldedFlag) != 0 ? sizeof(std::uint32_t) : 0) +
               ((r.length & kWideTimeFlag) != 0 ? sizeof(std::uint64_t) : 0);
    }
    std::size_t probeStart(std::string_view name) const;
    std::size_t nextSlot(std::size_t slot) const;
    void indexInsert(std::uint32_t record);
    void indexErase(std::uint32_t record);
    void indexRename(std::uint32_t from, std::uint32_t to);
    void rebuildIndex(std::size_t capacity);
    void compactArena();

    std::vector<Record> records_;
    std::string heads_;
    std::string arena_;
    std::size_t deadBytes_ = 0;            // arena bytes of erased names
    std::uint64_t namesMask_ = 0;
    std::uint64_t headsMask_ = 0;
    std::uint64_t newest_ = 0;
    std::vector<std::uint32_t> slots_;     // record number + 1, 0 free; empty for small locations
    std::unique_ptr<FoldedSlots> foldedSlots_;
};

// What the search reads of a location before its names. One flat array per root, so that a query
// passes over the locations without touching their scattered map nodes.
struct LocationSummary {
    const std::string* key;
    LocationEntry* entry;
    // The entry's names, refreshed after every change to them.
    const LocationEntry::Record* records;
    const char* arena;
    const char* heads;
    std::uint64_t pairMask;  // asciiPairMask of the folded location, all bits when not ASCII
    std::uint64_t charMask;
    std::uint64_t namesMask;
    std::uint64_t headsMask;
    std::uint64_t newest;
    std::uint32_t names;  // how many, held at UINT32_MAX
    std::uint16_t depth;
    bool noisy;
    bool hidden;
};

// The locations of one root. Writers change them through these members, which keep the summaries.
struct RootNames {
    std::string root;
    std::unordered_map<std::string, LocationEntry> locations;
    std::vector<LocationSummary> summaries;

    using Iterator = std::unordered_map<std::string, LocationEntry>::iterator;
    Iterator findOrAdd(std::string_view key);
    // After the location's names changed.
    void refresh(const LocationEntry& entry);
    Iterator erase(Iterator it);
    // Shallow locations first: their files score higher, so a search that visits them first
    // prunes the rest sooner.
    void orderSummaries();
};

struct NamesTable {
    std::vector<RootNames> roots;
    std::size_t nameCount() const;
    // Gives back growth room, after a bulk load.
    void compact();
};

// Splits a display path at its last slash.
std::pair<std::string_view, std::string_view> splitDisplayPath(std::string_view displayPath);
LocationEntry makeLocation(std::string_view location);
void buildNameEntries(NamesTable& table, const WalkedFile& file);

// One stored record as the adapter writes and lists it.
struct StoredName {
    std::string key;    // display path
    std::string value;  // root text
    std::uint64_t modifiedUs = 0;
};

// The engine behind the adapter. Failures are the engine's error text.
class EntryStore {
public:
    virtual ~EntryStore() = default;
    virtual std::optional<std::string> insert(std::vector<StoredName> entries) = 0;
    virtual std::optional<std::string> remove(std::string_view key) = 0;
    virtual std::optional<std::string> removePrefix(const std::string& valueMatch, std::string_view prefix) = 0;
    // Every live entry, in key order.
    virtual std::optional<std::string> listAll(const std::function<void(const StoredName&)>& each) = 0;
    virtual std::optional<std::string> sync() = 0;
    virtual std::optional<std::string> flush() = 0;
};

// The store handle: the engine, its directory and the names table.
class KestrinStore {
public:
    KestrinStore(std::unique_ptr<EntryStore> engine, std::string dir);

    std::optional<std::string> upsertBatch(std::vector<WalkedFile> batch);
    bool containsEntry(std::string_view root, std::string_view displayPath) const;
    // True when something was removed; the error text on failure.
    std::variant<bool, std::string> removeEntry(std::string_view root, std::string_view displayPath);
    std::variant<bool, std::string> removeSubtree(std::string_view root, std::string_view displayPath);
    template <class F>
    auto withNames(F&& reader) const {
        std::shared_lock lock(mutex_);
        return reader(table_);
    }
    std::optional<std::string> sync();
    std::optional<std::string> flush();
    std::optional<std::string> reloadNames();
    // Releases the engine (and its lock); the names table stays for queries.
    void releaseEngine();
    std::string debugText() const { return "KestrinStore { dir: \"" + dir_ + "\" }"; }

private:
    std::optional<std::string> engineMissing() const;
    mutable std::shared_mutex engineMutex_;  // guards engine_ against release
    std::unique_ptr<EntryStore> engine_;
    std::string dir_;
    mutable std::shared_mutex mutex_;
    NamesTable table_;
};

}  // namespace qel::varnel
