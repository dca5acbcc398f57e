/*
 * Drives the occlusion keep-alive against a simulated desktop built from JSON, whose windows are
 * listed front to back. Pinning a visible window turns its occlusion notifications off, and a
 * release or the end of the process puts the earlier setting back, so the tests read the setting
 * from the desktop as well as the returned outcome. The last test goes through driver requests
 * instead of direct calls.
 */
#include <gtest/gtest.h>

#include "Support/SimFixture.h"

namespace qel {
namespace {

// Window 1 sits behind windows 2 and 3, which together cover all of it but its top-left corner cell.
const char* covered = R"({"processes":[{"pid":10},{"pid":20}],"windows":[
  {"id":2,"owner":20,"bounds":{"x":10,"y":0,"width":150,"height":160}},
  {"id":3,"owner":20,"bounds":{"x":0,"y":10,"width":160,"height":150}},
  {"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":160,"height":160},"occlusionNotifications":true},
  {"id":4,"owner":10,"bounds":{"x":0,"y":0,"width":0,"height":160}},
  {"id":5,"owner":10,"bounds":{"x":900,"y":900,"width":10,"height":10},"onScreen":false}]})";

TEST(OcclusionKeepAlive, PinsVisibleWindowsAndRestoresTheirSetting) {
    test::SimFixture sim(covered);
    auto& keepAlive = *sim.engine->keepAlive;
    EXPECT_EQ(keepAlive.keepVisible(1, geometry::Rect(0, 0, 160, 160)), DriverKeepAliveOutcome::pinned);
    EXPECT_EQ(sim.desktop.occlusionSetting(1), std::optional<bool>(false));
    // A repeated pin must not record the switched-off value as the original: the single release
    // below still has to bring back true.
    EXPECT_EQ(keepAlive.keepVisible(1, geometry::Rect(0, 0, 160, 160)), DriverKeepAliveOutcome::pinned);
    keepAlive.release(1);
    EXPECT_EQ(sim.desktop.occlusionSetting(1), std::optional<bool>(true));
    keepAlive.release(77);  // never pinned
    // Window 4 has no width, so no point of it can be visible and it counts as covered.
    EXPECT_EQ(keepAlive.keepVisible(4, geometry::Rect(0, 0, 0, 160)), DriverKeepAliveOutcome::covered);
}

TEST(OcclusionKeepAlive, OneVisibleSampleIsEnough) {
    test::SimFixture sim(covered);
    using driver::OcclusionKeepAlive;
    auto& env = sim.engine->env;
    // Window 2 starts at x 10 and window 3 at y 10, which leaves only x 0 to 10, y 0 to 10 free.
    EXPECT_TRUE(OcclusionKeepAlive::looksUnoccluded(env, 1, geometry::Rect(0, 0, 160, 160), 16));
    // Shifted so that its free corner lies under window 2 too.
    EXPECT_FALSE(OcclusionKeepAlive::looksUnoccluded(env, 1, geometry::Rect(10, 10, 150, 150), 16));
    // A window missing from the on-screen list is tested against every on-screen window.
    EXPECT_FALSE(OcclusionKeepAlive::looksUnoccluded(env, 5, geometry::Rect(20, 20, 100, 100), 16));
}

TEST(OcclusionKeepAlive, AFailedSwitchLatchesTheCapability) {
    test::SimFixture sim(R"({"processes":[{"pid":10}],"windows":[
      {"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":10,"height":10},"occlusionStatus":7}]})");
    auto& keepAlive = *sim.engine->keepAlive;
    EXPECT_EQ(keepAlive.keepVisible(1, geometry::Rect(0, 0, 10, 10)), DriverKeepAliveOutcome::failed);
    // The same call now gives a different outcome, because the first failure is remembered and the
    // switch is reported as unavailable from then on.
    EXPECT_EQ(keepAlive.keepVisible(1, geometry::Rect(0, 0, 10, 10)), DriverKeepAliveOutcome::unavailable);
}

TEST(OcclusionKeepAlive, PrepareAndTheEndOfTheProcessRestore) {
    test::SimFixture sim(covered);
    auto prepared = sim.respond(DriverRequest::prepare({{10, 1}, false, true}));
    ASSERT_TRUE(prepared.result);
    const auto& result = std::get<DriverResult::Prepare>(prepared.result->value).payload;
    EXPECT_EQ(result.occlusionKeepAlive, std::optional<DriverKeepAliveOutcome>(DriverKeepAliveOutcome::pinned));
    EXPECT_FALSE(result.webAccessibility.has_value());
    EXPECT_EQ(sim.desktop.occlusionSetting(1), std::optional<bool>(false));
    // No release has been sent for window 1, so the exit hook alone has to restore it.
    sim.desktop.runExitHooks();
    EXPECT_EQ(sim.desktop.occlusionSetting(1), std::optional<bool>(true));
    // A release for a window never pinned is acknowledged.
    auto released = sim.respond(DriverRequest::release({{10, 99}}));
    ASSERT_TRUE(released.result);
    EXPECT_TRUE(std::get<DriverResult::Release>(released.result->value).payload.ok);
}

}  // namespace
}  // namespace qel
