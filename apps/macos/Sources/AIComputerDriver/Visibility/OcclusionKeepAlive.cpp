/*
 * Pins and unpins windows by flipping the window server's per-window occlusion notifications.
 * keepVisible() records the setting it replaced in previousStates_, and release() and releaseAll()
 * write that setting back and drop the entry once the call succeeds. The map is therefore also the
 * list of what is pinned, and lock_ is held across the window server calls, so two threads cannot
 * interleave a pin and a restore.
 */
#include "Visibility/OcclusionKeepAlive.h"

#include <vector>

namespace qel::driver {

DriverKeepAliveOutcome OcclusionKeepAlive::keepVisible(std::uint32_t windowId, const geometry::Rect& bounds) {
    if (!env_.symbols.capability(DriverCapabilityName::occlusionKeepAlive).available) {
        return DriverKeepAliveOutcome::unavailable;
    }
    std::lock_guard guard(lock_);
    // A second pin must stop here: asking again would return the setting the first pin had already
    // switched off, and storing that would lose the one to restore.
    if (previousStates_.contains(windowId)) return DriverKeepAliveOutcome::pinned;
    if (!looksUnoccluded(env_, windowId, bounds, grid)) return DriverKeepAliveOutcome::covered;
    auto previous = WindowServerQueries::setOcclusionNotificationsEnabled(env_, false, windowId);
    if (!previous) return DriverKeepAliveOutcome::failed;
    previousStates_[windowId] = *previous;
    if (!exitHookInstalled_) {
        exitHookInstalled_ = true;
        // A weak reference, so the hook neither extends this object's life nor touches it after
        // destruction.
        std::weak_ptr<OcclusionKeepAlive> weak = weak_from_this();
        env_.platform.process.atExit([weak] {
            if (auto self = weak.lock()) self->releaseAll();
        });
    }
    return DriverKeepAliveOutcome::pinned;
}

void OcclusionKeepAlive::release(std::uint32_t windowId) {
    std::lock_guard guard(lock_);
    auto it = previousStates_.find(windowId);
    if (it == previousStates_.end()) return;
    if (WindowServerQueries::setOcclusionNotificationsEnabled(env_, it->second, windowId)) previousStates_.erase(it);
}

void OcclusionKeepAlive::releaseAll() noexcept {
    // In place, needing no memory of its own: it runs at every end, out of memory too. A window whose
    // restoring fails (or throws) stays pinned, and the next one is still restored.
    std::lock_guard guard(lock_);
    for (auto it = previousStates_.begin(); it != previousStates_.end();) {
        bool restored = false;
        try {
            restored = WindowServerQueries::setOcclusionNotificationsEnabled(env_, it->second, it->first).has_value();
        } catch (...) {
        }
        it = restored ? previousStates_.erase(it) : std::next(it);
    }
}

bool OcclusionKeepAlive::isPinned(std::uint32_t windowId) const {
    std::lock_guard guard(lock_);
    return previousStates_.contains(windowId);
}

bool OcclusionKeepAlive::looksUnoccluded(const DriverEnv& env, std::uint32_t windowId, const geometry::Rect& bounds,
                                         int grid) {
    const auto& r = bounds;
    // The negated comparisons also turn away a NaN size.
    if (!(r.size.width > 0) || !(r.size.height > 0)) return false;
    std::vector<geometry::Rect> occluders;
    for (const auto& facts : WindowList::onScreenWindows(env)) {
        // Windows listed ahead of this one count as lying in front; if it is not listed, the loop
        // takes in all of them.
        if (facts.windowId == windowId) break;
        occluders.push_back(facts.bounds);
    }
    const double minX = r.minX(), minY = r.minY(), width = r.width(), height = r.height();
    for (int i = 0; i < grid; ++i) {
        for (int j = 0; j < grid; ++j) {
            // Samples sit at cell centres: with minX 0, width 160 and grid 16, j = 0 gives 5 and j
            // = 15 gives 155.
            const double x = minX + (j + 0.5) * width / grid;
            const double y = minY + height * (i + 0.5) / grid;
            bool covered = false;
            for (const auto& o : occluders) {
                if (o.minX() <= x && x < o.maxX() && o.minY() <= y && y < o.maxY()) {
                    covered = true;
                    break;
                }
            }
            if (!covered) return true;
        }
    }
    return false;
}

}  // namespace qel::driver
