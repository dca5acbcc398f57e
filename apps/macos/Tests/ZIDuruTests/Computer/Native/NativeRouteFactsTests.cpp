/*
 * Pins which single reason keeps a route from being used when several facts speak against it, and
 * the small mappings around that decision. Starting from facts that allow a route, the table
 * spoils some of them and asks exclusion for the first reason in its order: demotion comes before
 * placement, and permission before capability. The second test covers how placement is worked out
 * and refused, how routes map to the wire, and which primitives only prepare.
 */
#include "Computer/Native/NativeRouteFacts.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using Route = DriverRoute;
using Toolkit = DriverToolkit;
using Exclusion = NativeRouteExclusion;
using Placement = NativeWindowPlacement;

// Facts under which even drag is allowed, a route the standard policy leaves out, so an exclusion
// reported by a case comes from what that case changed.
NativeRouteFacts favourable() {
    return NativeRouteFacts{Toolkit::appKit, {"accessibility", "windowEvents", "keyScope"}, true, {},
                            NativeRoutePolicy::withEvents(), Placement::activeSpace, true};
}

TEST(NativeRouteFacts, ExclusionOrder) {
    struct Case {
        const char* name;
        NativeRouteFacts facts;
        Route route;
        std::optional<Exclusion> expected;
    };
    // The change is made to a fresh copy, so cases cannot affect one another.
    const auto with = [](auto change) {
        NativeRouteFacts f = favourable();
        change(f);
        return f;
    };
    const Case cases[] = {
        {"favourable", favourable(), Route::drag, std::nullopt},
        {"demoted every run beats everything",
         with([](auto& f) {
             f.demoted[Route::pointer] = RouteDemotion::everyRun();
             f.placement = Placement::otherSpace;
         }),
         Route::pointer, Exclusion::demotedForEveryRun},
        {"demoted for a run, accessibility route too",
         with([](auto& f) { f.demoted[Route::axMenu] = RouteDemotion::run("r1"); }), Route::axMenu, Exclusion::demotedForRun},
        {"accessibility ignores posted-event facts",
         with([](auto& f) {
             // axMenu needs the accessibility capability alone; posting events and the window's
             // placement do not matter to it.
             f.capabilities = {"accessibility"};
             f.postsEvents = false;
             f.placement = Placement::fullScreen;
         }),
         Route::axMenu, std::nullopt},
        {"accessibility without its capability", with([](auto& f) { f.capabilities = {"windowEvents"}; }), Route::axText,
         Exclusion::capability},
        {"drag has no entry under standard", with([](auto& f) { f.policy = NativeRoutePolicy::standard(); }), Route::drag,
         Exclusion::disabled},
        {"an empty entry is disabled", with([](auto& f) { f.policy.events[Route::scroll] = {}; }), Route::scroll, Exclusion::disabled},
        {"drag on qt", with([](auto& f) { f.toolkit = Toolkit::qt; }), Route::drag, Exclusion::toolkit},
        {"placement before the policy",
         with([](auto& f) {
             // Scroll is answered with placement, so where the window is gets judged before its
             // toolkit is held against the policy.
             f.placement = Placement::otherSpace;
             f.toolkit = Toolkit::qt;
         }),
         Route::scroll, Exclusion::placement},
        {"full screen", with([](auto& f) { f.placement = Placement::fullScreen; }), Route::text, Exclusion::placement},
        {"permission before capability",
         with([](auto& f) {
             // The missing capability would exclude scroll as well; permission is reported because
             // it is checked first.
             f.postsEvents = false;
             f.capabilities = {};
         }),
         Route::scroll, Exclusion::permission},
        {"window events", with([](auto& f) { f.capabilities = {"accessibility", "keyScope"}; }), Route::scroll,
         Exclusion::capability},
        {"scroll needs no key scope", with([](auto& f) { f.capabilities = {"accessibility", "windowEvents"}; }),
         Route::scroll, std::nullopt},
        {"pointer needs a key scope", with([](auto& f) { f.capabilities = {"accessibility", "windowEvents"}; }),
         Route::pointer, Exclusion::capability},
        {"keys needs a key scope", with([](auto& f) { f.capabilities = {"accessibility", "windowEvents"}; }), Route::keys,
         Exclusion::capability},
        {"text needs a key scope", with([](auto& f) { f.capabilities = {"accessibility", "windowEvents"}; }), Route::text,
         Exclusion::capability},
    };
    for (const Case& c : cases) EXPECT_EQ(c.facts.exclusion(c.route), c.expected) << c.name;
}

TEST(NativeRouteFacts, PlacementAndRouteFamilies) {
    // A window off the active Space counts as otherSpace even when it is full screen; the second
    // argument matters only once the first is true.
    EXPECT_EQ(NativeWindowPlacements::make(false, true), Placement::otherSpace);
    EXPECT_EQ(NativeWindowPlacements::make(true, true), Placement::fullScreen);
    EXPECT_EQ(NativeWindowPlacements::make(true, false), Placement::activeSpace);
    EXPECT_EQ(NativeWindowPlacements::eventRefusal(Placement::activeSpace), std::nullopt);
    EXPECT_EQ(NativeWindowPlacements::eventRefusal(Placement::otherSpace), ComputerRefusalReason::offSpace);
    EXPECT_EQ(NativeWindowPlacements::eventRefusal(Placement::fullScreen), ComputerRefusalReason::fullScreen);
    // Raw values are matched by exact case, so the capital P finds no entry.
    EXPECT_EQ(fromRawValue<Exclusion>("Placement"), std::nullopt);
    EXPECT_EQ(fromRawValue<Exclusion>("demotedForRun"), Exclusion::demotedForRun);

    // Walking the whole enum brings a newly listed route under this check. axMenu has a wire value
    // of its own; the rest split by isEventRoute into events and accessibility.
    for (const Route route : allCases<Route>()) {
        const ActionResultRoute expected = route == Route::axMenu ? ActionResultRoute::menu
                                           : NativeRoutePolicy::isEventRoute(route) ? ActionResultRoute::events
                                                                                    : ActionResultRoute::accessibility;
        EXPECT_EQ(routeWire(route), expected) << rawValue(route);
    }
    // Giving focus only prepares for a later primitive, while a press or typed text is the act
    // itself.
    EXPECT_TRUE(isPreparation(DriverPrimitive::axFocus("s.e1")));
    EXPECT_FALSE(isPreparation(DriverPrimitive::axAction("s.e1", DriverAXActionKind::press)));
    EXPECT_FALSE(isPreparation(DriverPrimitive::text("x")));
}

}  // namespace
}  // namespace qel
