#pragma once
// Bringing the system's hot-key registrations in line with the wanted shortcuts: what to drop, add and
// keep, and why a wanted shortcut cannot be had. Pure. And the recogniser of a double-tap of one
// modifier key from the stream of modifier changes the shell observes.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Bridge/Wire/Shortcuts.h"
#include "Hotkeys/Accelerator.h"

namespace qel {

struct HotKeyFailure {
    struct InvalidAccelerator {
        AcceleratorError error;
        friend bool operator==(const InvalidAccelerator&, const InvalidAccelerator&) = default;
    };
    struct SameCombination {
        std::string asId;  // the earlier shortcut that took the trigger
        friend bool operator==(const SameCombination&, const SameCombination&) = default;
    };
    struct RegistrationFailed {
        std::int32_t status = 0;  // made by the shell after carrying out the plan, never by the planner
        friend bool operator==(const RegistrationFailed&, const RegistrationFailed&) = default;
    };
    struct ReservedBySystem {
        friend bool operator==(const ReservedBySystem&, const ReservedBySystem&) = default;
    };
    struct NeedsAccessibility {
        friend bool operator==(const NeedsAccessibility&, const NeedsAccessibility&) = default;
    };
    std::variant<InvalidAccelerator, SameCombination, RegistrationFailed, ReservedBySystem, NeedsAccessibility> value;

    // invalid for an accelerator that does not parse, unavailable for everything else.
    ShortcutResult::NotRegistered::Reason reason() const;
    friend bool operator==(const HotKeyFailure&, const HotKeyFailure&) = default;
};

struct HotKeyPlan {
    std::vector<std::string> unregister;
    std::vector<std::pair<std::string, HotKeyTrigger>> register_;
    std::vector<std::string> keep;
    std::map<std::string, HotKeyFailure> failures;
    friend bool operator==(const HotKeyPlan&, const HotKeyPlan&) = default;
};

namespace HotKeyPlanner {
HotKeyPlan plan(const std::vector<ShortcutRegistration>& desired, const std::map<std::string, HotKeyTrigger>& registered,
                const std::vector<ReservedHotKey>& reserved, bool doubleTapAvailable);
}

// Press, quick release, quick second press, quick second release, with no other input between them.
// Both limits are inclusive and measured as `!(elapsed <= limit)`, so a NaN time never completes.
class ModifierDoubleTap {
public:
    static constexpr double interval = 0.4;         // seconds from the first press to the first release and to the second press
    static constexpr double secondTapLimit = 0.35;  // seconds the second press may be held

    // `down`: the tap modifiers held now; `others`: another modifier or key takes part; `inputs`: the
    // shell's counter of other input events. Answers the modifier whose double-tap just completed.
    std::optional<TapModifier> update(const std::set<TapModifier>& down, bool others, double time, std::int64_t inputs);
    void reset() { phase_ = Phase{}; }

private:
    enum class Step { idle, down, tapped, second };
    struct Phase {
        Step step = Step::idle;
        TapModifier modifier{};
        double time = 0;
        std::int64_t inputs = 0;
    };
    Phase phase_;
};

}  // namespace qel
