/*
 * Runs the pointer, drag, scroll and key-focus recipes against a simulated desktop and judges them
 * by what that desktop logged: events for pointer input, records for key focus. Each scenario is a
 * JSON string that sets up processes and windows and can hide system functions or make steps fail.
 * Times come from the simulated clock, which lets pauses be compared to the microsecond. The
 * overlap test alone starts a second thread, since two key-focus scopes have to be open at the
 * same moment and share one scope state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "Events/PointerRecipes.h"
#include "Events/WindowKeyScope.h"
#include "SkyLight/DispatchGate.h"
#include "Support/SimFixture.h"

namespace qel {
namespace {

// Keeps the log's order, which is what lets the tests below read an index as a position in the
// sequence sent.
std::vector<SimLogEntry> entries(const sim::SimDesktop& desktop, const std::string& kind) {
    std::vector<SimLogEntry> out;
    for (auto& e : desktop.log()) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

// An absent field gives nullopt, not zero, so comparing the result with a number also proves that
// the field was set. If a number occurs twice, the later value wins.
std::optional<std::int64_t> field(const SimLogEntry& e, std::int64_t number) {
    std::optional<std::int64_t> found;
    for (const auto& f : e.fields.value_or(std::vector<SimLogField>{})) {
        if (f.number == number) found = f.value;
    }
    return found;
}

// The window's origin is away from (0, 0), so screen and window coordinates cannot be confused.
// The drag-image setting matters only to the drag test that shares this scenario.
const char* pad = R"({"processes":[{"pid":10}],"windows":[{"id":1,"owner":10,
  "bounds":{"x":100,"y":50,"width":400,"height":300},"dragImageAfterStep":3}]})";

TEST(PointerRecipes, ClicksAreMoveDownUpWithPausesOnlyBetweenClicks) {
    struct Case {
        std::int64_t clickCount;
        std::vector<std::pair<std::string, std::int64_t>> events;  // type and click state
        double seconds;
    };
    // Counts are clamped to one or two clicks: 0 behaves like 1, and 3 like 2. The click state
    // rises with each press, and the second click adds 0.08 s to the 0.05 s of a single one.
    const Case cases[] = {
        {1, {{"mouseMoved", 0}, {"leftMouseDown", 1}, {"leftMouseUp", 1}}, 0.05},
        {0, {{"mouseMoved", 0}, {"leftMouseDown", 1}, {"leftMouseUp", 1}}, 0.05},
        {2,
         {{"mouseMoved", 0}, {"leftMouseDown", 1}, {"leftMouseUp", 1}, {"leftMouseDown", 2}, {"leftMouseUp", 2}},
         0.13},
        {3,
         {{"mouseMoved", 0}, {"leftMouseDown", 1}, {"leftMouseUp", 1}, {"leftMouseDown", 2}, {"leftMouseUp", 2}},
         0.13},
    };
    for (const auto& c : cases) {
        test::SimFixture sim(pad);
        const double start = sim.desktop.now();
        // The point is in screen coordinates; less the window's origin it is (150 - 100, 70 - 50)
        // = (50, 20), the window position expected on every event below.
        const driver::PointerTarget target{10, 1, geometry::Rect(100, 50, 400, 300), {150, 70}};
        auto outcome = driver::PointerRecipes::click(sim.engine->env, sim.engine->factory, target, c.clickCount);
        EXPECT_TRUE(outcome.completed);
        EXPECT_NEAR(sim.desktop.now() - start, c.seconds, 1e-6) << c.clickCount;
        auto events = entries(sim.desktop, "event");
        ASSERT_EQ(events.size(), c.events.size()) << c.clickCount;
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].type, c.events[i].first);
            EXPECT_EQ(field(events[i], 1), c.events[i].second);
            EXPECT_EQ(events[i].via, std::optional<std::string>("private"));
            EXPECT_EQ(field(events[i], 42), driver::EventFactory::markerValue);
            EXPECT_EQ(field(events[i], 91), 1);
            EXPECT_EQ(events[i].windowX, std::optional<double>(50));
            EXPECT_EQ(events[i].windowY, std::optional<double>(20));
            EXPECT_EQ(field(events[i], 58), field(events[0], 58));  // one uptime for the whole click
        }
    }
}

TEST(PointerRecipes, WithoutPrivateFunctionsOnlyPublicFieldsGoOut) {
    test::SimFixture sim(
        R"({"hiddenSymbols":["SLEventPostToPid","SLEventSetIntegerValueField","CGEventSetWindowLocation"],
      "processes":[{"pid":10}],"windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":40,"height":40}}]})");
    driver::PointerRecipes::click(sim.engine->env, sim.engine->factory, {10, 1, geometry::Rect(0, 0, 40, 40), {5, 5}},
                                  1);
    // With the private functions hidden, the click falls back to the public post. The marker in
    // field 42 is the one field left, and no window position is attached.
    for (const auto& e : entries(sim.desktop, "event")) {
        EXPECT_EQ(e.via, std::optional<std::string>("public"));
        ASSERT_EQ(e.fields->size(), 1u);
        EXPECT_EQ(e.fields->front().number, 42);
        EXPECT_FALSE(e.windowX.has_value());
    }
}

TEST(PointerRecipes, AClickThatCannotFinishStillReleasesTheButton) {
    // The move and the press are created; the release is not.
    test::SimFixture sim(R"({"failEventCreationAfter":2,"processes":[{"pid":10}],
      "windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":40,"height":40}}]})");
    auto outcome = driver::PointerRecipes::click(sim.engine->env, sim.engine->factory,
                                                 {10, 1, geometry::Rect(0, 0, 40, 40), {5, 5}}, 1);
    // The two flags answer different questions: completed says whether the whole click went
    // through, posted whether anything was sent. A caller needs posted to know that a failed click
    // may still have had an effect.
    EXPECT_FALSE(outcome.completed);
    EXPECT_TRUE(outcome.posted);
}

// Turns the thrown failure into a return value, with nullopt meaning the drag ran to its end.
// Process, window and bounds are fixed here, so a scenario used with it has to declare process 10
// and window 1 at (100, 50), 400 by 300.
std::optional<DriverFailure> drag(test::SimFixture& sim, geometry::Point from, geometry::Point to) {
    try {
        driver::DragRecipes::drag(sim.engine->env, sim.engine->factory, 10, 1, geometry::Rect(100, 50, 400, 300), from,
                                  to);
    } catch (const DriverFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(DragRecipes, TenStepsToTheEndThenTheRelease) {
    test::SimFixture sim(R"({"processes":[{"pid":10}],"windows":[{"id":1,"owner":10,
      "bounds":{"x":100,"y":50,"width":400,"height":300}}]})");
    EXPECT_FALSE(drag(sim, {100, 100}, {200, 300}));
    auto events = entries(sim.desktop, "event");
    // One move, one press, ten drag steps and one release make 13.
    ASSERT_EQ(events.size(), 13u);
    EXPECT_EQ(events[1].type, std::optional<std::string>("leftMouseDown"));
    EXPECT_EQ(field(events[1], 0), 1);
    // A step is a tenth of the way: (200 - 100) / 10 = 10 across and (300 - 100) / 10 = 20 down.
    // The first therefore lands on (110, 120), and the tenth exactly on the end point.
    EXPECT_EQ(events[2].x, std::optional<double>(110));
    EXPECT_EQ(events[2].y, std::optional<double>(120));
    EXPECT_EQ(events[11].x, std::optional<double>(200));
    EXPECT_EQ(events[11].y, std::optional<double>(300));
    EXPECT_EQ(events[12].type, std::optional<std::string>("leftMouseUp"));
}

TEST(DragRecipes, ADragImageWindowEndsTheDragAndReleasesWhereItStopped) {
    test::SimFixture sim(pad);
    auto failure = drag(sim, {100, 100}, {200, 300});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, DriverRefusalCode::dragAndDrop);
    // The press and some steps had gone out before the drag was given up, so the failure must not
    // read as if nothing had happened.
    EXPECT_TRUE(failure->mayHaveDispatched);
    auto events = entries(sim.desktop, "event");
    ASSERT_EQ(events.size(), 6u);  // move, down, three steps, release
    EXPECT_EQ(events[5].type, std::optional<std::string>("leftMouseUp"));
    // Three steps of (10, 20) from (100, 100) reach (130, 160). Releasing there, not at the
    // requested end, keeps the drop from landing on the target.
    EXPECT_EQ(events[5].x, std::optional<double>(130));
    EXPECT_EQ(events[5].y, std::optional<double>(160));
    // The drag-image window now exists: a second drag starts from it as its baseline and completes.
    EXPECT_FALSE(drag(sim, {100, 100}, {200, 300}));
}

TEST(WindowKeyScope, RecordsCarryTheWindowIdLittleEndian) {
    // 16909060 is 0x01020304: four different bytes, so a wrong byte order would show. The lowest
    // byte comes first, at offset 60.
    const auto focus = driver::WindowKeyScope::focusRecord(16909060, true);
    EXPECT_EQ(focus[60], 0x04);
    EXPECT_EQ(focus[61], 0x03);
    EXPECT_EQ(focus[62], 0x02);
    EXPECT_EQ(focus[63], 0x01);
    EXPECT_EQ(focus[4], 0xF8);
    EXPECT_EQ(focus[8], 0x0D);
    // Offset 138 tells the two kinds of focus record apart: 1 gives focus, 2 takes it away.
    EXPECT_EQ(focus[138], 1);
    EXPECT_EQ(driver::WindowKeyScope::focusRecord(1, false)[138], 2);
    const auto makeKey = driver::WindowKeyScope::makeKeyRecord(1, 2);
    EXPECT_EQ(makeKey[8], 2);
    // The run of 0xFF bytes is checked at both ends, 32 and 47, and at the zero just after it.
    EXPECT_EQ(makeKey[32], 0xFF);
    EXPECT_EQ(makeKey[47], 0xFF);
    EXPECT_EQ(makeKey[48], 0);
    EXPECT_EQ(makeKey[58], 0x10);
}

struct ScopeCase {
    const char* name;
    const char* scenario;
    DriverKeyScopeReport report;
    std::vector<std::pair<std::int64_t, bool>> focusRecords;  // window, focused
    // When set, the scope has to throw this message without running the body, and the report above
    // is not looked at.
    std::optional<const char*> failure;
};

// Process 10 is frontmost, yet window 3 of process 30 holds key focus, as a floating panel would.
// The target, window 1, is not the focused window of its own app either.
const char* panelScenario = R"({"frontPid":10,"keyFocusPid":30,
  "processes":[{"pid":10,"focusedWindow":2},{"pid":30,"focusedWindow":3}],
  "windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":40,"height":40}},
             {"id":2,"owner":10,"bounds":{"x":0,"y":0,"width":40,"height":40}},
             {"id":3,"owner":30,"bounds":{"x":0,"y":0,"width":40,"height":40}}]})";

TEST(WindowKeyScope, MovesKeyFocusAroundTheBody) {
    // An already key window needs no records and no hand-back. With a panel holding focus, the
    // target gets an unfocus and focus pair before the body and another after it, then window 3
    // gets focus back. With no previous holder there is nobody to restore, hence nullopt. An app
    // that ignores the records still has the attempt undone and window 5 refocused before the
    // failure comes out.
    const ScopeCase cases[] = {
        {"alreadyKey",
         R"({"frontPid":10,"keyFocusPid":10,"processes":[{"pid":10,"focusedWindow":1}],
             "windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":40,"height":40}}]})",
         {false, false, false, std::nullopt},
         {},
         {}},
        {"frontmostAppWithAnotherProcessHoldingKeyFocus",
         panelScenario,
         {true, true, true, true},
         {{1, false}, {1, true}, {1, false}, {1, true}, {3, true}},
         {}},
        {"noFrontOrKeyFocusProcess",
         R"({"processes":[{"pid":10,"focusedWindow":2}],
             "windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":40,"height":40}}]})",
         {true, true, true, std::nullopt},
         {{1, true}, {1, false}},
         {}},
        {"appIgnoresTheRecords",
         R"({"frontPid":20,"keyFocusPid":20,"processes":[{"pid":10,"focusedWindow":2,"ignoresFocusRecords":true},
             {"pid":20,"focusedWindow":5}],
             "windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":40,"height":40}},
                        {"id":5,"owner":20,"bounds":{"x":0,"y":0,"width":40,"height":40}}]})",
         {},
         {{1, true}, {1, false}, {5, true}},
         "target window could not be confirmed as the app's key window"},
    };
    for (const auto& c : cases) {
        test::SimFixture sim(c.scenario);
        bool ran = false;
        std::optional<DriverKeyScopeReport> report;
        std::optional<DriverFailure> failure;
        try {
            report = driver::WindowKeyScope::run(sim.engine->env, sim.engine->keyScopes, 10, 1, [&] { ran = true; });
        } catch (const DriverFailure& f) {
            failure = f;
        }
        std::vector<std::pair<std::int64_t, bool>> records;
        for (const auto& e : entries(sim.desktop, "record")) {
            // Other record types share this log and are skipped; only focus records are read for a
            // window and a focused flag.
            if (e.type == std::optional<std::string>("focus")) records.emplace_back(*e.windowId, *e.focused);
        }
        EXPECT_EQ(records, c.focusRecords) << c.name;
        if (c.failure) {
            ASSERT_TRUE(failure) << c.name;
            EXPECT_EQ(failure->message, std::optional<std::string>(*c.failure));
            EXPECT_FALSE(ran) << c.name;
        } else {
            ASSERT_TRUE(report) << c.name;
            EXPECT_TRUE(ran);
            EXPECT_EQ(report->used, c.report.used) << c.name;
            EXPECT_EQ(report->confirmed, c.report.confirmed) << c.name;
            EXPECT_EQ(report->returned, c.report.returned) << c.name;
            EXPECT_EQ(report->userWindowRestored, c.report.userWindowRestored) << c.name;
        }
    }
}

TEST(WindowKeyScope, TheBracketPausesBeforeRefocusingTheTarget) {
    test::SimFixture sim(panelScenario);
    driver::WindowKeyScope::run(sim.engine->env, sim.engine->keyScopes, 10, 1, [] {});
    std::vector<double> times;
    for (const auto& e : entries(sim.desktop, "record")) {
        if (e.type == std::optional<std::string>("focus")) times.push_back(e.time);
    }
    ASSERT_EQ(times.size(), 5u);
    // The records are unfocus, focus, unfocus, focus, then the panel's window. Each focus of the
    // target comes 0.08 s after its unfocus, while the panel gets its focus back with no further
    // wait.
    EXPECT_NEAR(times[1] - times[0], 0.08, 1e-6);
    EXPECT_NEAR(times[3] - times[2], 0.08, 1e-6);
    EXPECT_NEAR(times[4] - times[3], 0.0, 1e-6);
}

// Shut from the start: the request was answered before its input could go out.
class ShutGate final : public driver::DispatchGate {
public:
    // Returns at once, whatever wait it is given, so a scope using this gate is refused without
    // delay.
    bool pass(std::chrono::milliseconds) override { return false; }
    bool dispatched() const override { return false; }
};

// The person works in notes' window 12 while notes' window 11 and mail's window 21 are typed into at once:
// whichever order the two scopes begin and end in, focus goes back to window 12 once, after both ended;
// also when the second is refused before its first record.
TEST(WindowKeyScope, OverlappingScopesHandFocusBackToThePersonsWindowOnce) {
    struct Target {
        std::int32_t pid;
        std::uint32_t window;
    };
    const Target notes{100, 11}, mail{200, 21};
    const struct {
        const char* name;
        Target first, second;
        bool firstEndsFirst;
        // Makes the second scope run behind the shut gate, so its body is never entered. The first
        // scope then ends last, which is why firstEndsFirst is false in that case.
        bool secondRefused;
    } cases[] = {
        {"notes, then mail; notes ends first", notes, mail, true, false},
        {"mail, then notes; mail ends first", mail, notes, true, false},
        {"notes, then mail; mail ends first", notes, mail, false, false},
        {"notes, then mail refused before its first record", notes, mail, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SimFixture sim(test::twoAppsScenario);
        auto& env = sim.engine->env;
        auto& overlap = sim.engine->keyScopes;
        // Each wait is bounded, so a scope that never runs its body fails the test rather than hanging it.
        constexpr std::chrono::seconds bound{20};
        // These four latches force the order. The second scope starts only after the first is
        // inside its body, and the first stays there until the second is in as well or has been
        // refused. Whichever is to end last then waits in its body for the other's done latch.
        test::SimFixture::Latch firstIn, secondIn, firstDone, secondDone;
        std::optional<DriverKeyScopeReport> firstReport, secondReport;
        std::thread first([&] {
            try {
                firstReport = driver::WindowKeyScope::run(env, overlap, c.first.pid, c.first.window, [&] {
                    firstIn.release();
                    secondIn.waitFor(bound);
                    if (!c.firstEndsFirst) secondDone.waitFor(bound);
                });
            } catch (const DriverFailure&) {
                // No report: the checks below fail.
            }
            // Released after a failure too, so the second scope's body does not sit out the full
            // bound waiting for a scope that is already over.
            firstDone.release();
        });
        EXPECT_TRUE(firstIn.waitFor(bound));
        ShutGate shut;
        // Only the gate can differ from the first scope's environment. Platform and symbols are
        // the same, and both calls get the same overlap object, through which the scopes learn of
        // each other.
        const driver::DriverEnv secondEnv{env.platform, env.symbols, c.secondRefused ? &shut : env.gate};
        std::optional<DriverFailure> refused;
        try {
            secondReport = driver::WindowKeyScope::run(secondEnv, overlap, c.second.pid, c.second.window, [&] {
                secondIn.release();
                if (c.firstEndsFirst) firstDone.waitFor(bound);
            });
        } catch (const DriverFailure& failure) {
            refused = failure;
            // A refused scope never ran the body that would have released this latch, and the
            // first scope is still waiting on it.
            secondIn.release();
        }
        // Comes after run has returned or thrown, so the second scope's own focus cleanup is
        // finished before the first may end.
        secondDone.release();
        // The join has to come before firstReport and the log are read, since the other thread
        // writes to both until then.
        first.join();

        std::vector<std::pair<std::int64_t, bool>> records;
        for (const auto& e : entries(sim.desktop, "record")) {
            if (e.type == std::optional<std::string>("focus")) records.emplace_back(*e.windowId, *e.focused);
        }
        ASSERT_FALSE(records.empty());
        // Each target is made key once and undone once: no scope takes the other's target for a panel.
        for (const auto& target : {c.first, c.second}) {
            std::vector<std::pair<std::int64_t, bool>> own;
            for (const auto& r : records) {
                if (r.first == target.window) own.push_back(r);
            }
            std::vector<std::pair<std::int64_t, bool>> expected{{target.window, true}, {target.window, false}};
            // A scope refused before its first record must leave no trace on its window, not even
            // an unfocus.
            if (c.secondRefused && target.window == c.second.window) expected.clear();
            EXPECT_EQ(own, expected) << target.window;
        }
        // Being last and occurring once together rule out an early hand-back: had the first scope
        // to end refocused window 12, the record would appear while the other target was still in
        // use, or twice.
        EXPECT_EQ(records.back(), std::make_pair(std::int64_t{12}, true));
        EXPECT_EQ(std::count(records.begin(), records.end(), std::make_pair(std::int64_t{12}, true)), 1);
        EXPECT_EQ(sim.desktop.focusedWindowOf(100), std::optional<std::uint32_t>(12));
        // The last to end handed back and found the person's window focused; the other left it to that one.
        if (c.secondRefused) {
            ASSERT_TRUE(refused && firstReport);
            EXPECT_EQ(refused->code, DriverRefusalCode::cancelled);
            EXPECT_EQ(*firstReport, (DriverKeyScopeReport{true, true, true, true}));
            continue;
        }
        ASSERT_TRUE(firstReport && secondReport);
        // The scope that ends first reports nullopt for userWindowRestored because it did not
        // attempt the hand-back; a false there would mean a hand-back that failed.
        const auto& last = c.firstEndsFirst ? *secondReport : *firstReport;
        const auto& earlier = c.firstEndsFirst ? *firstReport : *secondReport;
        EXPECT_EQ(last, (DriverKeyScopeReport{true, true, true, true}));
        EXPECT_EQ(earlier, (DriverKeyScopeReport{true, true, true, std::nullopt}));
    }
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

// A perform never gets here without the private post (it needs "windowEvents"), so the public-only
// scroll is tested on the recipe.
TEST(PointerRecipes, WithoutPrivateFunctionsAScrollCarriesOnlyPublicFields) {
    test::SimFixture sim(R"({"hiddenSymbols":["SLEventPostToPid","SLEventSetIntegerValueField","CGEventSetWindowLocation"],
      "processes":[{"pid":10}],"windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":40,"height":40}}]})");
    EXPECT_TRUE(driver::PointerRecipes::scroll(sim.engine->env, sim.engine->factory, 10, 1, {0, 0}, {5, 5}, 0, -4, true));
    auto log = sim.desktop.log();
    // Counts the whole log rather than just its events, so it also shows that the scroll sends no
    // pointer move and no focus record beforehand.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].via, std::optional<std::string>("public"));
    EXPECT_EQ(log[0].fields, (std::optional<std::vector<SimLogField>>({{88, 1}, {42, driver::EventFactory::markerValue}})));
    // The second amount passed to scroll, -4, comes out in the first wheel with its sign
    // unchanged; the other two wheels stay at zero.
    EXPECT_EQ(log[0].wheels, (std::optional<std::vector<std::int64_t>>({-4, 0, 0})));
    EXPECT_FALSE(log[0].windowX.has_value());
}

}  // namespace
}  // namespace qel
