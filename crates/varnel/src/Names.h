#pragma once
// Every indexed file in two forms: one store entry (key the display path, value the root text,
// modification time in microseconds) in the engine, and the in-memory NamesTable the search reads:
// per root, a map of locations (the display path's directory), each holding its names in one flat
// array with their masks and, for non-ASCII names, the folded form.

#include <cstdint>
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

struct NameEntry {
    std::string name;
    std::uint64_t modified = 0;
    std::uint64_t charMask = 0;
    std::unique_ptr<FoldedText> folded;  // none for ASCII names
};

struct LocationEntry {
    std::vector<NameEntry> names;
    std::string folded;
    std::uint64_t charMask = 0;
    std::uint16_t depth = 0;
    bool noisy = false;
    bool hidden = false;

    NameEntry* find(std::string_view name);
    const NameEntry* find(std::string_view name) const;
    void put(std::string_view name, std::uint64_t modified);
    bool erase(std::string_view name);

private:
    // Built once a location holds many names, so lookups stay cheap in large folders.
    std::unique_ptr<std::unordered_map<std::string_view, std::uint32_t>> index_;
    void reindex();
};

struct RootNames {
    std::string root;
    std::unordered_map<std::string, LocationEntry> locations;
};

struct NamesTable {
    std::vector<RootNames> roots;
    std::size_t nameCount() const;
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
