/*
 * Tests how the start or end of a scrolling view is inferred from requests that bring no movement.
 * The tracker is told of scroll requests, movements, still frames and unmatched frames, with their
 * times, and edge() is then asked whether an edge was hit. Requests in one direction add up to a
 * run, and a movement answers it. Edges that are found are handed out once, so asking changes the
 * state and the order of the calls matters. Positive movement means down and negative means up.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "LongScreenshot/LongScreenshotEdges.h"

namespace qel {
namespace {

using Dir = LongScreenshotDirection;
using Edge = LongScreenshotEdges::Edge;

TEST(LongScreenshotEdges, AnUnansweredRequestIsAnEdge) {
    struct Case {
        std::string name;
        std::optional<double> scrollValue;
        Dir direction;
        double points;
        bool automatic;
        double notYet, reached;
        Edge edge;
    };
    // A manual request waits 0.5 s for an answer and an automatic one 1 s. If the scroll bar
    // already stands at the matching end, 0.25 s is enough. The last case passes negative points:
    // the direction comes from its own argument, and only the size of the points counts.
    const Case cases[] = {
        {"manual burst down", std::nullopt, Dir::down, 40, false, 0.49, 0.5, Edge::end},
        {"bar already at the bottom", 0.995, Dir::down, 40, false, 0.24, 0.25, Edge::end},
        {"automatic", std::nullopt, Dir::down, 5, true, 0.99, 1.0, Edge::end},
        {"automatic, bar at the top", 0.005, Dir::up, 5, true, 0.24, 0.25, Edge::start},
        {"manual burst up", 0.5, Dir::up, -40, false, 0.49, 0.5, Edge::start},
    };
    for (const auto& c : cases) {
        LongScreenshotEdges edges(c.scrollValue);
        ASSERT_TRUE(edges.request(c.direction, c.points, c.automatic, 10)) << c.name;
        EXPECT_EQ(edges.edge(10 + c.notYet), std::nullopt) << c.name;
        EXPECT_EQ(edges.edge(10 + c.reached), c.edge) << c.name;
        EXPECT_EQ(edges.edge(10 + c.reached), std::nullopt) << c.name << ": reported once";
    }
}

TEST(LongScreenshotEdges, SmallManualRequestsNeverMakeAnEdge) {
    LongScreenshotEdges edges(0.999);
    // Ten manual points are too few to conclude anything, even after 5 s with the bar at the
    // bottom. An automatic request needs no such minimum; 5 points were enough above.
    edges.request(Dir::down, 10, false, 0);
    EXPECT_EQ(edges.edge(5), std::nullopt);
    edges.request(Dir::down, 22, false, 0.1);  // the run now holds 32 points
    // The wait is counted from the first request of the run at 0, not from the one at 0.1, which
    // would be only 0.15 s old here.
    EXPECT_EQ(edges.edge(0.25), Edge::end);
}

TEST(LongScreenshotEdges, MovementAnswersTheRequest) {
    LongScreenshotEdges edges;
    edges.request(Dir::down, 40, false, 0);
    edges.moved(30, 0.1);
    EXPECT_EQ(edges.edge(2), std::nullopt);
    // A movement the other way leaves a pending request alone.
    edges.request(Dir::down, 40, false, 3);
    edges.moved(-30, 3.1);
    EXPECT_EQ(edges.edge(3.5), Edge::end);
}

TEST(LongScreenshotEdges, NothingWhileTheLastFrameWasUnmatched) {
    LongScreenshotEdges edges;
    edges.request(Dir::down, 40, false, 0);
    edges.unmatched();
    EXPECT_EQ(edges.edge(5), std::nullopt);
    // A still frame clears it; the request then counts again.
    edges.still(5);
    EXPECT_EQ(edges.edge(5), Edge::end);
    // A movement after unmatched frames answers every pending request.
    edges.request(Dir::up, 40, false, 6);
    edges.unmatched();
    // The movement is downward and the request was upward, yet it is answered. While frames went
    // unmatched the view may have moved unseen, so the direction no longer decides.
    edges.moved(12, 6.1);
    EXPECT_EQ(edges.edge(9), std::nullopt);
}

TEST(LongScreenshotEdges, ReboundOfAManualBurstIsIgnored) {
    LongScreenshotEdges edges;
    ASSERT_TRUE(edges.request(Dir::down, 40, false, 0));
    // A small push the other way, 0.2 s after a manual burst, is taken for the rebound of that
    // burst. It is refused with false and leaves the recent request as it was; at 0.3 the same
    // push is accepted.
    EXPECT_FALSE(edges.request(Dir::up, 5, false, 0.2));
    ASSERT_TRUE(edges.recentRequest(0.2));
    EXPECT_EQ(edges.recentRequest(0.2)->direction, Dir::down);
    EXPECT_TRUE(edges.request(Dir::up, 5, false, 0.3));
    EXPECT_EQ(edges.recentRequest(0.3)->direction, Dir::up);

    LongScreenshotEdges other;
    other.request(Dir::down, 40, false, 0);
    EXPECT_TRUE(other.request(Dir::up, 12, false, 0.1)) << "12 points is no flick";
    LongScreenshotEdges automatic;
    automatic.request(Dir::down, 40, true, 0);
    EXPECT_TRUE(automatic.request(Dir::up, 5, false, 0.1)) << "after an automatic request";
}

TEST(LongScreenshotEdges, RecentRequestSumsTheRun) {
    LongScreenshotEdges edges;
    edges.request(Dir::down, 10, true, 0);
    edges.request(Dir::down, -15, false, 1.0);
    // Sizes are summed without their sign: 10 + 15 = 25. The age of 0.5 is counted from the latest
    // request at 1.0, not from the start of the run.
    EXPECT_EQ(edges.recentRequest(1.5), (LongScreenshotEdges::RecentRequest{Dir::down, false, 25, 25, 0.5}));
    edges.moved(3, 1.6);
    // Three points of movement clear all 25 pending points, but the burst total stays as a record
    // of the run.
    EXPECT_EQ(edges.recentRequest(1.6)->pendingPoints, 0);
    EXPECT_EQ(edges.recentRequest(1.6)->burstPoints, 25);
    edges.request(Dir::down, 4, false, 3.0);  // 2 s after the last one: a new run
    EXPECT_EQ(edges.recentRequest(3.0)->burstPoints, 4);
    // A request is recent for less than 1.5 s, so at 4.5 the one from 3.0 is gone.
    EXPECT_EQ(edges.recentRequest(4.5), std::nullopt);
}

TEST(LongScreenshotEdges, BounceThenStillnessIsAnEdge) {
    LongScreenshotEdges edges;
    edges.moved(-20, 0);                      // moving up
    edges.request(Dir::down, 5, false, 0.1);  // the user pushes down
    edges.moved(20, 0.2);                     // and the view springs back down: the top was hit
    edges.still(0.3);
    // The edge is the start although the last request went down, because the upward movement was
    // what got stopped. It is reported at 0.45, which is 0.25 s after the last movement and 0.15 s
    // after the still frame, and then not again.
    EXPECT_EQ(edges.edge(0.44), std::nullopt);
    EXPECT_EQ(edges.edge(0.45), Edge::start);
    EXPECT_EQ(edges.edge(0.6), std::nullopt);
}

TEST(LongScreenshotEdges, ActivityAndHeading) {
    LongScreenshotEdges edges;
    EXPECT_FALSE(edges.isActive(0));
    EXPECT_EQ(edges.heading(0), Dir::down);
    // A movement keeps the view active for 0.5 s, but its direction stays the heading without a
    // time limit, as the check at 9 s shows. A request counts for 1.5 s and takes over the heading
    // for that time, after which the last movement decides again.
    edges.moved(-5, 0);
    EXPECT_TRUE(edges.isActive(0.49));
    EXPECT_FALSE(edges.isActive(0.5));
    EXPECT_EQ(edges.heading(9), Dir::up);
    edges.request(Dir::down, 5, false, 1);
    EXPECT_TRUE(edges.isActive(2.49));
    EXPECT_EQ(edges.heading(2.49), Dir::down);
    EXPECT_EQ(edges.heading(2.5), Dir::up);
}

}  // namespace
}  // namespace qel
