/*
 * Checks two choices: which server window belongs to a given frame and process, and which window
 * becomes the root. Both work on plain values, so no real window is needed. A match yields a
 * window id or a failure; the root choice yields nothing when there is no candidate.
 */
#include "Computer/Native/NativeWindowMatch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qel {
namespace {

using NativeWindowMatch::Failure;
using NativeWindowMatch::ServerWindow;
using RootCandidate = NativeRootWindow::Candidate;

TEST(NativeWindowMatch, FramesAgreeWithinTwoPoints) {
    const geometry::Rect frame(100, 100, 400, 300);
    const auto match = [&](std::vector<ServerWindow> windows) { return NativeWindowMatch::windowId(frame, 501, windows); };
    // The limit is inclusive: an x of 102 against 100 still matches, 102.01 does not.
    EXPECT_EQ(match({{7, 501, geometry::Rect(102, 100, 400, 300)}}).windowId, std::optional<std::int64_t>(7));
    EXPECT_EQ(match({{7, 501, geometry::Rect(102.01, 100, 400, 300)}}).failure, Failure::notFound);
    // Stored with a negative width: measured as standardized.
    EXPECT_EQ(match({{7, 501, geometry::Rect(500, 100, -400, 300)}}).windowId, std::optional<std::int64_t>(7));
    EXPECT_EQ(match({{7, 501, std::nullopt}}).failure, Failure::notFound);
    // A NaN coordinate agrees with no frame, so the window is not found.
    EXPECT_EQ(match({{7, 501, geometry::Rect(std::nan(""), 100, 400, 300)}}).failure, Failure::notFound);
    const auto twins = match({{7, 501, frame}, {8, 501, frame}});
    EXPECT_FALSE(twins.windowId);
    EXPECT_EQ(twins.failure, Failure::ambiguous);
    // Window 9 belongs to pid 600, so its equal frame does not make the match ambiguous.
    EXPECT_EQ(match({{7, 501, frame}, {9, 600, frame}}).windowId, std::optional<std::int64_t>(7));
}

TEST(NativeRootWindow, ChoiceOrder) {
    const RootCandidate visibleMain{1, false}, minimizedMain{1, true}, visibleFocused{2, false}, minimizedFocused{2, true};
    // The order is visible main, visible focused, the third argument, a visible listed window, and
    // after those minimized main, minimized focused and the first listed one. With main window 1
    // minimized and 5 (minimized) and 9 (visible) listed, the answer is 9; without 9 it is 1.
    EXPECT_EQ(NativeRootWindow::choose(minimizedMain, visibleFocused, 3, {}), 2);
    EXPECT_EQ(NativeRootWindow::choose(visibleMain, visibleFocused, 3, {}), 1);
    EXPECT_EQ(NativeRootWindow::choose(minimizedMain, minimizedFocused, 3, {{9, false}}), 3);
    EXPECT_EQ(NativeRootWindow::choose(minimizedMain, minimizedFocused, std::nullopt, {{5, true}, {9, false}}), 9);
    EXPECT_EQ(NativeRootWindow::choose(minimizedMain, minimizedFocused, std::nullopt, {{5, true}}), 1);
    EXPECT_EQ(NativeRootWindow::choose(std::nullopt, minimizedFocused, std::nullopt, {{5, true}}), 2);
    EXPECT_EQ(NativeRootWindow::choose(std::nullopt, std::nullopt, std::nullopt, {{5, true}, {6, true}}), 5);
    EXPECT_EQ(NativeRootWindow::choose(std::nullopt, std::nullopt, std::nullopt, {}), std::nullopt);
}

}  // namespace
}  // namespace qel
