/*
 * Feeds hand-built readings of one step to the disturbance rules and compares the kinds,
 * attributions and repair marks that come out, then their order and wording. A reading combines
 * what was observed before and after the step, the person's input meanwhile, and an optional
 * receipt from the step itself. A foreground restoration in that receipt switches the activation
 * rule to its foreground form and also affects raise and input. The later tests cover the
 * operations on finished lists and the demotion of a route after a disturbance.
 */
#include "Computer/Disturbances/DisturbanceRules.h"
#include "Computer/Disturbances/RouteDemotion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qel {
namespace {

using Reading = DisturbanceReading;
using Receipt = DisturbanceReading::Receipt;
using Input = DisturbanceReading::PersonInput;
using Front = ForegroundRestoration::Front;
using Kind = ComputerDisturbanceWire::Kind;
using By = ComputerDisturbanceWire::Attribution;

// Flattens a list to text such as "keyFocus/agent/repaired input/unknown", so one string
// comparison checks number, order, kind, attribution and repair. Details are left out and need
// their own checks.
std::string show(const std::vector<ComputerDisturbanceWire>& list) {
    std::string out;
    for (const auto& d : list) {
        if (!out.empty()) out += " ";
        out += std::string(rawValue(d.kind)) + "/" + std::string(rawValue(d.attribution)) + (d.repaired ? "/repaired" : "");
    }
    return out;
}

// Builds a receipt for a step that held a key scope. An empty second argument means the window's
// restoration was not reported, which the rules treat differently from false.
Receipt scope(bool returned, std::optional<bool> restored) { return Receipt{true, returned, restored}; }
// Builds a receipt for a foreground step without a key scope; typed says whether the person typed
// while the target was in front.
Receipt foreground(Front front, bool typed = false) {
    Receipt r;
    r.foreground = ForegroundRestoration{front, std::nullopt, typed};
    return r;
}

TEST(DisturbanceRules, Rows) {
    struct Case {
        const char* name;
        std::function<void(Reading&)> set;
        std::string expected;
    };
    // Each case starts from a default reading and sets only what its rule needs, so an unexpected
    // extra entry in the result points to a rule that fires too easily.
    const std::vector<Case> cases{
        {"default reading", [](Reading&) {}, ""},
        // Rows 1 and 2: the key scope.
        {"no key scope, person typed", [](Reading& r) { r.receipt = Receipt{false, false, false}; r.personInput = {Input::keys}; }, ""},
        {"scope returned, restoration not reported", [](Reading& r) { r.receipt = scope(true, std::nullopt); }, ""},
        {"scope returned, window not restored", [](Reading& r) { r.receipt = scope(true, false); }, "keyFocus/agent"},
        {"scope kept, window restored", [](Reading& r) { r.receipt = scope(false, true); }, "keyFocus/agent/repaired"},
        {"scope kept, nothing reported", [](Reading& r) { r.receipt = scope(false, std::nullopt); }, "keyFocus/agent"},
        {"typing under a returned scope", [](Reading& r) { r.receipt = scope(true, true); r.personInput = {Input::keys}; },
         "input/unknown"},
        {"clicks under a scope are no typing", [](Reading& r) { r.receipt = scope(true, true); r.personInput = {Input::clicks}; }, ""},
        // Row 3a: foreground steps.
        {"foreground restored but front differs", [](Reading& r) {
             // The observed fronts decide, not the receipt: it reports restored, yet 1 before and
             // 2 after still count as an activation.
             r.receipt = foreground(Front::restored); r.frontmostBefore = 1; r.frontmostAfter = 2; },
         "activation/agent"},
        {"foreground, same front", [](Reading& r) {
             // The reverse also holds: equal fronts give no entry although the receipt says
             // notRestored.
             r.receipt = foreground(Front::notRestored); r.frontmostBefore = 1; r.frontmostAfter = 1; }, ""},
        {"foreground, front after unknown", [](Reading& r) {
             // Without a front read after the step there is nothing to compare, and the activated
             // process 5 does not stand in for it in a foreground step.
             r.receipt = foreground(Front::notRestored); r.frontmostBefore = 1; r.activated = {5}; }, ""},
        {"foreground, ignored front", [](Reading& r) {
             r.receipt = foreground(Front::notRestored); r.frontmostAfter = 3; r.ignored = {3}; }, ""},
        {"foreground, ignored target front is not excused", [](Reading& r) {
             // Process 3 is both ignored and a target. Being a target wins, so the ignore list
             // cannot hide the app the step was aimed at.
             r.receipt = foreground(Front::notRestored); r.frontmostAfter = 3; r.ignored = {3}; r.target = {3}; },
         "activation/agent"},
        {"foreground, person switched and acted", [](Reading& r) {
             // Any recorded input, here mere motion, is enough to credit the switch to the person.
             // The next case has none and falls back to unknown.
             r.receipt = foreground(Front::personSwitched); r.frontmostAfter = 3; r.personInput = {Input::motion}; },
         "activation/person"},
        {"foreground, person switched silently", [](Reading& r) {
             r.receipt = foreground(Front::personSwitched); r.frontmostBefore = 1; r.frontmostAfter = 3; },
         "activation/unknown"},
        {"foreground excludes the background rule", [](Reading& r) {
             // Process 9 and the changed flag would each count as an activation in a background
             // step. With a foreground restoration present, only the comparison of fronts applies.
             r.receipt = foreground(Front::restored); r.frontmostBefore = 1; r.frontmostAfter = 1; r.activated = {9};
             r.receipt->frontmostChanged = true; }, ""},
        // Row 3b: background steps.
        {"activated process", [](Reading& r) { r.activated = {4}; }, "activation/agent"},
        {"activated front-before process is skipped", [](Reading& r) { r.frontmostBefore = 4; r.activated = {4}; }, ""},
        {"activated ignored process", [](Reading& r) { r.activated = {4}; r.ignored = {4}; }, ""},
        {"activated target process counts", [](Reading& r) { r.activated = {4}; r.ignored = {4}; r.target = {4}; },
         "activation/agent"},
        {"front changed", [](Reading& r) { r.frontmostBefore = 1; r.frontmostAfter = 2; }, "activation/agent"},
        {"front appeared", [](Reading& r) { r.frontmostAfter = 2; }, "activation/agent"},
        {"receipt saw the front change, same front", [](Reading& r) {
             // The receipt saw a change that the readings at both ends missed. Since both ends
             // read 1, the front is back and the entry is marked repaired.
             r.receipt = Receipt{}; r.receipt->frontmostChanged = true; r.frontmostBefore = 1; r.frontmostAfter = 1; },
         "activation/agent/repaired"},
        {"receipt saw the front change, front never read", [](Reading& r) {
             // Two unread fronts are not taken as equal, so the entry stays unrepaired.
             r.receipt = Receipt{}; r.receipt->frontmostChanged = true; }, "activation/agent"},
        {"activation with person input", [](Reading& r) { r.activated = {4}; r.personInput = {Input::keys}; },
         "activation/unknown"},
        {"activated back to the front before", [](Reading& r) {
             // Process 4 became active, but the front is 1 at both ends, so the activation counts
             // as already undone.
             r.frontmostBefore = 1; r.frontmostAfter = 1; r.activated = {4}; }, "activation/agent/repaired"},
        // Row 4: raise.
        {"raise", [](Reading& r) { r.targetAboveAfter = true; }, "raise/agent"},
        {"raise already above", [](Reading& r) { r.targetAboveAfter = true; r.targetAboveBefore = true; }, ""},
        {"raise when the target was in front", [](Reading& r) {
             // The target is the front app at both ends, so there is no other app's window for it
             // to rise above.
             r.targetAboveAfter = true; r.target = {1}; r.frontmostBefore = 1; r.frontmostAfter = 1; }, ""},
        {"raise after the person clicked", [](Reading& r) { r.targetAboveAfter = true; r.personInput = {Input::clicks}; },
         "raise/unknown"},
        {"raise in a foreground step ignores clicks", [](Reading& r) {
             // In a foreground step clicks do not weaken the attribution, unlike in the background
             // case just above.
             r.receipt = foreground(Front::restored); r.targetAboveAfter = true; r.personInput = {Input::clicks}; },
         "raise/agent"},
        {"raise when the person switched", [](Reading& r) {
             // A reported switch by the person makes the cause of the raise uncertain, even with
             // no input recorded.
             r.receipt = foreground(Front::personSwitched); r.targetAboveAfter = true; }, "raise/unknown"},
        // Rows 5 to 8.
        {"space", [](Reading& r) { r.spaceChanged = true; }, "space/agent"},
        {"space with person input", [](Reading& r) { r.spaceChanged = true; r.personInput = {Input::keys}; }, "space/unknown"},
        {"pointer", [](Reading& r) { r.pointerMoved = true; }, "pointer/unknown"},
        {"pointer with person keys only", [](Reading& r) { r.pointerMoved = true; r.personInput = {Input::keys}; },
         "pointer/unknown"},
        {"person typed in front", [](Reading& r) { r.receipt = foreground(Front::restored, true); }, "input/person"},
        {"clipboard", [](Reading& r) { r.pasteboardChanged = true; }, "clipboard/unknown"},
        // Row 9: dialog.
        {"dialog", [](Reading& r) { r.personWindowsBefore = 2; r.personWindowsAfter = 3; }, "dialog/unknown"},
        {"same window count", [](Reading& r) { r.personWindowsBefore = 2; r.personWindowsAfter = 2; }, ""},
        {"fewer windows", [](Reading& r) { r.personWindowsBefore = 3; r.personWindowsAfter = 2; }, ""},
        {"one count missing", [](Reading& r) { r.personWindowsAfter = 3; }, ""},
        {"dialog when the target was in front", [](Reading& r) {
             // Two windows became three, which would be a dialog, but the front app is the target
             // itself, so the new window belongs to it.
             r.personWindowsBefore = 2; r.personWindowsAfter = 3; r.target = {1}; r.frontmostBefore = 1;
             r.frontmostAfter = 1; }, ""},
    };
    for (const Case& c : cases) {
        Reading r;
        c.set(r);
        EXPECT_EQ(show(DisturbanceRules::disturbances(r)), c.expected) << c.name;
    }
}

// Triggers every rule at once to fix the order of the entries and their detail texts, which the
// table above does not compare. The second pass adds a foreground restoration to the same reading,
// which changes the activation text and adds one entry.
TEST(DisturbanceRules, EveryRowInOrderWithItsDetail) {
    for (const bool foregroundStep : {false, true}) {
        Reading r;
        r.receipt = scope(false, false);
        // The key scope stays in the receipt, so typing is reported twice in this pass: once under
        // the scope and once for the target being in front.
        if (foregroundStep) r.receipt->foreground = ForegroundRestoration{Front::notRestored, std::nullopt, true};
        r.personInput = {Input::keys | Input::motion};
        r.frontmostBefore = 1;
        r.frontmostAfter = 2;
        r.spaceChanged = r.targetAboveAfter = r.pointerMoved = r.pasteboardChanged = true;
        // Zero is a known count and differs from a missing one, so going from 0 to 1 still reports
        // a dialog.
        r.personWindowsBefore = 0;
        r.personWindowsAfter = 1;
        const auto list = DisturbanceRules::disturbances(r);
        std::vector<std::string> details;
        // A missing detail becomes an empty string, which makes the comparison fail in place
        // rather than shift the later entries.
        for (const auto& d : list) details.push_back(d.detail.value_or(""));
        std::vector<std::string> expected{
            "The target-only key scope was not handed back to the person's window.",
            "The person typed while the target held a key scope.",
            foregroundStep ? "The person's front app was not put back after the step."
                           : "Another app became active while the step ran.",
            "A window of the target came above the person's window.",
            "The active Space changed while the step ran.",
            "The pointer moved while the step ran.",
        };
        if (foregroundStep) {
            expected.push_back(
                "The person pressed keys while the target was in front for this step; they may have reached it.");
        }
        // Clipboard and dialog come after the foreground typing entry, so the expected list has to
        // be extended in this order.
        expected.push_back("The clipboard changed while the step ran.");
        expected.push_back("A window, sheet or dialog appeared in the person's app.");
        EXPECT_EQ(details, expected) << (foregroundStep ? "foreground" : "background");
    }
    Reading switched;
    switched.frontmostAfter = 2;
    // Calls the activation rule directly, because a switch by the person has its own wording
    // instead of saying that the front app was not put back.
    const auto a = DisturbanceRules::activation({Front::personSwitched}, switched, false);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->detail, "Another app came to the front while the step ran.");
}

TEST(DisturbanceRules, ListOperations) {
    const ComputerDisturbanceWire agentRaise(Kind::raise, By::agent, false);
    const ComputerDisturbanceWire agentActivationRepaired(Kind::activation, By::agent, true);
    const ComputerDisturbanceWire agentSpace(Kind::space, By::agent, false);
    const ComputerDisturbanceWire personRaise(Kind::raise, By::person, false);
    const ComputerDisturbanceWire unknownPointer(Kind::pointer, By::unknown, false);
    struct Case {
        const char* name;
        std::vector<ComputerDisturbanceWire> list;
        bool any, toRepair, onlyRepaired;
    };
    // Only entries attributed to the agent matter in these three questions. An agent raise asks
    // for a front repair, while an agent Space change does not. The last answer needs at least one
    // repaired agent activation and no agent entry of another kind, so adding agentSpace turns it
    // false.
    const Case cases[] = {
        {"empty", {}, false, false, false},
        {"no agent element", {personRaise, unknownPointer}, false, false, false},
        {"agent raise to repair", {agentRaise, unknownPointer}, true, true, false},
        {"only repaired front", {agentActivationRepaired, personRaise, unknownPointer}, true, false, true},
        {"repaired front and another agent kind", {agentActivationRepaired, agentSpace}, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisturbanceRules::anyByAgent(c.list), c.any) << c.name;
        EXPECT_EQ(DisturbanceRules::frontToRepair(c.list), c.toRepair) << c.name;
        EXPECT_EQ(DisturbanceRules::onlyRepairedFront(c.list), c.onlyRepaired) << c.name;
    }
    const ComputerDisturbanceWire detailed(Kind::raise, By::agent, false, "why");
    // Repairing marks the agent's raise and keeps the order. The person's raise and the agent's
    // Space change stay unmarked, since neither is a front that the agent can put back.
    EXPECT_EQ(show(DisturbanceRules::repairing({detailed, personRaise, agentSpace, agentActivationRepaired})),
              "raise/agent/repaired raise/person space/agent activation/agent/repaired");
    // The copy marked as repaired must keep its detail text.
    EXPECT_EQ(DisturbanceRules::repairing({detailed})[0].detail, "why");
}

TEST(RouteDemotion, AfterAndApplies) {
    // Demotion grows in steps: a first disturbance in r1 demotes the route for that run, and one
    // in r1 after an earlier one in r0 demotes it for every run. From there it does not go back.
    EXPECT_EQ(RouteDemotion::after(std::nullopt, "r1"), RouteDemotion::run("r1"));
    EXPECT_EQ(RouteDemotion::after(RouteDemotion::run("r0"), "r1"), RouteDemotion::everyRun());
    EXPECT_EQ(RouteDemotion::after(RouteDemotion::everyRun(), "r1"), RouteDemotion::everyRun());
    EXPECT_TRUE(RouteDemotion::run("r1").appliesTo("r1"));
    EXPECT_FALSE(RouteDemotion::run("r1").appliesTo("r2"));
    // Run ids are compared exactly, including case.
    EXPECT_FALSE(RouteDemotion::run("r1").appliesTo("R1"));
    EXPECT_TRUE(RouteDemotion::everyRun().appliesTo("anything"));
}

}  // namespace
}  // namespace qel
