#include <gtest/gtest.h>

#include "Recording/Engine/ScreenChangeDetector.h"

namespace qel {
namespace {

using Signature = ScreenChangeDetector::Signature;

constexpr std::size_t kCells = 32 * 18;

// The base screen with the first `changed` cells raised by `by`.
Signature screen(std::size_t changed, int by = 40) {
    Signature s{32, 18, std::vector<std::uint8_t>(kCells, 100)};
    for (std::size_t i = 0; i < changed && i < kCells; ++i) s.values[i] = static_cast<std::uint8_t>(100 + by);
    return s;
}

TEST(ScreenChangeSignature, Difference) {
    EXPECT_EQ(screen(0).difference(screen(0), 18), 0);
    EXPECT_EQ(screen(72).difference(screen(0), 18), 0.125);
    EXPECT_EQ(screen(10, 18).difference(screen(0), 18), 0);  // exactly the tolerance does not count
    EXPECT_EQ(screen(10, 19).difference(screen(0), 18), 10.0 / 576.0);
    EXPECT_EQ(screen(0).difference(Signature{1, 1, {100}}, 18), 1);  // other length
    EXPECT_EQ(Signature{}.difference(Signature{}, 18), 1);             // empty
}

TEST(ScreenChangeDetector, WorkedExampleSettlesAndMovesTheReference) {
    ScreenChangeDetector d;
    for (double t : {0.0, 0.25, 0.5, 0.75}) EXPECT_EQ(d.observe(screen(0), t), std::nullopt);
    EXPECT_EQ(d.observe(screen(72), 1.0), std::nullopt);
    EXPECT_EQ(d.observe(screen(72), 1.25), std::nullopt);
    EXPECT_EQ(d.observe(screen(72), 1.5), std::nullopt);
    EXPECT_EQ(d.observe(screen(72), 1.75), (RecordingScreenChange{1.0, 1.25, 0.125}));
    // B is the reference now: staying on B reports nothing more.
    EXPECT_EQ(d.observe(screen(72), 2.0), std::nullopt);
    EXPECT_EQ(d.finish(2.0), std::nullopt);
}

TEST(ScreenChangeDetector, ReturningToTheOldScreenIsDropped) {
    ScreenChangeDetector d;
    d.observe(screen(0), 0);
    d.observe(screen(72), 0.25);
    // Back on A from 0.5, still from 0.75, settled at 1.25: dropped.
    for (double t : {0.5, 0.75, 1.0, 1.25}) EXPECT_EQ(d.observe(screen(0), t), std::nullopt);
    // A later move to B is a new change measured from A.
    d.observe(screen(72), 1.5);
    d.observe(screen(72), 1.75);
    EXPECT_EQ(d.observe(screen(72), 2.0), std::nullopt);
    EXPECT_EQ(d.observe(screen(72), 2.25), (RecordingScreenChange{1.5, 1.75, 0.125}));
}

TEST(ScreenChangeDetector, ThresholdsOfChangeAndStillness) {
    {
        ScreenChangeDetector d;
        d.observe(screen(0), 0);
        d.observe(screen(23), 0.25);  // 23/576 is under 4 %: no change starts
        d.observe(screen(23), 0.5);
        d.observe(screen(23), 1.0);
        EXPECT_EQ(d.finish(1.0), std::nullopt);
    }
    {
        ScreenChangeDetector d;
        d.observe(screen(0), 0);
        d.observe(screen(24), 0.25);  // 24 cells start a change, still since the previous sample moved
        d.observe(screen(24), 0.5);
        const auto c = d.observe(screen(24), 1.0);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->time, 0.25);
        EXPECT_EQ(c->settled, 0.5);
    }
    {
        // 5 differing cells still count as still against the previous sample, 6 do not.
        ScreenChangeDetector d;
        d.observe(screen(0), 0);
        d.observe(screen(100), 0.25);
        d.observe(screen(105), 0.5);   // still: stillSince 0.5
        EXPECT_EQ(d.observe(screen(111), 0.75), std::nullopt);  // 6 cells moved: no longer still
        d.observe(screen(111), 1.0);
        const auto c = d.observe(screen(111), 1.5);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->settled, 1.0);
    }
}

TEST(ScreenChangeDetector, ASlowDriftAddsUpToAChange) {
    ScreenChangeDetector d;
    d.observe(screen(0), 0);
    // Each step moves 5 cells (still against its predecessor); the fifth reaches 25 cells from the reference.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(d.observe(screen(static_cast<std::size_t>(i * 5)), i * 0.25), std::nullopt);
    d.observe(screen(25), 1.5);
    EXPECT_EQ(d.observe(screen(25), 1.75), (RecordingScreenChange{1.25, 1.25, 25.0 / 576.0}));
}

TEST(ScreenChangeDetector, FinishReportsAChangeThatNeverSettled) {
    ScreenChangeDetector d;
    d.observe(screen(0), 0);
    for (int i = 1; i <= 8; ++i) {
        // Every sample moves by more than 1 % against its predecessor.
        EXPECT_EQ(d.observe(screen(static_cast<std::size_t>(50 + i * 20)), i * 0.25), std::nullopt);
    }
    const auto c = d.finish(2.1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->time, 0.25);
    EXPECT_EQ(c->settled, 2.1);
    EXPECT_EQ(c->fraction, 210.0 / 576.0);
    EXPECT_EQ(d.finish(2.2), std::nullopt);  // the change ended
    EXPECT_EQ(ScreenChangeDetector().finish(1), std::nullopt);
}

TEST(ScreenChangeDetector, ASignatureOfAnotherLengthIsACompleteChange) {
    ScreenChangeDetector d;
    d.observe(screen(0), 0);
    const Signature small{2, 1, {0, 0}};
    d.observe(small, 0.25);
    d.observe(small, 0.5);
    EXPECT_EQ(d.observe(small, 1.0), (RecordingScreenChange{0.25, 0.5, 1}));
}

}  // namespace
}  // namespace qel
