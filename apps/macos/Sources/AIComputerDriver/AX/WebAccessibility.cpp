/*
 * Switches on an application's web accessibility through its application element, then reports
 * whether the target window holds a web area. enable() drives the rest: a refused switch, or an
 * application with no embedded browser engine, gets a single look at the window, while the others
 * are polled until a deadline. The look is a bounded depth-first search, and the engine test goes
 * by folder names in the application's bundle. Nothing is kept between calls.
 */
#include "AX/WebAccessibility.h"

#include "AX/AXBindings.h"
#include "SkyLight/DispatchGate.h"
#include "platform/text/Text.h"

namespace qel::driver::WebAccessibility {

// The starting element counts as depth 0 and maxDepth itself is still searched, so a limit of 6
// covers seven levels. The walk ends at the first match; start it with 0 to get the full range.
bool containsWebArea(Accessibility& ax, AXElement element, int depth) {
    if (depth > maxDepth) return false;
    if (AXBindings::copyString(ax, element, "AXRole") == std::optional<std::string>("AXWebArea")) return true;
    for (AXElement child : AXBindings::copyElements(ax, element, "AXChildren")) {
        if (containsWebArea(ax, child, depth + 1)) return true;
    }
    return false;
}

std::vector<std::string> frameworkNames(const DriverEnv& env, std::int32_t pid) {
    auto app = env.platform.workspace.runningApplication(pid);
    if (!app || !app->bundlePath) return {};
    auto names = env.platform.workspace.directoryNames(*app->bundlePath + "/Contents/Frameworks");
    if (!names) return {};
    for (auto& name : *names) name = text::lowercased(name);
    return *names;
}

bool hasLazyWebTree(const DriverEnv& env, std::int32_t pid) {
    for (const auto& name : frameworkNames(env, pid)) {
        if (name.find("chrom") != std::string::npos || name.find("electron") != std::string::npos ||
            name.find("cef") != std::string::npos) {
            return true;
        }
    }
    return false;
}

DriverWebAccessibilityOutcome enable(const DriverEnv& env, AXElement appElement, AXElement window, std::int32_t pid) {
    auto& ax = env.platform.accessibility;
    auto& process = env.platform.process;
    // The switch is new input: not once the request was answered. The wait for the web area may follow.
    requireDispatch(env, std::chrono::milliseconds(static_cast<std::int64_t>(waitSeconds * 1000)));
    // The second attribute is tried when the first is not accepted; one success is enough.
    const bool written = ax.setAttribute(appElement, "AXManualAccessibility", AXValue(true)) == AXStatusCode::success ||
                         ax.setAttribute(appElement, "AXEnhancedUserInterface", AXValue(true)) == AXStatusCode::success;
    if (!written) {
        return containsWebArea(ax, window, 0) ? DriverWebAccessibilityOutcome::webArea
                                              : DriverWebAccessibilityOutcome::refused;
    }
    if (!hasLazyWebTree(env, pid)) {
        return containsWebArea(ax, window, 0) ? DriverWebAccessibilityOutcome::webArea
                                              : DriverWebAccessibilityOutcome::noWebArea;
    }
    const auto deadline = process.uptimeNanoseconds() + static_cast<std::uint64_t>(waitSeconds * 1e9);
    while (process.uptimeNanoseconds() < deadline) {
        if (containsWebArea(ax, window, 0)) return DriverWebAccessibilityOutcome::webArea;
        process.sleep(pollSeconds);
    }
    // One last look catches an area that appeared during the final sleep.
    return containsWebArea(ax, window, 0) ? DriverWebAccessibilityOutcome::webArea
                                          : DriverWebAccessibilityOutcome::noWebArea;
}

}  // namespace qel::driver::WebAccessibility
