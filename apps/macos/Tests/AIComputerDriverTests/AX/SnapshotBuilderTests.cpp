/*
 * Checks how an accessibility tree becomes the flat, indexed element list of a snapshot. Each test
 * describes a window's tree as JSON, lets the simulated desktop serve it, and then takes a
 * snapshot through the engine or calls the builder directly. The window comes first at index 0,
 * and elements that carry nothing are walked but left out, so their children name the nearest
 * emitted ancestor as parent. The remaining tests cover the limits, the number of desktop calls,
 * the text form of values and trees that are malformed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AX/AXBindings.h"
#include "AX/AXSnapshotBuilder.h"
#include "Support/SimFixture.h"

namespace qel {
namespace {

// Puts `children` into the one window of pid 10. The `extra` text lands right before the
// "processes" key, so unless empty it has to be whole members ending in a comma, as in
// "batchReadFails":true, below.
std::string scenarioWith(const std::string& children, const std::string& extra = "") {
    return R"({)" + extra + R"("processes":[{"pid":10}],"windows":[{"id":1,"owner":10,
      "bounds":{"x":0,"y":0,"width":100,"height":100},"tree":{"role":"AXWindow","title":"W","children":[)" +
           children + "]}}]}";
}

// The target is always the pid 10 and window 1 that scenarioWith creates. A limit left empty is
// passed on as empty, so the engine's own default applies.
DriverSnapshotResult snapshot(test::SimFixture& sim, std::optional<std::int64_t> maxElements = {},
                              std::optional<std::int64_t> maxDepth = {}) {
    return sim.engine->snapshot({{10, 1}, maxElements, maxDepth});
}

TEST(AXSnapshotBuilder, LayoutGroupsAreSkippedUnlessTheyCarrySomething) {
    test::SimFixture sim(scenarioWith(R"(
      {"role":"AXGroup","children":[{"role":"AXButton","title":"Inner"}]},
      {"role":"AXGroup","description":"Toolbar"},
      {"role":"AXGroup","actions":[{"name":"AXPress"}]},
      {"role":"AXStaticText","title":"","description":"Fallback"},
      {"subrole":"AXNoRole","role":"","children":[{"role":"AXCheckBox","numberValue":1}]},
      {"role":"AXSlider","numberValue":0.25},
      {"role":"AXCheckBox","boolValue":false,"actions":[{"name":"AXPress"},{"name":"AXShowAlternateUI"},{"name":"Custom"}]}
    )"));
    const auto s = snapshot(sim);
    // The window is 0, Inner 1, Toolbar 2, the pressable group 3, the static text 4, the first
    // checkbox 5, the slider 6 and the last checkbox 7. The plain group around Inner and the
    // role-less element are walked without taking an index.
    ASSERT_EQ(s.elements.size(), 8u);
    EXPECT_EQ(s.elements[1].label, std::optional<std::string>("Inner"));
    EXPECT_EQ(s.elements[1].parentIndex, std::optional<std::int64_t>(0));  // the skipped group's emitted ancestor
    EXPECT_EQ(s.elements[2].label, std::optional<std::string>("Toolbar"));
    EXPECT_EQ(s.elements[3].role, "AXGroup");
    // An empty title counts as no title, so the label comes from the description.
    EXPECT_EQ(s.elements[4].label, std::optional<std::string>("Fallback"));
    EXPECT_EQ(s.elements[5].value, std::optional<std::string>("1"));  // below the role-less element
    EXPECT_EQ(s.elements[5].parentIndex, std::optional<std::int64_t>(0));
    EXPECT_EQ(s.elements[6].value, std::optional<std::string>("0.25"));
    EXPECT_EQ(s.elements[7].value, std::optional<std::string>("false"));
    // The AX prefix is removed where there is one, and a name without it passes unchanged.
    EXPECT_EQ(s.elements[7].actions, (std::vector<std::string>{"Press", "ShowAlternateUI", "Custom"}));
    EXPECT_FALSE(s.truncated);
    EXPECT_FALSE(s.degradedReason.has_value());
    EXPECT_EQ(s.windowTitle, std::optional<std::string>("W"));
}

TEST(AXSnapshotBuilder, LimitsOnElementsAndDepth) {
    test::SimFixture sim(scenarioWith(R"({"role":"AXButton","title":"A"},{"role":"AXGroup"})"));
    // A limit of zero reads as an empty tree and not as a truncated one, although the window has
    // elements.
    auto none = snapshot(sim, 0);
    EXPECT_TRUE(none.elements.empty());
    EXPECT_EQ(none.degradedReason, std::optional<std::string>("axTreeEmpty"));
    EXPECT_FALSE(none.truncated);

    // Depth counts from the window, so zero still emits the window itself and none of its
    // children.
    auto windowOnly = snapshot(sim, {}, 0);
    EXPECT_EQ(windowOnly.elements.size(), 1u);

    // Two emittable elements and a group that would not be emitted: two fit, the group is still visited.
    auto exact = snapshot(sim, 2);
    EXPECT_EQ(exact.elements.size(), 2u);
    EXPECT_EQ(exact.degradedReason, std::optional<std::string>("truncated"));
    EXPECT_TRUE(exact.truncated);
}

TEST(AXSnapshotBuilder, ExactlyTheLimitIsNotTruncated) {
    test::SimFixture sim(scenarioWith(R"({"role":"AXButton","title":"A"})"));
    // This is the limit of the test before, without the trailing group: nothing is left to visit
    // once the window and the button are emitted, so no truncation is reported.
    auto exact = snapshot(sim, 2);
    EXPECT_EQ(exact.elements.size(), 2u);
    EXPECT_FALSE(exact.degradedReason.has_value());
}

TEST(AXSnapshotBuilder, OneBatchedReadAndSixCallsPerEmittedElement) {
    test::SimFixture sim(scenarioWith(R"({"role":"AXButton","title":"A"},{"role":"AXButton","title":"B"})"));
    // Resolving the window makes desktop calls of its own, so it has to come before the counters
    // are reset.
    const auto window = driver::WindowResolver::resolve(sim.engine->env, 10, 1)->window;
    sim.desktop.resetCallCounts();
    const auto built = driver::AXSnapshotBuilder::build(sim.desktop, window, 600, 24);
    ASSERT_EQ(built.elements.size(), 3u);
    // Three elements are visited and all are emitted. Beside its batched read each costs six calls
    // (two single reads, one for action names, three settability asks), and each visited element
    // adds one read of its children.
    const auto calls = sim.desktop.callCounts();
    EXPECT_EQ(calls.at("copyMultipleAttributes"), 3);
    // enabled, focused and the children of each visited element; action names; three settability asks.
    EXPECT_EQ(calls.at("copyAttribute"), 3 * 2 + 3);
    EXPECT_EQ(calls.at("copyActionNames"), 3);
    EXPECT_EQ(calls.at("isAttributeSettable"), 3 * 3);
}

TEST(AXSnapshotBuilder, FallsBackToSingleReadsWhenTheBatchFails) {
    test::SimFixture sim(scenarioWith(R"({"role":"AXButton","title":"A"})", R"("batchReadFails":true,)"));
    const auto s = snapshot(sim);
    ASSERT_EQ(s.elements.size(), 2u);
    EXPECT_EQ(s.elements[1].label, std::optional<std::string>("A"));
}

TEST(AXSnapshotBuilder, ValuesAreCutAtAThousandCharacters) {
    bool truncated = false;
    using driver::AXSnapshotBuilder::clampedValue;
    // Exactly 1000 characters pass whole and leave the flag false; the next one sets it.
    EXPECT_EQ(clampedValue(driver::AXValue(std::string(1000, 'a')), truncated), std::string(1000, 'a'));
    EXPECT_FALSE(truncated);
    EXPECT_EQ(clampedValue(driver::AXValue(std::string(1001, 'a')), truncated), std::string(1000, 'a'));
    EXPECT_TRUE(truncated);
    // Characters, not bytes: an accented letter made of two scalars counts once.
    std::string accented;
    // Each letter is an e followed by a two-byte combining accent, three bytes in all, so the 1000
    // letters kept make 3000 bytes. A cut by bytes or by scalars would give another size.
    for (int i = 0; i < 1001; ++i) accented += "e\xCC\x81";
    auto cut = clampedValue(driver::AXValue(accented), truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(cut->size(), 3000u);
    EXPECT_EQ(clampedValue(driver::AXValue(std::string()), truncated), std::nullopt);
    // Whole numbers lose their fraction, and a number that is not finite or is very large still
    // gives text, whereas an element reference or an absent value gives none.
    EXPECT_EQ(clampedValue(driver::AXValue(driver::AXNumber{3.0}), truncated), std::optional<std::string>("3"));
    EXPECT_EQ(clampedValue(driver::AXValue(driver::AXNumber{2.5}), truncated), std::optional<std::string>("2.5"));
    EXPECT_EQ(clampedValue(driver::AXValue(driver::AXNumber{NAN}), truncated), std::optional<std::string>("nan"));
    EXPECT_EQ(clampedValue(driver::AXValue(driver::AXNumber{1e300}), truncated), std::optional<std::string>("1e+300"));
    EXPECT_EQ(clampedValue(driver::AXValue(driver::AXElement{3}), truncated), std::nullopt);
    EXPECT_EQ(clampedValue(driver::AXValue(), truncated), std::nullopt);
}

TEST(AXSnapshotBuilder, AGroupListingItselfIsWalkedOnceWhateverTheDepth) {
    // Broken applications list an element among its own children; the walk must neither loop down the
    // thread's stack nor emit the rest of the tree once per level.
    test::SimFixture sim(scenarioWith(R"(
      {"role":"AXGroup","listsItself":true,"children":[{"role":"AXButton","title":"Inner"}]},
      {"role":"AXButton","title":"After"})"));
    // The depth limit is far beyond the tree, so it cannot be what ends the walk: the repeated
    // group has to be recognised. The group itself carries nothing, which leaves the window, Inner
    // and After.
    const auto s = snapshot(sim, {}, 100000);
    ASSERT_EQ(s.elements.size(), 3u);
    EXPECT_EQ(s.elements[1].label, std::optional<std::string>("Inner"));
    EXPECT_EQ(s.elements[1].parentIndex, std::optional<std::int64_t>(0));
    EXPECT_EQ(s.elements[2].label, std::optional<std::string>("After"));
    EXPECT_FALSE(s.truncated);
}

TEST(AXSnapshotBuilder, AnInfiniteSizeDropsOnlyThatFrame) {
    test::SimFixture sim(scenarioWith(R"(
      {"role":"AXButton","title":"Wide","infiniteWidth":true,"frame":{"x":1,"y":2,"width":3,"height":4}},
      {"role":"AXButton","title":"Fine","frame":{"x":5,"y":6,"width":7,"height":8}})"));
    // This goes through the whole request path and not just the builder, because the encoding
    // below needs the finished response.
    auto response = sim.respond(DriverRequest::snapshot({{10, 1}, std::nullopt, std::nullopt}));
    ASSERT_TRUE(response.result.has_value());
    const auto& s = std::get<DriverResult::Snapshot>(response.result->value).payload;
    ASSERT_EQ(s.elements.size(), 3u);
    EXPECT_FALSE(s.elements[1].frame.has_value());
    ASSERT_TRUE(s.elements[2].frame.has_value());
    EXPECT_EQ(s.elements[2].frame->width, 7);
    // The whole answer still makes a frame for the client.
    EXPECT_NO_THROW(DriverCoding::encode(DriverOutgoing::response(response)));

    using driver::AXBindings::frameOf;
    const driver::AXValue origin(geometry::Point{0, 0});
    EXPECT_FALSE(frameOf(origin, driver::AXValue(geometry::Size{INFINITY, 1})).has_value());
    EXPECT_FALSE(frameOf(origin, driver::AXValue(geometry::Size{1, INFINITY})).has_value());
    EXPECT_TRUE(frameOf(origin, driver::AXValue(geometry::Size{0, 0})).has_value());
}

}  // namespace
}  // namespace qel
