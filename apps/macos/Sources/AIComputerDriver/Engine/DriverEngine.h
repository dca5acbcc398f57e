#pragma once
// The driver's long-lived parts (private functions, event factory, element store, executors, occlusion
// keep-alive) and the requests that read or prepare a window: capabilities, suggested routes, prepare,
// snapshot and capture. WindowResolver turns a target {pid, window id} into accessibility elements and
// bounds, and reads the window's placement.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AX/AXElementStore.h"
#include "Events/EventFactory.h"
#include "Events/WindowKeyScope.h"
#include "Protocol/DriverEnvelopes.h"
#include "Server/TargetExecutors.h"
#include "SkyLight/WindowServer.h"
#include "Visibility/OcclusionKeepAlive.h"

namespace qel::driver {

// The target is gone (or was never there): nothing was sent to it.
[[noreturn]] inline void targetGone() { throw DriverFailure(DriverRefusalCode::targetGone, std::nullopt, false); }

// Counts the drags and key scopes in progress, so the end of input can let them finish.
class InputInFlight {
public:
    class Scope {
    public:
        explicit Scope(InputInFlight& owner) : owner_(owner) { owner_.enter(); }
        ~Scope() { owner_.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        InputInFlight& owner_;
    };
    // True when none is left within the bound.
    bool waitIdle(std::chrono::milliseconds bound);

private:
    void enter();
    void leave();
    std::mutex lock_;
    std::condition_variable idle_;
    int count_ = 0;
};

class DriverEngine {
public:
    static constexpr std::int64_t defaultMaxElements = 600;
    static constexpr std::int64_t defaultMaxDepth = 24;
    static constexpr std::int64_t defaultMaxLongEdge = 1280;

    // Keeps a copy of the platform, so its owner lives at least as long as the engine.
    DriverEngine(const Platform& platform, std::int64_t generation);
    ~DriverEngine();

    std::vector<DriverCapability> capabilities() const;
    std::vector<DriverRoute> suggestedRoutes(DriverToolkit toolkit) const;
    DriverHello hello() const;

    // Each throws DriverFailure. `gate`: what turning web accessibility on and starting a keep-alive pass
    // before they go out (none outside a served request).
    DriverPrepareResult prepare(const DriverPrepareRequest& request, DispatchGate* gate = nullptr);
    DriverSnapshotResult snapshot(const DriverSnapshotRequest& request);
    DriverCaptureResult capture(const DriverCaptureRequest& request);

    Platform platform;
    PrivateSymbols symbols;
    DriverEnv env;
    std::int64_t generation;
    EventFactory factory;
    AXElementStore store;
    TargetExecutors executors;
    std::shared_ptr<OcclusionKeepAlive> keepAlive;
    InputInFlight inFlight;
    WindowKeyScope::Overlap keyScopes;
};

namespace WindowResolver {
struct Resolved {
    AXElement app;
    AXElement window;
    geometry::Rect bounds;
};
std::optional<Resolved> resolve(const DriverEnv& env, std::int32_t pid, std::uint32_t windowId);
DriverWindowPlacement placement(const DriverEnv& env, std::int32_t pid, std::uint32_t windowId, AXElement window);
}  // namespace WindowResolver

// The target as the driver's own types; nothing when the pid is outside 32 bits or the window id outside
// unsigned 32 bits.
struct CheckedTarget {
    std::int32_t pid = 0;
    std::uint32_t windowId = 0;
};
std::optional<CheckedTarget> checkedTarget(const DriverTarget& target);
// The badRequest answer of a target outside the driver's ranges.
DriverFailure targetOutsideRanges();
// Throws targetOutsideRanges() for a target outside the driver's ranges.
CheckedTarget requireTarget(const DriverTarget& target);

}  // namespace qel::driver
