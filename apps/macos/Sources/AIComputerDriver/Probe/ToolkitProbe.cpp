/*
 * Names a window's toolkit by testing the process's framework names against a fixed order of
 * patterns, and falls back on the bundle's keys and the accessibility tree when none matches. The
 * first match wins, so the order of the tests is part of the result.
 */
#include "Probe/ToolkitProbe.h"

#include <algorithm>
#include <functional>

#include "AX/AXBindings.h"
#include "AX/WebAccessibility.h"

namespace qel::driver::ToolkitProbe {

namespace {
// The match is case-sensitive and the patterns passed in are lower case, so only lower-case names
// can match.
bool contains(const std::string& name, std::string_view part) { return name.find(part) != std::string::npos; }
}  // namespace

Classification classify(const DriverEnv& env, std::int32_t pid, AXElement window) {
    auto& ax = env.platform.accessibility;
    const auto names = WebAccessibility::frameworkNames(env, pid);
    const bool webArea = WebAccessibility::containsWebArea(ax, window, 0);
    const auto any = [&](const std::function<bool(const std::string&)>& rule) {
        return std::any_of(names.begin(), names.end(), rule);
    };
    if (any([](const std::string& n) { return contains(n, "electron"); })) return {DriverToolkit::electron, webArea};
    // Must come before the "chrom" test below: "chromiumembedded" contains "chrom" too and would
    // be classed as plain Chromium.
    if (any([](const std::string& n) {
            return contains(n, "chromiumembedded") || n == "cef" || contains(n, "chromium embedded");
        })) {
        return {DriverToolkit::cef, webArea};
    }
    if (any([](const std::string& n) { return contains(n, "chrom"); })) return {DriverToolkit::chromium, webArea};
    if (any([](const std::string& n) { return n.starts_with("flutter"); })) return {DriverToolkit::flutter, webArea};
    if (any([](const std::string& n) { return n.starts_with("qt") || contains(n, "libqt"); })) {
        // For Qt a web area counts only when the window also lists at least one child element.
        return {DriverToolkit::qt, webArea && !AXBindings::copyElements(ax, window, "AXChildren").empty()};
    }
    if (any([](const std::string& n) { return contains(n, "jre") || contains(n, "libjvm") || contains(n, "jdk"); })) {
        return {DriverToolkit::java, webArea};
    }
    const bool catalyst = isCatalyst(env, pid);
    if (catalyst) return {DriverToolkit::catalyst, webArea};
    // No known framework was found, so a web area alone decides for WebKit.
    if (webArea) return {DriverToolkit::webKit, true};
    return {hasUsableSubtree(ax, window, 0) ? DriverToolkit::appKit : DriverToolkit::opaque, false};
}

bool isCatalyst(const DriverEnv& env, std::int32_t pid) {
    auto app = env.platform.workspace.runningApplication(pid);
    if (!app || !app->bundlePath) return false;
    auto keys = env.platform.workspace.bundleInfoKeys(*app->bundlePath);
    return keys && std::find(keys->begin(), keys->end(), "UIDeviceFamily") != keys->end();
}

bool hasUsableSubtree(Accessibility& ax, AXElement element, int depth) {
    // Bounds the walk: from depth 0 it examines descendants down to four levels below the starting
    // element, and the call at depth 4 gives up.
    if (depth > 3) return false;
    for (AXElement child : AXBindings::copyElements(ax, element, "AXChildren")) {
        std::vector<std::string> actions;
        if (ax.copyActionNames(child, actions) == AXStatusCode::success && !actions.empty()) return true;
        auto role = AXBindings::copyString(ax, child, "AXRole");
        // A child with no actions still counts if its role says more than a bare container. One
        // with an unreadable role settles nothing, and the search goes on beneath it.
        if (role && *role != "AXGroup" && *role != "AXUnknown" && *role != "AXLayoutArea") return true;
        if (hasUsableSubtree(ax, child, depth + 1)) return true;
    }
    return false;
}

}  // namespace qel::driver::ToolkitProbe
