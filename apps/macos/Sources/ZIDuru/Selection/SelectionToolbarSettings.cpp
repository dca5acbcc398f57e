/*
 * Settles in stages whether a gesture leads to a toolbar. `from` turns the received parameters
 * into settings; the activation mode and the gesture test judge the mouse press, `shouldProbe`
 * rules on the frontmost application before it is probed, and `shows` rules on what the probe
 * found. Only ModifierDoublePress carries state from call to call, so its updates must come in
 * order of time.
 */
#include "Selection/SelectionToolbarSettings.h"

#include <cmath>

#include "platform/text/Text.h"

namespace qel {

bool SelectionActivation::admits(bool heldAtPress, bool heldAtRelease, bool listening) const {
    switch (mode) {
        case Mode::always: return true;
        case Mode::hold: return heldAtPress || heldAtRelease;
        case Mode::toggle: return listening;
    }
    return false;
}

SelectionToolbarSettings SelectionToolbarSettings::from(const ToolbarSetParams& params) {
    SelectionToolbarSettings out;
    out.enabled = params.enabled;
    out.showHud = params.showHud;
    out.activation.mode = params.activation;
    out.activation.keys.insert(params.activationKeys.begin(), params.activationKeys.end());
    // The casts carry the bare number across, so both enums must list their values in the same
    // order; the asserts below tie the last one of each.
    out.smallIcon = static_cast<SelectionToolbarIconMode>(params.smallIcon);
    out.position = static_cast<SelectionToolbarPosition>(params.position);
    out.excludedBundleIds.insert(params.excludedBundleIds.begin(), params.excludedBundleIds.end());
    for (const auto& command : params.commands) out.commands.push_back({command.id, command.name});
    return out;
}

static_assert(static_cast<int>(ToolbarSetParams::SmallIcon::hover) == static_cast<int>(SelectionToolbarIconMode::hover));
static_assert(static_cast<int>(ToolbarSetParams::Position::below) == static_cast<int>(SelectionToolbarPosition::below));

// Presses from 0 to 0.1 s and from 0.3 to 0.4 s complete on the second release, as the releases
// lie 0.3 s apart.
bool ModifierDoublePress::update(bool held, bool others, double time, std::int64_t inputs) {
    if (others) {
        reset();
        return false;
    }
    if (held) {
        if (!pressed_) pressed_ = Mark{time, inputs};
        return false;
    }
    if (!pressed_) return false;
    const Mark press = *pressed_;
    pressed_.reset();
    // Written as "not at most" so a NaN time counts as too long.
    if (!(time - press.time <= maximumPress) || inputs != press.inputs) {
        first_.reset();
        return false;
    }
    // The input count must also be unchanged since the first release. A second press that comes
    // too late becomes the first of a new pair.
    if (first_ && first_->inputs == inputs && time - first_->time <= maximumInterval) {
        first_.reset();
        return true;
    }
    first_ = Mark{time, inputs};
    return false;
}

void ModifierDoublePress::reset() {
    pressed_.reset();
    first_.reset();
}

bool SelectionGesture::mayHaveSelected(std::optional<geometry::Point> down, geometry::Point up,
                                       std::int64_t clickCount, bool shift) {
    // A repeated click or a shift click can select without any movement, so the distance is not
    // asked for.
    if (clickCount >= 2 || shift) return true;
    if (!down) return false;
    return std::hypot(up.x - down->x, up.y - down->y) >= minimumDragDistance;
}

bool operator==(const SelectionProbe& a, const SelectionProbe& b) {
    if (a.kind != b.kind) return false;
    if (a.kind != SelectionProbe::Kind::selected) return true;
    if (a.length != b.length || a.bounds.has_value() != b.bounds.has_value()) return false;
    return !a.bounds || a.bounds->equalTo(*b.bounds);
}

bool SelectionToolbarRules::shouldProbe(const SelectionToolbarContext& context) {
    if (!context.enabled || !context.trusted || context.secureInput) return false;
    if (!context.frontmostBundleId) return true;
    const std::string& frontmost = *context.frontmostBundleId;
    if (context.ownBundleId && text::canonicallyEqual(*context.ownBundleId, frontmost)) return false;
    // Walked rather than looked up, because the match is by canonicallyEqual and not by the set's
    // own ordering.
    for (const auto& excluded : context.excludedBundleIds) {
        if (text::canonicallyEqual(excluded, frontmost)) return false;
    }
    return true;
}

bool SelectionToolbarRules::shows(const SelectionProbe& probe) {
    switch (probe.kind) {
        case SelectionProbe::Kind::selected: return probe.length > 0;
        case SelectionProbe::Kind::none:
        case SelectionProbe::Kind::secureField: return false;
        case SelectionProbe::Kind::unmeasured:
        case SelectionProbe::Kind::cells: return true;
    }
    return false;
}

}  // namespace qel
