// The core's route plan driving the simulated desktop through the driver program, the way the host does
// it: facts from hello and probe, an observation from a snapshot, a locator resolved against it, and a
// ladder run rung by rung, each request framed by the shell's codec.

#include <gtest/gtest.h>

#include <fstream>

#include "Computer/Native/DriverFrameCodec.h"
#include "Computer/Native/NativeDriverFailureMap.h"
#include "Computer/Native/NativeObservation.h"
#include "Computer/Native/NativeRoutePlan.h"
#include "Desktop/DriverChild.h"
#include "Desktop/SimLog.h"
#include "Support/Scenarios.h"
#include "platform/json/Record.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
constexpr auto bound = 20s;

// Notes (pid 100): a title field that says it takes inserted text but refuses the write, and an OK
// button, in window 11 while the app's key window is its palette 12. A Qt app (pid 300) in the
// background.
constexpr const char* scenario = R"({
  "frontPid": 100, "keyFocusPid": 100,
  "processes": [
    {"pid": 100, "bundleId": "com.example.notes", "focusedWindow": 12},
    {"pid": 300, "bundleId": "com.example.plotter", "frameworks": ["QtCore.framework"], "focusedWindow": 31}
  ],
  "windows": [
    {"id": 12, "owner": 100, "bounds": {"x": 0, "y": 0, "width": 300, "height": 200}},
    {"id": 11, "owner": 100, "bounds": {"x": 40, "y": 60, "width": 640, "height": 420},
     "tree": {"role": "AXWindow", "title": "Notes", "children": [
       {"role": "AXTextField", "description": "Title", "frame": {"x": 60, "y": 130, "width": 400, "height": 28},
        "settable": ["AXValue", "AXFocused", "AXSelectedText"], "refusedWrites": ["AXSelectedText"]},
       {"role": "AXButton", "title": "OK", "frame": {"x": 480, "y": 130, "width": 80, "height": 28},
        "actions": [{"name": "AXPress", "effect": "pressed"}]}
     ]}},
    {"id": 31, "owner": 300, "bounds": {"x": 700, "y": 60, "width": 500, "height": 400},
     "tree": {"role": "AXWindow", "title": "Plot", "children": [
       {"role": "AXButton", "title": "Go", "frame": {"x": 720, "y": 100, "width": 60, "height": 24}}]}}
  ]
})";

class Host {
public:
    Host(const std::string& scenarioPath, const std::string& logPath)
        : driver_(QEL_DRIVER_SIM_BIN, {scenarioPath, logPath}) {}

    bool ready() {
        if (!driver_.started()) return false;
        auto first = driver_.next(bound);
        return first && std::holds_alternative<DriverOutgoing::Event>(first->value);
    }

    std::optional<DriverResponseFrame> ask(DriverRequest request) {
        DriverRequestFrame frame;
        frame.id = ++lastId_;
        frame.request = std::move(request);
        const auto encoded = DriverFrameCodec::encode(frame);
        EXPECT_FALSE(encoded.failure.has_value());
        driver_.sendBytes(encoded.bytes);
        ++sent_;
        return driver_.response(frame.id, bound);
    }

    template <class Case>
    std::optional<decltype(Case::payload)> result(DriverRequest request) {
        auto response = ask(std::move(request));
        if (!response || !response->result) return std::nullopt;
        const auto* found = std::get_if<Case>(&response->result->value);
        if (found == nullptr) return std::nullopt;
        return found->payload;
    }

    // The facts the plan needs, from the capability list and the window's probe.
    NativeRouteFacts facts(const DriverTarget& target) {
        NativeRouteFacts facts;
        const auto hello = result<DriverResult::Hello>(DriverRequest::hello({driverProtocolVersion}));
        const auto probe = result<DriverResult::Probe>(DriverRequest::probe({target}));
        EXPECT_TRUE(hello && probe);
        if (!hello || !probe) return facts;
        for (const auto& capability : hello->capabilities) {
            if (capability.available) facts.capabilities.insert(capability.name);
        }
        facts.toolkit = probe->toolkit;
        facts.placement = NativeWindowPlacements::make(probe->placement.onActiveSpace, probe->placement.fullScreen);
        facts.spaceKnown = probe->placement.spaceKnown.value_or(false);
        facts.postsEvents = true;  // this host may post events
        facts.policy = NativeRoutePolicy::withEvents();
        return facts;
    }

    NativeObservation observe(const DriverTarget& target, const std::string& id) {
        const auto snapshot =
            result<DriverResult::Snapshot>(DriverRequest::snapshot({target, std::nullopt, std::nullopt}));
        EXPECT_TRUE(snapshot.has_value());
        return snapshot ? NativeObservation(id, *snapshot, NativeObservation::Root::window()) : NativeObservation{};
    }

    struct Attempt {
        DriverRoute route;
        std::optional<DriverFailure> failure;  // nothing: every primitive of the rung was performed
        std::optional<DriverReceipt> receipt;  // of the rung's last primitive
    };

    // The host's loop: a rung's primitives one by one; a refusal that degrades moves on to the next rung.
    std::vector<Attempt> run(const DriverTarget& target, const NativeLadder& ladder) {
        std::vector<Attempt> attempts;
        for (const auto& rung : ladder.rungs) {
            Attempt attempt{rung.route, std::nullopt, std::nullopt};
            for (const auto& primitive : rung.primitives) {
                auto response = ask(test::performRequest(target, primitive, {primitive.route()}));
                if (!response || (!response->result && !response->failure)) {
                    ADD_FAILURE() << "no answer";
                    return attempts;
                }
                if (response->failure) {
                    attempt.failure = *response->failure;
                    break;
                }
                attempt.receipt = std::get<DriverResult::Perform>(response->result->value).payload.receipt;
            }
            attempts.push_back(attempt);
            if (!attempt.failure || !NativeDriverFailureMap::degrades(*attempt.failure)) break;
        }
        return attempts;
    }

    int sent() const { return sent_; }
    void close() {
        driver_.closeInput();
        EXPECT_EQ(driver_.exitStatus(bound), std::optional<int>(0));
    }

private:
    sim::DriverChild driver_;
    std::int64_t lastId_ = 0;
    int sent_ = 0;
};

NativeRoutePlan::Element planned(const NativeObservation& observation, const DriverElement& element) {
    NativeRoutePlan::Element e{observation.token(element), element, std::nullopt};
    if (element.frame) e.point = center(*element.frame);
    return e;
}

std::optional<std::string> valueOf(const NativeObservation& observation, std::string_view label) {
    for (const auto& element : observation.elements) {
        if (element.label == std::optional<std::string>(label)) return element.value;
    }
    return std::nullopt;
}

TEST(NativeLadderThroughDriver, TypesPressesAndRefusesADragOnQtBeforeSending) {
    test::TempDir dir;
    const auto log = dir.path("desktop.log");
    Host host(dir.file("desktop.json", scenario), log);
    ASSERT_TRUE(host.ready());

    const DriverTarget notes{100, 11};
    const auto facts = host.facts(notes);
    EXPECT_EQ(facts.toolkit, DriverToolkit::appKit);
    EXPECT_EQ(facts.placement, NativeWindowPlacement::activeSpace);
    EXPECT_TRUE(facts.capabilities.contains(std::string(DriverCapabilityName::keyScope)));

    const auto observation = host.observe(notes, "obs-1");
    const auto locator = json::decode<ComputerLocatorWire>(R"({"role":"textField","name":"title"})");
    const auto resolved = observation.resolve(locator);
    const auto* field = std::get_if<DriverElement>(&resolved);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role, "AXTextField");

    // Typing: inserting through accessibility is offered, refused at run time, and degrades to typed text
    // with the field focused first, inside a key scope.
    const auto typing = NativeRoutePlan::type(
        "milk", {NativeRoutePlan::TypeTarget::ElementTarget{planned(observation, *field)}}, facts);
    ASSERT_EQ(typing.rungs.size(), 2u);
    EXPECT_EQ(typing.rungs[0].route, DriverRoute::axText);
    EXPECT_EQ(typing.rungs[1].route, DriverRoute::text);
    const auto attempts = host.run(notes, typing);
    ASSERT_EQ(attempts.size(), 2u);
    ASSERT_TRUE(attempts[0].failure.has_value());
    EXPECT_EQ(attempts[0].failure->code, DriverRefusalCode::textUnavailable);
    EXPECT_TRUE(NativeDriverFailureMap::degrades(*attempts[0].failure));
    const auto mapped = NativeDriverFailureMap::perform(*attempts[0].failure);
    EXPECT_EQ(mapped.reason, std::optional<ComputerRefusalReason>(ComputerRefusalReason::textUnavailable));
    EXPECT_FALSE(mapped.mayHaveDispatched);
    EXPECT_FALSE(attempts[1].failure.has_value());
    ASSERT_TRUE(attempts[1].receipt && attempts[1].receipt->keyScope);
    EXPECT_EQ(attempts[1].receipt->route, DriverRoute::text);
    EXPECT_TRUE(attempts[1].receipt->keyScope->used);
    EXPECT_EQ(attempts[1].receipt->keyScope->userWindowRestored, std::optional<bool>(true));
    EXPECT_EQ(valueOf(host.observe(notes, "obs-2"), "Title"), std::optional<std::string>("milk"));

    // Pressing the button by the ref a fresh observation gave.
    const auto fresh = host.observe(notes, "obs-3");
    const auto byName = fresh.resolve(json::decode<ComputerLocatorWire>(R"({"role":"button","name":"OK"})"));
    ASSERT_TRUE(std::holds_alternative<DriverElement>(byName));
    const auto ok = fresh.resolve(ComputerLocatorWire::ref(fresh.ref(std::get<DriverElement>(byName))));
    ASSERT_TRUE(std::holds_alternative<DriverElement>(ok));
    const auto press = NativeRoutePlan::press(planned(fresh, std::get<DriverElement>(ok)),
                                              ComputerStepWire::PressEffect::click, facts);
    ASSERT_FALSE(press.rungs.empty());
    EXPECT_EQ(press.rungs[0].route, DriverRoute::axAction);
    const auto pressed = host.run(notes, press);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_FALSE(pressed[0].failure.has_value());
    EXPECT_EQ(valueOf(host.observe(notes, "obs-4"), "OK"), std::optional<std::string>("pressed"));

    // A drag on the Qt window: its toolkit reads the real pointer, so the plan builds no rung and nothing
    // is sent for it.
    const DriverTarget plotter{300, 31};
    const auto qtFacts = host.facts(plotter);
    EXPECT_EQ(qtFacts.toolkit, DriverToolkit::qt);
    const int before = host.sent();
    const auto drag = NativeRoutePlan::drag({730, 110}, {900, 300}, qtFacts);
    EXPECT_TRUE(drag.rungs.empty());
    EXPECT_EQ(drag.excluded.at(DriverRoute::drag), NativeRouteExclusion::toolkit);
    EXPECT_EQ(drag.refusalAfter(std::nullopt), ComputerRefusalReason::pointerToolkit);
    EXPECT_TRUE(host.run(plotter, drag).empty());
    EXPECT_EQ(host.sent(), before);
    host.close();

    // The desktop saw the typed text once and no input at all for the Qt app.
    std::ifstream lines(log);
    std::string typed;
    for (std::string line; std::getline(lines, line);) {
        const auto entry = decodeLogEntry(line);
        if (entry.kind == "typed") typed += entry.text.value_or("");
        const bool input = entry.kind == "event" || entry.kind == "click" || entry.kind == "typed" ||
                           entry.kind == "axAction" || entry.kind == "axWrite";
        EXPECT_FALSE(input && entry.pid == std::optional<std::int64_t>(300)) << line;
    }
    EXPECT_EQ(typed, "milk");
}

}  // namespace
}  // namespace qel
