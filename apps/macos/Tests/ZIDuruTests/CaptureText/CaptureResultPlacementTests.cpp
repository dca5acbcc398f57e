/*
 * Checks, with exact numbers, where a result card lands beside a selection and how a small capsule
 * is held inside the work area. The expected frames keep 14 points from the selection or the bars
 * and 8 from the edges of the work area. Right and left come before below when no side is kept,
 * while a kept side goes first as long as it has room.
 */
#include <gtest/gtest.h>

#include "CaptureText/CaptureResultPlacement.h"

namespace qel {
namespace {

namespace P = CaptureResultPlacement;
using geometry::Rect;

const Rect kWork(0, 0, 1440, 900);
const geometry::Size kCard{352, 500};

// An empty side means the card stands beside no edge of the selection. The frame is printed by
// hand because equalTo yields only a bool, which would hide the numbers on failure.
void expectPlaced(const P::Placement& p, Rect frame, std::optional<P::Side> side) {
    EXPECT_TRUE(p.frame.equalTo(frame)) << p.frame.origin.x << "," << p.frame.origin.y << " " << p.frame.size.width << "x"
                                        << p.frame.size.height;
    EXPECT_EQ(p.side, side);
}

TEST(CaptureResultPlacement, SidesInOrder) {
    expectPlaced(P::capture(kCard, 200, Rect(100, 100, 400, 300), std::nullopt, kWork, std::nullopt), Rect(514, 100, 352, 500),
                 P::Side::right);
    expectPlaced(P::capture(kCard, 200, Rect(1000, 100, 400, 300), std::nullopt, kWork, std::nullopt), Rect(634, 100, 352, 500),
                 P::Side::left);
    // A selection filling the work area leaves no side, so the card takes the bottom right corner:
    // 1440 - 8 - 352 = 1080 and 900 - 8 - 500 = 392.
    expectPlaced(P::capture(kCard, 200, Rect(0, 0, 1440, 900), std::nullopt, kWork, std::nullopt), Rect(1080, 392, 352, 500),
                 std::nullopt);
    // Never taller than wanted, even below the minimum.
    expectPlaced(P::capture({352, 150}, 200, Rect(100, 100, 400, 300), std::nullopt, kWork, std::nullopt),
                 Rect(514, 100, 352, 150), P::Side::right);
}

TEST(CaptureResultPlacement, TheKeptSideWinsWhileItFits) {
    // Right has room as well, so only the kept side explains below.
    expectPlaced(P::capture(kCard, 200, Rect(100, 100, 400, 200), std::nullopt, kWork, P::Side::below), Rect(100, 314, 352, 500),
                 P::Side::below);
    // Kept but too short: still kept when nothing else fits, at the least height.
    expectPlaced(P::capture(kCard, 200, Rect(0, 0, 1440, 800), std::nullopt, kWork, P::Side::below), Rect(8, 692, 352, 200),
                 P::Side::below);
}

TEST(CaptureResultPlacement, BarsShortenOrRejectTheColumn) {
    const Rect selection(100, 100, 400, 300);
    const Rect barsBelowTop(520, 200, 200, 40);
    // Above the bars the right column runs from 8 to 200 - 14 = 186, and those 178 points miss the
    // minimum of 200.
    expectPlaced(P::capture(kCard, 200, selection, barsBelowTop, kWork, std::nullopt), Rect(100, 414, 352, 478), P::Side::below);
    // The same 178 points meet a minimum of 150, so the card moves up to y = 8 and shrinks.
    expectPlaced(P::capture(kCard, 150, selection, barsBelowTop, kWork, P::Side::right), Rect(514, 8, 352, 178), P::Side::right);
    const Rect barsAcrossTop(520, 50, 100, 100);
    // Bars from 50 to 150 cover the selection's top at 100, which rejects even the kept side.
    expectPlaced(P::capture(kCard, 100, selection, barsAcrossTop, kWork, P::Side::right), Rect(100, 414, 352, 478),
                 P::Side::below);
    const Rect barsAbove(520, 20, 100, 40);
    expectPlaced(P::capture(kCard, 200, selection, barsAbove, kWork, std::nullopt), Rect(514, 100, 352, 500), P::Side::right);
}

TEST(CaptureResultPlacement, Capsule) {
    EXPECT_TRUE(P::capsule({120, 40}, Rect(1400, 880, 1, 1), kWork).equalTo(Rect(1312, 852, 120, 40)));
    EXPECT_TRUE(P::capsule({120, 40}, Rect(-50, -50, 0, 0), kWork).equalTo(Rect(8, 8, 120, 40)));
    // The work area is smaller than the capsule, which still keeps its full size.
    EXPECT_TRUE(P::capsule({120, 40}, Rect(5, 5, 0, 0), Rect(0, 0, 10, 10)).equalTo(Rect(5, 5, 120, 40)));
}

}  // namespace
}  // namespace qel
