/*
 * Checks the rules that decide whether a step may be delivered in the foreground. They build on
 * one another: which kinds reach which toolkits, which deliveries are offered, which background
 * refusals a foreground attempt may take over, how long to wait for the person to be quiet, and
 * whether the envelope permits it at all. The functions are called with plain values, so no app or
 * real clock is involved.
 */
#include "Computer/Foreground/ForegroundPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::ForegroundPolicy {
namespace {

using T = DriverToolkit;
using Kind = ComputerStepKind;
using Reason = ComputerRefusalReason;
using Code = ComputerErrorCode;

TEST(ForegroundPolicy, Reaches) {
    const std::set<T> native{T::appKit, T::swiftUI, T::catalyst, T::webKit};
    const std::set<T> chromium{T::chromium, T::electron, T::cef};
    for (const Kind kind : allCases<Kind>()) {
        for (const T toolkit : allCases<T>()) {
            // Starting from false covers the kinds and toolkits not named here. A newly added kind
            // or toolkit that reaches makes the test fail until this expectation is extended.
            bool expected = false;
            if (kind == Kind::click || kind == Kind::drag) expected = native.contains(toolkit) || chromium.contains(toolkit);
            if (kind == Kind::key || kind == Kind::type) expected = native.contains(toolkit);
            EXPECT_EQ(reaches(kind, toolkit), expected) << rawValue(kind) << " on " << rawValue(toolkit);
        }
    }
}

TEST(ForegroundPolicy, DeliveryTable) {
    // Every flag combination, for a kind that reaches, one that does not reach this toolkit, and one
    // that is never delivered in the foreground.
    struct Target {
        Kind kind;
        T toolkit;
        bool reaches;
    };
    const Target targets[] = {{Kind::click, T::electron, true}, {Kind::type, T::electron, false},
                              {Kind::scroll, T::appKit, false}};
    for (const Target& t : targets) {
        // The three low bits of the counter are the three flags. For a click, 7 gives background
        // then foreground, 6 gives foreground alone, and 2 gives nothing because posting is
        // missing.
        for (int flags = 0; flags < 8; ++flags) {
            const bool background = flags & 1;
            const bool foreground = flags & 2;
            const bool posts = flags & 4;
            std::vector<ComputerDelivery> expected;
            if (background) expected.push_back(ComputerDelivery::background);
            // Foreground needs all three conditions, while background depends on its own flag
            // only. Background comes first, and the comparison checks that order.
            if (foreground && posts && t.reaches) expected.push_back(ComputerDelivery::foreground);
            EXPECT_EQ(delivery(t.kind, background, foreground, posts, t.toolkit), expected)
                << rawValue(t.kind) << " flags " << flags;
        }
    }
}

ComputerStepWire step(const char* json) { return json::decode<ComputerStepWire>(json); }

TEST(ForegroundPolicy, Takes) {
    const char* click = R"({"kind":"click","locator":{"ref":"e1"}})";
    struct Case {
        const char* name;
        const char* step;
        Code code;
        std::optional<Reason> reason;
        bool dispatched;
        bool expected;
    };
    // A step is taken over only if nothing may have been dispatched, since a second attempt could
    // then act twice. The code must be noBackgroundRoute with a reason that being in front can
    // lift, which secure input is not. Clicks must use the left button, and places must be
    // elements, not image points; for a drag this holds for the end as well as the start.
    const Case cases[] = {
        {"click without a route", click, Code::noBackgroundRoute, Reason::noRoute, false, true},
        {"left click", R"({"kind":"click","locator":{"ref":"e1"},"button":"left"})", Code::noBackgroundRoute,
         Reason::noRoute, false, true},
        {"right click", R"({"kind":"click","locator":{"ref":"e1"},"button":"right"})", Code::noBackgroundRoute,
         Reason::noRoute, false, false},
        {"click on an image point", R"({"kind":"click","locator":{"capture":"c","x":1,"y":2}})",
         Code::noBackgroundRoute, Reason::noRoute, false, false},
        {"may have dispatched", click, Code::noBackgroundRoute, Reason::noRoute, true, false},
        {"another code", click, Code::unsupported, Reason::noRoute, false, false},
        {"secure input is not lifted", click, Code::noBackgroundRoute, Reason::secureInput, false, false},
        {"no reason", click, Code::noBackgroundRoute, std::nullopt, false, false},
        {"key", R"({"kind":"key","key":"return"})", Code::noBackgroundRoute, Reason::keyUnavailable, false, true},
        {"type without locator", R"({"kind":"type","text":"x"})", Code::noBackgroundRoute, Reason::textUnavailable,
         false, true},
        {"type at an image point", R"({"kind":"type","text":"x","locator":{"capture":"c","x":1,"y":2}})",
         Code::noBackgroundRoute, Reason::textUnavailable, false, false},
        {"drag between elements", R"({"kind":"drag","from":{"ref":"a"},"to":{"ref":"b"}})", Code::noBackgroundRoute,
         Reason::dragAndDrop, false, true},
        {"drag to an image point", R"({"kind":"drag","from":{"ref":"a"},"to":{"capture":"c","x":1,"y":2}})",
         Code::noBackgroundRoute, Reason::dragAndDrop, false, false},
        {"menu is no foreground kind", R"({"kind":"menu","path":["File","Open"]})", Code::noBackgroundRoute,
         Reason::menuUnavailable, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(takes(step(c.step), c.code, c.reason, c.dispatched), c.expected) << c.name;
}

TEST(ForegroundPolicy, QuietWaitAndPermission) {
    using std::chrono::milliseconds;
    // A fixed current time makes the waits exact.
    const MonotonicInstant now(std::chrono::seconds(100));
    EXPECT_EQ(quietWait(std::nullopt, now), std::nullopt);
    // Quiet lasts one second after the last input: 400 ms ago leaves 600 ms, and at exactly 1000
    // ms there is nothing left to wait for.
    EXPECT_EQ(quietWait(now - milliseconds(400), now), Duration(milliseconds(600)));
    EXPECT_EQ(quietWait(now - milliseconds(1000), now), std::nullopt);
    EXPECT_EQ(quietWait(now - milliseconds(5000), now), std::nullopt);
    // Input stamped 200 ms ahead of now is not clamped, so the wait is 1200 ms.
    EXPECT_EQ(quietWait(now + milliseconds(200), now), Duration(milliseconds(1200)));
    // Adding a second to the largest instant would overflow, so the end of the wait is expected to
    // stop at that maximum.
    EXPECT_EQ(quietWait(MonotonicInstant::max(), now), MonotonicInstant::max() - now);

    struct Case {
        bool foregroundAllowed, unattended, grant, expected;
    };
    // Permission needs the allowed flag, and either an unattended run or a grant takes it away
    // again.
    const Case cases[] = {{true, false, false, true}, {false, false, false, false}, {true, true, false, false},
                          {true, false, true, false}};
    for (const Case& c : cases) {
        ExecutionEnvelopeWire envelope;
        envelope.foregroundAllowed = c.foregroundAllowed;
        envelope.unattended = c.unattended;
        // The mere presence of a grant reference counts; its fields stay at their defaults.
        if (c.grant) envelope.grantRef = ComputerGrantRefWire{};
        EXPECT_EQ(allows(envelope), c.expected) << c.foregroundAllowed << c.unattended << c.grant;
    }
}

}  // namespace
}  // namespace qel::ForegroundPolicy
