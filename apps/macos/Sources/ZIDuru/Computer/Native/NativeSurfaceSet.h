#pragma once
// Stable surface ids for one native target, kept up to date against fresh candidate lists. The root is
// "<targetRefId>.s0"; every other surface gets "<targetRefId>.s<serial>" from a counter that only grows,
// so ids are never reused. A surface keeps its id while its key, its signature and its parent's id stay;
// otherwise it gets a new id with the key's next generation and its old id is reported gone.
// The host keeps one set per target and serialises the calls.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Computer/Native/NativeSurfaceOwnership.h"
#include "Computer/Wire/SurfaceRefs.h"

namespace qel {

struct NativeSurfaceSet {
    static constexpr std::size_t maxWireSurfaces = 16;

    struct Entry {
        std::string id;
        std::int64_t generation = 1;
        NativeSurfaceOwnership::Candidate candidate;
        std::optional<std::string> parentId;  // absent only for the root
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::string targetRefId;
    std::vector<Entry> entries;
    std::map<std::string, std::int64_t> mints;
    std::int64_t serial = 0;

    NativeSurfaceSet(std::string targetRefId, NativeSurfaceOwnership::Candidate root);

    const Entry& root() const { return entries.front(); }
    // An absent id names the root.
    std::optional<Entry> entry(const std::optional<std::string>& id) const;
    // The ids of the entries that are gone, in their former order; nothing when the list does not start
    // with this set's root (the set is then unchanged).
    std::optional<std::vector<std::string>> reconcile(const std::vector<NativeSurfaceOwnership::Candidate>& candidates);
    // The modal surface below the given one (an absent id: the root) that blocks it.
    std::optional<Entry> modalBlocker(const std::optional<std::string>& id) const;
    // The first 16 entries as wire records.
    std::vector<SurfaceRefWire> wire() const;

    friend bool operator==(const NativeSurfaceSet&, const NativeSurfaceSet&) = default;
};

}  // namespace qel
