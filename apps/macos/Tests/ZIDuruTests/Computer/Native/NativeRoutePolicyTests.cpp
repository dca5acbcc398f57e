/*
 * Compares the policy's answers with a separately written rule for each pair of route and toolkit,
 * once for the standard table and once for the table with events. The loops run over allCases, so
 * a new route or toolkit joins the comparison by itself and has to fit the expected rule. A second
 * test covers two lookups made without a policy object: the refusal reason for a pointer, and
 * whether a route opens a key scope.
 */
#include "Computer/Native/NativeRoutePolicy.h"

#include <gtest/gtest.h>

#include <set>

namespace qel {
namespace {

using R = DriverRoute;
using T = DriverToolkit;

TEST(NativeRoutePolicy, AllowsUnderEachPolicy) {
    const std::set<T> native{T::appKit, T::swiftUI, T::catalyst, T::webKit};
    const std::set<T> chromium{T::chromium, T::electron, T::cef};
    // Drag is the one route whose answer depends on the table. Chromium toolkits take pointer and
    // scroll but not keys or text, so text on electron is expected to be false in both tables.
    const auto expected = [&](bool withEvents, R route, T toolkit) {
        switch (route) {
        case R::pointer:
        case R::scroll: return native.contains(toolkit) || chromium.contains(toolkit);
        case R::keys:
        case R::text: return native.contains(toolkit);
        case R::drag: return withEvents && (native.contains(toolkit) || chromium.contains(toolkit));
        default: return true;  // accessibility routes
        }
    };
    for (const bool withEvents : {false, true}) {
        const NativeRoutePolicy policy = withEvents ? NativeRoutePolicy::withEvents() : NativeRoutePolicy::standard();
        for (const R route : allCases<R>()) {
            for (const T toolkit : allCases<T>()) {
                EXPECT_EQ(policy.allows(route, toolkit), expected(withEvents, route, toolkit))
                    << (withEvents ? "withEvents " : "standard ") << rawValue(route) << " on " << rawValue(toolkit);
            }
        }
    }
    // An empty table allows only accessibility routes.
    const NativeRoutePolicy empty;
    EXPECT_TRUE(empty.allows(R::axMenu, T::qt));
    EXPECT_FALSE(empty.allows(R::scroll, T::appKit));
    EXPECT_NE(NativeRoutePolicy::standard(), NativeRoutePolicy::withEvents());
}

TEST(NativeRoutePolicy, PointerRefusalAndKeyScope) {
    for (const T toolkit : allCases<T>()) {
        // Empty means the pointer is not refused, which is expected for each toolkit not named
        // below.
        std::optional<ComputerRefusalReason> expected;
        if (toolkit == T::qt) expected = ComputerRefusalReason::pointerToolkit;
        if (toolkit == T::java || toolkit == T::flutter || toolkit == T::opaque) {
            expected = ComputerRefusalReason::opaqueSurface;
        }
        EXPECT_EQ(NativeRoutePolicy::pointerRefusal(toolkit), expected) << rawValue(toolkit);
    }
    for (const R route : allCases<R>()) {
        EXPECT_EQ(NativeRoutePolicy::opensKeyScope(route), route == R::pointer || route == R::keys || route == R::text)
            << rawValue(route);
    }
}

}  // namespace
}  // namespace qel
