#pragma once
// The mini panel's two pointer timers as plain state machines, stepped by the shell on every pointer
// move or frame with the current time (seconds on one monotonic clock): the hover machine (swell, then
// expand after a dwell or on a click, collapse some time after the pointer left) and the label timer
// (a warm-up before the first label, instant switches while warm, a short linger after leaving). Plus
// the geometry of a label shrinking toward the panel as it fades. No timer runs here.

#include <concepts>
#include <optional>

#include "MiniPanel/MiniPanelLayout.h"
#include "platform/enums/RawValues.h"
#include "platform/geometry/Geometry.h"

namespace qel {

enum class MiniPanelOpenOn { hover, click };

}  // namespace qel

template <>
struct qel::RawValues<qel::MiniPanelOpenOn> {
    static constexpr std::string_view name = "MiniPanelOpenOn";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::MiniPanelOpenOn>>(
        {{qel::MiniPanelOpenOn::hover, "hover"}, {qel::MiniPanelOpenOn::click, "click"}});
};

namespace qel {

struct MiniPanelHover {
    enum class Change { swell, relax, expand, collapse };

    static constexpr double dwell = 0.06;
    static constexpr double collapseDelay = 0.35;

    std::optional<double> enteredAt;  // entered the hot zone while tucked
    std::optional<double> leftAt;     // left the expanded panel
    bool awaitsVisit = false;         // no collapse before the pointer has come near once
    MiniPanelOpenOn openOn = MiniPanelOpenOn::hover;

    bool isSwollen() const { return enteredAt.has_value(); }
    // The shell keeps calling with fresh times while this holds.
    bool isTiming() const { return (enteredAt && openOn == MiniPanelOpenOn::hover) || leftAt; }

    void reset(bool awaitingVisit);
    // While tucked (pill or swell).
    std::optional<Change> tucked(bool inHotZone, double at);
    // While expanded; `held` keeps the panel open whatever the pointer does.
    std::optional<Change> expanded(bool near, bool held, double at);

    friend bool operator==(const MiniPanelHover&, const MiniPanelHover&) = default;
};

namespace MiniPanelLabelTiming {
inline constexpr double warmUp = 0.35;
inline constexpr double coolDown = 0.5;
inline constexpr double linger = 0.1;
}  // namespace MiniPanelLabelTiming

// One identity per button or flyout row.
template <std::equality_comparable Item>
struct MiniPanelLabelTimer {
    std::optional<Item> shown;
    std::optional<Item> candidate;  // under the pointer while warming up
    double candidateSince = 0;
    bool warm = false;                  // labels switch without warm-up
    std::optional<double> offSince;     // left all items while warm
    std::optional<Item> consumed;       // held back until the pointer leaves it (its button was used)

    bool isTiming() const { return candidate.has_value() || offSince.has_value(); }

    // The label to show now for the item under the pointer (none: over no item). A suppressed update
    // hides the label and keeps that item's label back until the pointer has left it.
    std::optional<Item> update(const std::optional<Item>& item, bool suppressed, double at) {
        if (suppressed) {
            consumed = item ? item : shown;
            shown.reset();
            candidate.reset();
            offSince.reset();
            warm = false;
            return std::nullopt;
        }
        if (consumed && (!item || !(*item == *consumed))) consumed.reset();
        if (!item || (consumed && *item == *consumed)) return leave(at);
        offSince.reset();
        if (!warm) {
            if (!candidate || !(*candidate == *item)) {
                candidate = item;
                candidateSince = at;
            }
            if (at - candidateSince < MiniPanelLabelTiming::warmUp) return std::nullopt;
            warm = true;
        }
        candidate.reset();
        shown = item;
        return item;
    }

    friend bool operator==(const MiniPanelLabelTimer&, const MiniPanelLabelTimer&) = default;

private:
    std::optional<Item> leave(double at) {
        candidate.reset();
        if (!warm) {
            offSince.reset();
            return std::nullopt;
        }
        if (!offSince) offSince = at;
        const double off = at - *offSince;
        if (shown && off >= MiniPanelLabelTiming::linger) shown.reset();
        if (off >= MiniPanelLabelTiming::coolDown) {
            warm = false;
            offSince.reset();
        }
        return shown;
    }
};

namespace MiniPanelLabelPath {
inline constexpr double leaveShrink = 0.12;
inline constexpr double leaveCollapse = 0.6;

// Fade 0 (resting) to 1 (gone): shrinks by up to 12 % over the whole fade and collapses to nothing
// with a smoothstep over the last 40 %.
double scale(double fade);
// The side facing the panel, at mid height.
geometry::Point anchor(const ScreenRect& rect, MiniPanelEdge edge);
// The resting rectangle scaled about its anchor, centred on its mid height.
ScreenRect rect(double fade, const ScreenRect& rest, MiniPanelEdge edge);
}  // namespace MiniPanelLabelPath

}  // namespace qel
