/*
 * Exercises the long screenshot stitcher on made-up row signatures, with no pixels and no real
 * clock. A frame's identity is its seed: equal seeds give equal signatures that match at offset
 * zero, while different seeds give frames that cannot be matched. Most tests set the stitcher's
 * public state by hand, call one step such as request, add, grow, reach or tick, and then read
 * back both the returned update and the changed state. Times are plain seconds passed in by the
 * test, so the order of calls and their time values must agree. The last tests check how that
 * state turns into drawing pieces.
 */
#include <gtest/gtest.h>

#include <random>

#include "LongScreenshot/LongScreenshotStitch.h"

namespace qel {
namespace {

using Stitch = LongScreenshotStitch;
using R = LongScreenshotRowRange;
using Direction = LongScreenshotDirection;
using Edge = LongScreenshotEdges::Edge;
using geometry::Rect;

// A frame of random informative cells (2 segments of 48 columns).
LongScreenshotSignature noise(std::int64_t rows, std::uint64_t seed) {
    // The generator is rebuilt from the seed on each call, so the same rows and seed give an equal
    // signature; tests rely on this to show the same frame twice.
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> cells(static_cast<std::size_t>(rows * 2));
    for (auto& c : cells) c = random() | 1;
    // The counts have to fit together, since the result is dereferenced unchecked: rows * 2 cells,
    // and 2 * 48 = 96 column values. Every column carries the seed, so frames of different seeds
    // also differ in every column.
    return *LongScreenshotSignature::make(rows, 2, cells, std::vector<bool>(cells.size(), true),
                                          std::vector<std::uint64_t>(96, seed), std::vector<bool>(96, true));
}

// Rows are pixels while the rectangle is in points, hence the division: 400 rows at scale 2 make a
// band 200 points high.
LongScreenshotGeometry band(std::int64_t rows, double scale = 1, double width = 96) {
    return *LongScreenshotGeometry::make({0, 0, width, static_cast<double>(rows) / scale}, std::nullopt, {4000, 4000},
                                         scale);
}

// The first frame has seed 1, so a test that adds noise of seed 1 and the same height shows an
// unmoved view, and any other seed shows foreign content.
Stitch stitchOf(std::int64_t rows, double scale = 1) { return Stitch(band(rows, scale), noise(rows, 1), {}, {}); }

// References share seed 9 by default and then differ only in position, which is enough for tests
// about bookkeeping that never match content.
Stitch::Reference referenceAt(std::int64_t position, std::uint64_t seed = 9) {
    return {std::make_shared<const LongScreenshotSignature>(noise(100, seed)), nullptr, position};
}

TEST(LongScreenshotStitch, StartsAtTheFirstFrame) {
    const Stitch s = stitchOf(100);
    EXPECT_EQ(s.position, 0);
    EXPECT_EQ(s.lo(), 0);
    EXPECT_EQ(s.hi(), 100);
    EXPECT_FALSE(s.stripsAbove || s.stripsBelow || s.lost || s.isAdrift() || s.clamp.probe || s.clamp.atEnd);
    EXPECT_EQ(s.waypoints.size(), 1u);
    EXPECT_EQ(s.imageRows(), 100);
}

// Fixed bands of 30 and 20 leave 50 of 100 rows moving. The same bands would leave 47 of 97, which
// is too few, so the bands are ignored and the whole band counts as moving. The margin is a third
// of the moving rows but at least 24: 100 / 3 gives 33, while 60 / 3 = 20 is raised to 24.
TEST(LongScreenshotStitch, MovingRowsAndMargins) {
    Stitch s = stitchOf(100);
    s.adopt({30, 20, 0, 0});
    EXPECT_EQ(s.movingRows(), (R{30, 80}));
    EXPECT_EQ(s.resumeMargin(), 24);  // 50 / 3 = 16, at least 24
    Stitch narrow = stitchOf(97);
    narrow.adopt({30, 20, 0, 0});
    EXPECT_EQ(narrow.movingRows(), (R{0, 97}));
    EXPECT_EQ(stitchOf(100).resumeMargin(), 33);
    EXPECT_EQ(stitchOf(60).resumeMargin(), 24);
}

// The top band follows the smallest report: 40, then 30, and the later 35 does not widen it. A
// side counts only its non-zero reports: 12 and 8 give two reports with width 8, and the final 0
// neither adds to the count nor shrinks it. Until the second report the applied side stays 0.
TEST(LongScreenshotStitch, BandsOnlyShrinkAndSidesNeedTwoReports) {
    Stitch s = stitchOf(200);
    s.adopt({40, 0, 12, 0});
    EXPECT_EQ(s.applied().left, 0);
    s.adopt({30, 0, 8, 0});
    s.adopt({35, 0, 0, 0});
    EXPECT_EQ(s.statics->top, 30);
    EXPECT_EQ(s.leftSide, (Stitch::Side{2, 8}));
    EXPECT_EQ(s.applied().left, 8);
}

TEST(LongScreenshotStitch, AreaRowsAroundTheBand) {
    // Area rows 0..1000 around band rows 100..900.
    const auto g = *LongScreenshotGeometry::make({0, 100, 96, 800}, Rect{0, 0, 96, 1000}, {4000, 4000}, 1);
    ASSERT_EQ(g.bandRows, (R{100, 900}));
    Stitch s(g, noise(800, 1), noise(1000, 2), {});
    // The range is in band rows, so the 100 area rows above the band appear as -100. Once the band
    // itself has a fixed top of 20, the moving part starts at 20 and the rows above the band no
    // longer take part.
    EXPECT_EQ(s.areaMovingInBand(), (R{-100, 900}));
    EXPECT_EQ(s.matchWindowRows(), 1000);
    s.adopt({20, 0, 0, 0});
    EXPECT_EQ(s.areaMovingInBand(), (R{20, 900}));

    Stitch a(g, noise(800, 1), noise(1000, 2), {});
    // Area bands are measured from the area's edges and lose the part outside the band: 150 - 100
    // = 50 at the top, and 90 at the bottom lies wholly within the 100 rows below the band, so 0
    // remains.
    a.adoptArea({150, 90, 0, 0});
    EXPECT_EQ(a.statics, (LongScreenshotMatcher::Static{50, 0, 0, 0}));
    Stitch b(g, noise(800, 1), noise(1000, 2), {});
    b.adoptArea({90, 0, 0, 0});
    EXPECT_EQ(b.statics->top, 0);
}

// Rows already reported by the first update win, so the later 0 to 1 is discarded, whereas the
// edge reached and the dropped tail are taken over from the later update.
TEST(LongScreenshotStitch, MergedKeepsRowsAndTakesEdgeNews) {
    Stitch::Update grew;
    grew.below = R{70, 100};
    grew.keepBefore = 5;
    Stitch::Update ended;
    ended.reached = Edge::end;
    ended.below = R{0, 1};
    ended.dropsTail = true;
    const auto m = grew.merged(ended);
    EXPECT_EQ(m.below, (R{70, 100}));
    EXPECT_EQ(m.reached, Edge::end);
    EXPECT_EQ(m.keepBefore, 5);
    EXPECT_TRUE(m.dropsTail);
    EXPECT_TRUE(Stitch::Update{}.isEmpty());
}

// After a downward request a backward offset is suspect for a short time. At 0.2 s an offset of
// exactly -m passes and a larger one is refused; by 0.35 s, or while drifting, the limit is gone.
// An upward request explains a backward offset, and a request of only 31 points sets no limit
// here.
TEST(LongScreenshotStitch, DirectOffsetsAgainstARecentRequest) {
    Stitch manual = stitchOf(400, 2);  // m = 72 rows
    manual.request(Direction::down, 40, false, 0);
    EXPECT_FALSE(manual.allowsDirectOffset(-100, 0.2));
    EXPECT_TRUE(manual.allowsDirectOffset(-72, 0.2));
    EXPECT_TRUE(manual.allowsDirectOffset(-100, 0.35));
    manual.drift = Stitch::Drift{0.1, Direction::down};
    EXPECT_TRUE(manual.allowsDirectOffset(-100, 0.2));

    Stitch automatic = stitchOf(400, 1);  // m = 36 rows
    automatic.request(Direction::down, 40, true, 0);
    EXPECT_TRUE(automatic.allowsDirectOffset(-36, 0.2));
    EXPECT_FALSE(automatic.allowsDirectOffset(-37, 0.2));
    Stitch upward = stitchOf(400, 1);
    upward.request(Direction::up, 40, true, 0);
    EXPECT_TRUE(upward.allowsDirectOffset(-500, 0.2));

    Stitch small = stitchOf(400, 1);
    small.request(Direction::down, 31, false, 0);
    EXPECT_TRUE(small.allowsDirectOffset(-300, 0.1));
}

TEST(LongScreenshotStitch, GrowAppendsUpToTheLimit) {
    Stitch s = stitchOf(100);
    // The view now covers canvas rows 30 to 130 and the image ends at 100, so the 30 new rows are
    // the band's last ones, 70 to 100.
    const auto u = s.grow(30, false, {});
    ASSERT_TRUE(u);
    EXPECT_EQ(u->below, (R{70, 100}));
    EXPECT_EQ(s.stripsBelow, (R{100, 130}));

    auto g = band(100);
    g.maxRows = 120;  // the 30 new rows exceed it by 10
    Stitch limited(g, noise(100, 1), {}, {});
    const auto cut = limited.grow(30, false, {});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->below, (R{70, 90}));
    EXPECT_EQ(limited.stripsBelow, (R{100, 120}));
    EXPECT_TRUE(limited.reachedLimit);
    // Once the limit is reached the image is frozen in both directions. The result is an empty
    // update, not a missing one, because a missing update means that rows were skipped.
    EXPECT_EQ(limited.grow(60, false, {}), Stitch::Update{});
    EXPECT_EQ(limited.grow(-50, false, {}), Stitch::Update{});
}

TEST(LongScreenshotStitch, GapsAreBridgedOnlyByThePreviousAreaImage) {
    Stitch s = stitchOf(100);
    // At position 105 the view starts 5 rows past the image's end at 100. Without a source for
    // those rows growth is refused and the strips stay untouched, so a hole can never enter the
    // image.
    EXPECT_FALSE(s.grow(105, false, {}));
    EXPECT_FALSE(s.stripsBelow);
    const auto bridged = s.grow(105, true, 50);
    ASSERT_TRUE(bridged);
    // The previous image fills canvas rows 100 to 105 from its rows 50 to 55, and the whole
    // current band follows, ending at 205.
    EXPECT_EQ(bridged->previousBelow, (R{50, 55}));
    EXPECT_EQ(bridged->below, (R{0, 100}));
    EXPECT_EQ(s.stripsBelow, (R{100, 205}));
}

// Everything past the view's bottom is given up: 10 rows of strips, the waypoint at 250, the
// previous reference and the high reference, which falls back to the current one at 190. Keeping
// any of them would let later frames match rows that are no longer in the image. A second call
// finds nothing to change.
TEST(LongScreenshotStitch, ReachingTheEndCutsBelowTheView) {
    Stitch s = stitchOf(100);
    s.stripsBelow = R{100, 300};
    s.position = 190;  // the view's bottom, canvas row 290, is 10 rows above the image's bottom
    s.current = referenceAt(190);
    s.high = referenceAt(250);
    s.previous = referenceAt(260);
    s.waypoints = {referenceAt(0), referenceAt(150), referenceAt(250)};
    const auto u = s.reach(Edge::end);
    EXPECT_EQ(u.keepBefore, 290);
    EXPECT_EQ(u.reached, Edge::end);
    EXPECT_EQ(s.stripsBelow, (R{100, 290}));
    EXPECT_EQ(s.high.position, 190);
    EXPECT_FALSE(s.previous);
    EXPECT_EQ(s.waypoints.size(), 2u);
    EXPECT_EQ(s.endPosition, 190);
    EXPECT_TRUE(s.reach(Edge::end).isEmpty());
}

TEST(LongScreenshotStitch, TheEndReopensPastTheResumeMargin) {
    Stitch s = stitchOf(100);  // margin 33
    s.stripsBelow = R{100, 600};
    s.reachedEnd = true;
    s.endPosition = 500;
    s.offersTail = true;
    // At 533 the view is exactly 33 rows past the end, still within the margin, so the end holds
    // and no rows are added. At 534 the end is withdrawn and all 34 rows beyond 600 are appended
    // at once, band rows 66 to 100.
    const auto kept = s.grow(533, false, {});
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isEmpty());
    EXPECT_TRUE(s.reachedEnd);
    const auto reopened = s.grow(534, false, {});
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->dropsTail);
    EXPECT_EQ(reopened->below, (R{66, 100}));
    EXPECT_FALSE(s.reachedEnd || s.endPosition || s.offersTail);
}

TEST(LongScreenshotStitch, WaypointsAreSpacedAndBounded) {
    Stitch s = stitchOf(100);  // spacing max(48, 50)
    s.recordWaypoint(referenceAt(49));
    EXPECT_EQ(s.waypoints.size(), 1u);
    s.recordWaypoint(referenceAt(50));
    EXPECT_EQ(s.waypoints.size(), 2u);
    // This adds the 98 positions 100 to 4950 to the two waypoints present. The 300 further ones
    // below would make 400, so the final size shows that the list is capped.
    for (std::int64_t p = 100; p < 100 * 50; p += 50) s.recordWaypoint(referenceAt(p));
    EXPECT_EQ(s.waypoints.size(), 100u);
    for (std::int64_t p = 10'000; p < 10'000 + 300 * 50; p += 50) s.recordWaypoint(referenceAt(p));
    EXPECT_EQ(s.waypoints.size(), Stitch::maximumWaypoints);
}

TEST(LongScreenshotStitch, FallbackCandidatesNearestFirst) {
    Stitch only = stitchOf(100);
    // The only waypoint is the frame the stitcher already stands on, which is no use as a
    // fallback, so a foreign frame adds no rows.
    EXPECT_TRUE(only.fallbackCandidates(0).empty());
    EXPECT_FALSE(only.add(noise(100, 77), {}, {}, 0).below);

    Stitch s = stitchOf(100);
    s.waypoints.clear();
    for (std::int64_t i = 1; i <= 60; ++i) s.waypoints.push_back(referenceAt(i * 100));
    s.high = referenceAt(10'000, 3);
    s.low = referenceAt(-9'000, 4);
    s.position = 3000;
    s.current = referenceAt(3000);
    // The waypoint at the current position 3000 is left out. Of the other 59, the nearest 48 come
    // first, with 2900 before 3100 although both are 100 away, and the high and low references
    // close the list however far off they are.
    const auto c = s.fallbackCandidates(0);
    ASSERT_EQ(c.size(), 50u);
    EXPECT_EQ(c[0].position, 2900);
    EXPECT_EQ(c[1].position, 3100);
    EXPECT_EQ(c[48].position, 10'000);
    EXPECT_EQ(c[49].position, -9'000);
}

TEST(LongScreenshotStitch, LostDownwardAcceptsAJumpBackAsFarAsTheBurstReaches) {
    // 60 moving rows at scale 2: window 60, margin 24. A manual burst of 10 points reaches 10 x 4 x 2 = 80 rows.
    for (const auto& [back, accepted] : {std::pair{80, true}, std::pair{81, false}}) {
        Stitch s = stitchOf(60, 2);
        // The same content is shown again below, so it fits this waypoint perfectly. Only the
        // distance of the jump back can decide between accepting 80 rows and refusing 81.
        const auto seen = std::make_shared<const LongScreenshotSignature>(noise(60, 42));
        s.position = 1000;
        s.current = {std::make_shared<const LongScreenshotSignature>(noise(60, 5)), nullptr, 1000};
        s.high = s.current;
        s.waypoints.push_back({seen, nullptr, 1000 - back});
        s.lost = Direction::down;
        s.request(Direction::down, 10, false, 10);
        const auto found = s.fallbackMatch(std::make_shared<const LongScreenshotSignature>(noise(60, 42)), nullptr, 10.1);
        EXPECT_EQ(found.has_value(), accepted) << back;
        if (found) {
            EXPECT_EQ(found->reference.position, 1000 - back);
        }
    }
}

// A stitcher resting at its first frame, with an automatic downward request 1 s before `t`.
struct ClampFixture {
    Stitch s = stitchOf(100);
    double t = 10;
    ClampFixture() { s.request(Direction::down, 40, true, t - 1); }
};

// An unmatched frame after an automatic request opens a probe instead of a drift. With no second
// request to test it, the probe lapses at 1.5 s, not yet at 1.49 s, and no end is declared, though
// the clamp keeps its signature.
TEST(LongScreenshotStitch, UnretestedProbeTimesOut) {
    ClampFixture f;
    EXPECT_TRUE(f.s.add(noise(100, 50), {}, {}, f.t).isEmpty());
    ASSERT_TRUE(f.s.clamp.probe);
    EXPECT_FALSE(f.s.isAdrift());
    EXPECT_EQ(f.s.tick(f.t + 1.49), Stitch::Update{});
    EXPECT_TRUE(f.s.clamp.probe);
    EXPECT_FALSE(f.s.checkClamp(f.t + 1.5));
    EXPECT_FALSE(f.s.clamp.probe);
    EXPECT_TRUE(f.s.clamp.signature);
}

// The end needs three things in order: an unmatched frame, a large enough further request, and a
// frame that stays the same. The wait after the retest must also run out: 0.375 s is too short,
// 0.4 s is enough.
TEST(LongScreenshotStitch, RetestedProbeEstablishesTheEnd) {
    ClampFixture f;
    f.s.add(noise(100, 50), {}, {}, f.t);
    f.s.request(Direction::down, 20, false, f.t + 0.2);  // too small to retest
    EXPECT_FALSE(f.s.clamp.probe->retested);
    f.s.request(Direction::down, 40, false, f.t + 0.25);
    ASSERT_TRUE(f.s.clamp.probe->retested);
    f.s.add(noise(100, 50), {}, {}, f.t + 0.3);  // unchanged
    EXPECT_TRUE(f.s.tick(f.t + 0.625).isEmpty());
    EXPECT_FALSE(f.s.reachedEnd);
    const auto u = f.s.tick(f.t + 0.65);
    EXPECT_EQ(u.reached, Edge::end);
    EXPECT_TRUE(f.s.reachedEnd);
    EXPECT_TRUE(f.s.clamp.atEnd);
    EXPECT_TRUE(f.s.isAtEnd());
}

// The second request moved the content from seed 50 to seed 51, so the page still scrolls and this
// cannot be its end. The stitcher has merely lost its place in the direction of the request.
TEST(LongScreenshotStitch, RetestedProbeThatChangesIsLost) {
    ClampFixture f;
    f.s.add(noise(100, 50), {}, {}, f.t);
    f.s.request(Direction::down, 40, true, f.t + 0.2);
    f.s.add(noise(100, 51), {}, {}, f.t + 0.3);
    EXPECT_EQ(f.s.lost, Direction::down);
    EXPECT_FALSE(f.s.clamp.probe);
}

TEST(LongScreenshotStitch, UpwardRequestClearsTheClamp) {
    ClampFixture f;
    f.s.add(noise(100, 50), {}, {}, f.t);
    f.s.request(Direction::up, 40, false, f.t + 0.2);
    EXPECT_FALSE(f.s.clamp.probe || f.s.clamp.lastUnmatched);
}

TEST(LongScreenshotStitch, DriftBecomesLostAfterAPause) {
    // A manual request whose 200 pending points pass the resume margin (100 rows at scale 2: 50 points).
    Stitch s = stitchOf(300, 2);
    ASSERT_EQ(s.resumeMargin(), 100);
    // 200 points at scale 2 are 400 rows, far past the margin of 100, so the unmatched frame at 10
    // is taken as drift and not as a possible end. From there 0.3 s without a match turn drift
    // into lost, keeping the heading.
    s.request(Direction::down, 200, false, 9);
    s.add(noise(300, 50), {}, {}, 10);
    EXPECT_FALSE(s.clamp.probe);
    ASSERT_TRUE(s.drift);
    EXPECT_EQ(s.drift->heading, Direction::down);
    s.tick(10.29);
    EXPECT_TRUE(s.isAdrift());
    s.tick(10.3);
    EXPECT_EQ(s.lost, Direction::down);
    EXPECT_FALSE(s.isAdrift());

    // Going on in the lost direction changes nothing; only the request against it marks a
    // reversal.
    s.request(Direction::down, 40, false, 10.4);
    EXPECT_FALSE(s.reversedWhileUnmatched);
    s.request(Direction::up, 40, false, 10.5);
    EXPECT_TRUE(s.reversedWhileUnmatched);
}

// With no request made, nothing explains a scroll, so the mismatch is only remembered and even a
// second one a full second later starts neither drift nor loss.
TEST(LongScreenshotStitch, UnmatchedWhileNothingScrollsNeverDrifts) {
    Stitch s = stitchOf(100);
    s.add(noise(100, 50), {}, {}, 10);
    EXPECT_TRUE(s.clamp.lastUnmatched);
    s.add(noise(100, 50), {}, {}, 11);
    EXPECT_FALSE(s.isAdrift() || s.lost);
}

TEST(LongScreenshotStitch, SameFrameIsStillInPlace) {
    Stitch s = stitchOf(100);
    EXPECT_TRUE(s.add(noise(100, 1), {}, {}, 10).isEmpty());
    EXPECT_EQ(s.position, 0);
}

TEST(LongScreenshotLayout, UnmovedCaptureIsTheSelection) {
    const Stitch s = stitchOf(100);
    const auto l = s.layout();
    using S = LongScreenshotLayout::Source;
    EXPECT_EQ(l.width, 96);
    EXPECT_EQ(l.height, 100);
    EXPECT_EQ(l.view, (R{0, 100}));
    // The band is the whole selection with no fixed rows: strips and first frame cover the same rows.
    ASSERT_EQ(l.pieces.size(), 2u);
    // A piece lists its source, the source rows, the top and height in the picture, and the
    // columns. Source and picture heights may differ, which is how a row gets stretched.
    EXPECT_EQ(l.pieces[0], (LongScreenshotLayout::Piece{S::strips, {0, 100}, 0, 100, {0, 96}}));
    EXPECT_EQ(l.pieces[1], (LongScreenshotLayout::Piece{S::first, {0, 100}, 0, 100, {0, 96}}));
}

TEST(LongScreenshotLayout, SideColumnsStretchTheFirstFrameOverTheStrips) {
    // No lane: the area reaches 20 points further right than the selection.
    const auto g = *LongScreenshotGeometry::make({0, 0, 1000, 400}, Rect{0, 0, 1020, 400}, {4000, 4000}, 1);
    Stitch s(g, noise(400, 1), {}, {});
    s.leftSide = {2, 40};
    s.rightSide = {2, 10};
    s.stripsAbove = R{-300, 0};
    s.stripsBelow = R{400, 900};
    EXPECT_EQ(s.liveColumns(), (R{40, 990}));
    using P = LongScreenshotLayout::Piece;
    using S = LongScreenshotLayout::Source;
    // Canvas rows -300 to 900 make 1200 picture rows, so canvas row 0 lands at 300. In the fixed
    // side columns the first frame is drawn once at 300 to 700, its top row is stretched over the
    // 300 rows above and its bottom row over the 500 below.
    const auto l = s.layout();
    EXPECT_EQ(l.height, 1200);
    const std::vector<P> expected{
        {S::strips, {-300, 900}, 0, 1200, {40, 990}}, {S::first, {0, 400}, 300, 400, {40, 990}},
        {S::first, {0, 400}, 300, 400, {0, 40}},      {S::first, {0, 1}, 0, 300, {0, 40}},
        {S::first, {399, 400}, 700, 500, {0, 40}},    {S::first, {0, 400}, 300, 400, {990, 1000}},
        {S::first, {0, 1}, 0, 300, {990, 1000}},      {S::first, {399, 400}, 700, 500, {990, 1000}},
    };
    EXPECT_EQ(l.pieces, expected);
    EXPECT_EQ(l.view, (R{300, 700}));

    // Lost upward beyond the image's top: the view is placed for the position.
    s.lost = Direction::up;
    s.position = -400;
    EXPECT_EQ(s.layout().view, (R{0, 400}));
    s.position = -100;
    EXPECT_EQ(s.layout().view, (R{0, 400}));  // min(-100, lo - mLo = -300)
    // Canvas row 500 is 800 rows below the picture's top at canvas row -300, so the view is shown
    // at the very end.
    s.lost = Direction::down;
    s.position = 0;
    EXPECT_EQ(s.layout().view, (R{800, 1200}));  // max(0, hi - mHi = 500)
}

TEST(LongScreenshotLayout, AddedHeadStretchesTheBandsFirstRowBesideIt) {
    const auto g = *LongScreenshotGeometry::make({0, 80, 1000, 320}, Rect{100, 0, 800, 400}, {4000, 4000}, 1);
    ASSERT_EQ(g.bandColumns, (R{100, 900}));
    ASSERT_EQ(g.headRows(), (R{0, 80}));
    Stitch s(g, noise(320, 1), {}, {});
    s.offersHead = true;
    s.includesHead = true;
    using P = LongScreenshotLayout::Piece;
    using S = LongScreenshotLayout::Source;
    // The head exists only in the area's columns 100 to 900. Beside it the first frame's row 80,
    // the band's top row, is stretched over the 80 head rows so that no part stays empty. The
    // height is 80 + 320 = 400.
    const auto l = s.layout();
    ASSERT_GE(l.pieces.size(), 3u);
    EXPECT_EQ(l.pieces[0], (P{S::head, {0, 80}, 0, 80, {100, 900}}));
    EXPECT_EQ(l.pieces[1], (P{S::first, {80, 81}, 0, 80, {0, 100}}));
    EXPECT_EQ(l.pieces[2], (P{S::first, {80, 81}, 0, 80, {900, 1000}}));
    EXPECT_EQ(l.height, 400);
}

}  // namespace
}  // namespace qel
