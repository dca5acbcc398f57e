/*
 * Checks the decision whether a click at a point would land in the target window, given the window
 * list and the window number the system reports at that point. The point must first lie in a
 * window with the target's number and pid; then the reported hit decides between reaches and
 * covered. The blocker is separate information and can be present even when the click reaches.
 */
#include "Computer/Foreground/ForegroundHitTest.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qel::ForegroundHitTest {
namespace {

TEST(ForegroundHitTest, Assess) {
    const Window cover{7, 200, geometry::Rect(0, 0, 50, 50), true};
    // Contains the tested points but is invisible, so it must not be named as a blocker.
    const Window hiddenCover{8, 200, geometry::Rect(0, 0, 500, 500), false};
    const Window target{10, 100, geometry::Rect(0, 0, 400, 300), true};
    const Window sameNumberOtherPid{10, 999, geometry::Rect(0, 0, 400, 300), true};
    const std::vector<Window> windows{cover, hiddenCover, target};

    struct Case {
        const char* name;
        geometry::Point point;
        std::int64_t target;
        std::int32_t pid;
        std::vector<Window> windows;
        std::optional<std::int64_t> hit;
        Verdict verdict;
        std::optional<Window> blocker;
    };
    // Windows include their minimum edge but not their maximum, so x = 400 is outside a target 400
    // wide. Being off the window wins even when the hit names the target. In the last case the hit
    // number 10 matches the entry of pid 999 first, which makes the target covered.
    const Case cases[] = {
        {"reaches, blocker still reported", {10, 10}, 10, 100, windows, 10, Verdict::reaches, cover},
        {"reaches without blocker", {100, 100}, 10, 100, windows, 10, Verdict::reaches, std::nullopt},
        {"invisible windows never block", {100, 100}, 10, 100, windows, 8, Verdict::covered, std::nullopt},
        {"hit another window", {10, 10}, 10, 100, windows, 7, Verdict::covered, cover},
        {"no hit window", {10, 10}, 10, 100, windows, std::nullopt, Verdict::covered, cover},
        {"hit window zero", {100, 100}, 10, 100, windows, 0, Verdict::covered, std::nullopt},
        {"hit window unknown", {100, 100}, 10, 100, windows, 55, Verdict::covered, std::nullopt},
        {"point outside the target", {450, 10}, 10, 100, windows, 10, Verdict::offWindow, std::nullopt},
        {"maximum edge is outside", {400, 10}, 10, 100, windows, 10, Verdict::offWindow, std::nullopt},
        {"target not positive", {10, 10}, 0, 100, windows, 0, Verdict::offWindow, std::nullopt},
        {"target of another pid", {10, 10}, 10, 101, windows, 10, Verdict::offWindow, std::nullopt},
        {"hit names a same-numbered window of another pid first", {100, 100}, 10, 100,
         {sameNumberOtherPid, target}, 10, Verdict::covered, sameNumberOtherPid},
    };
    for (const Case& c : cases) {
        const Assessment a = assess(c.point, c.target, c.pid, c.windows, c.hit);
        EXPECT_EQ(a.verdict, c.verdict) << c.name;
        EXPECT_EQ(a.blocker, c.blocker) << c.name;
        // The shorter function must agree with the full assessment on every case.
        EXPECT_EQ(verdict(c.point, c.target, c.pid, c.windows, c.hit), c.verdict) << c.name;
    }
}

}  // namespace
}  // namespace qel::ForegroundHitTest
