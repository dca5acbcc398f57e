#include "Computer/Native/NativeRouteFacts.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using R = DriverRoute;
using T = DriverToolkit;
using X = NativeRouteExclusion;
using P = NativeWindowPlacement;

NativeRouteFacts favourable() {
    return NativeRouteFacts{T::appKit, {"accessibility", "windowEvents", "keyScope"}, true, {},
                            NativeRoutePolicy::withEvents(), P::activeSpace, true};
}

TEST(NativeRouteFacts, ExclusionOrder) {
    struct Case {
        const char* name;
        NativeRouteFacts facts;
        R route;
        std::optional<X> expected;
    };
    const auto with = [](auto change) {
        NativeRouteFacts f = favourable();
        change(f);
        return f;
    };
    const Case cases[] = {
        {"favourable", favourable(), R::drag, std::nullopt},
        {"demoted every run beats everything",
         with([](auto& f) {
             f.demoted[R::pointer] = RouteDemotion::everyRun();
             f.placement = P::otherSpace;
         }),
         R::pointer, X::demotedForEveryRun},
        {"demoted for a run, accessibility route too",
         with([](auto& f) { f.demoted[R::axMenu] = RouteDemotion::run("r1"); }), R::axMenu, X::demotedForRun},
        {"accessibility ignores posted-event facts",
         with([](auto& f) {
             f.capabilities = {"accessibility"};
             f.postsEvents = false;
             f.placement = P::fullScreen;
         }),
         R::axMenu, std::nullopt},
        {"accessibility without its capability", with([](auto& f) { f.capabilities = {"windowEvents"}; }), R::axText,
         X::capability},
        {"drag has no entry under standard", with([](auto& f) { f.policy = NativeRoutePolicy::standard(); }), R::drag,
         X::disabled},
        {"an empty entry is disabled", with([](auto& f) { f.policy.events[R::scroll] = {}; }), R::scroll, X::disabled},
        {"drag on qt", with([](auto& f) { f.toolkit = T::qt; }), R::drag, X::toolkit},
        {"placement before the policy",
         with([](auto& f) {
             f.placement = P::otherSpace;
             f.toolkit = T::qt;
         }),
         R::scroll, X::placement},
        {"full screen", with([](auto& f) { f.placement = P::fullScreen; }), R::text, X::placement},
        {"permission before capability",
         with([](auto& f) {
             f.postsEvents = false;
             f.capabilities = {};
         }),
         R::scroll, X::permission},
        {"window events", with([](auto& f) { f.capabilities = {"accessibility", "keyScope"}; }), R::scroll,
         X::capability},
        {"scroll needs no key scope", with([](auto& f) { f.capabilities = {"accessibility", "windowEvents"}; }),
         R::scroll, std::nullopt},
        {"pointer needs a key scope", with([](auto& f) { f.capabilities = {"accessibility", "windowEvents"}; }),
         R::pointer, X::capability},
        {"keys needs a key scope", with([](auto& f) { f.capabilities = {"accessibility", "windowEvents"}; }), R::keys,
         X::capability},
        {"text needs a key scope", with([](auto& f) { f.capabilities = {"accessibility", "windowEvents"}; }), R::text,
         X::capability},
    };
    for (const Case& c : cases) EXPECT_EQ(c.facts.exclusion(c.route), c.expected) << c.name;
}

TEST(NativeRouteFacts, PlacementAndRouteFamilies) {
    EXPECT_EQ(NativeWindowPlacements::make(false, true), P::otherSpace);
    EXPECT_EQ(NativeWindowPlacements::make(true, true), P::fullScreen);
    EXPECT_EQ(NativeWindowPlacements::make(true, false), P::activeSpace);
    EXPECT_EQ(NativeWindowPlacements::eventRefusal(P::activeSpace), std::nullopt);
    EXPECT_EQ(NativeWindowPlacements::eventRefusal(P::otherSpace), ComputerRefusalReason::offSpace);
    EXPECT_EQ(NativeWindowPlacements::eventRefusal(P::fullScreen), ComputerRefusalReason::fullScreen);
    EXPECT_EQ(fromRawValue<X>("Placement"), std::nullopt);
    EXPECT_EQ(fromRawValue<X>("demotedForRun"), X::demotedForRun);

    for (const R route : allCases<R>()) {
        const ActionResultRoute expected = route == R::axMenu ? ActionResultRoute::menu
                                           : NativeRoutePolicy::isEventRoute(route) ? ActionResultRoute::events
                                                                                    : ActionResultRoute::accessibility;
        EXPECT_EQ(routeWire(route), expected) << rawValue(route);
    }
    EXPECT_TRUE(isPreparation(DriverPrimitive::axFocus("s.e1")));
    EXPECT_FALSE(isPreparation(DriverPrimitive::axAction("s.e1", DriverAXActionKind::press)));
    EXPECT_FALSE(isPreparation(DriverPrimitive::text("x")));
}

}  // namespace
}  // namespace qel
