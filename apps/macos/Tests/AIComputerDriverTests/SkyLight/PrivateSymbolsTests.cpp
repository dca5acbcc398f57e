/*
 * Checks how capabilities are judged from the symbols a resolver finds, from a self-test and from
 * failures at run time. The tests build a simulated desktop from JSON and read the results through
 * PrivateSymbols, either the engine's own or one made over a resolver that withholds chosen names.
 * An unavailable capability carries its reason in the detail.
 */
#include <gtest/gtest.h>

#include <set>

#include "Support/SimFixture.h"

namespace qel {
namespace {

using driver::PrivateSymbols;

// The desktop's functions, minus the hidden names.
struct HidingResolver final : driver::SymbolResolver {
    // Held by reference, so the desktop must outlive the resolver.
    sim::SimDesktop& desktop;
    std::set<std::string> hidden;
    HidingResolver(sim::SimDesktop& d, std::set<std::string> h) : desktop(d), hidden(std::move(h)) {}
    void openFramework(const std::string&) override {}
    void* lookup(const std::string& name) override { return hidden.contains(name) ? nullptr : desktop.lookup(name); }
};

// The occlusionStatus of 1000 comes back in the latch test, where the failed switch for window 42
// reports that it returned 1000.
const char* oneWindow = R"({"processes":[{"pid":10}],
  "windows":[{"id":42,"owner":10,"bounds":{"x":0,"y":0,"width":10,"height":10},"occlusionStatus":1000}]})";

std::map<std::string, DriverCapability> capabilities(const PrivateSymbols& symbols) {
    std::map<std::string, DriverCapability> out;
    // Starts at 1, so the first name in the list is left out of the map, and found.at would throw
    // for it.
    for (std::size_t i = 1; i < DriverCapabilityName::all.size(); ++i) {
        out[std::string(DriverCapabilityName::all[i])] = symbols.capability(DriverCapabilityName::all[i]);
    }
    return out;
}

TEST(PrivateSymbols, PresenceDecidesEachCapability) {
    test::SimFixture sim(oneWindow);
    struct Case {
        std::set<std::string> hidden;
        // Names a row does not list go unchecked.
        std::map<std::string, std::optional<std::string>> details;  // nothing: available
    };
    const Case cases[] = {
        {{},
         {{"windowEvents", {}},
          {"keyScope", {}},
          {"occlusionKeepAlive", {}},
          {"offSpaceCapture", {}},
          {"windowServerQueries", {}}}},
        // Either way of finding the owner's serial number will do for the key scope.
        {{"SLSGetConnectionPSN"}, {{"keyScope", {}}}},
        {{"SLSGetConnectionPSN", "GetProcessForPID"}, {{"keyScope", "missing private symbols"}}},
        {{"CGEventSetWindowLocation"}, {{"windowEvents", "missing private symbols"}, {"keyScope", {}}}},
        {{"SLSHWCaptureWindowList"}, {{"offSpaceCapture", "missing private symbols"}, {"occlusionKeepAlive", {}}}},
        {{"SLSMainConnectionID"},
         {{"windowServerQueries", "missing private symbols"},
          {"occlusionKeepAlive", "missing private symbols"},
          {"windowEvents", "behavioral self-test failed"}}},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so nothing latched or resolved under one set of hidden names
        // carries over to the next.
        HidingResolver resolver(sim.desktop, c.hidden);
        PrivateSymbols symbols(resolver, sim.desktop);
        const auto found = capabilities(symbols);
        for (const auto& [name, detail] : c.details) {
            const auto& capability = found.at(name);
            EXPECT_EQ(capability.available, !detail.has_value()) << name;
            EXPECT_EQ(capability.detail, detail) << name;
        }
    }
}

// No name is hidden here, so the reason is the self-test throughout. Hiding SLSMainConnectionID in
// the table above gives missing symbols for two capabilities instead.
TEST(PrivateSymbols, ZeroConnectionFailsTheSelfTestOfAllFive) {
    test::SimFixture sim(R"({"connectionId":0,"processes":[],"windows":[]})");
    for (const auto& [name, capability] : capabilities(sim.engine->symbols)) {
        EXPECT_FALSE(capability.available) << name;
        EXPECT_EQ(capability.detail, std::optional<std::string>("behavioral self-test failed")) << name;
    }
}

TEST(PrivateSymbols, UnknownNamesAndTheEnginesOwnCapability) {
    test::SimFixture sim(oneWindow);
    const auto accessibility = sim.engine->symbols.capability("accessibility");
    EXPECT_FALSE(accessibility.available);
    EXPECT_EQ(accessibility.detail, std::optional<std::string>("unknown capability"));
}

TEST(PrivateSymbols, AFailedOcclusionSwitchLatchesOnceWithItsCause) {
    test::SimFixture sim(oneWindow);
    auto& env = sim.engine->env;
    // The failed switch itself latches the capability off; the test has not called
    // latchUnavailable yet.
    EXPECT_FALSE(driver::WindowServerQueries::setOcclusionNotificationsEnabled(env, false, 42).has_value());
    const auto latched = sim.engine->symbols.capability("occlusionKeepAlive");
    EXPECT_FALSE(latched.available);
    EXPECT_EQ(latched.detail, std::optional<std::string>("latched off at runtime: "
                                                         "SLSPackagesEnableWindowOcclusionNotifications(false) "
                                                         "returned 1000 for window 42"));
    // The first cause stays: a second latch neither replaces the detail nor logs another error, so
    // the count is still one.
    sim.engine->symbols.latchUnavailable("occlusionKeepAlive", "another cause");
    EXPECT_EQ(sim.engine->symbols.capability("occlusionKeepAlive").detail, latched.detail);
    EXPECT_EQ(sim.desktop.loggedErrors().size(), 1u);
    // The hello reports it from now on.
    EXPECT_FALSE(sim.engine->capabilities()[3].available);
}

}  // namespace
}  // namespace qel
