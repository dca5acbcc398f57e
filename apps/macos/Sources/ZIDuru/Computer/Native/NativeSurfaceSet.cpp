/*
 * Keeps surface ids steady while the candidate list is rebuilt from scratch each time. The
 * constructor seeds the set with the root, `reconcile` matches a new list against the current
 * entries and swaps them in one go, and `modalBlocker` and `wire` only read the result. `entries`
 * stays in parent-before-child order with the root in front, which `root` relies on.
 */
#include "Computer/Native/NativeSurfaceSet.h"

#include <algorithm>
#include <set>

namespace qel {

using Candidate = NativeSurfaceOwnership::Candidate;

NativeSurfaceSet::NativeSurfaceSet(std::string targetRefId, Candidate root) : targetRefId(std::move(targetRefId)) {
    // `mints` holds the last generation given out per key, while `serial` numbers the ids.
    // `serial` is still 0 here, so the first surface after the root becomes ".s1".
    mints[root.key] = 1;
    entries.push_back(Entry{this->targetRefId + ".s0", 1, std::move(root), std::nullopt});
}

std::optional<NativeSurfaceSet::Entry> NativeSurfaceSet::entry(const std::optional<std::string>& id) const {
    if (!id) return root();
    for (const Entry& e : entries) {
        if (e.id == *id) return e;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> NativeSurfaceSet::reconcile(const std::vector<Candidate>& candidates) {
    if (candidates.empty()) return std::nullopt;
    const Candidate& first = candidates.front();
    const Candidate& oldRoot = root().candidate;
    // The root is recognised by key, pid and window number, not by signature, so a changed title
    // or size keeps its id.
    if (first.key != oldRoot.key || first.pid != oldRoot.pid || first.windowId != oldRoot.windowId) return std::nullopt;

    std::vector<Entry> next;
    next.push_back(Entry{root().id, root().generation, first, std::nullopt});
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        if (!c.parentKey) continue;
        // The parent is sought among the entries already accepted, not the old ones. A candidate
        // whose parent was dropped or comes later in the list is dropped too, and so is everything
        // beneath it.
        const auto parent = std::find_if(next.begin(), next.end(),
                                         [&](const Entry& e) { return e.candidate.key == *c.parentKey; });
        if (parent == next.end()) continue;
        const std::string parentId = parent->id;
        const auto old = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.candidate.key == c.key; });
        // Comparing the parent's id passes a change downwards: if a window is given a new id, its
        // unchanged sheet gets one as well.
        if (old != entries.end() && old->candidate.signature() == c.signature() && old->parentId == parentId) {
            next.push_back(Entry{old->id, old->generation, c, parentId});
            continue;
        }
        // Counts outlive their surfaces, so a sheet that closes and later reopens under the same
        // key comes back as generation 2, not 1.
        const std::int64_t generation = mints[c.key] + 1;
        mints[c.key] = generation;
        serial += 1;
        next.push_back(Entry{targetRefId + ".s" + std::to_string(serial), generation, c, parentId});
    }
    std::set<std::string> kept;
    for (const Entry& e : next) kept.insert(e.id);
    std::vector<std::string> gone;
    for (const Entry& e : entries) {
        if (!kept.contains(e.id)) gone.push_back(e.id);
    }
    entries = std::move(next);
    return gone;
}

// Walks down from the given surface through parent ids and returns the first modal descendant met.
// The surface itself is not tested, and an unknown id yields nothing, just like an unblocked one.
std::optional<NativeSurfaceSet::Entry> NativeSurfaceSet::modalBlocker(const std::optional<std::string>& id) const {
    const auto start = entry(id);
    if (!start) return std::nullopt;
    std::vector<std::string> stack{start->id};
    std::set<std::string> seen{start->id};  // ids are unique, but a hand-built set may still loop
    while (!stack.empty()) {
        const std::string current = stack.back();
        stack.pop_back();
        for (const Entry& e : entries) {
            if (e.parentId != current) continue;
            if (e.candidate.modal) return e;
            if (seen.insert(e.id).second) stack.push_back(e.id);
        }
    }
    return std::nullopt;
}

std::vector<SurfaceRefWire> NativeSurfaceSet::wire() const {
    std::vector<SurfaceRefWire> out;
    // The limit counts entries, not records, so an entry that `make` turns down is not replaced by
    // a later one.
    for (std::size_t i = 0; i < entries.size() && i < maxWireSurfaces; ++i) {
        const Entry& e = entries[i];
        const Candidate& c = e.candidate;
        auto record = SurfaceRefWire::make(e.id, targetRefId, e.parentId, c.kind, c.title, c.pid, c.processStart,
                                           c.windowId, std::max<std::int64_t>(e.generation, 1), c.basis, c.modal);
        if (record) out.push_back(std::move(*record));
    }
    return out;
}

}  // namespace qel
