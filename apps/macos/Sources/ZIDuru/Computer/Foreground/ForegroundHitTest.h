#pragma once
// Whether a point inside the target window really reaches it. The foreground is used only where the
// platform's hit test names the target window itself; an unknown hit window counts as covered.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/geometry/Geometry.h"

namespace qel::ForegroundHitTest {

struct Window {
    std::int64_t number = 0;
    std::int32_t pid = 0;
    geometry::Rect bounds;
    bool visible = false;
    friend bool operator==(const Window& a, const Window& b) {
        return a.number == b.number && a.pid == b.pid && a.bounds.equalTo(b.bounds) && a.visible == b.visible;
    }
};

enum class Verdict { reaches, covered, offWindow };

struct Assessment {
    Verdict verdict = Verdict::offWindow;
    std::optional<Window> blocker;  // a visible window in front of the target over the point
    friend bool operator==(const Assessment&, const Assessment&) = default;
};

// `windows` run from front to back. `hitWindowId` is the window the platform names at the point; absent
// or not positive when it names none. The blocker is reported but never enters the verdict.
Assessment assess(geometry::Point point, std::int64_t target, std::int32_t pid, std::span<const Window> windows,
                  std::optional<std::int64_t> hitWindowId);
Verdict verdict(geometry::Point point, std::int64_t target, std::int32_t pid, std::span<const Window> windows,
                std::optional<std::int64_t> hitWindowId);

}  // namespace qel::ForegroundHitTest
