/*
 * Runs a driver engine over a simulated desktop written as JSON and checks its answers about
 * routes, windows and captures. Requests sent through respond come back as a result or as a
 * failure with a refusal code; other tests call the engine, WindowResolver or RequestRouter
 * directly. The last two tests need no desktop and hand images made in memory to OffSpaceCapture.
 */
#include <gtest/gtest.h>

#include "Capture/OffSpaceCapture.h"
#include "Support/SimFixture.h"

namespace qel {
namespace {

using R = DriverRoute;

TEST(DriverEngine, SuggestedRoutesFollowToolkitAndCapabilities) {
    const std::vector<R> four{R::axAction, R::axText, R::axMenu, R::axScroll};
    const std::vector<R> all{R::axAction, R::axText, R::axMenu, R::axScroll, R::pointer, R::scroll, R::keys};
    {
        test::SimFixture sim(R"({"processes":[],"windows":[]})");
        EXPECT_EQ(sim.engine->suggestedRoutes(DriverToolkit::appKit), all);
        // No symbol is hidden here, so it is the toolkit alone that holds Java and opaque windows
        // to the accessibility routes.
        EXPECT_EQ(sim.engine->suggestedRoutes(DriverToolkit::java), four);
        EXPECT_EQ(sim.engine->suggestedRoutes(DriverToolkit::opaque), four);
    }
    {
        // Without SLPSPostEventRecordTo only keys is lost; pointer and scroll stay.
        test::SimFixture sim(R"({"hiddenSymbols":["SLPSPostEventRecordTo"],"processes":[],"windows":[]})");
        EXPECT_EQ(sim.engine->suggestedRoutes(DriverToolkit::appKit),
                  (std::vector<R>{R::axAction, R::axText, R::axMenu, R::axScroll, R::pointer, R::scroll}));
    }
    {
        test::SimFixture sim(R"({"hiddenSymbols":["SLEventPostToPid"],"processes":[],"windows":[]})");
        EXPECT_EQ(sim.engine->suggestedRoutes(DriverToolkit::electron), four);
    }
}

TEST(DriverEngine, ProbeKeepsEverySuggestedRoute) {
    test::SimFixture sim(test::twoAppsScenario);
    auto probe = sim.respond(DriverRequest::probe({{200, 21}}));
    ASSERT_TRUE(probe.result);
    const auto& result = std::get<DriverResult::Probe>(probe.result->value).payload;
    EXPECT_EQ(result.toolkit, DriverToolkit::appKit);
    EXPECT_EQ(result.routes.size(), 7u);
    EXPECT_EQ(result.placement.spaceKnown, std::optional<bool>(true));
}

TEST(DriverEngine, AClosedWindowIsGoneAndItsTokensStopResolving) {
    test::SimFixture sim(test::twoAppsScenario);
    const auto token = sim.token(100, 11, "ok");
    // Shows that the token resolved while the window existed, or the check after the removal would
    // prove nothing.
    ASSERT_TRUE(sim.engine->store.element(token).has_value());
    sim.desktop.removeWindow(11);
    auto gone = sim.respond(DriverRequest::snapshot({{100, 11}, std::nullopt, std::nullopt}));
    ASSERT_TRUE(gone.failure);
    EXPECT_EQ(gone.failure->code, DriverRefusalCode::targetGone);
    EXPECT_FALSE(gone.failure->message.has_value());
    EXPECT_FALSE(sim.engine->store.element(token).has_value());
    // A window of another process is gone for this one too.
    auto other = sim.respond(DriverRequest::probe({{100, 21}}));
    ASSERT_TRUE(other.failure);
    EXPECT_EQ(other.failure->code, DriverRefusalCode::targetGone);
}

TEST(DriverEngine, AWindowMissingFromTheAppsListResolvesToTheAppElement) {
    test::SimFixture sim(R"({"processes":[{"pid":10}],"windows":[{"id":1,"owner":10,"unlisted":true,
      "bounds":{"x":5,"y":6,"width":70,"height":80}}]})");
    const auto resolved = driver::WindowResolver::resolve(sim.engine->env, 10, 1);
    ASSERT_TRUE(resolved.has_value());
    // The application's own element stands in for a window missing from its list, while the bounds
    // are still the window's. A resolved element is therefore no proof of a window element.
    EXPECT_EQ(resolved->window, resolved->app);
    EXPECT_TRUE(resolved->bounds.equalTo(geometry::Rect(5, 6, 70, 80)));
}

TEST(DriverEngine, PlacementWithoutSpaceQueriesAssumesTheActiveSpace) {
    test::SimFixture sim(R"({"hiddenSymbols":["SLSCopySpacesForWindows"],"processes":[{"pid":10}],
      "windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":10,"height":10},"onScreen":false}]})");
    const auto window = driver::WindowResolver::resolve(sim.engine->env, 10, 1)->window;
    const auto placement = driver::WindowResolver::placement(sim.engine->env, 10, 1, window);
    // With the Space query hidden, onActiveSpace is an assumption and spaceKnown is false; a
    // caller has to read both to tell it from a real answer.
    EXPECT_TRUE(placement.onActiveSpace);
    EXPECT_EQ(placement.spaceKnown, std::optional<bool>(false));
    EXPECT_TRUE(placement.minimized);  // not on screen and on no known Space
}

TEST(DriverEngine, OutOfRangeTargetsAreBadRequests) {
    test::SimFixture sim(test::twoAppsScenario);
    // One bad field each: a pid past 32 bits, a negative window id, and 4294967296, one more than
    // an unsigned 32-bit id can hold. Cut down to 32 bits, the last would name window 0.
    const DriverTarget targets[] = {{1LL << 40, 11}, {100, -1}, {100, 1LL << 32}};
    for (const auto& target : targets) {
        auto answer = sim.respond(DriverRequest::snapshot({target, std::nullopt, std::nullopt}));
        ASSERT_TRUE(answer.failure);
        EXPECT_EQ(answer.failure->code, DriverRefusalCode::badRequest);
    }
    // Such a request has no pid lane: the server answers it beside its reading.
    EXPECT_FALSE(driver::RequestRouter::targetPid(DriverRequest::probe({{1LL << 40, 11}})).has_value());
}

const char* captureScenario = R"({"processes":[{"pid":10},{"pid":20}],"windows":[
  {"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":1000,"height":500},"scale":2,"color":"#202020"},
  {"id":2,"owner":10,"bounds":{"x":0,"y":0,"width":100,"height":50},"transparent":true},
  {"id":3,"owner":10,"bounds":{"x":0,"y":0,"width":0,"height":50}},
  {"id":4,"owner":20,"bounds":{"x":0,"y":0,"width":100,"height":50}}]})";

TEST(DriverEngine, CapturesAreBoundedOnTheLongEdge) {
    test::SimFixture sim(captureScenario);
    auto bounded = sim.engine->capture({{10, 1}, std::nullopt});
    // Window 1 is 1000 by 500 points at scale 2, so 2000 by 1000 pixels. With no bound given the
    // long edge is cut to 1280, a ratio of 0.64: the height becomes 640 and the scale 2 * 0.64 =
    // 1.28.
    EXPECT_EQ(bounded.pixelWidth, 1280);
    EXPECT_EQ(bounded.pixelHeight, 640);
    EXPECT_DOUBLE_EQ(bounded.scaleFactor, 1.28);
    auto full = sim.engine->capture({{10, 1}, 4000});
    EXPECT_EQ(full.pixelWidth, 2000);
    EXPECT_DOUBLE_EQ(full.scaleFactor, 2.0);
    // A bound of 0 or below cannot be met: the full image goes.
    EXPECT_EQ(sim.engine->capture({{10, 1}, 0}).pixelWidth, 2000);
}

TEST(DriverEngine, CaptureFailures) {
    test::SimFixture sim(captureScenario);
    const std::pair<DriverTarget, std::pair<DriverRefusalCode, std::optional<std::string>>> cases[] = {
        {{10, 2}, {DriverRefusalCode::capabilityUnavailable, "off-Space capture returned no image"}},
        {{10, 3}, {DriverRefusalCode::capabilityUnavailable, "window has no width in points"}},
        {{10, 9}, {DriverRefusalCode::targetGone, std::nullopt}},
        // Window 4 is another application's: capturing it would skip that application's consent.
        {{10, 4}, {DriverRefusalCode::targetGone, std::nullopt}},
    };
    for (const auto& [target, expected] : cases) {
        auto answer = sim.respond(DriverRequest::capture({target, std::nullopt}));
        ASSERT_TRUE(answer.failure) << target.windowId;
        EXPECT_EQ(answer.failure->code, expected.first) << target.windowId;
        EXPECT_EQ(answer.failure->message, expected.second) << target.windowId;
        EXPECT_FALSE(answer.failure->mayHaveDispatched);
    }
}

TEST(OffSpaceCapture, DownscaleRoundsAndGivesUpOnZeroSides) {
    using driver::OffSpaceCapture::downscale;
    auto image = [](std::int64_t w, std::int64_t h) {
        auto i = std::make_shared<driver::Image>();
        i->width = w;
        i->height = h;
        i->rgba.assign(static_cast<std::size_t>(w * h * 4), 255);
        return std::shared_ptr<const driver::Image>(i);
    };
    auto wide = image(3000, 1000);
    auto scaled = downscale(wide, 1280);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 1280);
    // 1000 * 1280 / 3000 is 426.67, which rounds up; cutting off the fraction would give 426.
    EXPECT_EQ(scaled->height, 427);
    // Shared pointers compare by address, so an image already within the bound must come back as
    // itself, not as a copy.
    EXPECT_EQ(downscale(wide, 3000), wide);
    // The short side would be 1 * 1280 / 5000 = 0.256, which rounds to 0 and leaves no image.
    EXPECT_EQ(downscale(image(1, 5000), 1280), nullptr);
    // A bound of 0 gives null here, whereas the engine's capture answers it with the full image.
    EXPECT_EQ(downscale(wide, 0), nullptr);
}

// Each of the 64 cells stands for 100 by 100 pixels. The opaque square fills exactly the first
// cell, while a single opaque pixel adds only 255 / 10000, about 0.03, to its cell's average. The
// colours stay 0 throughout, so alpha alone decides.
TEST(OffSpaceCapture, OpaqueContentMustShowInAnEightByEightReduction) {
    driver::Image image;
    image.width = 800;
    image.height = 800;
    image.rgba.assign(800 * 800 * 4, 0);
    EXPECT_FALSE(driver::OffSpaceCapture::hasOpaqueContent(image));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) image.rgba[static_cast<std::size_t>((y * 800 + x) * 4 + 3)] = 255;
    }
    EXPECT_TRUE(driver::OffSpaceCapture::hasOpaqueContent(image));
    image.rgba.assign(800 * 800 * 4, 0);
    image.rgba[3] = 255;  // one pixel of 10000 averages away
    EXPECT_FALSE(driver::OffSpaceCapture::hasOpaqueContent(image));
}

}  // namespace
}  // namespace qel
