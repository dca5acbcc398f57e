// A request answered while its input goes out (its deadline passed) starts nothing new from then on,
// yet what the person had is handed back: every press is released and the key scope undoes its focus
// and returns it to the person's window, whichever input the answer came before.

#include <gtest/gtest.h>

#include "SkyLight/DispatchGate.h"
#include "Support/SimFixture.h"

#include <vector>

namespace qel {
namespace {

// Lets the first `passes` new inputs out, then stays shut, as a request answered after them.
class ShutAfter final : public driver::DispatchGate {
public:
    explicit ShutAfter(int passes) : left_(passes) {}
    bool pass(std::chrono::milliseconds) override {
        if (left_ == 0) return false;
        --left_;
        passed_ = true;
        return true;
    }
    bool dispatched() const override { return passed_; }

private:
    int left_;
    bool passed_ = false;
};

int countOf(const std::vector<SimLogEntry>& log, const char* type) {
    int n = 0;
    for (const auto& e : log) n += e.kind == "event" && e.type == std::optional<std::string>(type) ? 1 : 0;
    return n;
}

TEST(AnsweredRequest, StartsNothingNewAndHandsBackWhatThePersonHad) {
    // The mail window (pid 200) is driven in the background; the person works in notes' window 12.
    const DriverTarget mail{200, 21};
    const struct {
        const char* name;
        DriverPrimitive primitive;
        DriverRoute route;
        bool keyScope;
    } cases[] = {
        {"click", DriverPrimitive::pointer({600, 200}, 2), DriverRoute::pointer, true},
        {"chord", DriverPrimitive::keys("cmd+a"), DriverRoute::keys, true},
        {"text", DriverPrimitive::text("hello"), DriverRoute::text, true},
        {"drag", DriverPrimitive::drag({600, 200}, {700, 300}), DriverRoute::drag, false},
    };
    for (const auto& c : cases) {
        bool performed = false;
        // One more new input let out each round, until the whole perform goes out.
        for (int passes = 0; !performed && passes < 40; ++passes) {
            SCOPED_TRACE(std::string(c.name) + " answered after " + std::to_string(passes) + " new inputs");
            test::SimFixture sim(test::twoAppsScenario);
            ShutAfter gate(passes);
            const auto request = test::performRequest(mail, c.primitive, {c.route});
            const auto& payload = std::get<DriverRequest::Perform>(request.value).payload;
            const auto outcome = driver::PerformHandler::perform({payload, *sim.engine, &gate});
            const auto log = sim.desktop.log();
            EXPECT_EQ(countOf(log, "leftMouseDown"), countOf(log, "leftMouseUp"));
            EXPECT_EQ(countOf(log, "keyDown"), countOf(log, "keyUp"));
            std::vector<std::pair<std::int64_t, bool>> focus;
            for (const auto& e : log) {
                if (e.kind == "record" && e.type == std::optional<std::string>("focus")) {
                    focus.emplace_back(*e.windowId, *e.focused);
                }
            }
            if (c.keyScope && !focus.empty()) {
                // Undone on the target, then handed back to the person's window.
                ASSERT_GE(focus.size(), 3u);
                EXPECT_EQ(focus[focus.size() - 2], std::make_pair(std::int64_t{21}, false));
                EXPECT_EQ(focus.back(), std::make_pair(std::int64_t{12}, true));
                EXPECT_EQ(sim.desktop.focusedWindowOf(100), std::optional<std::uint32_t>(12));
            }
            if (test::receiptOf(outcome)) {
                performed = true;
                continue;
            }
            const auto* failure = test::failureOf(outcome);
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->code, DriverRefusalCode::cancelled) << failure->message.value_or("");
            EXPECT_EQ(failure->mayHaveDispatched, passes > 0);
            if (passes == 0) {
                for (const auto& e : log) EXPECT_EQ(e.kind, "log") << "went out: " << e.kind;
            }
        }
        EXPECT_TRUE(performed) << c.name;
    }
}

// A prepare answered before its keep-alive could start starts none: the window is never kept visible.
TEST(AnsweredRequest, StartsNoKeepAlive) {
    test::SimFixture sim(test::twoAppsScenario);
    ShutAfter gate(0);
    const auto response = driver::RequestRouter::respond(
        test::frame(1, DriverRequest::prepare({{200, 21}, false, true})), *sim.engine, &gate);
    ASSERT_TRUE(response.failure);
    EXPECT_EQ(response.failure->code, DriverRefusalCode::cancelled);
    EXPECT_FALSE(response.failure->mayHaveDispatched);
    for (const auto& e : sim.desktop.log()) EXPECT_EQ(e.kind, "log") << "went out: " << e.kind;
}

// Records the waits its inputs ask for.
class WaitRecorder final : public driver::DispatchGate {
public:
    bool pass(std::chrono::milliseconds wait) override {
        waits.push_back(wait);
        return true;
    }
    bool dispatched() const override { return !waits.empty(); }
    std::vector<std::chrono::milliseconds> waits;
};

// An accessibility write or focus (like a scroll, tested through the program) passes the gate asking for
// the request's own deadline, which the server then gives it beyond the read deadline.
TEST(AnsweredRequest, AnAccessibilityWriteAsksForItsOwnDeadline) {
    test::SimFixture sim(test::twoAppsScenario);
    const DriverTarget notes{100, 11};
    const auto field = sim.token(100, 11, "field");
    const struct {
        const char* name;
        DriverPrimitive primitive;
        DriverRoute route;
    } cases[] = {
        {"set value", DriverPrimitive::axSetValue(field, "x"), DriverRoute::axText},
        {"insert text", DriverPrimitive::axInsertText(field, "x", std::nullopt), DriverRoute::axText},
        {"focus", DriverPrimitive::axFocus(field), DriverRoute::axAction},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaitRecorder gate;
        const auto request = test::performRequest(notes, c.primitive, {c.route}, 7000);
        const auto& payload = std::get<DriverRequest::Perform>(request.value).payload;
        const auto outcome = driver::PerformHandler::perform({payload, *sim.engine, &gate});
        EXPECT_TRUE(test::receiptOf(outcome));
        EXPECT_EQ(gate.waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(7000)}));
    }
}

}  // namespace
}  // namespace qel
