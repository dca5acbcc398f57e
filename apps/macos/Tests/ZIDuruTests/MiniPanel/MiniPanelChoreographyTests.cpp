/*
 * Pins the timing values of the mini panel's motions and the small value types that carry them.
 * Reduced motion removes the bounce of springs but leaves times alone, so code that waits for a
 * motion to settle works the same either way. Doubles are compared exactly throughout, so expected
 * values must round the same way as the computed ones.
 */
#include <gtest/gtest.h>

#include <functional>

#include "MiniPanel/MiniPanelChoreography.h"

namespace qel {
namespace {

namespace C = MiniPanelChoreography;
using Moment = MiniPanelMoment;

TEST(MiniPanelChoreography, ReducedMotionKeepsDurationsAndDelays) {
    const MiniPanelShapeMotion collapse = C::shape(Moment::collapse, true);
    EXPECT_EQ(collapse, (MiniPanelShapeMotion{{0.3, 0}, 0.05, {0.36, 0}, 0.02}));
    // The slower of the two springs decides, each with its own delay: 0.3 + 0.05 = 0.35 against
    // 0.36 + 0.02 = 0.38.
    EXPECT_EQ(collapse.settles(), 0.38);
    EXPECT_EQ(C::shape(Moment::collapse, false), (MiniPanelShapeMotion{{0.3, 0.24}, 0.05, {0.36, 0.26}, 0.02}));
    EXPECT_EQ(C::shape(Moment::target, false).settles(), 0.375);
    // The sum is spelled out because 0.3 + 0.04 rounds to a different double than 0.34, and the
    // comparison is exact.
    EXPECT_EQ(C::shape(Moment::untarget, false).settles(), 0.3 + 0.04);
}

TEST(MiniPanelChoreography, ContentMotionByMoment) {
    EXPECT_EQ(C::content(Moment::swell), (MiniPanelContentMotion{0.02, 0.08, 6}));
    EXPECT_EQ(C::content(Moment::invite), (MiniPanelContentMotion{0.045, 0.075, 6}));
    EXPECT_EQ(C::content(Moment::target), (MiniPanelContentMotion{0.06, 0.075, 6}));
    // The moments are listed by hand, so a new one is covered only once it is added here.
    for (Moment m : {Moment::swell, Moment::relax, Moment::expand, Moment::collapse, Moment::invite, Moment::target,
                     Moment::untarget}) {
        EXPECT_EQ(C::content(m).hiddenBlur, 6);
    }
}

TEST(MiniPanelCurve, ReducedOnlyTouchesSprings) {
    EXPECT_EQ(MiniPanelCurve::easeOut(0.08).reduced(true), MiniPanelCurve::easeOut(0.08));
    EXPECT_EQ(MiniPanelCurve::spring({0.35, 0.45}).reduced(true), MiniPanelCurve::spring({0.35, 0}));
    EXPECT_EQ(MiniPanelCurve::spring({0.35, 0.45}).reduced(false), MiniPanelCurve::spring({0.35, 0.45}));
    EXPECT_NE(MiniPanelCurve::easeIn(0.1), MiniPanelCurve::easeOut(0.1)) << "the case counts";
    EXPECT_EQ(C::bodyPress.duration(), 0.08);
    EXPECT_EQ(MiniPanelCurve::spring(C::snap).duration(), 0.55);
}

// Negative and positive zero compare equal but have different bits. Equal keys must hash alike or
// hashed containers would miss them, so the hash may not use the raw bits of a zero. The same
// holds for a delay inside a shape motion.
TEST(MiniPanelSpring, HashTreatsZeroesAlike) {
    const std::hash<MiniPanelSpring> hash;
    EXPECT_EQ((MiniPanelSpring{0.2, -0.0}), (MiniPanelSpring{0.2, 0.0}));
    EXPECT_EQ(hash({0.2, -0.0}), hash({0.2, 0.0}));
    const std::hash<MiniPanelShapeMotion> motionHash;
    EXPECT_EQ(motionHash({{0.3, 0}, -0.0, {0.3, 0}, 0}), motionHash({{0.3, 0}, 0, {0.3, 0}, 0}));
}

TEST(MiniPanelShapeAxis, ProgressAndExtent) {
    using mini_panel_axis::Components;
    using mini_panel_axis::Extent;
    // Changing the axis swaps the values within the first two pairs, while the fifth component is
    // 1 for both axes.
    EXPECT_EQ(mini_panel_axis::progress(MiniPanelShapeAxis::horizontal, 1, 2), (Components{1, 2, 1, 2, 1}));
    EXPECT_EQ(mini_panel_axis::progress(MiniPanelShapeAxis::vertical, 1, 2), (Components{2, 1, 2, 1, 1}));
    const Components c{-3, 2, 1, 5, 4};
    EXPECT_EQ(mini_panel_axis::extent(MiniPanelShapeAxis::horizontal, c), (Extent{4, 7})) << "ex 3, the corner wins";
    EXPECT_EQ(mini_panel_axis::extent(MiniPanelShapeAxis::vertical, c), (Extent{7, 3}));
}

}  // namespace
}  // namespace qel
