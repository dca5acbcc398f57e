#pragma once
// The scripts the shell injects into every user-app page: the window's state mirrored into the root
// element's data entries, the colour scheme the page really renders in, and the drag regions of the
// title strip (its parts free of interactive elements). Each is one self-running function that leaves
// no global names, never throws into the page, and does nothing without its message handler. Names
// are inserted as JSON string literals ("/" as "\/").

#include <string>
#include <string_view>

namespace qel::UserAppPageScripts {

inline constexpr int titleBarHeight = 52;
inline constexpr std::string_view colorSchemeHandler = "qelColorScheme";

// Body of a function of (active, reduce): false without a root element, else sets
// dataset.windowActive and dataset.reducedTransparency and answers true.
inline constexpr std::string_view applyWindowState =
    "var root = document.documentElement;\n"
    "if (!root) return false;\n"
    "root.dataset.windowActive = active;\n"
    "root.dataset.reducedTransparency = reduce;\n"
    "return true;";

// Applies the state now, or once the root element exists (the values are the strings "true"/"false").
std::string windowState(bool active, bool reduceTransparency);
// Posts "dark" or "light" to the colour-scheme handler whenever the rendered scheme changes.
const std::string& colorScheme();
// Posts {type "post", method "window.dragRegions", params {rects}} to the handler.
std::string dragRegions(std::string_view messageHandler);

}  // namespace qel::UserAppPageScripts
