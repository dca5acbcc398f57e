#include "Memtable.h"

#include <algorithm>

namespace qel::kestrin {

void Memtable::insert(std::string key, std::string value, const EntryMeta& meta) {
    minVersion_ = std::min(minVersion_, meta.version());
    auto found = entries_.find(key);
    if (found != entries_.end()) {
        found->second = MemtableValue{std::move(value), meta};
        return;
    }
    entries_.emplace(std::move(key), MemtableValue{std::move(value), meta});
}

void Memtable::insertIfNotOlder(std::string key, std::string value, const EntryMeta& meta) {
    auto found = entries_.find(key);
    if (found != entries_.end() && found->second.meta.version() > meta.version()) return;
    insert(std::move(key), std::move(value), meta);
}

MemtableMap Memtable::take() {
    MemtableMap taken = std::move(entries_);
    entries_ = MemtableMap();
    minVersion_ = std::numeric_limits<std::uint64_t>::max();
    return taken;
}

}  // namespace qel::kestrin
