#include "Names.h"

#include <algorithm>
#include <mutex>

#include "Scope.h"

namespace qel::varnel {

namespace {

constexpr std::size_t kIndexThreshold = 32;

bool isNoiseName(std::string_view folded) {
    static const char* const kNoise[] = {"tmp",  "log",   "obj",   "bin",    "out",    "temp",   "logs",   "pods",
                                         "dist", "cache", "build", "caches", "vendor", "target", "coverage", "artifacts"};
    return std::any_of(std::begin(kNoise), std::end(kNoise), [&](const char* n) { return folded == n; });
}

std::uint64_t saturatingMicros(std::uint64_t seconds) {
    return seconds > UINT64_MAX / 1000000 ? UINT64_MAX : seconds * 1000000;
}

// True when `location` is `prefix` or lies below it, compared with `fold` applied to both.
template <class Fold>
bool underPrefix(std::string_view location, std::string_view prefix, Fold fold) {
    if (location.size() < prefix.size()) return false;
    if (fold(location.substr(0, prefix.size())) != fold(prefix)) return false;
    return location.size() == prefix.size() || location[prefix.size()] == '/';
}

std::string exact(std::string_view text) { return std::string(text); }

}  // namespace

NameEntry* LocationEntry::find(std::string_view name) {
    return const_cast<NameEntry*>(static_cast<const LocationEntry*>(this)->find(name));
}

const NameEntry* LocationEntry::find(std::string_view name) const {
    if (index_) {
        auto it = index_->find(name);
        return it == index_->end() ? nullptr : &names[it->second];
    }
    for (const NameEntry& entry : names) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

void LocationEntry::reindex() {
    if (names.size() < kIndexThreshold) {
        index_.reset();
        return;
    }
    index_ = std::make_unique<std::unordered_map<std::string_view, std::uint32_t>>();
    index_->reserve(names.size());
    for (std::uint32_t i = 0; i < names.size(); ++i) index_->emplace(names[i].name, i);
}

void LocationEntry::put(std::string_view name, std::uint64_t modified) {
    std::unique_ptr<FoldedText> folded;
    if (!isAsciiText(name)) folded = std::make_unique<FoldedText>(foldText(name));
    std::uint64_t mask = nameCharMask(name, folded.get());
    if (NameEntry* existing = find(name)) {
        existing->modified = modified;
        existing->charMask = mask;
        existing->folded = std::move(folded);
        return;
    }
    bool grows = names.size() == names.capacity();
    names.push_back(NameEntry{std::string(name), modified, mask, std::move(folded)});
    if (grows || (index_ == nullptr && names.size() >= kIndexThreshold)) {
        reindex();  // the array moved: views into it are stale
    } else if (index_) {
        index_->emplace(names.back().name, static_cast<std::uint32_t>(names.size() - 1));
    }
}

bool LocationEntry::erase(std::string_view name) {
    NameEntry* entry = find(name);
    if (entry == nullptr) return false;
    std::size_t at = static_cast<std::size_t>(entry - names.data());
    if (at + 1 != names.size()) std::swap(names[at], names.back());
    names.pop_back();
    reindex();
    return true;
}

std::size_t NamesTable::nameCount() const {
    std::size_t count = 0;
    for (const RootNames& r : roots) {
        for (const auto& [key, location] : r.locations) count += location.names.size();
    }
    return count;
}

std::pair<std::string_view, std::string_view> splitDisplayPath(std::string_view displayPath) {
    std::size_t slash = displayPath.rfind('/');
    if (slash == std::string_view::npos) return {std::string_view(), displayPath};
    return {displayPath.substr(0, slash), displayPath.substr(slash + 1)};
}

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
        table.roots.push_back(RootNames{file.root, {}});
        root = &table.roots.back();
    }
    auto it = root->locations.find(std::string(location));
    if (it == root->locations.end()) it = root->locations.emplace(std::string(location), makeLocation(location)).first;
    it->second.put(name, file.modified);
}

KestrinStore::KestrinStore(std::unique_ptr<EntryStore> engine, std::string dir)
    : engine_(std::move(engine)), dir_(std::move(dir)) {}

std::optional<std::string> KestrinStore::engineMissing() const { return std::string("the store is closed"); }

std::optional<std::string> KestrinStore::upsertBatch(std::vector<WalkedFile> batch) {
    {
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
        return it != r.locations.end() && it->second.find(name) != nullptr;
    }
    return false;
}

std::variant<bool, std::string> KestrinStore::removeEntry(std::string_view root, std::string_view displayPath) {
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
        auto it = r.locations.find(std::string(location));
        if (it == r.locations.end()) return false;
        bool removed = it->second.erase(name);
        if (it->second.names.empty()) r.locations.erase(it);
        return removed;
    }
    return false;
}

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
        for (const auto& [location, entry] : r->locations) {
            bool exactLocation = underPrefix(location, displayPath, exact);
            if (exactLocation) {
                found = true;
                continue;
            }
            bool foldedLocation = underPrefix(lowerName(location), lowPrefix, exact);
            for (const NameEntry& name : entry.names) {
                bool exactFile = location == dir && name.name == leaf;
                if (exactFile) {
                    found = true;
                    continue;
                }
                std::string full = location + "/" + name.name;
                if (foldedLocation || underPrefix(lowerName(full), lowPrefix, exact)) {
                    rewrite.push_back({full, std::string(root), saturatingMicros(name.modified)});
                    rewriteFiles.push_back({std::string(root), full, name.modified});
                }
            }
        }
    }
    if (!found) return false;
    {
        std::shared_lock engineLock(engineMutex_);
        if (!engine_) return *engineMissing();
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
                it = r.locations.erase(it);
                removed = true;
                continue;
            }
            if (it->first == dir && it->second.erase(leaf)) {
                removed = true;
                if (it->second.names.empty()) {
                    it = r.locations.erase(it);
                    continue;
                }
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
    if (auto failed = engine_->sync()) return failed;
    return engine_->flush();
}

std::optional<std::string> KestrinStore::reloadNames() {
    std::unique_lock lock(mutex_);
    table_ = NamesTable{};
    std::shared_lock engineLock(engineMutex_);
    if (!engine_) return engineMissing();
    NamesTable fresh;
    auto failed = engine_->listAll([&](const StoredName& entry) {
        buildNameEntries(fresh, WalkedFile{entry.value, entry.key, entry.modifiedUs / 1000000});
    });
    if (failed) return failed;
    table_ = std::move(fresh);
    return std::nullopt;
}

void KestrinStore::releaseEngine() {
    std::unique_lock engineLock(engineMutex_);
    engine_.reset();
}

}  // namespace qel::varnel
