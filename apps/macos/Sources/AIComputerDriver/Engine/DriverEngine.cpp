/*
 * Answers the requests that read or prepare one window, and finds that window for the other
 * handlers. A request's target is first narrowed to the system's integer widths, then matched
 * against the window server or the accessibility tree; a window that cannot be found ends the
 * request as gone. Snapshots leave their element handles in the shared store, where later requests
 * look them up by token. Input in progress is counted under a lock, so that another thread can
 * wait for it to end.
 */
#include "Engine/DriverEngine.h"

#include "AX/AXBindings.h"
#include "AX/AXSnapshotBuilder.h"
#include "AX/WebAccessibility.h"
#include "Capture/OffSpaceCapture.h"
#include "platform/crypto/Crypto.h"

namespace qel::driver {

// The wait releases the lock while it sleeps, so enter() and leave() can go on. The result is the
// state of the count when the wait ends: a bound that runs out just as the last scope leaves still
// gives true.
bool InputInFlight::waitIdle(std::chrono::milliseconds bound) {
    std::unique_lock guard(lock_);
    return idle_.wait_for(guard, bound, [&] { return count_ == 0; });
}
void InputInFlight::enter() {
    std::lock_guard guard(lock_);
    ++count_;
}
void InputInFlight::leave() {
    {
        std::lock_guard guard(lock_);
        --count_;
    }
    // Notified after the lock is released, so a woken waiter does not block on it at once.
    idle_.notify_all();
}

// The ranges are tested before the casts because a cast would wrap silently: window id 0x100000001
// would become window 1, a different window.
std::optional<CheckedTarget> checkedTarget(const DriverTarget& target) {
    if (target.pid < INT32_MIN || target.pid > INT32_MAX) return std::nullopt;
    if (target.windowId < 0 || target.windowId > 0xFFFFFFFFLL) return std::nullopt;
    return CheckedTarget{static_cast<std::int32_t>(target.pid), static_cast<std::uint32_t>(target.windowId)};
}

DriverFailure targetOutsideRanges() {
    return DriverFailure(DriverRefusalCode::badRequest, "target pid must fit 32 bits and window id unsigned 32 bits",
                         false);
}

CheckedTarget requireTarget(const DriverTarget& target) {
    auto checked = checkedTarget(target);
    if (!checked) throw targetOutsideRanges();
    return *checked;
}

// The parameter hides the member of the same name, so this->platform is what hands the engine's
// own copy to the parts. Members are initialised in the order the header declares them; platform,
// symbols and env must stay ahead of the parts built from them.
DriverEngine::DriverEngine(const Platform& platform, std::int64_t generation)
    : platform(platform),
      symbols(this->platform.symbols, this->platform.process),
      env{this->platform, symbols},
      generation(generation),
      factory(this->platform, generation),
      executors(this->platform.process),
      keepAlive(std::make_shared<OcclusionKeepAlive>(env)) {}

// Runs while the other members still exist; they are destroyed after this body.
DriverEngine::~DriverEngine() { executors.shutdown(); }

std::vector<DriverCapability> DriverEngine::capabilities() const {
    std::vector<DriverCapability> out;
    out.push_back(
        {std::string(DriverCapabilityName::accessibility), platform.accessibility.isProcessTrusted(), std::nullopt});
    // Starts at 1 because the entry pushed above stands for the first name; this relies on
    // accessibility being first in that list.
    for (std::size_t i = 1; i < DriverCapabilityName::all.size(); ++i) {
        out.push_back(symbols.capability(DriverCapabilityName::all[i]));
    }
    return out;
}

// The accessibility routes are suggested for every toolkit. Pointer and scroll need window events
// and a toolkit that is neither java nor opaque; keys need the key scope as well. The text and
// drag routes are not suggested here, though a perform request may use them.
std::vector<DriverRoute> DriverEngine::suggestedRoutes(DriverToolkit toolkit) const {
    std::vector<DriverRoute> routes = {DriverRoute::axAction, DriverRoute::axText, DriverRoute::axMenu,
                                       DriverRoute::axScroll};
    if (toolkit == DriverToolkit::java || toolkit == DriverToolkit::opaque ||
        !symbols.capability(DriverCapabilityName::windowEvents).available) {
        return routes;
    }
    routes.push_back(DriverRoute::pointer);
    routes.push_back(DriverRoute::scroll);
    if (symbols.capability(DriverCapabilityName::keyScope).available) routes.push_back(DriverRoute::keys);
    return routes;
}

DriverHello DriverEngine::hello() const {
    DriverHello hello;
    hello.protocolVersion = driverProtocolVersion;
    hello.generation = generation;
    hello.attributedBundleId = platform.workspace.mainBundleIdentifier();
    hello.capabilities = capabilities();
    return hello;
}

DriverPrepareResult DriverEngine::prepare(const DriverPrepareRequest& request, DispatchGate* gate) {
    const auto target = requireTarget(request.target);
    auto resolved = WindowResolver::resolve(env, target.pid, target.windowId);
    if (!resolved) targetGone();
    // The engine's own env is built without a gate, so the request's gate travels in this local
    // one.
    const DriverEnv gated{platform, symbols, gate};
    DriverPrepareResult result;
    if (request.enableWebAccessibility) {
        result.webAccessibility = WebAccessibility::enable(gated, resolved->app, resolved->window, target.pid);
    }
    if (request.occlusionKeepAlive) {
        // Passed again here, because enabling web accessibility may have waited for seconds and
        // the request may have been answered meanwhile.
        requireDispatch(gated);
        result.occlusionKeepAlive = keepAlive->keepVisible(target.windowId, resolved->bounds);
    }
    return result;
}

DriverSnapshotResult DriverEngine::snapshot(const DriverSnapshotRequest& request) {
    const auto target = requireTarget(request.target);
    auto resolved = WindowResolver::resolve(env, target.pid, target.windowId);
    if (!resolved) {
        // Handles of a vanished window are dropped before the throw, since targetGone() does not
        // return.
        store.forget(target.windowId);
        targetGone();
    }
    const auto maxElements = request.maxElements.value_or(defaultMaxElements);
    const auto maxDepth = request.maxDepth.value_or(defaultMaxDepth);
    auto built = AXSnapshotBuilder::build(platform.accessibility, resolved->window, maxElements, maxDepth);
    DriverSnapshotResult result;
    // The store gets the handles and returns the id that names this snapshot; the elements
    // themselves go into the result.
    result.snapshotId = store.registerSnapshot(target.windowId, built.handles);
    result.target = request.target;
    result.windowTitle = AXBindings::copyString(platform.accessibility, resolved->window, "AXTitle");
    result.elements = std::move(built.elements);
    result.truncated = built.degradedReason == std::optional<std::string>("truncated");
    result.degradedReason = built.degradedReason;
    return result;
}

DriverCaptureResult DriverEngine::capture(const DriverCaptureRequest& request) {
    const auto target = requireTarget(request.target);
    auto facts = WindowList::window(env, target.windowId);
    if (!facts) targetGone();
    // A window of another process is not the target's: capturing it would bypass that app's consent.
    if (facts->ownerPID != target.pid) targetGone();
    // Written as a negated comparison so that NaN is refused too; the width is the divisor of
    // scaleFactor below.
    if (!(facts->bounds.size.width > 0)) {
        throw DriverFailure(DriverRefusalCode::capabilityUnavailable, "window has no width in points", false);
    }
    const auto noImage = [] {
        return DriverFailure(DriverRefusalCode::capabilityUnavailable, "off-Space capture returned no image", false);
    };
    auto image = WindowServerQueries::hardwareCaptureImage(env, target.windowId);
    if (!image || !OffSpaceCapture::hasOpaqueContent(*image)) throw noImage();
    auto scaled = OffSpaceCapture::downscale(image, request.maxLongEdge.value_or(defaultMaxLongEdge));
    // No scaled image means the bound was 0 or below or a side would vanish; the full image is
    // sent instead.
    if (!scaled) scaled = image;
    auto jpeg = OffSpaceCapture::encodeJPEG(*scaled);
    if (!jpeg) throw noImage();
    DriverCaptureResult result;
    result.jpegBase64 = crypto::base64Encode(*jpeg);
    result.pixelWidth = scaled->width;
    result.pixelHeight = scaled->height;
    // Pixels of the sent image per point of the window, so it includes the downscale: a window
    // 1000 points wide, captured at 2000x1000 pixels and cut to 1280, gives 1.28.
    result.scaleFactor = static_cast<double>(scaled->width) / facts->bounds.size.width;
    return result;
}

std::optional<WindowResolver::Resolved> WindowResolver::resolve(const DriverEnv& env, std::int32_t pid,
                                                                std::uint32_t windowId) {
    // The id must belong to this pid before any accessibility call is made to the application.
    if (!WindowList::windowMatches(env, windowId, pid)) return std::nullopt;
    auto& ax = env.platform.accessibility;
    AXElement app = ax.applicationElement(pid);
    // Set before the window list is read, so an application that does not respond cannot hold that
    // read for the longer default time.
    ax.setMessagingTimeout(app, 0.25);
    for (AXElement element : AXBindings::copyElements(ax, app, "AXWindows")) {
        if (WindowServerQueries::windowId(env, element) == windowId) {
            geometry::Rect bounds;
            if (auto frame = AXBindings::frame(ax, element)) {
                bounds = *frame;
            } else if (auto facts = WindowList::window(env, windowId)) {
                // Used when the element gives no frame. If the window list has no entry either,
                // bounds stays a default rectangle and the element is still returned.
                bounds = facts->bounds;
            }
            return Resolved{app, element, bounds};
        }
    }
    auto facts = WindowList::window(env, windowId);
    if (!facts) return std::nullopt;
    // No accessibility window carries the id although the window server knows it. The application
    // element then stands in for the window, so callers can get the same element in both fields.
    return Resolved{app, app, facts->bounds};
}

// Decides minimized in order of evidence: the window's own attribute, then being on screen, then a
// hidden application, whose windows are off screen without being minimized. What is left goes by
// Spaces.
DriverWindowPlacement WindowResolver::placement(const DriverEnv& env, std::int32_t pid, std::uint32_t windowId,
                                                AXElement window) {
    auto& ax = env.platform.accessibility;
    DriverWindowPlacement placement;
    if (AXBindings::copyBool(ax, window, "AXMinimized") == std::optional<bool>(true)) {
        placement.minimized = true;
    } else if (auto facts = WindowList::window(env, windowId); facts && facts->isOnScreen) {
        placement.minimized = false;
    } else if (auto app = env.platform.workspace.runningApplication(pid); app && app->hidden) {
        placement.minimized = false;
    } else {
        auto spaces = WindowServerQueries::spaces(env, windowId);
        // A window that is off screen and belongs to no Space counts as minimized, and so does one
        // whose Spaces cannot be read.
        placement.minimized = !spaces || spaces->empty();
    }
    auto spaces = WindowServerQueries::spaces(env, windowId);
    auto shown = WindowServerQueries::shownSpaces(env);
    if (spaces && shown) {
        placement.onActiveSpace = false;
        // A window may belong to several Spaces; one that is shown is enough.
        for (auto id : *spaces) placement.onActiveSpace = placement.onActiveSpace || shown->contains(id);
        placement.spaceKnown = true;
    } else {
        // Without both lists the window is reported as on the active Space, and spaceKnown false
        // marks that as an assumption.
        placement.onActiveSpace = true;
        placement.spaceKnown = false;
    }
    placement.fullScreen = AXBindings::copyBool(ax, window, "AXFullScreen") == std::optional<bool>(true);
    return placement;
}

}  // namespace qel::driver
