/*
 * Hands out snapshot ids and turns element tokens back into elements. Registering replaces the
 * window's map under a new id, so tokens of the older snapshot stop resolving. One mutex guards
 * the counter and both maps, which change together.
 */
#include "AX/AXElementStore.h"

#include <charconv>

namespace qel::driver {

std::string AXElementStore::registerSnapshot(std::uint32_t windowId,
                                             const std::vector<std::pair<std::int64_t, AXElement>>& elements) {
    std::lock_guard guard(lock_);
    if (auto it = currentSnapshot_.find(windowId); it != currentSnapshot_.end()) maps_.erase(it->second);
    ++counter_;
    std::string id = "w" + std::to_string(windowId) + "s" + std::to_string(counter_);
    std::map<std::int64_t, AXElement> map;
    // If an index is given twice, the later element wins.
    for (const auto& [index, element] : elements) map[index] = element;
    maps_[id] = std::move(map);
    currentSnapshot_[windowId] = id;
    return id;
}

// For "w7s2.e5" this looks up index 5 in snapshot "w7s2". A malformed, outdated or unknown token
// gives nullopt.
std::optional<AXElement> AXElementStore::element(const std::string& token) const {
    const auto at = token.rfind(".e");
    if (at == std::string::npos) return std::nullopt;
    const std::string snapshot = token.substr(0, at);
    std::string_view indexText = std::string_view(token).substr(at + 2);
    if (indexText.empty()) return std::nullopt;
    // from_chars takes a minus sign but no plus, so one plus is removed by hand. A second sign is
    // refused, or "+-5" would read as -5.
    if (indexText.front() == '+') {
        indexText.remove_prefix(1);
        if (indexText.empty() || indexText.front() == '-' || indexText.front() == '+') return std::nullopt;
    }
    std::int64_t index = 0;
    const auto* end = indexText.data() + indexText.size();
    auto [ptr, ec] = std::from_chars(indexText.data(), end, index);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    std::lock_guard guard(lock_);
    auto map = maps_.find(snapshot);
    if (map == maps_.end()) return std::nullopt;
    auto found = map->second.find(index);
    if (found == map->second.end()) return std::nullopt;
    return found->second;
}

void AXElementStore::forget(std::uint32_t windowId) {
    std::lock_guard guard(lock_);
    if (auto it = currentSnapshot_.find(windowId); it != currentSnapshot_.end()) {
        maps_.erase(it->second);
        currentSnapshot_.erase(it);
    }
}

}  // namespace qel::driver
