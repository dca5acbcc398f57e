/*
 * Runs the accessibility actions, text insertion, menu presses and web-area search against a
 * simulated desktop described in JSON. The scenario gives each control its actions, status codes
 * and settable attributes, and the tests then compare the thrown DriverFailure, the values left in
 * the controls or the simulated clock. Calls that may refuse go through thrownBy, where an empty
 * result means success.
 */
#include <gtest/gtest.h>

#include "AX/AXActions.h"
#include "AX/WebAccessibility.h"
#include "Support/SimFixture.h"

namespace qel {
namespace {

using driver::AXElement;

// Runs `call` and answers the failure it threw, if any.
template <class F>
std::optional<DriverFailure> thrownBy(F&& call) {
    // Only DriverFailure is turned into a result. An exception of another type leaves this
    // function and fails the test that called it.
    try {
        call();
    } catch (const DriverFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// An action with a status fails with that number, and one without it succeeds. The effect of
// "Open" becomes the value of that item, which is how a test can see that the press arrived.
const char* controls = R"({"processes":[{"pid":10,"menuBar":{"role":"AXMenuBar","children":[
    {"role":"AXMenuBarItem","title":"File","actions":[{"name":"AXPress"}],"children":[{"role":"AXMenu","children":[
      {"role":"AXMenuItem","title":"Open","identifier":"open","actions":[{"name":"AXPress","effect":"opened"}]},
      {"role":"AXMenuItem","title":"Close","enabled":false,"actions":[{"name":"AXPress"}]},
      {"role":"AXMenuItem","title":"Print","actions":[{"name":"AXPress","status":-25204}]}]}]}]}}],
  "windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":100,"height":100},"tree":{"role":"AXWindow","children":[
    {"role":"AXButton","identifier":"soft","actions":[{"name":"AXPress","status":-25200},{"name":"AXScrollDownByPage","status":-25200}]},
    {"role":"AXButton","identifier":"broken","actions":[{"name":"AXPress","status":-25206}]},
    {"role":"AXTextField","identifier":"plain","value":"hello","settable":["AXValue","AXSelectedText"]},
    {"role":"AXTextField","identifier":"full","value":"hello","settable":["AXSelectedText","AXSelectedTextRange"]},
    {"role":"AXStaticText","identifier":"label","value":"x"}]}}]})";

// GoogleTest builds a new fixture for each test, so text inserted or items pressed in one do not
// carry over to the next.
struct Controls : ::testing::Test {
    test::SimFixture sim{controls};
    AXElement element(const std::string& identifier) {
        // The identifier is turned into a token for window 1 of process 10, which the engine's
        // store then resolves. It has to name a control in the scenario, because the result is
        // dereferenced unchecked.
        return *sim.engine->store.element(sim.token(10, 1, identifier));
    }
    std::optional<DriverFailure> press(const std::vector<std::string>& path) {
        return thrownBy([&] { driver::AXMenuResolver::press(sim.desktop, sim.desktop.applicationElement(10), path); });
    }
};

TEST_F(Controls, PressCountsTheGenericFailureAsDoneButScrollDoesNot) {
    // The button "soft" answers -25200 to a press, and that counts as done. The -25206 of "broken"
    // is reported as noRoute.
    EXPECT_FALSE(
        thrownBy([&] { driver::AXActions::perform(sim.desktop, element("soft"), DriverAXActionKind::press); }));
    auto broken =
        thrownBy([&] { driver::AXActions::perform(sim.desktop, element("broken"), DriverAXActionKind::press); });
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->code, DriverRefusalCode::noRoute);
    EXPECT_EQ(broken->message, std::optional<std::string>("AX action AXPress failed (AXError -25206)"));
    // This is the same element with the same -25200 as in the first press, but scrolling reports
    // it as a failure.
    auto scroll =
        thrownBy([&] { driver::AXScroll::scroll(sim.desktop, element("soft"), DriverScrollKind::pageDown); });
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->message, std::optional<std::string>("AX scroll AXScrollDownByPage failed (AXError -25200)"));
}

TEST_F(Controls, InsertWritesTheSelectionAndNeverTheWholeValue) {
    // Without a range the text goes in at the current selection, which here lies at the end:
    // "hello" becomes "hello world".
    EXPECT_FALSE(
        thrownBy([&] { driver::AXTextWriter::insert(sim.desktop, element("plain"), " world", std::nullopt); }));
    EXPECT_EQ(sim.desktop.valueOf("plain"), std::optional<std::string>("hello world"));
    // A range needs AXSelectedTextRange to be settable, and "plain" offers only the selected text.
    // The refusal comes before anything is inserted, as the unchanged value shows.
    auto noRange = thrownBy([&] {
        driver::AXTextWriter::insert(sim.desktop, element("plain"), "!", DriverTextRange{0, 5});
    });
    ASSERT_TRUE(noRange);
    EXPECT_EQ(noRange->message, std::optional<std::string>("AXSelectedTextRange is not settable on this element"));
    EXPECT_EQ(sim.desktop.valueOf("plain"), std::optional<std::string>("hello world"));
    EXPECT_FALSE(thrownBy([&] {
        // The range starts at 0 and covers 1 character, so "J" replaces the "h" of "hello" and the
        // rest stays.
        driver::AXTextWriter::insert(sim.desktop, element("full"), "J", DriverTextRange{0, 1});
    }));
    EXPECT_EQ(sim.desktop.valueOf("full"), std::optional<std::string>("Jello"));
    // The label has no settable attribute at all. Insertion refuses and does not fall back on
    // writing the whole value.
    auto label = thrownBy([&] { driver::AXTextWriter::insert(sim.desktop, element("label"), "y", std::nullopt); });
    ASSERT_TRUE(label);
    EXPECT_EQ(label->code, DriverRefusalCode::textUnavailable);
    EXPECT_EQ(label->message, std::optional<std::string>(
                                  "AXSelectedText is not settable; refusing instead of replacing the whole value"));
    auto focus = thrownBy([&] { driver::AXActions::focus(sim.desktop, element("label")); });
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->code, DriverRefusalCode::noRoute);
    EXPECT_EQ(focus->message, std::optional<std::string>("AXFocused is not settable on this element"));
}

TEST_F(Controls, MenuPathsAreFollowedByTitle) {
    // The AXMenu between "File" and "Open" in the tree is not a step of the path; a path names
    // just the titled items.
    EXPECT_FALSE(press({"File", "Open"}));
    EXPECT_EQ(sim.desktop.valueOf("open"), std::optional<std::string>("opened"));
    EXPECT_FALSE(press({"File"}));  // the menu-bar item itself
    // Depth counts from 0 at the menu bar, so a missing "Export" under "File" is reported at depth
    // 1. A missing item ends the walk there, and "PDF" is never looked for.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "empty menu path"},
        {{"Edit"}, "menu item 'Edit' not found at depth 0"},
        {{"File", "Export", "PDF"}, "menu item 'Export' not found at depth 1"},
        {{"File", "Open", "Recent"}, "menu item 'Open' has no submenu to descend"},
        {{"File", "Close"}, "menu leaf is disabled in the background"},
        {{"File", "Print"}, "menu leaf press failed (AXError -25204)"},
    };
    for (const auto& [path, message] : cases) {
        auto failure = press(path);
        ASSERT_TRUE(failure) << message;
        EXPECT_EQ(failure->code, DriverRefusalCode::menuUnavailable);
        EXPECT_EQ(failure->message, std::optional<std::string>(message));
        // Even the press of "Print" that was tried and failed is reported as not dispatched.
        EXPECT_FALSE(failure->mayHaveDispatched);
    }
}

// Both arguments are spliced in as raw JSON. The process must be a whole object with pid 10 to
// match the window's owner, and an empty children string gives a window with no children.
std::string webScenario(const std::string& process, const std::string& children) {
    return R"({"processes":[)" + process + R"(],"windows":[{"id":1,"owner":10,
      "bounds":{"x":0,"y":0,"width":100,"height":100},"tree":{"role":"AXWindow","children":[)" +
           children + "]}}]}";
}

DriverWebAccessibilityOutcome enable(test::SimFixture& sim) {
    // The scenario must contain process 10 with window 1, because the resolved result is used
    // without a check.
    const auto resolved = driver::WindowResolver::resolve(sim.engine->env, 10, 1);
    return driver::WebAccessibility::enable(sim.engine->env, resolved->app, resolved->window, 10);
}

TEST(WebAccessibility, WaitsOnlyForAppsWithAnEmbeddedEngine) {
    {
        test::SimFixture sim(webScenario(R"({"pid":10})", ""));
        const double start = sim.desktop.now();
        EXPECT_EQ(enable(sim), DriverWebAccessibilityOutcome::noWebArea);
        // The clock is simulated, so exact equality holds when no time was spent waiting.
        EXPECT_EQ(sim.desktop.now(), start);  // answered without waiting
    }
    {
        test::SimFixture sim(webScenario(R"({"pid":10,"refusesManualAccessibility":true})",
                                         R"({"role":"AXGroup","children":[{"role":"AXWebArea"}]})"));
        // A web area that is already present decides the answer, even though the process refuses
        // manual accessibility.
        EXPECT_EQ(enable(sim), DriverWebAccessibilityOutcome::webArea);
    }
    {
        test::SimFixture sim(webScenario(R"({"pid":10,"refusesManualAccessibility":true})", ""));
        // With the same refusal and no web area, the refusal itself is the answer.
        EXPECT_EQ(enable(sim), DriverWebAccessibilityOutcome::refused);
    }
    {
        test::SimFixture sim(webScenario(R"({"pid":10,"frameworks":["Electron Framework.framework"]})",
                                         R"({"role":"AXWebArea","appearsAfterSeconds":1})"));
        const double start = sim.desktop.now();
        EXPECT_EQ(enable(sim), DriverWebAccessibilityOutcome::webArea);
        // The area appears after 1 simulated second and ends the wait. The tolerance leaves room
        // for it being noticed slightly later.
        EXPECT_NEAR(sim.desktop.now() - start, 1.0, 0.11);
    }
    {
        test::SimFixture sim(webScenario(R"({"pid":10,"frameworks":["libCEF.dylib"]})", ""));
        const double start = sim.desktop.now();
        EXPECT_EQ(enable(sim), DriverWebAccessibilityOutcome::noWebArea);
        // With an embedded engine but no web area, the search gives up after about 3 simulated
        // seconds.
        EXPECT_NEAR(sim.desktop.now() - start, 3.0, 0.11);
    }
}

TEST(WebAccessibility, SearchesSevenLevelsDeep) {
    std::string six = R"({"role":"AXWebArea"})", seven;
    // Five groups around the web area put it at level 6, counting the window as level 0. One more
    // group moves it to level 7.
    for (int i = 0; i < 5; ++i) six = R"({"role":"AXGroup","children":[)" + six + "]}";
    seven = R"({"role":"AXGroup","children":[)" + six + "]}";
    test::SimFixture found(webScenario(R"({"pid":10})", six));
    const auto w6 = driver::WindowResolver::resolve(found.engine->env, 10, 1)->window;
    EXPECT_TRUE(driver::WebAccessibility::containsWebArea(found.desktop, w6, 0));
    test::SimFixture missed(webScenario(R"({"pid":10})", seven));
    const auto w7 = driver::WindowResolver::resolve(missed.engine->env, 10, 1)->window;
    // Levels 0 to 6 are the seven that get searched, so a web area at level 7 is missed.
    EXPECT_FALSE(driver::WebAccessibility::containsWebArea(missed.desktop, w7, 0));
}

}  // namespace
}  // namespace qel
