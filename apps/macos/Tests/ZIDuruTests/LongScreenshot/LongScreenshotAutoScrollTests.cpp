/*
 * Feeds made-up observations and clock times to the auto-scroll controller and checks the action
 * it answers with: scroll by some points, wait, or stop with a reason. A controller keeps state
 * between calls, so the calls in a test form one timeline in which the times rise and a later
 * expectation rests on the earlier ones. The constructor takes the start time, and next() takes
 * the current observation and time. The step size comes from a share of the moving rows, divided
 * by the learned gain and the scale, then held to 24..72 points. Gain and share change as the
 * reported positions show how far a step really went.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "LongScreenshot/LongScreenshotAutoScroll.h"

namespace qel {
namespace {

using Dir = LongScreenshotDirection;
using Action = LongScreenshotAutoScroll::Action;
using Obs = LongScreenshotAutoScroll::Observation;
using Stop = LongScreenshotAutoScroll::Stop;

// The defaults give a handy first step: 600 rows x 0.16 = 96 rows, and at scale 2 that is 48
// points. Most expected numbers below start from this.
Obs at(std::int64_t position, std::int64_t movingRows = 600, double scale = 2) {
    Obs o;
    o.started = true;
    o.position = position;
    o.movingRows = movingRows;
    o.scale = scale;
    return o;
}

}  // namespace

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in qel itself,
// next to the class. Inside the unnamed namespace it would not be found, and a failure would print
// raw bytes instead.
void PrintTo(const LongScreenshotAutoScroll::Action& a, std::ostream* os) {
    // Indexed by the numeric value of the reason, so the order must match the Stop enumerators. A
    // new enumerator needs an entry here, or the lookup reads past the array.
    static const char* const stops[] = {"end", "limit", "lost", "unanswered", "noFrames"};
    switch (a.kind) {
        case Action::Kind::scroll: *os << "scroll(" << (a.direction == Dir::down ? "down" : "up") << ", " << a.points << ")"; break;
        case Action::Kind::stop: *os << "stop(" << stops[static_cast<int>(a.reason)] << ")"; break;
        case Action::Kind::wait: *os << "wait"; break;
    }
}

namespace {

Action scroll(double points) { return Action::scroll(Dir::down, points); }

TEST(LongScreenshotAutoScroll, StopsWhenNoFrameArrives) {
    // Started at 10, so the two seconds of patience for a first frame run out at exactly 12.0. A
    // default Observation stands for no frame yet.
    LongScreenshotAutoScroll auto_(10);
    EXPECT_EQ(auto_.next(Obs{}, 11.9), Action::wait());
    EXPECT_EQ(auto_.next(Obs{}, 12.0), Action::stop(Stop::noFrames));
}

TEST(LongScreenshotAutoScroll, FirstStepIsAShareOfTheMovingRows) {
    struct Case {
        std::string name;
        std::int64_t movingRows;
        double scale;
        double points;
    };
    // The share is 0.16 at first. 100 rows at 2x would give 8 points and is raised to 24; 2000
    // rows would give 160 and is lowered to 72. 300 rows at scale 0.5 are divided by 1, not 0.5,
    // which gives 48.
    const Case cases[] = {
        {"600 rows at 2x", 600, 2, 48},
        {"small area: at least 24", 100, 2, 24},
        {"tall area: at most 72", 2000, 2, 72},
        {"a scale below 1 counts as 1", 300, 0.5, 48},
        {"rounded half away from zero", 153, 1, 24},
        {"rounded to whole points", 406, 1, 65},  // 64.96
    };
    for (const auto& c : cases) {
        LongScreenshotAutoScroll auto_(0);
        EXPECT_EQ(auto_.next(at(0, c.movingRows, c.scale), 0), scroll(c.points)) << c.name;
    }
}

TEST(LongScreenshotAutoScroll, LearnsTheRowsPerPoint) {
    LongScreenshotAutoScroll auto_(0);
    ASSERT_EQ(auto_.next(at(0), 0), scroll(48));  // 96 rows expected
    EXPECT_EQ(auto_.next(at(0), 0.1), Action::wait());
    // Twice as far as expected: gain 2, share 0.2, so 600 x 0.2 / 2 / 2 = 30 points.
    EXPECT_EQ(auto_.next(at(192), 0.15), scroll(30));
    // The first measurement replaces the starting gain of 1 outright: 192 / 96 = 2, not an average
    // of 1.5. Only later ones are averaged with the gain held so far, as the next step shows.
    EXPECT_EQ(auto_.gain(), 2);
    EXPECT_EQ(auto_.share(), 0.2);
    // Far more than expected: the ratio is held to 4, and the gain averages to 3 (20 points, held to 24).
    EXPECT_EQ(auto_.next(at(792), 0.3), scroll(24));
    EXPECT_EQ(auto_.gain(), 3);
}

// A step that falls short of its 96 expected rows is not measured at once, because the view may
// still be moving. The position last changed at 0.1, so 0.29 is too early and 0.31, a little over
// 0.2 s later, counts as rest. The gain is then 48 / 96 = 0.5.
TEST(LongScreenshotAutoScroll, ASettledShortMoveIsMeasured) {
    LongScreenshotAutoScroll auto_(0);
    ASSERT_EQ(auto_.next(at(0), 0), scroll(48));
    EXPECT_EQ(auto_.next(at(48), 0.1), Action::wait());
    EXPECT_EQ(auto_.next(at(48), 0.29), Action::wait()) << "still moving";
    EXPECT_EQ(auto_.next(at(48), 0.31), scroll(72));  // gain 0.5: 600 x 0.2 / 0.5 / 2 = 120 -> 72
    EXPECT_EQ(auto_.gain(), 0.5);
}

TEST(LongScreenshotAutoScroll, UnansweredStepsStopAfterThreeSeconds) {
    LongScreenshotAutoScroll auto_(0);
    ASSERT_EQ(auto_.next(at(0), 0), scroll(48));
    EXPECT_EQ(auto_.next(at(0), 0.4), Action::wait());
    // With no movement at all the step is sent again every half second. It keeps its 48 points,
    // since a step that moved nothing teaches nothing about the gain.
    for (double t : {0.5, 1.0, 1.5, 2.0, 2.5}) EXPECT_EQ(auto_.next(at(0), t), scroll(48)) << "stuck at " << t;
    EXPECT_EQ(auto_.next(at(0), 3.0), Action::stop(Stop::unanswered));
}

TEST(LongScreenshotAutoScroll, ASlowStepIsMeasuredOnceThePositionRests) {
    LongScreenshotAutoScroll auto_(0);
    ASSERT_EQ(auto_.next(at(0), 0), scroll(48));
    EXPECT_EQ(auto_.next(at(10), 0.1), Action::wait());
    EXPECT_EQ(auto_.next(at(20), 0.2), Action::wait());
    // 20 of 96 rows: the ratio is held to 0.25, so 600 x 0.2 / 0.25 / 2 = 240, held to 72.
    EXPECT_EQ(auto_.next(at(20), 0.4), scroll(72));
    EXPECT_EQ(auto_.gain(), 0.25);
}

TEST(LongScreenshotAutoScroll, AStepThatNeverSettlesEndsUnmeasured) {
    LongScreenshotAutoScroll auto_(0);
    ASSERT_EQ(auto_.next(at(0), 0), scroll(48));
    // The position changes on every call, so it never rests, and 12 rows stay far below the 96
    // expected. At 1.2 s the step is given up without a measurement, which leaves gain 1 and the
    // same 48 points.
    for (int i = 1; i < 12; ++i) EXPECT_EQ(auto_.next(at(i), i / 10.0), Action::wait()) << i;
    EXPECT_EQ(auto_.next(at(12), 1.2), scroll(48));
    EXPECT_FALSE(auto_.measured());
    EXPECT_EQ(auto_.gain(), 1);
}

TEST(LongScreenshotAutoScroll, StopsAtTheEnd) {
    {
        LongScreenshotAutoScroll auto_(0);
        ASSERT_EQ(auto_.next(at(0), 0), scroll(48));
        Obs end = at(0);
        end.reachedEnd = true;
        EXPECT_EQ(auto_.next(end, 0.5), Action::stop(Stop::end)) << "stuck at the end";
    }
    {
        // A step that only came back to rows seen before.
        LongScreenshotAutoScroll auto_(0);
        ASSERT_EQ(auto_.next(at(1000), 0), scroll(48));
        // The position fell from 1000 to 200, so the next step is sent with nothing learned. At
        // 400 the view has moved on by 200 rows but is still short of 1000, so the end flag stops
        // it.
        ASSERT_EQ(auto_.next(at(200), 0.6), scroll(48));
        Obs end = at(400);
        end.reachedEnd = true;
        EXPECT_EQ(auto_.next(end, 0.7), Action::stop(Stop::end));
    }
    {
        // New rows at the end: keep going until a step brings nothing new.
        LongScreenshotAutoScroll auto_(0);
        ASSERT_EQ(auto_.next(at(0), 0), scroll(48));
        Obs end = at(100);
        end.reachedEnd = true;
        EXPECT_EQ(auto_.next(end, 0.1).kind, Action::Kind::scroll);
    }
    LongScreenshotAutoScroll auto_(0);
    // The limit applies even before a first step was sent.
    Obs limit = at(0);
    limit.reachedLimit = true;
    EXPECT_EQ(auto_.next(limit, 0), Action::stop(Stop::limit));
}

TEST(LongScreenshotAutoScroll, RecoversFromLosingTrackUpward) {
    LongScreenshotAutoScroll auto_(0);
    ASSERT_EQ(auto_.next(at(0, 500, 1), 0), scroll(72));
    Obs lost = at(0, 500, 1);
    lost.lost = Dir::up;
    // 500 x 0.25 = 125 points, held to 72; steps go on until 2 x 500 rows were scrolled.
    double t = 1;
    double scrolled = 0;
    // Thirteen steps make 936 rows, still under 1000, so a fourteenth is sent and the total
    // becomes 1008. At scale 1 with gain 1, a point counts as one row. Steps are half a second
    // apart, and a call halfway between them only waits.
    while (scrolled < 1000) {
        ASSERT_EQ(auto_.next(lost, t), scroll(72)) << "after " << scrolled << " rows";
        scrolled += 72;
        EXPECT_EQ(auto_.next(lost, t + 0.25), Action::wait()) << "a recovery step is given time";
        t += 0.5;
    }
    EXPECT_EQ(auto_.backtracked(), 1008);
    EXPECT_EQ(auto_.next(lost, t), Action::stop(Stop::lost));
}

TEST(LongScreenshotAutoScroll, StepsCarefullyAfterARecovery) {
    LongScreenshotAutoScroll auto_(0);
    ASSERT_EQ(auto_.next(at(0, 500, 1), 0), scroll(72));
    Obs lost = at(0, 500, 1);
    lost.lost = Dir::up;
    ASSERT_EQ(auto_.next(lost, 1), scroll(72));
    // Found again: small steps (share 0.12, 60 points) until the position passes 60 rows further.
    EXPECT_EQ(auto_.next(at(0, 500, 1), 1.5), scroll(60));
    EXPECT_EQ(auto_.share(), 0.12);
    EXPECT_EQ(auto_.backtracked(), 0);
    // Past it: the share is back, and this step's measurement raises it as a first measurement does.
    EXPECT_EQ(auto_.next(at(61, 500, 1), 1.6), scroll(72));
    EXPECT_EQ(auto_.share(), 0.2);
}

// Losing track downward ends the run at once, with no recovery steps. Being adrift only pauses it.
TEST(LongScreenshotAutoScroll, LostDownwardOrAdrift) {
    LongScreenshotAutoScroll auto_(0);
    Obs lost = at(0);
    lost.lost = Dir::down;
    EXPECT_EQ(auto_.next(lost, 0), Action::stop(Stop::lost));
    LongScreenshotAutoScroll other(0);
    Obs adrift = at(0);
    adrift.adrift = true;
    EXPECT_EQ(other.next(adrift, 0), Action::wait());
}

}  // namespace
}  // namespace qel
