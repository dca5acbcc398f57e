/*
 * Keeps key-value entries sorted by key in memory. An entry's head, key and value lie packed in
 * mmap'd blocks, while runs of 64-bit handles hold the order, so an insert shifts handles and not
 * entries. Lookups and writes both start from locate; put then overwrites a record, points its
 * handle at a new one, or adds a handle. Memtable tracks the lowest version inserted and can hand
 * the whole map over.
 */
#include "Memtable.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace qel::kestrin {

namespace {

// Long enough that a block holds a thousand path-like entries, short enough that the last, partly
// used block of a memtable costs little.
constexpr std::size_t kBlockSize = 256 * 1024;
// Inserting into a run moves at most this many handles; the runs start half full after a split.
constexpr std::size_t kRunSize = 128;

}  // namespace

MemtableMap::Block::Block(std::size_t bytesWanted) : size(bytesWanted) {
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    bytes = static_cast<std::uint8_t*>(mapped);
}

MemtableMap::Block::~Block() {
    if (bytes != nullptr) ::munmap(bytes, size);
}

// The high half of a handle is the block's index and the low half the byte offset in it:
// 0x200000040 is byte 64 of block 2.
std::uint8_t* MemtableMap::recordAt(std::uint64_t handle) const {
    return blocks_[static_cast<std::size_t>(handle >> 32)].bytes + (handle & 0xFFFFFFFFu);
}

std::string_view MemtableMap::keyAt(std::uint64_t handle) const {
    const std::uint8_t* record = recordAt(handle);
    Head head;
    std::memcpy(&head, record, sizeof head);
    return {reinterpret_cast<const char*>(record + sizeof head), head.keyLength};
}

// The views point into the block itself, so a later put of the same key can change the value's
// bytes under them. The head is copied out because records are packed without padding and may be
// unaligned.
MemtableMap::value_type MemtableMap::itemAt(std::uint64_t handle) const {
    const std::uint8_t* record = recordAt(handle);
    Head head;
    std::memcpy(&head, record, sizeof head);
    const char* key = reinterpret_cast<const char*>(record + sizeof head);
    return {std::string_view(key, head.keyLength),
            MemtableValue{std::string_view(key + head.keyLength, head.valueLength), head.meta}};
}

std::uint64_t MemtableMap::allocate(std::string_view key, std::string_view value, const EntryMeta& meta) {
    std::size_t size = sizeof(Head) + key.size() + value.size();
    // The unused tail of the current block is given up, as only the last block is ever filled.
    // After a 300000-byte record in its own block no room is left, so the next record opens
    // another.
    if (blocks_.empty() || blockSize_ - blockUsed_ < size) {
        // An entry larger than a block gets a block of its own.
        blockSize_ = std::max(kBlockSize, size);
        blocks_.emplace_back(blockSize_);
        blockUsed_ = 0;
        blockBytes_ += blockSize_;
    }
    std::uint64_t handle = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | blockUsed_;
    std::uint8_t* record = blocks_.back().bytes + blockUsed_;
    Head head{meta, static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(value.size()),
              static_cast<std::uint32_t>(value.size())};
    std::memcpy(record, &head, sizeof head);
    if (!key.empty()) std::memcpy(record + sizeof head, key.data(), key.size());
    if (!value.empty()) std::memcpy(record + sizeof head + key.size(), value.data(), value.size());
    blockUsed_ += size;
    return handle;
}

// Relies on no run being empty, since it reads each run's last key. With runs [a c] [f k], "e"
// gives {1, 0} and "z" gives {2, 0}, past the last run. Whenever the run exists, the place in it
// does too, so callers may read that handle unchecked.
std::pair<std::size_t, std::size_t> MemtableMap::locate(std::string_view key) const {
    // The first run whose last key is not less than `key`, then the place in it.
    auto run = std::partition_point(runs_.begin(), runs_.end(),
                                    [&](const std::vector<std::uint64_t>& r) { return keyAt(r.back()) < key; });
    if (run == runs_.end()) return {runs_.size(), 0};
    auto at = std::partition_point(run->begin(), run->end(), [&](std::uint64_t h) { return keyAt(h) < key; });
    return {static_cast<std::size_t>(run - runs_.begin()), static_cast<std::size_t>(at - run->begin())};
}

MemtableMap::const_iterator MemtableMap::lower_bound(std::string_view key) const {
    auto [run, at] = locate(key);
    return {this, run, at};
}

MemtableMap::const_iterator MemtableMap::find(std::string_view key) const {
    auto [run, at] = locate(key);
    if (run == runs_.size() || keyAt(runs_[run][at]) != key) return end();
    return {this, run, at};
}

void MemtableMap::put(std::string_view key, std::string_view value, const EntryMeta& meta) {
    auto [run, at] = locate(key);
    if (run < runs_.size()) {
        std::uint64_t& handle = runs_[run][at];
        std::uint8_t* record = recordAt(handle);
        Head head;
        std::memcpy(&head, record, sizeof head);
        if (std::string_view(reinterpret_cast<const char*>(record + sizeof head), head.keyLength) == key) {
            // The room stays that of the first value: one of 10 bytes replaced by 4 can still grow
            // back to 10 in place.
            if (value.size() <= head.valueRoom) {
                // The new value fits where the old one was: a key written over and over does not grow.
                head.meta = meta;
                head.valueLength = static_cast<std::uint32_t>(value.size());
                if (!value.empty()) std::memcpy(record + sizeof head + head.keyLength, value.data(), value.size());
                std::memcpy(record, &head, sizeof head);
            } else {
                // Assigns through the reference into the run: the key keeps its place and count_
                // stays. The old record's bytes remain unused in their block.
                handle = allocate(key, value, meta);
            }
            return;
        }
    }
    std::uint64_t handle = allocate(key, value, meta);
    ++count_;
    if (runs_.empty()) {
        runs_.emplace_back().push_back(handle);
        return;
    }
    // A key above all others goes at the end of the last run.
    if (run == runs_.size()) {
        run = runs_.size() - 1;
        at = runs_[run].size();
    }
    if (runs_[run].size() >= kRunSize) {
        // Split before inserting, so a run never grows past kRunSize handles.
        std::vector<std::uint64_t>& full = runs_[run];
        std::size_t half = full.size() / 2;
        std::vector<std::uint64_t> upper(full.begin() + static_cast<std::ptrdiff_t>(half), full.end());
        full.resize(half);
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(run) + 1, std::move(upper));
        // With 128 handles, half is 64: place 100 becomes 36 in the upper run, while place 64
        // stays as the end of the lower one.
        if (at > half) {
            ++run;
            at -= half;
        }
    }
    // Looked up afresh, because inserting the upper run may have moved the runs.
    std::vector<std::uint64_t>& target = runs_[run];
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(at), handle);
}

// Overwriting an entry doesn't raise minVersion_, so it may lie below every version still held.
void Memtable::insert(std::string_view key, std::string_view value, const EntryMeta& meta) {
    minVersion_ = std::min(minVersion_, meta.version());
    entries_.put(key, value, meta);
}

// On equal versions the new entry wins.
void Memtable::insertIfNotOlder(std::string_view key, std::string_view value, const EntryMeta& meta) {
    auto found = entries_.find(key);
    if (found != entries_.end() && found->second.meta.version() > meta.version()) return;
    insert(key, value, meta);
}

MemtableMap Memtable::take() {
    MemtableMap taken = std::move(entries_);
    entries_ = MemtableMap();
    minVersion_ = std::numeric_limits<std::uint64_t>::max();
    return taken;
}

}  // namespace qel::kestrin
