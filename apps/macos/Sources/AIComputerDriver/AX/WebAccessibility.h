#pragma once
// Switching an application's web accessibility on (never back off), and waiting up to 3 s, polling every
// 0.1 s, for a web area in the window of an application that builds its web tree lazily (an embedded
// browser engine among its frameworks). The switch passes env's gate first, so a request already
// answered writes nothing (enable() then throws the gate's `cancelled`).

#include <cstdint>

#include "Protocol/DriverResults.h"
#include "SkyLight/WindowServer.h"

namespace qel::driver::WebAccessibility {

inline constexpr int maxDepth = 6;
inline constexpr double waitSeconds = 3.0;
inline constexpr double pollSeconds = 0.1;

DriverWebAccessibilityOutcome enable(const DriverEnv& env, AXElement appElement, AXElement window, std::int32_t pid);
bool containsWebArea(Accessibility& ax, AXElement element, int depth);
bool hasLazyWebTree(const DriverEnv& env, std::int32_t pid);
// The lower-cased names in the frameworks folder of the application's bundle; empty when none.
std::vector<std::string> frameworkNames(const DriverEnv& env, std::int32_t pid);

}  // namespace qel::driver::WebAccessibility
