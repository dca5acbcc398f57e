/*
 * Keeps an in-memory table of names, grouped by root and folder, in step with an entry store on
 * disk. KestrinStore writes to the engine first and to the table after, so a failed write leaves
 * the table as it was; reloadNames rebuilds the table from a full listing. A LocationEntry packs
 * the names of one folder into a shared arena with fixed-size records, and RootNames keeps a
 * summary per folder that points into those buffers. Whatever changes a LocationEntry must
 * therefore be followed by refresh. mutex_ guards the table and engineMutex_ the engine pointer.
 */
#include "Names.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "Scope.h"

namespace qel::varnel {

namespace {

// Below this many names a folder is scanned without a hash index. The index is dropped only under
// half of it, so a folder that hovers around 32 names does not build and free one repeatedly.
constexpr std::size_t kIndexThreshold = 32;

// Expects a component that is already folded, and matches it whole: "build" counts, "builds" does
// not.
bool isNoiseName(std::string_view folded) {
    static const char* const kNoise[] = {"tmp",  "log",   "obj",   "bin",    "out",    "temp",   "logs",   "pods",
                                         "dist", "cache", "build", "caches", "vendor", "target", "coverage", "artifacts"};
    return std::any_of(std::begin(kNoise), std::end(kNoise), [&](const char* n) { return folded == n; });
}

// The largest value that still fits is 18446744073709 seconds; anything above becomes UINT64_MAX
// instead of wrapping round to a small time.
std::uint64_t saturatingMicros(std::uint64_t seconds) {
    return seconds > UINT64_MAX / 1000000 ? UINT64_MAX : seconds * 1000000;
}

// True when `location` is `prefix` or lies below it, compared with `fold` applied to both.
template <class Fold>
bool underPrefix(std::string_view location, std::string_view prefix, Fold fold) {
    if (location.size() < prefix.size()) return false;
    if (fold(location.substr(0, prefix.size())) != fold(prefix)) return false;
    // The match must end at a component boundary: "a/b" covers "a/b" and "a/b/c" but not "a/bc".
    return location.size() == prefix.size() || location[prefix.size()] == '/';
}

std::string exact(std::string_view text) { return std::string(text); }

// Which names of a location a lowered prefix covers: all of them (the lowered location is under
// it), only a name whose lowered form is the prefix's last component (the location is the
// prefix's folder), or none. Lowering works character by character, so the lowered path of a
// name is the lowered location, "/" and the lowered name.
struct FoldedReach {
    // When both flags are false, `name` holds the one lowered name that is covered. It is a view
    // into the lowered prefix and must not outlive it.
    bool none = true;
    bool whole = false;
    std::string_view name;
};

FoldedReach foldedReach(std::string_view location, std::string_view lowPrefix) {
    std::string lowered;
    std::string_view low = location;
    // A location with no capitals and no bytes above ASCII is used as it stands, which saves a
    // string per folder. `lowered` is declared outside the block because `low` may point into it.
    if (std::any_of(location.begin(), location.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z'); })) {
        lowered = lowerName(location);
        low = lowered;
    }
    FoldedReach reach;
    std::size_t common = std::min(low.size(), lowPrefix.size());
    if (low.compare(0, common, lowPrefix.substr(0, common)) != 0) return reach;
    // The location is at least as long as the prefix: for "a/b", the location "a/b/c" is covered
    // whole and "a/bc" not at all.
    if (low.size() >= lowPrefix.size()) {
        reach.whole = low.size() == lowPrefix.size() || low[lowPrefix.size()] == '/';
        reach.none = !reach.whole;
        return reach;
    }
    if (lowPrefix[low.size()] != '/') return reach;
    std::string_view rest = lowPrefix.substr(low.size() + 1);
    // A name holds no slash, so a prefix that goes more than one level below this folder cannot
    // end at one of its names. For "a/b/c", the location "a/b" yields the name "c", while "a"
    // leaves "b/c" and is not reached.
    if (rest.find('/') != std::string_view::npos) return reach;
    reach.none = false;
    reach.name = rest;
    return reach;
}

// The store's full listing, gathered before the table is made, so that every location is made once
// at its final size: a table grown name by name leaves freed buffers between the live ones, and
// the process keeps those pages.
class Listing {
public:
    void add(const StoredName& entry) {
        // The last root is tried first because runs of entries with the same root then skip the
        // search.
        if (roots_.empty() || roots_[lastRoot_] != entry.value) {
            auto it = std::find(roots_.begin(), roots_.end(), entry.value);
            lastRoot_ = static_cast<std::size_t>(it - roots_.begin());
            if (it == roots_.end()) roots_.push_back(entry.value);
        }
        if (entry.key.size() > UINT32_MAX) throw std::length_error("display path too long");
        // Keys are joined without separators; the lengths in items_ are what cuts them apart
        // again, so both must grow together and in the same order.
        keys_.append(entry.key);
        // The store holds microseconds and the table whole seconds: 1500000 becomes 1.
        items_.push_back({entry.modifiedUs / 1000000, static_cast<std::uint32_t>(lastRoot_),
                          static_cast<std::uint32_t>(entry.key.size())});
    }

    // Goes over the items twice: the first pass counts names and bytes per folder, the second puts
    // the names into buffers reserved at those sizes. The keys of `sizes` are views into keys_,
    // which must not change meanwhile.
    NamesTable build() const {
        struct Sizes {
            std::size_t names = 0;
            std::size_t bytes = 0;
            std::size_t folded = 0;
            // Set between the passes, so the second one reaches the folder without another lookup
            // in the table.
            LocationEntry* entry = nullptr;
        };
        std::vector<std::unordered_map<std::string_view, Sizes>> sizes(roots_.size());
        forEach([&](std::uint32_t root, std::string_view location, std::string_view name, std::uint64_t) {
            Sizes& s = sizes[root][location];
            ++s.names;
            s.bytes += LocationEntry::storedBytes(name);
            if (!isAsciiText(name)) ++s.folded;
        });
        NamesTable table;
        table.roots.reserve(roots_.size());
        for (std::size_t r = 0; r < roots_.size(); ++r) {
            RootNames& root = table.roots.emplace_back(RootNames{roots_[r], {}, {}});
            root.locations.reserve(sizes[r].size());
            root.summaries.reserve(sizes[r].size());
            for (auto& [location, s] : sizes[r]) {
                LocationEntry& entry = root.findOrAdd(location)->second;
                entry.reserve(s.names, s.bytes, s.folded);
                s.entry = &entry;
            }
        }
        forEach([&](std::uint32_t root, std::string_view location, std::string_view name, std::uint64_t modified) {
            sizes[root][location].entry->put(name, modified);
        });
        for (RootNames& root : table.roots) {
            // put went straight to the entries, so the summaries still describe them as empty
            // until this refresh.
            for (const auto& [key, entry] : root.locations) root.refresh(entry);
            root.orderSummaries();
        }
        return table;
    }

private:
    struct Item {
        std::uint64_t modified;
        std::uint32_t root;
        std::uint32_t keyLength;
    };

    template <class F>
    void forEach(F&& each) const {
        // No offsets are stored: each item's start is the sum of the lengths before it, so the
        // walk has to begin at the first item.
        std::size_t offset = 0;
        for (const Item& item : items_) {
            std::string_view key(keys_.data() + offset, item.keyLength);
            offset += item.keyLength;
            auto [location, name] = splitDisplayPath(key);
            each(item.root, location, name, item.modified);
        }
    }

    std::vector<std::string> roots_;
    std::size_t lastRoot_ = 0;
    std::string keys_;
    std::vector<Item> items_;
};

}  // namespace

static_assert(sizeof(LocationEntry::Record) == 24, "a name's record is read for every name of every query");

// The slot number lies in the arena right behind the name, at any alignment, hence the memcpy.
// Valid only for a record with kFoldedFlag; otherwise these bytes belong to something else.
std::uint32_t LocationEntry::slotOf(const Record& r) const {
    std::uint32_t slot;
    std::memcpy(&slot, arena_.data() + r.offset + (r.length & kLengthMask), sizeof slot);
    return slot;
}



std::string_view LocationEntry::nameAt(std::size_t i) const {
    const Record& r = records_[i];
    return nameOf(r);
}

// The view points into the arena and the folded texts, so it must not be used after a put, erase
// or compact of this entry.
NameView LocationEntry::at(std::size_t i) const {
    const Record& r = records_[i];
    NameView view{nameOf(r), timeOf(r), r.charMask, nullptr};
    if ((r.length & kFoldedFlag) != 0) view.folded = &foldedSlots_->texts[slotOf(r)];
    return view;
}

std::size_t LocationEntry::probeStart(std::string_view name) const {
    // Any table size: the hash scaled onto it by a multiply.
    auto hash = static_cast<unsigned __int128>(std::hash<std::string_view>{}(name));
    // Takes the high half of the 128-bit product, which is below the table size: with 43 slots, a
    // hash of 2^63 gives slot 21.
    return static_cast<std::size_t>((hash * slots_.size()) >> 64);
}

std::size_t LocationEntry::nextSlot(std::size_t s) const { return s + 1 == slots_.size() ? 0 : s + 1; }

// The position returned holds until the next erase, which moves the last record into the gap.
std::optional<std::size_t> LocationEntry::find(std::string_view name) const {
    if (slots_.empty()) {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if ((records_[i].length & kLengthMask) == name.size() && nameAt(i) == name) return i;
        }
        return std::nullopt;
    }
    // Ends at an empty slot when the name is absent, so the table must not fill up; rebuildIndex
    // leaves at least one slot free and put grows the table past three quarters.
    for (std::size_t s = probeStart(name);; s = nextSlot(s)) {
        // A slot holds the record's position plus one, which leaves zero to mean empty.
        std::uint32_t v = slots_[s];
        if (v == 0) return std::nullopt;
        if (nameAt(v - 1) == name) return v - 1;
    }
}

// The record must already be in records_, since its name is read for the hash, and must not be
// indexed yet: nothing here looks for a duplicate.
void LocationEntry::indexInsert(std::uint32_t record) {
    std::size_t s = probeStart(nameAt(record));
    while (slots_[s] != 0) s = nextSlot(s);
    slots_[s] = record + 1;
}

// Linear probing deletion: later entries of the run move back into the hole unless their home
// slot lies cyclically after the hole and not after them.
void LocationEntry::indexErase(std::uint32_t record) {
    std::size_t hole = probeStart(nameAt(record));
    while (slots_[hole] != record + 1) hole = nextSlot(hole);
    for (std::size_t j = nextSlot(hole); slots_[j] != 0; j = nextSlot(j)) {
        std::size_t home = probeStart(nameAt(slots_[j] - 1));
        // With the hole at 5 and an entry at 7, a home of 6 stays, while a home of 5 moves, as a
        // search from 5 would stop at the hole. The second form covers runs that wrap: hole 41,
        // entry at 1, home 42 stays.
        bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = 0;
}

// Points the slot of record `from` at `to`. It finds the slot by the name still stored at `from`,
// so it has to run before the record is moved.
void LocationEntry::indexRename(std::uint32_t from, std::uint32_t to) {
    std::size_t s = probeStart(nameAt(from));
    while (slots_[s] != from + 1) s = nextSlot(s);
    slots_[s] = to + 1;
}

// A table of `capacity` slots (at least one more than the names) holding every record.
void LocationEntry::rebuildIndex(std::size_t capacity) {
    // A capacity of 0 asks for no index, and is granted only while the names are few enough to
    // scan.
    if (records_.size() < kIndexThreshold && capacity == 0) {
        std::vector<std::uint32_t>().swap(slots_);
        return;
    }
    capacity = std::max(capacity, records_.size() + 1);
    // Swapping with a new vector frees the old buffer, which an assign could keep.
    std::vector<std::uint32_t>(capacity, 0).swap(slots_);
    for (std::uint32_t i = 0; i < records_.size(); ++i) indexInsert(i);
}

void LocationEntry::reserve(std::size_t names, std::size_t nameBytes, std::size_t foldedNames) {
    records_.reserve(names);
    heads_.reserve(names);
    arena_.reserve(nameBytes);
    if (foldedNames > 0) {
        if (!foldedSlots_) foldedSlots_ = std::make_unique<FoldedSlots>();
        foldedSlots_->texts.reserve(foldedNames);
    }
    // A load of three quarters once every reserved name is in.
    if (names >= kIndexThreshold) rebuildIndex(names + names / 3 + 1);
}

// The arena bytes put uses for a name, except for the 8 more that a wide time takes; an arena
// reserved by this sum may still grow for those.
std::size_t LocationEntry::storedBytes(std::string_view name) {
    return name.size() + (isAsciiText(name) ? 0 : sizeof(std::uint32_t));
}

// Adds the name or changes its time. `name` must not point into this entry's own arena, because
// the erase below may free it. Buffers may move, so the caller has to refresh the summary.
void LocationEntry::put(std::string_view name, std::uint64_t modified) {
    const bool wide = modified >= kWideTime;
    if (auto existing = find(name)) {
        // The masks and the folded form follow from the name alone; a time of the other width
        // takes a new record.
        Record& r = records_[*existing];
        if (!wide && (r.length & kWideTimeFlag) == 0) {
            r.modified = static_cast<std::uint32_t>(modified);
            // newest_ only rises here, even when this file's time went back. Like the masks after
            // an erase, it may overstate what the entry holds until compact works it out again.
            newest_ = std::max(newest_, modified);
            return;
        }
        erase(name);
    }
    std::optional<FoldedText> folded;
    if (!isAsciiText(name)) folded = foldText(name);
    const std::size_t extra = (folded ? sizeof(std::uint32_t) : 0) + (wide ? sizeof(std::uint64_t) : 0);
    // Offsets are 32 bits wide and an index slot stores position plus one, so both must stay
    // within that range.
    if (name.size() > kLengthMask || arena_.size() + name.size() + extra > UINT32_MAX || records_.size() >= UINT32_MAX - 1) {
        throw std::length_error("too many names in one folder");
    }
    const std::string_view ascii = folded ? std::string_view(folded->text) : name;
    const bool asciiText = isAsciiText(ascii);
    // All bits set means the pairs are unknown, so the mask rules nothing out.
    const std::uint64_t pairs = asciiText ? asciiPairMask(ascii) : ~std::uint64_t{0};
    unsigned char head = 0;
    if (asciiText) {
        auto first = std::find_if_not(ascii.begin(), ascii.end(), isSeparatorByte);
        // Adding 32 lowers an ASCII capital: 'R' (82) becomes 'r' (114). The head stays 0 when the
        // text is not ASCII or holds nothing but separators.
        if (first != ascii.end()) head = static_cast<unsigned char>(*first >= 'A' && *first <= 'Z' ? *first + 32 : *first);
    }
    // The 64-bit pair mask is folded onto 32 bits, so bits 8 and 40 share bit 8: a test against it
    // must fold its own mask alike, and can match too much but not too little. The offset is the
    // arena's size before the name is appended.
    Record r{nameCharMask(name, folded ? &*folded : nullptr), wide ? kWideTime : static_cast<std::uint32_t>(modified),
             static_cast<std::uint32_t>(pairs | (pairs >> 32)), static_cast<std::uint32_t>(arena_.size()),
             static_cast<std::uint32_t>(name.size()) | (std::uint32_t{head} << kHeadShift)};
    arena_.append(name);
    if (folded) {
        if (!foldedSlots_) foldedSlots_ = std::make_unique<FoldedSlots>();
        std::uint32_t slot;
        // A slot given up by erase is taken again before the list of texts grows.
        if (!foldedSlots_->free.empty()) {
            slot = foldedSlots_->free.back();
            foldedSlots_->free.pop_back();
            foldedSlots_->texts[slot] = std::move(*folded);
        } else {
            slot = static_cast<std::uint32_t>(foldedSlots_->texts.size());
            foldedSlots_->texts.push_back(std::move(*folded));
        }
        r.length |= kFoldedFlag;
        arena_.append(reinterpret_cast<const char*>(&slot), sizeof slot);
    }
    // The order in the arena is name, folded slot, wide time. compactArena writes the same order,
    // and a change must be made in both.
    if (wide) {
        r.length |= kWideTimeFlag;
        arena_.append(reinterpret_cast<const char*>(&modified), sizeof modified);
    }
    records_.push_back(r);
    heads_.push_back(static_cast<char>(head));
    namesMask_ |= r.charMask;
    headsMask_ |= headBit(static_cast<unsigned char>(headOf(r)));
    newest_ = std::max(newest_, modified);
    // The first index is made at 32 names with 64 slots; the 49th name passes three quarters and
    // gives 98. A rebuild takes in the new record itself, so only the last branch inserts it.
    if (slots_.empty()) {
        if (records_.size() >= kIndexThreshold) rebuildIndex(2 * records_.size());
    } else if (4 * records_.size() > 3 * slots_.size()) {
        rebuildIndex(2 * records_.size());
    } else {
        indexInsert(static_cast<std::uint32_t>(records_.size() - 1));
    }
}

// Fills the gap with the last record, so the order of names is not kept. Returns false when the
// name is absent.
bool LocationEntry::erase(std::string_view name) {
    auto found = find(name);
    if (!found) return false;
    const auto i = static_cast<std::uint32_t>(*found);
    const auto last = static_cast<std::uint32_t>(records_.size() - 1);
    // A copy, because records_[i] is overwritten further down.
    const Record r = records_[i];
    // The name's bytes stay in the arena and are only counted as dead; compactArena reclaims them
    // later.
    deadBytes_ += extentOf(r);
    if ((r.length & kFoldedFlag) != 0) {
        std::uint32_t slot = slotOf(r);
        foldedSlots_->texts[slot] = FoldedText{};
        foldedSlots_->free.push_back(slot);
    }
    // The index is changed while both records are still in place, since it hashes their names. The
    // erase comes before the rename: otherwise two slots would hold i + 1.
    if (!slots_.empty()) {
        indexErase(i);
        if (i != last) indexRename(last, i);
    }
    records_[i] = records_[last];
    records_.pop_back();
    heads_[i] = heads_[last];
    heads_.pop_back();
    // An emptied entry gives its buffers back and starts over with exact masks.
    if (records_.empty()) {
        std::vector<Record>().swap(records_);
        std::string().swap(heads_);
        std::string().swap(arena_);
        std::vector<std::uint32_t>().swap(slots_);
        foldedSlots_.reset();
        deadBytes_ = 0;
        namesMask_ = 0;
        headsMask_ = 0;
        newest_ = 0;
        return true;
    }
    if (!slots_.empty() && records_.size() < kIndexThreshold / 2) {
        rebuildIndex(0);
    } else if (!slots_.empty() && 8 * records_.size() < slots_.size()) {
        rebuildIndex(2 * records_.size());
    }
    // Waits until more than half of the arena is dead, so the cost of copying is spread over many
    // erases.
    if (deadBytes_ > 4096 && 2 * deadBytes_ > arena_.size()) compactArena();
    return true;
}

void LocationEntry::compactArena() {
    std::string fresh;
    fresh.reserve(arena_.size() - deadBytes_);
    std::unique_ptr<FoldedSlots> freshSlots;
    // Records keep their positions and only their offsets change, so the index stays valid without
    // a rebuild.
    for (Record& r : records_) {
        auto offset = static_cast<std::uint32_t>(fresh.size());
        fresh.append(arena_, r.offset, r.length & kLengthMask);
        if ((r.length & kFoldedFlag) != 0) {
            if (!freshSlots) freshSlots = std::make_unique<FoldedSlots>();
            auto slot = static_cast<std::uint32_t>(freshSlots->texts.size());
            // Folded texts are numbered afresh in record order, which leaves the free slots
            // behind.
            freshSlots->texts.push_back(std::move(foldedSlots_->texts[slotOf(r)]));
            fresh.append(reinterpret_cast<const char*>(&slot), sizeof slot);
        }
        if ((r.length & kWideTimeFlag) != 0) {
            std::uint64_t time = timeOf(r);
            fresh.append(reinterpret_cast<const char*>(&time), sizeof time);
        }
        // Set last: slotOf and timeOf above still read the old arena through the old offset.
        r.offset = offset;
    }
    arena_.swap(fresh);
    foldedSlots_ = std::move(freshSlots);
    deadBytes_ = 0;
}

void LocationEntry::compact() {
    if (deadBytes_ > 0 || (foldedSlots_ && !foldedSlots_->free.empty())) {
        compactArena();
    } else {
        arena_.shrink_to_fit();
    }
    records_.shrink_to_fit();
    heads_.shrink_to_fit();
    if (foldedSlots_) foldedSlots_->texts.shrink_to_fit();
    // Erases leave bits and times of names that are gone, so the masks and newest_ are gathered
    // again from the records that remain.
    namesMask_ = 0;
    headsMask_ = 0;
    newest_ = 0;
    for (const Record& r : records_) {
        namesMask_ |= r.charMask;
        headsMask_ |= headBit(static_cast<unsigned char>(headOf(r)));
        newest_ = std::max(newest_, timeOf(r));
    }
    if (!slots_.empty()) rebuildIndex(records_.size() + records_.size() / 3 + 1);
}

std::size_t NamesTable::nameCount() const {
    std::size_t count = 0;
    for (const RootNames& r : roots) {
        for (const auto& [key, location] : r.locations) count += location.size();
    }
    return count;
}

void NamesTable::compact() {
    for (RootNames& r : roots) {
        for (auto& [key, location] : r.locations) {
            location.compact();
            // Compacting moves the buffers that the summary points to.
            r.refresh(location);
        }
    }
}

// Returns the folder's entry, making it and its summary together when absent. The summary keeps
// the addresses of the map's key and value, so these must not move while the folder exists.
RootNames::Iterator RootNames::findOrAdd(std::string_view key) {
    auto it = locations.find(std::string(key));
    if (it != locations.end()) return it;
    it = locations.emplace(std::string(key), makeLocation(key)).first;
    if (summaries.size() >= UINT32_MAX) throw std::length_error("too many folders");
    it->second.summaryIndex = static_cast<std::uint32_t>(summaries.size());
    LocationEntry& e = it->second;
    // What follows from the folder's path is set here once; the null pointers and the name count
    // are filled in by the refresh below. The new summary goes to the end, whatever its depth.
    summaries.push_back({&it->first, &e, nullptr, nullptr, nullptr, isAsciiText(e.folded) ? asciiPairMask(e.folded) : ~std::uint64_t{0},
                         e.charMask, e.namesMask(), e.headsMask(), e.newest(), 0, e.depth, e.noisy, e.hidden});
    refresh(e);
    return it;
}

// Copies what a change of names can alter, including the raw buffer pointers, which would dangle
// after a put or erase that reallocates.
void RootNames::refresh(const LocationEntry& entry) {
    LocationSummary& s = summaries[entry.summaryIndex];
    s.namesMask = entry.namesMask();
    s.headsMask = entry.headsMask();
    s.newest = entry.newest();
    s.names = static_cast<std::uint32_t>(std::min<std::size_t>(entry.size(), UINT32_MAX));
    s.records = entry.records();
    s.arena = entry.arena();
    s.heads = entry.heads();
}

void RootNames::orderSummaries() {
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const LocationSummary& a, const LocationSummary& b) { return a.depth < b.depth; });
    // Sorting moved the summaries, so each entry is told its new position; refresh and erase rely
    // on it.
    for (std::uint32_t i = 0; i < summaries.size(); ++i) summaries[i].entry->summaryIndex = i;
}

// Moves the last summary into the gap: of five, erasing number 1 puts number 4 there. This can
// break the depth order that orderSummaries made. The iterator returned lets a loop over the
// folders go on.
RootNames::Iterator RootNames::erase(Iterator it) {
    const std::uint32_t index = it->second.summaryIndex;
    if (index + 1 != summaries.size()) {
        summaries[index] = summaries.back();
        summaries[index].entry->summaryIndex = index;
    }
    summaries.pop_back();
    return locations.erase(it);
}

// "a/b/c" gives "a/b" and "c"; a path without a slash gives an empty location. Both parts are
// views into the argument.
std::pair<std::string_view, std::string_view> splitDisplayPath(std::string_view displayPath) {
    std::size_t slash = displayPath.rfind('/');
    if (slash == std::string_view::npos) return {std::string_view(), displayPath};
    return {displayPath.substr(0, slash), displayPath.substr(slash + 1)};
}

// Derives the folded path, depth and flags from the path alone, with no names yet. "/src/.git"
// loses its leading slash, gets depth 2 and is hidden.
LocationEntry makeLocation(std::string_view location) {
    LocationEntry entry;
    while (!location.empty() && location.front() == '/') location.remove_prefix(1);
    if (location.empty()) return entry;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = location.find('/', start);
        std::string_view component =
            location.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        std::string folded = encodeUtf8(decodeQueryChars(component));
        if (count > 0) entry.folded += '/';
        entry.folded += folded;
        if (isNoiseName(folded)) entry.noisy = true;
        if (!component.empty() && component.front() == '.') entry.hidden = true;
        ++count;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // Depth is kept in 16 bits and stops at 65535 rather than wrapping.
    entry.depth = static_cast<std::uint16_t>(std::min<std::size_t>(count, 65535));
    entry.charMask = charMaskOf(decodeUtf8(entry.folded));
    return entry;
}

void buildNameEntries(NamesTable& table, const WalkedFile& file) {
    auto [location, name] = splitDisplayPath(file.displayPath);
    RootNames* root = nullptr;
    for (RootNames& r : table.roots) {
        if (r.root == file.root) {
            root = &r;
            break;
        }
    }
    if (root == nullptr) {
        table.roots.push_back(RootNames{file.root, {}, {}});
        // Taken after the push_back, which may have moved the other roots.
        root = &table.roots.back();
    }
    auto it = root->findOrAdd(location);
    it->second.put(name, file.modified);
    root->refresh(it->second);
}

// Nothing is listed here: names already in the engine appear in the table only after reloadNames.
KestrinStore::KestrinStore(std::unique_ptr<EntryStore> engine, std::string dir)
    : engine_(std::move(engine)), dir_(std::move(dir)) {}

std::optional<std::string> KestrinStore::engineMissing() const { return std::string("the store is closed"); }

std::optional<std::string> KestrinStore::upsertBatch(std::vector<WalkedFile> batch) {
    {
        // Shared, so that several calls can use the engine at once; releaseEngine alone takes it
        // exclusively. The block ends before mutex_ is taken, so readers of the table do not wait
        // for the engine's write.
        std::shared_lock engineLock(engineMutex_);
        if (!engine_) return engineMissing();
        std::vector<StoredName> entries;
        entries.reserve(batch.size());
        for (const WalkedFile& file : batch) entries.push_back({file.displayPath, file.root, saturatingMicros(file.modified)});
        if (auto failed = engine_->insert(std::move(entries))) return failed;
    }
    std::unique_lock lock(mutex_);
    for (const WalkedFile& file : batch) buildNameEntries(table_, file);
    return std::nullopt;
}

bool KestrinStore::containsEntry(std::string_view root, std::string_view displayPath) const {
    std::shared_lock lock(mutex_);
    auto [location, name] = splitDisplayPath(displayPath);
    for (const RootNames& r : table_.roots) {
        if (r.root != root) continue;
        auto it = r.locations.find(std::string(location));
        return it != r.locations.end() && it->second.find(name).has_value();
    }
    return false;
}

std::variant<bool, std::string> KestrinStore::removeEntry(std::string_view root, std::string_view displayPath) {
    // The engine removes by path alone, without the root, so this check keeps a call with the
    // wrong root from deleting another root's entry.
    if (!containsEntry(root, displayPath)) return false;
    {
        std::shared_lock engineLock(engineMutex_);
        if (!engine_) return *engineMissing();
        if (auto failed = engine_->remove(displayPath)) return *failed;
    }
    std::unique_lock lock(mutex_);
    auto [location, name] = splitDisplayPath(displayPath);
    for (RootNames& r : table_.roots) {
        if (r.root != root) continue;
        // Looked up again, because no lock was held on the table during the engine's remove and
        // the folder may be gone by now.
        auto it = r.locations.find(std::string(location));
        if (it == r.locations.end()) return false;
        bool removed = it->second.erase(name);
        if (it->second.empty()) {
            r.erase(it);
        } else {
            r.refresh(it->second);
        }
        return removed;
    }
    return false;
}

// Works in three steps: finds the matches and the files to write again under a shared lock,
// changes the engine, then removes from the table under the exclusive lock. `displayPath` may name
// a file, a folder or both.
std::variant<bool, std::string> KestrinStore::removeSubtree(std::string_view root, std::string_view displayPath) {
    // The engine's prefix tombstone ignores case; the table and its files are matched exactly, and
    // the files the tombstone would wrongly hide (another case of the same path) are written again.
    auto [dir, leaf] = splitDisplayPath(displayPath);
    const std::string lowPrefix = lowerName(displayPath);
    bool found = false;
    std::vector<StoredName> rewrite;
    std::vector<WalkedFile> rewriteFiles;
    {
        std::shared_lock lock(mutex_);
        const RootNames* r = nullptr;
        for (const RootNames& candidate : table_.roots) {
            if (candidate.root == root) r = &candidate;
        }
        if (r == nullptr) return false;
        // Only the locations the lowered prefix reaches have their names read.
        for (const auto& [location, entry] : r->locations) {
            if (underPrefix(location, displayPath, exact)) {
                found = true;
                continue;
            }
            const FoldedReach reach = foldedReach(location, lowPrefix);
            // The parent folder is read even when the lowered prefix does not reach it, because
            // the path may be a file in it.
            if (reach.none && location != dir) continue;
            for (std::size_t i = 0; i < entry.size(); ++i) {
                NameView name = entry.at(i);
                if (location == dir && name.name == leaf) {
                    found = true;
                    continue;
                }
                if (reach.none) continue;
                // Removing "src/Foo" must keep a file "src/foo": its lowered name equals the last
                // component, so it is written again, while "src/bar" is passed over.
                if (!reach.whole && lowerName(name.name) != reach.name) continue;
                std::string full = location + "/" + std::string(name.name);
                rewrite.push_back({full, std::string(root), saturatingMicros(name.modified)});
                rewriteFiles.push_back({std::string(root), full, name.modified});
            }
        }
    }
    if (!found) return false;
    {
        std::shared_lock engineLock(engineMutex_);
        if (!engine_) return *engineMissing();
        // The prefix goes first: the other way round, the tombstone would hide the files just
        // written again. A failure returns before the table is touched.
        if (auto failed = engine_->removePrefix(std::string(root), displayPath)) return *failed;
        if (!rewrite.empty()) {
            if (auto failed = engine_->insert(std::move(rewrite))) return *failed;
        }
    }
    std::unique_lock lock(mutex_);
    bool removed = false;
    for (RootNames& r : table_.roots) {
        if (r.root != root) continue;
        for (auto it = r.locations.begin(); it != r.locations.end();) {
            if (underPrefix(it->first, displayPath, exact)) {
                it = r.erase(it);
                removed = true;
                continue;
            }
            // The erase is part of the condition, so a parent folder without this name is left as
            // it is and needs no refresh.
            if (it->first == dir && it->second.erase(leaf)) {
                removed = true;
                if (it->second.empty()) {
                    it = r.erase(it);
                    continue;
                }
                r.refresh(it->second);
            }
            ++it;
        }
    }
    return removed;
}

std::optional<std::string> KestrinStore::sync() {
    std::shared_lock engineLock(engineMutex_);
    if (!engine_) return engineMissing();
    return engine_->sync();
}

std::optional<std::string> KestrinStore::flush() {
    std::shared_lock engineLock(engineMutex_);
    if (!engine_) return engineMissing();
    // The journal is synced first, and a failure there is returned without waiting for the flush.
    if (auto failed = engine_->sync()) return failed;
    return engine_->flush();
}

std::optional<std::string> KestrinStore::reloadNames() {
    std::optional<std::string> failed;
    {
        std::unique_lock lock(mutex_);
        // The old table is dropped before the listing is gathered, so the two do not take memory
        // together. Readers wait on mutex_ meanwhile, and after a failed listing the table stays
        // empty.
        table_ = NamesTable{};
        // Both locks are held here, mutex_ first. Code that took them the other way round could
        // deadlock with this.
        std::shared_lock engineLock(engineMutex_);
        if (!engine_) return engineMissing();
        Listing listing;
        failed = engine_->listAll([&](const StoredName& entry) { listing.add(entry); });
        if (!failed) table_ = listing.build();
    }
    // The old table and the listing are gone: give their pages back to the system.
    ::malloc_trim(0);
    return failed;
}

// Waits for engine calls in progress, then closes it. Later writes and syncs get the closed text,
// while containsEntry still answers from the table.
void KestrinStore::releaseEngine() {
    std::unique_lock engineLock(engineMutex_);
    engine_.reset();
}

}  // namespace qel::varnel
