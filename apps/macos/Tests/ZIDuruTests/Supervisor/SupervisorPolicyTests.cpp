/*
 * Plays scripted timelines against a restart policy on a manual clock and checks what it answers
 * to each exit: restart after a delay, or give up. Three rules interact: the third exit within 300
 * s gives up, the delay doubles from 500 ms up to 15 s, and a run of at least 60 s returns it to
 * the start. Each timeline gets a fresh policy, and only exits are asserted.
 */
#include <gtest/gtest.h>

#include "Supervisor/SupervisorPolicy.h"

namespace qel {
namespace {

using time::Duration;

// One event at a moment (milliseconds since the clock's origin) and, for an exit, the decision.
struct Event {
    enum Kind { live, exit, reset } kind;
    std::int64_t atMs;
    std::optional<Duration> restartAfter = std::nullopt;  // none: gives up (for an exit)
};

SupervisorDecision decision(const Event& e) {
    if (e.restartAfter) return {SupervisorDecision::Restart{*e.restartAfter}};
    return {SupervisorDecision::GiveUp{}};
}

TEST(SupervisorPolicy, BackoffBreakerAndHealthyRuns) {
    const auto ms = [](std::int64_t n) { return Duration::milliseconds(n); };
    const auto s = [](std::int64_t n) { return Duration::seconds(n); };
    // A live mark is spent by the next exit. In the case that uses it once, the run from 100000 to
    // 400000 resets the delay to 500 ms; if the mark survived, the exit at 800000 would reset it
    // again instead of giving 1 s.
    struct Case {
        const char* name;
        // In the second case the exit at 0 is exactly 300 s old at 300000 and no longer counts, so
        // a restart is allowed. At 399999 the exits at 100000 and 300000 are both still inside,
        // and the new one makes three.
        std::vector<Event> events;
    } cases[] = {
        {"a fresh policy gives up at the third exit inside the window",
         {{Event::exit, 0, ms(500)}, {Event::exit, 1000, s(1)}, {Event::exit, 299999}}},
        {"an exit exactly 300 s old has left the window",
         {{Event::exit, 0, ms(500)}, {Event::exit, 100000, s(1)}, {Event::exit, 300000, s(2)}, {Event::exit, 399999}}},
        {"delays double up to 15 s while no three exits share a window",
         {{Event::exit, 0, ms(500)},
          {Event::exit, 200000, s(1)},
          {Event::exit, 500000, s(2)},
          {Event::exit, 800000, s(4)},
          {Event::exit, 1100000, s(8)},
          {Event::exit, 1400000, s(15)},
          {Event::exit, 1700000, s(15)}}},
        {"a run of exactly 60 s resets the back-off",
         {{Event::exit, 0, ms(500)}, {Event::live, 200000}, {Event::exit, 260000, ms(500)}}},
        {"a run of 59.9 s does not",
         {{Event::exit, 0, ms(500)}, {Event::live, 200000}, {Event::exit, 259900, s(1)}}},
        {"a later live replaces an earlier one",
         {{Event::exit, 0, ms(500)}, {Event::live, 100000}, {Event::live, 150000}, {Event::exit, 200000, s(1)}}},
        {"the live mark is used once",
         {{Event::exit, 0, ms(500)}, {Event::live, 100000}, {Event::exit, 400000, ms(500)}, {Event::exit, 800000, s(1)}}},
        {"giving up keeps answering inside the window, reset starts over",
         {{Event::exit, 0, ms(500)},
          {Event::exit, 1000, s(1)},
          {Event::exit, 2000},
          {Event::exit, 3000},
          {Event::reset, 3000},
          {Event::exit, 4000, ms(500)}}},
        {"giving up does not raise the attempt",
         {{Event::exit, 0, ms(500)}, {Event::exit, 1000, s(1)}, {Event::exit, 2000}, {Event::exit, 301000, s(2)}}},
    };
    for (const auto& c : cases) {
        SupervisorPolicy<time::ManualClock> policy{time::ManualClock{}};
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const auto& e = c.events[i];
            // The clock must move before the event is delivered, because the policy's calls take
            // no time and it reads its own clock.
            policy.clock.set(time::Uptime{ms(e.atMs)});
            switch (e.kind) {
                case Event::live: policy.serviceBecameLive(); break;
                case Event::reset: policy.reset(); break;
                case Event::exit: EXPECT_EQ(policy.unexpectedExit(), decision(e)) << c.name << " event " << i; break;
            }
        }
    }
}

}  // namespace
}  // namespace qel
