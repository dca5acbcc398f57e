/*
 * Checks how a step becomes a ladder: rungs in order of preference, each with the primitives for
 * one route, plus the routes left out and the refusal to report. The main table flattens ladders
 * with describe and compares them as strings, while later tests look at primitive fields, wheel
 * distances and page counts. The last ones cover the search for a scroll area, how refusalAfter
 * weighs an earlier refusal against the ladder's own, and the routes open to a kind of step.
 */
#include "Computer/Native/NativeRoutePlan.h"

#include <gtest/gtest.h>

#include "Computer/Native/NativeKeyChord.h"
#include "Computer/Native/NativeTestElements.h"

namespace qel {
namespace {

using native_test::El;
using native_test::snapshot;
using R = DriverRoute;
using T = DriverToolkit;
using Why = ComputerRefusalReason;
using Dir = ComputerStepWire::ScrollDirection;
using NativeRoutePlan::Element;
using NativeRoutePlan::TypeTarget;

NativeRouteFacts facts(T toolkit = T::appKit, NativeWindowPlacement placement = NativeWindowPlacement::activeSpace) {
    return NativeRouteFacts{toolkit, {"accessibility", "windowEvents", "keyScope"}, true, {},
                            NativeRoutePolicy::withEvents(), placement, true};
}

// The reference is built from the index before the element is moved away; this order holds because
// a braced list is evaluated from left to right.
Element element(DriverElement e, std::optional<DriverPoint> point = std::nullopt) {
    return Element{"w1s1.e" + std::to_string(e.index), std::move(e), point};
}

// "route: op op | route: op ; refusal ; excluded route=reason"
std::string describe(const NativeLadder& ladder) {
    // Rungs are joined by a bar, so a ladder without any begins directly with its refusal, as in "
    // ; noRoute".
    std::string out;
    for (const NativeRung& rung : ladder.rungs) {
        if (!out.empty()) out += " | ";
        out += std::string(rawValue(rung.route)) + ":";
        for (const DriverPrimitive& p : rung.primitives) {
            // Cuts the primitive's name out of its encoded text, from the eighth character up to
            // the next double quote. This relies on the encoding putting the name first, behind a
            // prefix of seven characters; another format would break the expected strings though
            // the plans are unchanged.
            out += " " + DriverCoding::encode(p).substr(7, DriverCoding::encode(p).find('"', 7) - 7);
        }
        if (rung.opensKeyScope) out += " (scope)";
    }
    out += " ; " + std::string(rawValue(ladder.refusal));
    for (const auto& [route, why] : ladder.excluded) out += " ; " + std::string(rawValue(route)) + "=" + std::string(rawValue(why));
    return out;
}

TEST(NativeRoutePlan, Ladders) {
    const DriverPoint p{50, 60};
    // The targets differ in what they accept. The field can be confirmed, focused and given a
    // value; bare takes inserted text but cannot be focused, so a rung that must focus it first is
    // not built; secret differs from bare in its role, which turns the refusal into secureInput.
    const auto button = El(1, 0, "AXButton").actions({"Press", "Pick"});
    const auto field = El(2, 0, "AXTextField").actions({"Confirm"}).settable({"AXSelectedText", "AXFocused", "AXValue"});
    const auto bare = El(3, 0, "AXTextField").settable({"AXSelectedText"});
    const auto secret = El(4, 0, "AXSecureTextField").settable({"AXSelectedText"});
    const std::string returnChord = NativeKeyChord::chord(ComputerKeyName::return_, {});
    // Typing needs accessibility only where focus has to be given: at a point, pointer then text
    // works without it, whereas the text rung for an element starts with axFocus and is excluded
    // for capability.
    NativeRouteFacts noAccessibility = facts();
    noAccessibility.capabilities = {"windowEvents", "keyScope"};
    struct Case {
        const char* name;
        NativeLadder ladder;
        std::string expected;
    };
    // A count of 2 drops the axAction rung and leaves the pointer to do the double click. Return
    // on a field with Confirm puts the confirming action ahead of the keys. When focus is asked
    // for an element that cannot take it, the menu and keys rungs both fall away and only the
    // confirmation remains. An empty ladder need not list an exclusion: a right click, or a click
    // with neither point nor Press, has no rung to exclude.
    const Case cases[] = {
        {"press prefers Press", NativeRoutePlan::press(element(button), ComputerStepWire::PressEffect::click, facts()),
         "axAction: axAction ; noRoute"},
        {"press with nothing to press",
         NativeRoutePlan::press(element(El(1, 0, "AXButton").actions({"ShowAlternateUI"})),
                                ComputerStepWire::PressEffect::click, facts()),
         " ; noRoute"},
        {"press confirms a field only to submit",
         NativeRoutePlan::press(element(field), ComputerStepWire::PressEffect::click, facts()), " ; noRoute"},
        {"press submit", NativeRoutePlan::press(element(field), ComputerStepWire::PressEffect::submit, facts()),
         "axAction: axAction ; noRoute"},
        {"click once", NativeRoutePlan::click({element(button, p)}, ComputerStepWire::ClickButton::left, 1, facts()),
         "axAction: axAction | pointer: pointer (scope) ; noRoute"},
        {"double click", NativeRoutePlan::click({element(button, p)}, ComputerStepWire::ClickButton::left, 2, facts()),
         "pointer: pointer (scope) ; noRoute"},
        {"right click builds nothing",
         NativeRoutePlan::click({element(button, p)}, ComputerStepWire::ClickButton::right, 1, facts()), " ; noRoute"},
        {"click without point or Press",
         NativeRoutePlan::click({element(El(1, 0, "AXImage"))}, ComputerStepWire::ClickButton::left, 1, facts()),
         " ; noRoute"},
        {"click on flutter",
         NativeRoutePlan::click({element(El(1, 0, "AXImage"))}, ComputerStepWire::ClickButton::left, 1, facts(T::flutter)),
         " ; opaqueSurface"},
        {"click at a text's point",
         NativeRoutePlan::click({NativeRoutePlan::Aim::AtText{p, "OK"}}, ComputerStepWire::ClickButton::left, 1, facts()),
         "pointer: pointer (scope) ; noRoute"},
        {"setValue", NativeRoutePlan::setValue(element(field), "v", facts()), "axText: axSetValue ; textUnavailable"},
        {"setValue not settable", NativeRoutePlan::setValue(element(bare), "v", facts()), " ; textUnavailable"},
        {"type into an element", NativeRoutePlan::type("hi", {TypeTarget::ElementTarget{element(field)}}, facts()),
         "axText: axInsertText | text: axFocus text (scope) ; textUnavailable"},
        {"type into an element it cannot focus",
         NativeRoutePlan::type("hi", {TypeTarget::ElementTarget{element(bare)}}, facts()),
         "axText: axInsertText ; textUnavailable"},
        {"type into the focused element", NativeRoutePlan::type("hi", {TypeTarget::Focused{element(bare)}}, facts()),
         "axText: axInsertText | text: text (scope) ; textUnavailable"},
        {"type into a secret field", NativeRoutePlan::type("hi", {TypeTarget::Focused{element(secret)}}, facts()),
         "axText: axInsertText | text: text (scope) ; secureInput"},
        {"type at a point without accessibility", NativeRoutePlan::type("hi", {p}, noAccessibility),
         "text: pointer text (scope) ; textUnavailable"},
        {"type at a point on another Space",
         NativeRoutePlan::type("hi", {p}, facts(T::appKit, NativeWindowPlacement::otherSpace)),
         " ; textUnavailable ; text=placement"},
        {"type whatever has focus", NativeRoutePlan::type("hi", {TypeTarget::Focus{}}, facts()),
         "text: text (scope) ; textUnavailable"},
        {"a focusing rung without accessibility",
         NativeRoutePlan::type("hi", {TypeTarget::ElementTarget{element(field)}}, noAccessibility),
         " ; textUnavailable ; axText=capability ; text=capability"},
        {"key return confirms, then keys",
         NativeRoutePlan::key(returnChord, std::nullopt, std::nullopt, element(field), facts()),
         "axAction: axAction | keys: keys (scope) ; keyUnavailable"},
        {"key with focus and menu",
         NativeRoutePlan::key("cmd+s", std::vector<std::string>{"File", "Save"}, element(field), std::nullopt, facts()),
         "axMenu: axFocus axMenu | keys: axFocus keys (scope) ; keyUnavailable"},
        {"key whose focus cannot be given",
         NativeRoutePlan::key(returnChord, std::vector<std::string>{"File"}, element(El(9, 0, "AXGroup")), element(field),
                              facts()),
         "axAction: axAction ; keyUnavailable"},
        {"menu", NativeRoutePlan::menu({"File", "Open"}, facts()), "axMenu: axMenu ; menuUnavailable"},
        {"scroll without area or point", NativeRoutePlan::scroll(Dir::down, 3, std::nullopt, std::nullopt, facts()),
         " ; noRoute"},
        {"drag on appKit", NativeRoutePlan::drag(p, p, facts()), "drag: drag ; dragAndDrop"},
        {"drag on qt", NativeRoutePlan::drag(p, p, facts(T::qt)), " ; pointerToolkit ; drag=toolkit"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(c.ladder), c.expected) << c.name;
}

TEST(NativeRoutePlan, PrimitiveFields) {
    const DriverPoint p{50, 60};
    const auto ladder =
        NativeRoutePlan::click({element(El(1, 0, "AXButton").actions({"Press"}), p)}, ComputerStepWire::ClickButton::left, 2, facts());
    ASSERT_EQ(ladder.rungs.size(), 1u);
    EXPECT_EQ(ladder.rungs[0].primitives[0], DriverPrimitive::pointer(p, 2));

    const auto type = NativeRoutePlan::type("hi", {TypeTarget::ElementTarget{element(El(7, 0, "AXTextField").settable({"AXSelectedText", "AXFocused"}))}}, facts());
    ASSERT_EQ(type.rungs.size(), 2u);
    EXPECT_EQ(type.rungs[0].primitives[0], DriverPrimitive::axInsertText("w1s1.e7", "hi", std::nullopt));
    // The order matters: the text primitive names no target, so the element must have focus before
    // it runs.
    EXPECT_EQ(type.rungs[1].primitives,
              (std::vector<DriverPrimitive>{DriverPrimitive::axFocus("w1s1.e7"), DriverPrimitive::text("hi")}));

    struct Wheel {
        Dir direction;
        double dx, dy;
    };
    // An amount of 4 becomes 12, so one step is 3 units of wheel travel. Up and left are positive,
    // down and right negative, and the other axis stays 0.
    for (const Wheel w : {Wheel{Dir::up, 0, 12}, Wheel{Dir::down, 0, -12}, Wheel{Dir::left, 12, 0}, Wheel{Dir::right, -12, 0}}) {
        const auto s = NativeRoutePlan::scroll(w.direction, 4, std::nullopt, p, facts());
        ASSERT_EQ(s.rungs.size(), 1u);
        EXPECT_EQ(s.rungs[0].primitives[0], DriverPrimitive::scroll(p, w.dx, w.dy, false)) << rawValue(w.direction);
        EXPECT_FALSE(s.rungs[0].opensKeyScope);
    }
}

TEST(NativeRoutePlan, ScrollPages) {
    struct Case {
        Dir direction;
        std::int64_t amount;
        double width, height;
        std::size_t pages;
    };
    // The count is the amount times 100 over the extent in the scroll direction, rounded and held
    // between 1 and the amount. 3 * 100 / 1000 is 0.3 and still gives one page; 6 * 100 / 200
    // gives 3, where the height of 10 would have hit the cap of 6. Dividing by 0.5 would hit that
    // cap too, which is why small extents are treated apart.
    const Case cases[] = {
        {Dir::down, 5, 100, 250, 2},  // 500 / 250
        {Dir::down, 3, 100, 1000, 1},
        {Dir::down, 1, 100, 50, 1},   // pages 2, capped by the amount
        {Dir::up, 10, 100, 400, 3},   // 2.5 rounds away from zero
        {Dir::left, 6, 200, 10, 3},   // the width counts sideways
        {Dir::down, 6, 100, 0.5, 1},  // an extent below 1 counts one page
    };
    for (const Case& c : cases) {
        // The area offers only the page action for the direction of its case. Right is not told
        // apart from down here, so a case to the right needs a branch of its own.
        const std::string action = c.direction == Dir::left ? "ScrollLeftByPage"
                                   : c.direction == Dir::up ? "ScrollUpByPage"
                                                            : "ScrollDownByPage";
        const auto area = element(El(5, 0, "AXScrollArea").actions({action}).frame(0, 0, c.width, c.height));
        const auto ladder = NativeRoutePlan::scroll(c.direction, c.amount, area, std::nullopt, facts());
        ASSERT_EQ(ladder.rungs.size(), 1u);
        EXPECT_EQ(ladder.rungs[0].primitives.size(), c.pages) << c.amount << " over " << c.height;
    }
    // Without a frame there is no extent to divide by, so even an amount of 9 gives a single page.
    const auto withoutFrame = NativeRoutePlan::scroll(Dir::down, 9, element(El(5, 0, "AXScrollArea").actions({"ScrollDownByPage"})), std::nullopt, facts());
    EXPECT_EQ(withoutFrame.rungs[0].primitives,
              (std::vector<DriverPrimitive>{DriverPrimitive::axScroll("w1s1.e5", DriverScrollKind::pageDown)}));
}

TEST(NativeRoutePlan, ScrollArea) {
    // Areas 2 and 3 both cover 60000 and area 1 only 10000; button 4 sits in area 3, and button 5
    // in button 4.
    const NativeObservation o("o", snapshot("s", {
        El(0, std::nullopt, "AXWindow"),
        El(1, 0, "AXScrollArea").actions({"ScrollDownByPage"}).frame(0, 0, 100, 100),
        El(2, 0, "AXScrollArea").actions({"ScrollDownByPage"}).frame(0, 0, 200, 300),
        El(3, 0, "AXScrollArea").actions({"ScrollDownByPage"}).frame(0, 0, 300, 200),
        El(4, 3, "AXButton").label("in"),
        El(5, 4, "AXButton").label("deeper"),
    }), NativeObservation::Root::window());
    EXPECT_EQ(NativeRoutePlan::scrollArea(std::nullopt, o, Dir::down)->index, 2);  // the first of equal areas
    // An area counts only if it offers the page action for the asked direction.
    EXPECT_EQ(NativeRoutePlan::scrollArea(std::nullopt, o, Dir::up), std::nullopt);
    // With a target the search climbs its parents, 5 to 4 to 3, and takes the area met there,
    // although area 2 wins when there is no target.
    EXPECT_EQ(NativeRoutePlan::scrollArea(o.elements[5], o, Dir::down)->index, 3);
    // Parent 7 is not in the observation, so the climb ends, with no fallback to the largest area.
    EXPECT_EQ(NativeRoutePlan::scrollArea(El(9, 7, "AXButton"), o, Dir::down), std::nullopt);

    // A parent chain that comes back to an element ends with none.
    NativeObservation loop;
    loop.elements = {El(1, 2, "AXGroup"), El(2, 1, "AXGroup")};
    EXPECT_EQ(NativeRoutePlan::scrollArea(loop.elements[0], loop, Dir::down), std::nullopt);
}

TEST(NativeRoutePlan, RefusalAfterAndRoutes) {
    // The argument is a refusal met earlier. noRoute, or none at all, gives way to the ladder's
    // own; a specific one such as hover is kept.
    const auto typeLadder = NativeRoutePlan::type("x", {TypeTarget::Focus{}}, facts());
    EXPECT_EQ(typeLadder.refusalAfter(Why::noRoute), Why::textUnavailable);
    EXPECT_EQ(typeLadder.refusalAfter(std::nullopt), Why::textUnavailable);
    EXPECT_EQ(typeLadder.refusalAfter(Why::hover), Why::hover);

    const auto fullScreen = NativeRoutePlan::type("x", {TypeTarget::Focus{}}, facts(T::appKit, NativeWindowPlacement::fullScreen));
    EXPECT_EQ(fullScreen.refusalAfter(Why::hover), Why::hover);
    // The text route is excluded by placement here, and that reason takes the place of a missing
    // refusal or keyUnavailable, but not of hover.
    EXPECT_EQ(fullScreen.refusalAfter(std::nullopt), Why::fullScreen);
    EXPECT_EQ(fullScreen.refusalAfter(Why::keyUnavailable), Why::fullScreen);

    const auto offSpace = NativeRoutePlan::click({DriverPoint{1, 1}}, ComputerStepWire::ClickButton::left, 1,
                                                 facts(T::appKit, NativeWindowPlacement::otherSpace));
    EXPECT_EQ(offSpace.excluded.at(R::pointer), NativeRouteExclusion::placement);
    EXPECT_EQ(offSpace.refusalAfter(std::nullopt), Why::offSpace);
    EXPECT_EQ(offSpace.refusalAfter(Why::secureInput), Why::secureInput);

    // Without keyScope the keys route drops out of a key step, while scroll keeps both of its
    // routes.
    NativeRouteFacts noScope = facts();
    noScope.capabilities = {"accessibility", "windowEvents"};
    EXPECT_EQ(NativeRoutePlan::routes(ComputerStepKind::key, noScope), (std::vector<R>{R::axAction, R::axMenu}));
    EXPECT_EQ(NativeRoutePlan::routes(ComputerStepKind::scroll, noScope), (std::vector<R>{R::axScroll, R::scroll}));
    EXPECT_EQ(NativeRoutePlan::routes(ComputerStepKind::clear, facts()), (std::vector<R>{R::axText}));
    // A navigate step has no route even with favourable facts; the drag on qt below ends up empty
    // because its route is excluded.
    EXPECT_TRUE(NativeRoutePlan::routes(ComputerStepKind::navigate, facts()).empty());
    EXPECT_EQ(NativeRoutePlan::routes(ComputerStepKind::drag, facts(T::qt)), std::vector<R>{});
}

}  // namespace
}  // namespace qel
