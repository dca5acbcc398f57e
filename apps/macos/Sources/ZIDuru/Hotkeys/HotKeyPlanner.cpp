/*
 * Plans hot-key changes by comparing wanted with registered triggers, and recognises double-taps
 * with a small state machine. plan first gives each distinct id either a failure or a claim on its
 * trigger, then compares the claims with what is registered to fill the other lists. The
 * recogniser carries one phase from call to call, so modifier changes must reach it in the order
 * they happen.
 */
#include "Hotkeys/HotKeyPlanner.h"

#include <algorithm>

namespace qel {

ShortcutResult::NotRegistered::Reason HotKeyFailure::reason() const {
    return std::holds_alternative<InvalidAccelerator>(value) ? ShortcutResult::NotRegistered::Reason::invalid
                                                             : ShortcutResult::NotRegistered::Reason::unavailable;
}

HotKeyPlan HotKeyPlanner::plan(const std::vector<ShortcutRegistration>& desired,
                               const std::map<std::string, HotKeyTrigger>& registered,
                               const std::vector<ReservedHotKey>& reserved, bool doubleTapAvailable) {
    std::set<HotKeyTrigger> reservedTriggers;
    for (const auto& r : reserved) reservedTriggers.insert(HotKeyTrigger{r.combination()});

    HotKeyPlan plan;
    std::map<std::string, HotKeyTrigger> wanted;
    // The reverse of wanted. Only a successful claim enters it, so a failed shortcut does not
    // block a later one with the same trigger.
    std::map<HotKeyTrigger, std::string> owners;
    std::set<std::string> seen;
    for (const auto& d : desired) {
        if (!seen.insert(d.id).second) continue;  // a repeated id has no effect at all
        const auto parsed = Accelerator::parse(d.accelerator);
        if (!parsed.ok()) {
            plan.failures[d.id] = {HotKeyFailure::InvalidAccelerator{parsed.error()}};
            continue;
        }
        const auto& trigger = parsed.get();
        // Reserved triggers come first, so two shortcuts asking for the same reserved chord both
        // get this failure and neither is blamed on the other.
        if (reservedTriggers.contains(trigger)) {
            plan.failures[d.id] = {HotKeyFailure::ReservedBySystem{}};
        } else if (auto owner = owners.find(trigger); owner != owners.end()) {
            plan.failures[d.id] = {HotKeyFailure::SameCombination{owner->second}};
        } else if (std::holds_alternative<TapModifier>(trigger) && !doubleTapAvailable) {
            plan.failures[d.id] = {HotKeyFailure::NeedsAccessibility{}};
        } else {
            wanted.emplace(d.id, trigger);
            owners.emplace(trigger, d.id);
        }
    }

    // std::map walks its ids in ascending byte order already.
    for (const auto& [id, trigger] : registered) {
        auto w = wanted.find(id);
        // An id whose trigger changed lands in both unregister and register_, so the drops have to
        // be carried out before the additions. A registered id that now fails is dropped as well.
        if (w == wanted.end() || !(w->second == trigger)) plan.unregister.push_back(id);
    }
    // The second pass needs its own record of ids, or a repeated id would be listed twice. keep
    // and register_ follow the order of desired.
    seen.clear();
    for (const auto& d : desired) {
        if (!seen.insert(d.id).second) continue;
        auto w = wanted.find(d.id);
        if (w == wanted.end()) continue;
        auto r = registered.find(d.id);
        if (r != registered.end() && r->second == w->second) {
            plan.keep.push_back(d.id);
        } else {
            plan.register_.emplace_back(d.id, w->second);
        }
    }
    return plan;
}

std::optional<TapModifier> ModifierDoubleTap::update(const std::set<TapModifier>& down, bool others, double time,
                                                     std::int64_t inputs) {
    if (others || down.size() > 1) {
        phase_ = Phase{};
        return std::nullopt;
    }
    // Counts from the first press in the down and tapped steps, and from the second press in the
    // second step. Presses at 0.0 and 0.3 with releases at 0.1 and 0.5 complete, as the last hold
    // is about 0.2.
    const double elapsed = time - phase_.time;
    if (down.empty()) {
        if (phase_.step == Step::down) {
            if (inputs == phase_.inputs && elapsed <= interval) {
                phase_.step = Step::tapped;  // keeps the time of the press
            } else {
                phase_ = Phase{};
            }
        } else if (phase_.step == Step::second) {
            const bool completes = inputs == phase_.inputs && elapsed <= secondTapLimit;
            const auto m = phase_.modifier;
            // Cleared whether or not the tap completes, so a third tap starts a new sequence; the
            // modifier is copied out beforehand.
            phase_ = Phase{};
            if (completes) return m;
        }
        return std::nullopt;
    }
    const TapModifier c = *down.begin();
    if (phase_.step == Step::tapped && phase_.modifier == c && phase_.inputs == inputs && elapsed <= interval) {
        phase_ = Phase{Step::second, c, time, inputs};
    } else if ((phase_.step == Step::down || phase_.step == Step::second) && phase_.modifier == c) {
        // the same press reported again
    } else {
        // A press that comes too late, follows other input or uses another modifier is not lost:
        // it counts as a new first press.
        phase_ = Phase{Step::down, c, time, inputs};
    }
    return std::nullopt;
}

}  // namespace qel
