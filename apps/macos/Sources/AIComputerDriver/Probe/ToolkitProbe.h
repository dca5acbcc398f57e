#pragma once
// Guesses the user-interface toolkit of a target window from the frameworks its application bundle
// ships and from the window's accessibility tree, and says whether the window holds a web area. Nothing
// fails: a missing bundle or an accessibility error reads as nothing found.

#include <cstdint>

#include "Protocol/DriverHandshake.h"
#include "SkyLight/WindowServer.h"

namespace qel::driver::ToolkitProbe {

struct Classification {
    DriverToolkit toolkit = DriverToolkit::appKit;
    bool webArea = false;
};

Classification classify(const DriverEnv& env, std::int32_t pid, AXElement window);
bool isCatalyst(const DriverEnv& env, std::int32_t pid);
bool hasUsableSubtree(Accessibility& ax, AXElement element, int depth);

}  // namespace qel::driver::ToolkitProbe
