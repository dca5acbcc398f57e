/*
 * Judges whether input at a point would land on the target window, from a window list and the
 * platform's own hit test. `assess` finds the target by number and pid, looks for a blocker among
 * the windows ahead of it, and lets only the hit window raise the verdict; `verdict` runs the same
 * steps and drops the blocker.
 */
#include "Computer/Foreground/ForegroundHitTest.h"

namespace qel::ForegroundHitTest {

Assessment assess(geometry::Point point, std::int64_t target, std::int32_t pid, std::span<const Window> windows,
                  std::optional<std::int64_t> hitWindowId) {
    if (target <= 0) return {Verdict::offWindow, std::nullopt};
    std::size_t at = windows.size();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].number == target && windows[i].pid == pid) {
            at = i;
            break;
        }
    }
    if (at == windows.size() || !windows[at].bounds.contains(point)) return {Verdict::offWindow, std::nullopt};

    // Covered is the starting point, so a hit window that is absent, not positive or not in the
    // list leaves it standing, even with no blocker found.
    Assessment out{Verdict::covered, std::nullopt};
    for (std::size_t i = 0; i < at; ++i) {
        if (windows[i].visible && windows[i].bounds.contains(point)) {
            out.blocker = windows[i];
            break;
        }
    }
    if (!hitWindowId || *hitWindowId <= 0) return out;
    // The first entry with the hit number decides, and its pid must match too.
    for (const Window& w : windows) {
        if (w.number == *hitWindowId) {
            if (*hitWindowId == target && w.pid == pid) out.verdict = Verdict::reaches;
            break;
        }
    }
    return out;
}

Verdict verdict(geometry::Point point, std::int64_t target, std::int32_t pid, std::span<const Window> windows,
                std::optional<std::int64_t> hitWindowId) {
    return assess(point, target, pid, windows, hitWindowId).verdict;
}

}  // namespace qel::ForegroundHitTest
