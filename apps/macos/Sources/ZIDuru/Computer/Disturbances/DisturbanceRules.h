#pragma once
// The person keeps working beside the agent. Around every step the host gathers before-and-after facts
// (`DisturbanceReading`); `DisturbanceRules::disturbances` turns them into the disturbances the action
// result reports, each with a kind, who caused it, whether it was put back, and a fixed English detail.
// Pure rules: the host gathers the facts.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "Computer/Foreground/ForegroundRestoration.h"
#include "Computer/Wire/RefusalReasons.h"

namespace qel {

struct DisturbanceReading {
    // What the step's delivery reported.
    struct Receipt {
        bool keyScopeUsed = false;       // a key scope limited to the target was taken
        bool keyScopeReturned = false;   // and handed back afterwards
        std::optional<bool> personWindowRestored;  // the person's window got its key focus back
        bool frontmostChanged = false;   // the delivery saw the front application change
        bool repaired = false;           // the delivery says it repaired what it changed (no rule reads it)
        std::optional<ForegroundRestoration> foreground;  // present for a foreground delivery
        friend bool operator==(const Receipt&, const Receipt&) = default;
    };

    // Flags over a 64-bit raw value.
    struct PersonInput {
        std::int64_t rawValue = 0;
        static constexpr std::int64_t keys = 1;
        static constexpr std::int64_t clicks = 2;
        static constexpr std::int64_t motion = 4;
        bool contains(std::int64_t flags) const { return (rawValue & flags) == flags; }
        bool isEmpty() const { return rawValue == 0; }
        friend bool operator==(const PersonInput&, const PersonInput&) = default;
    };

    std::optional<Receipt> receipt;
    PersonInput personInput;
    std::set<std::int32_t> target;   // the target's processes
    std::set<std::int32_t> ignored;  // coming to the front is no disturbance, unless also a target
    std::optional<std::int32_t> frontmostBefore;
    std::optional<std::int32_t> frontmostAfter;
    std::vector<std::int32_t> activated;  // became active during the step, in order
    bool spaceChanged = false;
    bool targetAboveBefore = false;  // a target window lay above the person's window
    bool targetAboveAfter = false;
    bool pointerMoved = false;
    bool pasteboardChanged = false;
    std::optional<std::int64_t> personWindowsBefore;  // windows of the person's application
    std::optional<std::int64_t> personWindowsAfter;

    friend bool operator==(const DisturbanceReading&, const DisturbanceReading&) = default;
};

namespace DisturbanceRules {

// The step's disturbances in the fixed order of the rules: key focus, key input under a key scope,
// activation, raise, Space, pointer, input while in front, clipboard, dialog. Empty when nothing was
// disturbed.
std::vector<ComputerDisturbanceWire> disturbances(const DisturbanceReading& reading);

// The activation disturbance of a foreground step, or none.
std::optional<ComputerDisturbanceWire> activation(const ForegroundRestoration& restoration,
                                                  const DisturbanceReading& reading, bool personActed);

// Whether another application became active during a step without foreground restoration.
bool activationChanged(const DisturbanceReading& reading);

// Over any list of disturbances; the front kinds are raise and activation.
bool anyByAgent(const std::vector<ComputerDisturbanceWire>& list);
// Some agent front disturbance is not yet repaired.
bool frontToRepair(const std::vector<ComputerDisturbanceWire>& list);
// Some disturbance is the agent's, and every one of the agent's is a repaired front disturbance.
bool onlyRepairedFront(const std::vector<ComputerDisturbanceWire>& list);
// A copy with every agent front disturbance marked repaired.
std::vector<ComputerDisturbanceWire> repairing(const std::vector<ComputerDisturbanceWire>& list);

}  // namespace DisturbanceRules

}  // namespace qel
