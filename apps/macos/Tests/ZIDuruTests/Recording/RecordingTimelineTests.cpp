/*
 * Checks the clock arithmetic of a recording with pauses and a stop. Pauses and the stop are
 * entered as absolute times, and the queries subtract the paused spans and the origin, the time at
 * which the recording began. The order of calls matters, because a stop freezes the pause list as
 * it stands.
 */
#include <gtest/gtest.h>

#include "Recording/Engine/RecordingTimeline.h"

namespace qel {
namespace {

TEST(RecordingTimeline, PauseAndMediaTime) {
    RecordingTimeline t;
    t.pause(15);
    t.resume(18);
    // 20 - 10 is 10 seconds, less the 3 paused from 15 to 18, leaves 7. continuous() takes off the
    // same pause but no origin: 20 - 3 = 17.
    EXPECT_EQ(t.elapsed(20, 10), 7);
    EXPECT_EQ(t.continuous(20), 17);
    EXPECT_EQ(t.mediaTime(20, 10), 7);
    EXPECT_EQ(t.mediaTime(16, 10), std::nullopt);
    // A pause includes its start and excludes its end, so 15 is paused and 18 is running again.
    EXPECT_FALSE(t.isPaused(18));
    EXPECT_TRUE(t.isPaused(15));
    EXPECT_FALSE(t.isPaused());
    EXPECT_EQ(t.elapsed(16, 10), 5);  // the clock stands at the pause's start
}

TEST(RecordingTimeline, OpenPauseHoldsTheClock) {
    RecordingTimeline t;
    t.pause(15);
    EXPECT_TRUE(t.isPaused());
    EXPECT_EQ(t.elapsed(30, 10), 5);
    EXPECT_EQ(t.elapsed(300, 10), 5);
    t.pause(20);  // a second pause while paused is ignored
    EXPECT_EQ(t.pauses.size(), 1u);
    t.resume(14);  // earlier than the start: closed at the start
    EXPECT_EQ(t.pauses[0], (RecordingTimeline::Pause{15, 15}));
    RecordingTimeline none;
    none.resume(3);
    EXPECT_EQ(none, RecordingTimeline{});
}

TEST(RecordingTimeline, StopKeepsTheEarliest) {
    RecordingTimeline t;
    t.stopAt(40);
    t.stopAt(35);
    EXPECT_EQ(t.stop, 35);
    t.stopAt(50);
    EXPECT_EQ(t.stop, 35);
    EXPECT_FALSE(t.includes(35));
    EXPECT_TRUE(t.includes(34.9));
    EXPECT_EQ(t.mediaTime(35, 10), std::nullopt);
    // Time past the stop is not counted: 35 - 10 = 25, even when asked at 60.
    EXPECT_EQ(t.elapsed(60, 10), 25);
    t.pause(36);  // after the stop nothing changes
    EXPECT_TRUE(t.pauses.empty());
}

TEST(RecordingTimeline, StopWhilePausedLeavesThePauseOpen) {
    RecordingTimeline t;
    t.pause(20);
    t.stopAt(25);
    // Ignored because it comes after the stop, so the clock stays at 20 - 10 = 10.
    t.resume(26);
    EXPECT_TRUE(t.isPaused());
    EXPECT_EQ(t.elapsed(30, 10), 10);
}

TEST(RecordingTimeline, OriginEdges) {
    const RecordingTimeline t;
    // A sample slightly before the origin is clamped to 0: 0.2 early is accepted, 0.3 early is
    // dropped.
    EXPECT_EQ(t.mediaTime(9.8, 10), 0);
    EXPECT_EQ(t.mediaTime(9.7, 10), std::nullopt);
    // Without an origin the elapsed time is 0, but a sample has no media time at all.
    EXPECT_EQ(t.elapsed(5, std::nullopt), 0);
    EXPECT_EQ(t.mediaTime(5, std::nullopt), std::nullopt);
    EXPECT_EQ(t.elapsed(5, 10), 0);
}

}  // namespace
}  // namespace qel
