#pragma once
// Element tokens: a later request names an element of a window's latest snapshot by text. A snapshot id
// is "w<windowId>s<counter>" (the counter counts registrations in this process); a token is the snapshot
// id, ".e" and the element's index. Registering a window's snapshot drops its previous one; only the
// latest snapshot of each window resolves.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Platform.h"

namespace qel::driver {

class AXElementStore {
public:
    std::string registerSnapshot(std::uint32_t windowId,
                                 const std::vector<std::pair<std::int64_t, AXElement>>& elements);
    std::optional<AXElement> element(const std::string& token) const;
    // Drops the window's snapshot (its window closed).
    void forget(std::uint32_t windowId);

private:
    mutable std::mutex lock_;
    std::int64_t counter_ = 0;
    std::map<std::uint32_t, std::string> currentSnapshot_;
    std::map<std::string, std::map<std::int64_t, AXElement>> maps_;
};

}  // namespace qel::driver
