#pragma once
// Keeps a covered window rendering: switches the window server's occlusion notifications off for a
// window that is still visible, remembers the previous setting, and restores it on release, at the end
// of input and at process exit. A restore that fails keeps its entry for the next try.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "Protocol/DriverResults.h"
#include "SkyLight/WindowServer.h"

namespace qel::driver {

// Created with std::make_shared: the exit hook holds it weakly.
class OcclusionKeepAlive : public std::enable_shared_from_this<OcclusionKeepAlive> {
public:
    static constexpr int grid = 16;

    explicit OcclusionKeepAlive(const DriverEnv& env) : env_(env) {}

    DriverKeepAliveOutcome keepVisible(std::uint32_t windowId, const geometry::Rect& bounds);
    void release(std::uint32_t windowId);
    void releaseAll() noexcept;
    bool isPinned(std::uint32_t windowId) const;

    // One visible sample point of the grid x grid is enough.
    static bool looksUnoccluded(const DriverEnv& env, std::uint32_t windowId, const geometry::Rect& bounds, int grid);

private:
    DriverEnv env_;
    mutable std::mutex lock_;
    std::map<std::uint32_t, bool> previousStates_;
    bool exitHookInstalled_ = false;
};

}  // namespace qel::driver
