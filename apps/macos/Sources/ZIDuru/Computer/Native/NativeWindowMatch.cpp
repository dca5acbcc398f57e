/*
 * Links accessibility windows to window-server windows by geometry, and picks an application's
 * root window. `windowId` filters the listed windows by process and then by `agree`, giving a
 * number only for a single match. `choose` works through its sources in order of preference and
 * needs no geometry.
 */
#include "Computer/Native/NativeWindowMatch.h"

#include <cmath>

namespace qel {

namespace NativeWindowMatch {

bool agree(const geometry::Rect& a, const geometry::Rect& b, double tolerance) {
    // NaN differences compare false, so a frame holding NaN agrees with nothing.
    return std::fabs(a.minX() - b.minX()) <= tolerance && std::fabs(a.minY() - b.minY()) <= tolerance &&
           std::fabs(a.width() - b.width()) <= tolerance && std::fabs(a.height() - b.height()) <= tolerance;
}

Result windowId(const geometry::Rect& frame, std::int64_t pid, const std::vector<ServerWindow>& among) {
    std::optional<std::int64_t> found;
    for (const ServerWindow& window : among) {
        if (window.pid != pid || !window.bounds || !agree(*window.bounds, frame)) continue;
        // A second match ends the search, since nothing here can tell two windows with the same
        // frame apart.
        if (found) return {std::nullopt, Failure::ambiguous};
        found = window.windowId;
    }
    if (!found) return {std::nullopt, Failure::notFound};
    // The failure value is only a filler here, as it is read solely when the id is absent.
    return {found, Failure::notFound};
}

}  // namespace NativeWindowMatch

namespace NativeRootWindow {

std::optional<std::int64_t> choose(const std::optional<Candidate>& main, const std::optional<Candidate>& focused,
                                   std::optional<std::int64_t> frontmost, const std::vector<Candidate>& standard) {
    std::vector<Candidate> present;
    if (main) present.push_back(*main);
    if (focused) present.push_back(*focused);
    for (const Candidate& c : present) {
        if (!c.minimized) return c.windowId;
    }
    // Comes with no minimized flag, so it is taken as it is.
    if (frontmost) return frontmost;
    for (const Candidate& c : standard) {
        if (!c.minimized) return c.windowId;
    }
    // Everything left is minimized, so main is preferred to focused by its place in `present`.
    if (!present.empty()) return present.front().windowId;
    if (!standard.empty()) return standard.front().windowId;
    return std::nullopt;
}

}  // namespace NativeRootWindow

}  // namespace qel
