// Where the driver's own rules order or bound a request's work, they win over its deadline: a request
// waits behind its application's earlier requests without being given up, and an accessibility action
// is given its own deadline. Over pipes, as the shell runs the driver.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "Support/DriverAnswers.h"
#include "Support/Scenarios.h"
#include "Support/StallSimulator.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using test::frame;

constexpr auto orderBound = 30s;

// Notes (pid 100, window 11) types into its focused field; the windows of pids 300, 400 and 450 scroll
// by page in 1.8 s, 3.5 s and 4.5 s; pid 500 embeds a browser engine and never shows a web area; pid 600
// scrolls in 1 s, presses its button in 4 s and shows a web area.
const char* slowApplications = R"({"frontPid": 100, "keyFocusPid": 100,
  "processes": [{"pid": 100, "focusedWindow": 11}, {"pid": 300}, {"pid": 400}, {"pid": 450},
                {"pid": 500, "frameworks": ["Electron Framework.framework"]}, {"pid": 600}],
  "windows": [
    {"id": 11, "owner": 100, "bounds": {"x": 0, "y": 0, "width": 400, "height": 300},
     "tree": {"role": "AXWindow", "children": [{"role": "AXTextField", "identifier": "field",
       "settable": ["AXValue", "AXFocused", "AXSelectedText"], "focused": true}]}},
    {"id": 31, "owner": 300, "bounds": {"x": 0, "y": 0, "width": 100, "height": 100},
     "tree": {"role": "AXWindow", "actions": [{"name": "AXScrollDownByPage", "delaySeconds": 1.8}]}},
    {"id": 41, "owner": 400, "bounds": {"x": 0, "y": 0, "width": 100, "height": 100},
     "tree": {"role": "AXWindow", "actions": [{"name": "AXScrollDownByPage", "delaySeconds": 3.5}]}},
    {"id": 45, "owner": 450, "bounds": {"x": 0, "y": 0, "width": 100, "height": 100},
     "tree": {"role": "AXWindow", "actions": [{"name": "AXScrollDownByPage", "delaySeconds": 4.5}]}},
    {"id": 51, "owner": 500, "bounds": {"x": 0, "y": 0, "width": 100, "height": 100},
     "tree": {"role": "AXWindow"}},
    {"id": 61, "owner": 600, "bounds": {"x": 0, "y": 0, "width": 100, "height": 100},
     "tree": {"role": "AXWindow", "actions": [{"name": "AXScrollDownByPage", "delaySeconds": 1}], "children": [
       {"role": "AXButton", "identifier": "slow", "actions": [{"name": "AXPress", "delaySeconds": 4}]},
       {"role": "AXWebArea"}]}}
  ]})";

DriverRequest pageDown(DriverTarget target, double ownDeadline) {
    return test::performRequest(target, DriverPrimitive::axScroll(std::nullopt, DriverScrollKind::pageDown),
                                {DriverRoute::axScroll}, ownDeadline);
}

DriverRequest webPrepare(DriverTarget target) { return DriverRequest::prepare({target, true, false}); }

// What an answer must be: the result's case, and for a prepare its web outcome.
struct Answer {
    std::size_t resultCase = 0;
    std::optional<DriverWebAccessibilityOutcome> web;
};

std::string describe(const std::optional<DriverResponseFrame>& response) {
    if (!response) return "no answer";
    if (response->result) return "result case " + std::to_string(response->result->value.index());
    const auto& failure = *response->failure;
    return std::string(rawValue(failure.code)) + ": " + failure.message.value_or("");
}

TEST(DriverOrder, RequestsWaitingBehindTheirOwnApplicationsWorkAreServed) {
    test::StallSimulator run(slowApplications);
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(orderBound)));
    const DriverTarget notes{100, 11}, scroller{300, 31}, webless{500, 51}, pressing{600, 61};
    driver.send(frame(1, DriverRequest::snapshot({pressing, std::nullopt, std::nullopt})));
    const auto snapshot = test::payloadOf<DriverResult::Snapshot>(driver.response(1, orderBound));
    ASSERT_TRUE(snapshot);
    const auto slowButton = snapshot->snapshotId + ".e1";
    ASSERT_EQ(snapshot->elements.at(1).identifier, std::optional<std::string>("slow"));

    struct Queued {
        const char* name;
        DriverRequest request;
        Answer answer;
    };
    const auto perform = DriverResult::perform({}).value.index();
    const auto probe = DriverResult::probe({}).value.index();
    const auto snapshotCase = DriverResult::snapshot({}).value.index();
    const auto prepare = DriverResult::prepare({}).value.index();
    const auto noWebArea = DriverWebAccessibilityOutcome::noWebArea;
    // All sent at once: each application's requests run one after another, each longer than the read
    // deadline in all.
    const std::vector<Queued> queued = {
        {"text", test::performRequest(notes, DriverPrimitive::text(std::string(20000, 'a')), {DriverRoute::text}, 1000),
         {perform}},
        {"probe behind the text", DriverRequest::probe({notes}), {probe}},
        {"first scroll", pageDown(scroller, 2500), {perform}},
        {"second scroll", pageDown(scroller, 2500), {perform}},
        {"snapshot behind two scrolls", DriverRequest::snapshot({scroller, std::nullopt, std::nullopt}),
         {snapshotCase}},
        {"first web-area wait", webPrepare(webless), {prepare, noWebArea}},
        {"second web-area wait", webPrepare(webless), {prepare, noWebArea}},
        // The press waits behind the scroll, so the prepare is read before the press's call makes the pid
        // busy (a request read while the call runs is refused at once).
        {"scroll before the press", pageDown(pressing, 2500), {perform}},
        {"press", test::performRequest(pressing, DriverPrimitive::axAction(slowButton, DriverAXActionKind::press),
                                       {DriverRoute::axAction}, 10000),
         {perform}},
        {"prepare behind the press", webPrepare(pressing), {prepare, DriverWebAccessibilityOutcome::webArea}},
    };
    for (std::size_t i = 0; i < queued.size(); ++i) driver.send(frame(100 + i, queued[i].request));
    for (std::size_t i = 0; i < queued.size(); ++i) {
        const auto& expected = queued[i];
        const auto response = driver.response(100 + i, orderBound);
        ASSERT_TRUE(test::hasResult(response)) << expected.name << ": " << describe(response);
        EXPECT_EQ(response->result->value.index(), expected.answer.resultCase) << expected.name;
        if (expected.answer.web) {
            EXPECT_EQ(std::get<DriverResult::Prepare>(response->result->value).payload.webAccessibility,
                      expected.answer.web)
                << expected.name;
        }
    }
}

// An accessibility scroll longer than the read deadline gets its receipt within its own deadline; with
// an own deadline shorter than it takes, the read deadline after it still gives the application up.
TEST(DriverOrder, AnAccessibilityActionRunsUnderItsOwnDeadline) {
    test::StallSimulator run(slowApplications);
    auto& driver = run.driver;
    ASSERT_TRUE(test::isReady(driver.next(orderBound)));
    driver.send(frame(1, pageDown({400, 41}, 10000)));
    driver.send(frame(2, pageDown({450, 45}, 200)));
    const auto withinItsOwn = driver.response(1, orderBound);
    ASSERT_TRUE(test::hasResult(withinItsOwn)) << describe(withinItsOwn);
    EXPECT_EQ(std::get<DriverResult::Perform>(withinItsOwn->result->value).payload.receipt.route, DriverRoute::axScroll);
    const auto cut = driver.response(2, orderBound);
    ASSERT_TRUE(cut && cut->failure) << describe(cut);
    EXPECT_EQ(cut->failure->code, DriverRefusalCode::cancelled);
    EXPECT_EQ(cut->failure->message,
              std::optional<std::string>("the application did not answer within the request's deadline"));
    EXPECT_TRUE(cut->failure->mayHaveDispatched);
}

}  // namespace
}  // namespace qel
