/*
 * Performs primitives on a simulated desktop and checks the outcome, a receipt or a failure, often
 * together with what reached the desktop's log. Each perform names a target window, a primitive
 * and the routes the host allows, and a failure also says whether input may already have gone out.
 * The earlier tests cover route permission, element tokens, deadlines and the busy mark of a pid;
 * the later ones cover scroll, key, text, drag and click events.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Support/SimFixture.h"

namespace qel {
namespace {

using test::failureOf;
using test::receiptOf;
using R = DriverRoute;

const DriverTarget notesWindow{100, 11};

// Keeps the input events in log order and leaves out other kinds of entry, such as the records
// that move key focus, so that a test can count exactly what was posted.
std::vector<SimLogEntry> events(const sim::SimDesktop& desktop) {
    std::vector<SimLogEntry> out;
    for (auto& e : desktop.log()) {
        if (e.kind == "event") out.push_back(e);
    }
    return out;
}

TEST(PerformHandler, TheRouteMustBeAllowedAndAnEmptyListAllowsNothing) {
    test::SimFixture sim(test::twoAppsScenario);
    // Both tokens from one snapshot: a later snapshot would make the earlier token stale.
    const auto snapshot = sim.snapshot(100, 11);
    // A token is the snapshot's id followed by .e and the element's index. The two assertions
    // below tie the indices to the identifiers, so a changed scenario fails there and not as a
    // puzzling refusal later.
    const auto ok = snapshot.snapshotId + ".e2";
    const auto field = snapshot.snapshotId + ".e1";
    ASSERT_EQ(snapshot.elements[2].identifier, std::optional<std::string>("ok"));
    ASSERT_EQ(snapshot.elements[1].identifier, std::optional<std::string>("field"));
    struct Case {
        DriverPrimitive primitive;
        std::vector<R> allowed;
        std::optional<const char*> refusal;
        R route;
    };
    // The route follows from the primitive: axFocus goes by axAction, axSetValue by axText, and
    // plain text by text, not axText. The last case has its route allowed but fails in the
    // accessibility call itself; it shares the code noRoute with the forbidden ones, and only the
    // message tells them apart.
    const Case cases[] = {
        {DriverPrimitive::axAction(ok, DriverAXActionKind::press),
         {R::axText},
         "route axAction not permitted by host",
         R::axAction},
        {DriverPrimitive::axAction(ok, DriverAXActionKind::press),
         {},
         "route axAction not permitted by host",
         R::axAction},
        {DriverPrimitive::text("x"), {}, "route text not permitted by host", R::text},
        {DriverPrimitive::axAction(ok, DriverAXActionKind::press), {R::axText, R::axAction}, {}, R::axAction},
        {DriverPrimitive::axFocus(field), {R::axAction}, {}, R::axAction},
        {DriverPrimitive::axSetValue(field, "v"), {R::axText}, {}, R::axText},
        {DriverPrimitive::axScroll(std::nullopt, DriverScrollKind::pageDown),
         {R::axScroll},
         "AX scroll AXScrollDownByPage failed (AXError -25206)",
         R::axScroll},
    };
    for (const auto& c : cases) {
        auto outcome = sim.perform(notesWindow, c.primitive, c.allowed);
        if (c.refusal) {
            const auto* failure = failureOf(outcome);
            ASSERT_NE(failure, nullptr) << *c.refusal;
            EXPECT_EQ(failure->message, std::optional<std::string>(*c.refusal));
            EXPECT_EQ(failure->code, DriverRefusalCode::noRoute);
            EXPECT_FALSE(failure->mayHaveDispatched);
        } else {
            const auto* receipt = receiptOf(outcome);
            ASSERT_NE(receipt, nullptr) << rawValue(c.route) << " " << failureOf(outcome)->message.value_or("");
            EXPECT_EQ(receipt->route, c.route);
            EXPECT_TRUE(receipt->dispatched);
            EXPECT_TRUE(receipt->frontmost.has_value());
            EXPECT_TRUE(receipt->elapsedMilliseconds.has_value());
        }
    }
}

TEST(PerformHandler, StaleTokensAndBadDeadlines) {
    test::SimFixture sim(test::twoAppsScenario);
    const auto old = sim.token(100, 11, "ok");
    // Taken only for its effect: a newer snapshot of the same window makes the older token stale,
    // although the element is still there.
    sim.snapshot(100, 11);
    auto stale = sim.perform(notesWindow, DriverPrimitive::axAction(old, DriverAXActionKind::press), {R::axAction});
    ASSERT_NE(failureOf(stale), nullptr);
    EXPECT_EQ(failureOf(stale)->code, DriverRefusalCode::staleElement);
    EXPECT_EQ(failureOf(stale)->message, std::optional<std::string>("element " + old + " is stale or unknown"));
    // The route is allowed, so the infinite deadline is what gets this refused.
    auto endless = sim.perform(notesWindow, DriverPrimitive::text("x"), {R::text}, INFINITY);
    ASSERT_NE(failureOf(endless), nullptr);
    EXPECT_EQ(failureOf(endless)->code, DriverRefusalCode::badRequest);
}

TEST(PerformHandler, AFinishedPressLeavesThePidFree) {
    test::SimFixture sim(test::twoAppsScenario);
    auto pressed = sim.perform(notesWindow, DriverPrimitive::axAction(sim.token(100, 11, "ok"), DriverAXActionKind::press),
                               {R::axAction}, 60000);
    ASSERT_NE(receiptOf(pressed), nullptr);
    EXPECT_EQ(sim.desktop.valueOf("ok"), std::optional<std::string>("pressed"));
    // The mark goes when the press returns, not when its 60000 ms deadline passes.
    EXPECT_FALSE(sim.engine->executors.isBusy(100));
}

TEST(PerformHandler, TargetRaisedOnlyWhenTheTargetCameToTheFront) {
    test::SimFixture sim(test::twoAppsScenario);
    auto already = sim.perform(notesWindow, DriverPrimitive::axFocus(sim.token(100, 11, "field")), {R::axAction});
    ASSERT_NE(receiptOf(already), nullptr);
    // Pid 100 was in front before the perform, as the next check shows. The flag reports a change,
    // not that the target is in front.
    EXPECT_FALSE(receiptOf(already)->frontmost->targetRaised);
    EXPECT_EQ(receiptOf(already)->frontmost->frontmostPidBefore, std::optional<std::int64_t>(100));
}

TEST(PerformEvents, ScrollDeltasRoundHalfAwayAndMustFit32Bits) {
    test::SimFixture sim(test::twoAppsScenario);
    const auto scroll = [&](double dy, bool pixels) {
        return sim.perform(notesWindow, DriverPrimitive::scroll({100, 100}, 0, dy, pixels), {R::scroll});
    };
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3, where rounding to even would
    // give 2 and -2.
    ASSERT_NE(receiptOf(scroll(2.5, false)), nullptr);
    ASSERT_NE(receiptOf(scroll(-2.5, true)), nullptr);
    // 3000000000 is above 2147483647, the largest signed 32-bit value. It must fail rather than
    // wrap to a scroll the other way, and the count of two events below shows that nothing was
    // posted for it.
    auto tooFar = scroll(3000000000.0, false);
    ASSERT_NE(failureOf(tooFar), nullptr);
    EXPECT_EQ(failureOf(tooFar)->message, std::optional<std::string>("could not build scroll event"));
    auto posted = events(sim.desktop);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].wheels, (std::optional<std::vector<std::int64_t>>({3, 0, 0})));
    EXPECT_EQ(posted[0].units, std::optional<std::string>("lines"));
    EXPECT_EQ(posted[1].wheels, (std::optional<std::vector<std::int64_t>>({-3, 0, 0})));
    // The event also carries the point relative to its window: x 100 on the screen is 60 in the
    // window.
    EXPECT_EQ(posted[1].windowX, std::optional<double>(60));
}

TEST(PerformEvents, JavaWindowsTakePixelScrollsButNotLineScrolls) {
    test::SimFixture sim(R"({"processes":[{"pid":10,"frameworks":["jdk-17.jdk"]}],"windows":[{"id":1,"owner":10,
      "bounds":{"x":0,"y":0,"width":100,"height":100},"tree":{"role":"AXWindow","children":[{"role":"AXButton"}]}}]})");
    // The two performs differ only in the last argument, lines or pixels. The engine does not
    // suggest the scroll route for Java windows, yet a pixel scroll the host allows still goes
    // out, so suggestions do not decide what a perform may do.
    auto lines = sim.perform({10, 1}, DriverPrimitive::scroll({5, 5}, 0, 1, false), {R::scroll});
    ASSERT_NE(failureOf(lines), nullptr);
    EXPECT_EQ(failureOf(lines)->code, DriverRefusalCode::pointerToolkit);
    EXPECT_NE(receiptOf(sim.perform({10, 1}, DriverPrimitive::scroll({5, 5}, 0, 1, true), {R::scroll})), nullptr);
}

TEST(PerformEvents, KeyRoutesCheckSecureInputThenTheKeyScopeThenTyping) {
    test::SimFixture sim(test::twoAppsScenario);
    sim.desktop.setSecureInput(true);
    auto secure = sim.perform(notesWindow, DriverPrimitive::keys("cmd+s"), {R::keys});
    ASSERT_NE(failureOf(secure), nullptr);
    EXPECT_EQ(failureOf(secure)->code, DriverRefusalCode::secureInput);
    sim.desktop.setSecureInput(false);
    auto typing = sim.perform(notesWindow, DriverPrimitive::pointer({100, 140}, 1), {R::pointer}, 5000, true);
    ASSERT_NE(failureOf(typing), nullptr);
    EXPECT_EQ(failureOf(typing)->code, DriverRefusalCode::userTyping);
    EXPECT_TRUE(events(sim.desktop).empty());

    // The same kind of click as above, but with the symbol for focus records hidden. The answer is
    // now the missing key scope and not userTyping, so the scope is checked before typing.
    test::SimFixture noScope(R"({"hiddenSymbols":["SLPSPostEventRecordTo"],"processes":[{"pid":10}],
      "windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":100,"height":100},
      "tree":{"role":"AXWindow","children":[{"role":"AXButton"}]}}]})");
    auto unavailable = noScope.perform({10, 1}, DriverPrimitive::pointer({5, 5}, 1), {R::pointer}, 5000, true);
    ASSERT_NE(failureOf(unavailable), nullptr);
    EXPECT_EQ(failureOf(unavailable)->message, std::optional<std::string>("key scope unavailable"));
}

TEST(PerformEvents, KeysArePostedOncePrivately) {
    test::SimFixture sim(test::twoAppsScenario);
    auto pressed = sim.perform(notesWindow, DriverPrimitive::keys("cmd+s"), {R::keys});
    ASSERT_NE(receiptOf(pressed), nullptr);
    auto posted = events(sim.desktop);
    // One key-down and one key-up. Both carry the key code of s and the command flag, so cmd needs
    // no events of its own; posting by the public way as well would make four.
    ASSERT_EQ(posted.size(), 2u);
    for (const auto& e : posted) {
        EXPECT_EQ(e.via, std::optional<std::string>("private"));
        EXPECT_EQ(e.keyCode, std::optional<std::int64_t>(1));
        EXPECT_EQ(e.flags, std::optional<std::int64_t>(0x100000));
    }
}

TEST(PerformEvents, InputThatCannotBeBuiltFailsInsteadOfSucceeding) {
    // Six creations succeed: the click's three events and the text's first chunk... then nothing more.
    test::SimFixture sim(R"({"failEventCreationAfter":2,"frontPid":10,"keyFocusPid":10,
      "processes":[{"pid":10,"focusedWindow":1}],"windows":[{"id":1,"owner":10,
      "bounds":{"x":0,"y":0,"width":100,"height":100},"tree":{"role":"AXWindow","children":[{"role":"AXButton"}]}}]})");
    // The desktop creates two events and then no more. They go to the key-down and key-up of the
    // first chunk, at most 64 characters, so the remaining 6 of the 70 cannot be built. Part of
    // the text is out by then, and the failure has to say so.
    auto typed = sim.perform({10, 1}, DriverPrimitive::text(std::string(70, 'a')), {R::text});
    ASSERT_NE(failureOf(typed), nullptr);
    EXPECT_EQ(failureOf(typed)->code, DriverRefusalCode::noRoute);
    EXPECT_TRUE(failureOf(typed)->mayHaveDispatched);  // the first chunk went out
    // The allowance is already spent, so neither the chord nor the click below gets an event to
    // post, and both can report that nothing was dispatched.
    auto chord = sim.perform({10, 1}, DriverPrimitive::keys("a"), {R::keys});
    ASSERT_NE(failureOf(chord), nullptr);
    EXPECT_EQ(failureOf(chord)->code, DriverRefusalCode::noRoute);
    EXPECT_FALSE(failureOf(chord)->mayHaveDispatched);
    auto click = sim.perform({10, 1}, DriverPrimitive::pointer({5, 5}, 1), {R::pointer});
    ASSERT_NE(failureOf(click), nullptr);
    EXPECT_EQ(failureOf(click)->message, std::optional<std::string>("could not build click events"));
    EXPECT_FALSE(failureOf(click)->mayHaveDispatched);
}

TEST(PerformEvents, ADragOnAnOpaqueWindowPostsNothing) {
    // The window's only child is an AXGroup, where the other scenarios written out here have an
    // AXButton; this tree makes the window count as opaque.
    test::SimFixture sim(R"({"processes":[{"pid":10}],"windows":[{"id":1,"owner":10,
      "bounds":{"x":0,"y":0,"width":100,"height":100},"tree":{"role":"AXWindow","children":[{"role":"AXGroup"}]}}]})");
    auto dragged = sim.perform({10, 1}, DriverPrimitive::drag({1, 1}, {50, 50}), {R::drag});
    ASSERT_NE(failureOf(dragged), nullptr);
    EXPECT_EQ(failureOf(dragged)->code, DriverRefusalCode::opaqueSurface);
    EXPECT_TRUE(events(sim.desktop).empty());
}

TEST(PerformEvents, AClickPressesTheElementUnderIt) {
    test::SimFixture sim(test::twoAppsScenario);
    auto clicked = sim.perform({200, 21}, DriverPrimitive::pointer({100, 140}, 1), {R::pointer});
    ASSERT_NE(receiptOf(clicked), nullptr) << failureOf(clicked)->message.value_or("");
    // The point lies on the element ok, and its value afterwards is the same as after an
    // accessibility press. The receipt also shows that the click went through a key scope.
    auto outcome = sim.perform(notesWindow, DriverPrimitive::pointer({500, 140}, 1), {R::pointer});
    ASSERT_NE(receiptOf(outcome), nullptr);
    EXPECT_EQ(sim.desktop.valueOf("ok"), std::optional<std::string>("pressed"));
    EXPECT_TRUE(receiptOf(outcome)->keyScope->used);
}

}  // namespace
}  // namespace qel
