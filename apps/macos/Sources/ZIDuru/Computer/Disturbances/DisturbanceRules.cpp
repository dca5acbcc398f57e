/*
 * Applies a fixed series of independent rules to one reading, each adding at most one entry per
 * kind of evidence. A foreground restoration in the receipt changes how activation and raise are
 * judged, because it tells whether the person switched apps. Where the person's input could
 * explain a change, the blame moves away from the agent. The predicates at the end then work on
 * the finished list, to decide whether a front change needs repair and to mark it repaired.
 */
#include "Computer/Disturbances/DisturbanceRules.h"

#include <algorithm>

namespace qel::DisturbanceRules {

namespace {

using Kind = ComputerDisturbanceWire::Kind;
using By = ComputerDisturbanceWire::Attribution;
using Input = DisturbanceReading::PersonInput;

bool isFront(Kind kind) { return kind == Kind::raise || kind == Kind::activation; }

// Ignored processes that are not targets.
bool excused(const DisturbanceReading& r, std::int32_t pid) { return r.ignored.contains(pid) && !r.target.contains(pid); }

// An unread front application counts as not being the target, so the raise and dialog rules still
// run.
bool targetWasInFront(const DisturbanceReading& r) {
    return r.frontmostBefore && r.target.contains(*r.frontmostBefore);
}

// The pointer refers into the reading and is valid only as long as that reading lives.
const ForegroundRestoration* foregroundOf(const DisturbanceReading& r) {
    if (!r.receipt || !r.receipt->foreground) return nullptr;
    return &*r.receipt->foreground;
}

}  // namespace

std::optional<ComputerDisturbanceWire> activation(const ForegroundRestoration& restoration,
                                                  const DisturbanceReading& reading, bool personActed) {
    const auto& before = reading.frontmostBefore;
    const auto& after = reading.frontmostAfter;
    // Without a reading afterwards nothing can be claimed. An unknown application before, with a
    // known one after, does go on to be reported.
    if (!after) return std::nullopt;
    if (before && *after == *before) return std::nullopt;
    if (excused(reading, *after)) return std::nullopt;
    // Only a switch by the person clears the agent. Any other outcome of the restoration, with a
    // different application in front, is charged to the agent.
    if (restoration.front == ForegroundRestoration::Front::personSwitched) {
        return ComputerDisturbanceWire(Kind::activation, personActed ? By::person : By::unknown, false,
                                       "Another app came to the front while the step ran.");
    }
    return ComputerDisturbanceWire(Kind::activation, By::agent, false,
                                   "The person's front app was not put back after the step.");
}

bool activationChanged(const DisturbanceReading& reading) {
    const auto& before = reading.frontmostBefore;
    const auto& after = reading.frontmostAfter;
    for (const std::int32_t pid : reading.activated) {
        // The application that was in front before may become active again without counting, as
        // when focus returns to it.
        if (before && *before == pid) continue;
        if (!excused(reading, pid)) return true;
    }
    // The final front application is compared as well, since it can differ even when no activation
    // was recorded.
    if (after && (!before || *before != *after) && !excused(reading, *after)) return true;
    // The delivery's own report counts even if every process seen above was excused.
    return reading.receipt && reading.receipt->frontmostChanged;
}

std::vector<ComputerDisturbanceWire> disturbances(const DisturbanceReading& r) {
    std::vector<ComputerDisturbanceWire> out;
    const ForegroundRestoration* fg = foregroundOf(r);
    const bool personActed = !r.personInput.isEmpty();

    if (r.receipt && r.receipt->keyScopeUsed) {
        const auto& receipt = *r.receipt;
        // An unknown personWindowRestored is not equal to false, so it does not trigger the rule
        // by itself. It does not prove a repair either, which needs an explicit true.
        if (!receipt.keyScopeReturned || receipt.personWindowRestored == false) {
            out.emplace_back(Kind::keyFocus, By::agent, receipt.personWindowRestored == true,
                             "The target-only key scope was not handed back to the person's window.");
        }
        if (r.personInput.contains(Input::keys)) {
            out.emplace_back(Kind::input, By::unknown, false, "The person typed while the target held a key scope.");
        }
    }

    // The two activation rules exclude each other: when a restoration exists and reports nothing,
    // activationChanged() is not consulted. In the second, with 10 in front before and after and
    // 20 activated between, the entry is marked repaired.
    if (fg != nullptr) {
        if (auto a = activation(*fg, r, personActed)) out.push_back(std::move(*a));
    } else if (activationChanged(r)) {
        // Repaired only when the front application is known to be the same before and after; when it
        // was never read, nothing says it was put back.
        const bool repaired = r.frontmostBefore && r.frontmostAfter && *r.frontmostBefore == *r.frontmostAfter;
        out.emplace_back(Kind::activation, personActed ? By::unknown : By::agent, repaired,
                         "Another app became active while the step ran.");
    }

    const bool targetInFront = targetWasInFront(r);
    // If the target was already in front, its windows were the person's front windows, so a raise
    // means nothing. Otherwise only the change from not above to above counts.
    if (!targetInFront && r.targetAboveAfter && !r.targetAboveBefore) {
        By by = By::agent;
        // With a restoration its verdict decides and the clicks are not looked at; without one, a
        // click by the person leaves the cause open.
        if (fg != nullptr) {
            if (fg->front == ForegroundRestoration::Front::personSwitched) by = By::unknown;
        } else if (r.personInput.contains(Input::clicks)) {
            by = By::unknown;
        }
        out.emplace_back(Kind::raise, by, false, "A window of the target came above the person's window.");
    }
    if (r.spaceChanged) {
        out.emplace_back(Kind::space, personActed ? By::unknown : By::agent, false,
                         "The active Space changed while the step ran.");
    }
    if (r.pointerMoved) {
        // Two separate tests are needed because contains() asks for all the given flags at once,
        // while either clicks or motion is enough here.
        const bool personMoved = r.personInput.contains(Input::clicks) || r.personInput.contains(Input::motion);
        out.emplace_back(Kind::pointer, personMoved ? By::person : By::unknown, false,
                         "The pointer moved while the step ran.");
    }
    if (fg != nullptr && fg->personTyped) {
        out.emplace_back(Kind::input, By::person, false,
                         "The person pressed keys while the target was in front for this step; they may have reached it.");
    }
    if (r.pasteboardChanged) {
        out.emplace_back(Kind::clipboard, By::unknown, false, "The clipboard changed while the step ran.");
    }
    // Both counts must be known, and only growth is reported: 2 to 3 gives an entry, 3 to 2 does
    // not.
    if (!targetInFront && r.personWindowsBefore && r.personWindowsAfter &&
        *r.personWindowsBefore < *r.personWindowsAfter) {
        out.emplace_back(Kind::dialog, By::unknown, false, "A window, sheet or dialog appeared in the person's app.");
    }
    return out;
}

bool anyByAgent(const std::vector<ComputerDisturbanceWire>& list) {
    return std::any_of(list.begin(), list.end(), [](const auto& d) { return d.attribution == By::agent; });
}

bool frontToRepair(const std::vector<ComputerDisturbanceWire>& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const auto& d) { return d.attribution == By::agent && !d.repaired && isFront(d.kind); });
}

bool onlyRepairedFront(const std::vector<ComputerDisturbanceWire>& list) {
    // all_of holds for a list without agent entries, so anyByAgent() must be asked first. A
    // repaired activation beside an agent Space change gives false.
    return anyByAgent(list) && std::all_of(list.begin(), list.end(), [](const auto& d) {
               return d.attribution != By::agent || (d.repaired && isFront(d.kind));
           });
}

std::vector<ComputerDisturbanceWire> repairing(const std::vector<ComputerDisturbanceWire>& list) {
    std::vector<ComputerDisturbanceWire> out;
    out.reserve(list.size());
    for (const auto& d : list) {
        // Entries of the person or of unknown cause, and agent entries of other kinds, are copied
        // unchanged in their order.
        if (d.attribution == By::agent && isFront(d.kind)) {
            out.emplace_back(d.kind, d.attribution, true, d.detail);
        } else {
            out.push_back(d);
        }
    }
    return out;
}

}  // namespace qel::DisturbanceRules
