/*
 * Plays whole scrolling sessions against the stitcher and checks that the finished image equals
 * the generated content. Shell stands in for the app: it sends requests and frames with its own
 * clock, stores the rows each update names, and drops those the update no longer wants. scrollTo
 * drives it in small steps, and expectRebuilt then draws the layout from the first frame and the
 * stored strips and compares it with the generator. Positions are counted from the first frame, so
 * a session started at content row 100 that now shows row 400 is at position 300.
 */
#include <gtest/gtest.h>

#include <map>

#include "LongScreenshot/LongScreenshotStitch.h"
#include "LongScreenshot/Support/RowReducer.h"
#include "LongScreenshot/Support/SyntheticScroll.h"

namespace qel {
namespace {

using testing::SyntheticScroll;
using Direction = LongScreenshotDirection;
using Stitch = LongScreenshotStitch;

// The selection is exactly the synthetic view, with no scroll area and a scale of 1, so points,
// pixels and frame rows are the same unit. Passing maxRows replaces the computed limit with one a
// short script can reach.
LongScreenshotGeometry geometryFor(const SyntheticScroll& scroll, std::optional<std::int64_t> maxRows = {}) {
    auto g = LongScreenshotGeometry::make(
        {0, 0, static_cast<double>(scroll.columns()), static_cast<double>(scroll.o.viewRows)}, std::nullopt,
        {2000, 2000}, 1);
    if (maxRows) g->maxRows = *maxRows;
    return *g;
}

// The shell's side: it keeps the strip rows the updates name, shows frames of the synthetic content and
// finally draws the layout.
struct Shell {
    // Only a reference to the generator is kept, so it must outlive the Shell.
    Shell(const SyntheticScroll& s, std::int64_t first, std::optional<std::int64_t> maxRows = {})
        : scroll(s), firstPosition(first), stitch(geometryFor(s, maxRows), s.frame(first), std::nullopt, std::nullopt) {}

    // The frame whose moving part starts at content row `at` (or an unrelated frame).
    void show(std::int64_t at) { apply(stitch.add(frameOf(at), std::nullopt, std::nullopt, t), at); }
    LongScreenshotSignature frameOf(std::int64_t at) const {
        // By default the generator supplies the signature directly. With throughPixels the frame
        // is drawn and reduced over the geometry's own rows and columns, as the first frame must
        // have been too for the two to match.
        if (!throughPixels) return scroll.frame(at);
        const auto& g = stitch.geometry();
        return *testing::RowReducer::reduce(testing::render(scroll, at), g.bandRows, g.matchedColumns);
    }
    void showFrame(const LongScreenshotSignature& frame) {
        const auto u = stitch.add(frame, std::nullopt, std::nullopt, t);
        EXPECT_FALSE(u.above || u.below) << "rows taken from an unrelated frame";
        // The 0 is only used when an update names rows, which the check above rules out; trimming
        // and reached edges still have to be applied.
        apply(u, 0);
    }
    void request(Direction d, double points, bool automatic) { stitch.request(d, points, automatic, t); }
    void wait(double seconds) {
        t += seconds;
        // Time passing without a frame can also produce an update, so it goes through the same
        // path.
        apply(stitch.idle(t), 0);
    }

    void apply(const Stitch::Update& u, std::int64_t shownAt) {
        // Strips are keyed by canvas row, the frame row plus the position. With a first frame at
        // 100 and the current one at 130 the position is 30, and frame row 375 is stored under
        // 405. The stitcher has already moved to the new position when its update is applied.
        const auto put = [&](const LongScreenshotRowRange& rows) {
            // A frame's band rows land at canvas row + the stitcher's position for it.
            EXPECT_EQ(stitch.position, shownAt - firstPosition) << "frame placed at the wrong position";
            for (std::int64_t r = rows.lower; r < rows.upper; ++r)
                strips[r + stitch.position] = scroll.frameRow(shownAt, r);
        };
        if (u.above) put(*u.above);
        if (u.below) put(*u.below);
        EXPECT_FALSE(u.previousAbove || u.previousBelow);  // no area signatures here
        // Trimming comes after storing, so it also covers rows this update has just delivered.
        // What remains is keepFrom up to but not including keepBefore.
        if (u.keepFrom) strips.erase(strips.begin(), strips.lower_bound(*u.keepFrom));
        if (u.keepBefore) strips.erase(strips.lower_bound(*u.keepBefore), strips.end());
        if (u.reached) reached.push_back(*u.reached);
    }

    // Draws the layout and compares every content column with the generated content.
    void expectRebuilt() const {
        const auto layout = stitch.layout();
        const std::int64_t width = layout.width;
        const std::int64_t perSegment = scroll.o.columnsPerSegment;
        // Pixels start at 0, so an area that no piece draws shows up as a mismatch below. Pieces
        // are painted in layout order and later ones overwrite earlier ones.
        std::vector<std::vector<std::uint64_t>> out(static_cast<std::size_t>(layout.height),
                                                    std::vector<std::uint64_t>(static_cast<std::size_t>(width), 0));
        for (const auto& piece : layout.pieces) {
            for (std::int64_t o = piece.top; o < piece.top + piece.height; ++o) {
                // A stretched piece repeats its first row over its whole height; any other piece
                // advances one source row per output row.
                const std::int64_t row = piece.stretched() ? piece.rows.lower : piece.rows.lower + (o - piece.top);
                std::vector<std::uint64_t> source;
                if (piece.source == LongScreenshotLayout::Source::first) {
                    source = scroll.frameRow(firstPosition, row);
                } else {
                    ASSERT_EQ(piece.source, LongScreenshotLayout::Source::strips);
                    const auto found = strips.find(row);
                    // The strips piece spans the first frame's moving rows too; the next piece draws them.
                    if (found == strips.end() && stitch.movingRows().contains(row)) continue;
                    // A failed ASSERT only leaves this method, and the calling test carries on.
                    ASSERT_NE(found, strips.end()) << "strip row " << row << " was never delivered";
                    source = found->second;
                }
                // A source row holds one value per segment, so dividing the column by the segment
                // width finds its value.
                for (std::int64_t c = piece.columns.lower; c < piece.columns.upper; ++c)
                    out[static_cast<std::size_t>(o)][static_cast<std::size_t>(c)] =
                        source[static_cast<std::size_t>(c / perSegment)];
            }
        }
        const std::int64_t header = scroll.o.headerRows;
        const std::int64_t lo = stitch.lo(), hi = stitch.hi();
        // Header and footer appear once each, however far the content was scrolled; only the rows
        // from lo to hi grow.
        ASSERT_EQ(layout.height, header + (hi - lo) + scroll.o.footerRows);
        for (std::int64_t o = 0; o < layout.height; ++o) {
            std::vector<std::uint64_t> expected;
            if (o < header)
                expected = scroll.header[static_cast<std::size_t>(o)];
            else if (o < header + (hi - lo))
                expected = scroll.contentRow(firstPosition + lo + (o - header) - header);
            else
                expected = scroll.footer[static_cast<std::size_t>(o - header - (hi - lo))];
            // Segment 0 is left out of the comparison because it holds the side bar, which does
            // not scroll with the content.
            for (std::int64_t c = perSegment; c < width; ++c)
                ASSERT_EQ(out[static_cast<std::size_t>(o)][static_cast<std::size_t>(c)],
                          expected[static_cast<std::size_t>(c / perSegment)])
                    << "output row " << o << ", column " << c;
        }
    }

    const SyntheticScroll& scroll;
    bool throughPixels = false;
    std::int64_t firstPosition;
    Stitch stitch;
    std::map<std::int64_t, std::vector<std::uint64_t>> strips;
    std::vector<LongScreenshotEdges::Edge> reached;
    // The clock, in seconds, only moves when a script advances it, so timing in the stitcher does
    // not depend on how fast the test runs.
    double t = 10;
};

// Scrolls from `from` to `to` in steps of `step` rows, each after a request for it.
void scrollTo(Shell& shell, std::int64_t from, std::int64_t to, std::int64_t step, bool automatic) {
    const Direction d = to >= from ? Direction::down : Direction::up;
    for (std::int64_t at = from; at != to;) {
        // The last step is cut short to land exactly on the target, which is what ends the loop:
        // 900 to 700 by 60 visits 840, 780, 720 and 700. The step must be positive.
        const std::int64_t next = d == Direction::down ? std::min(at + step, to) : std::max(at - step, to);
        shell.t += 0.08;
        // The distance is positive in both directions; the direction is passed separately. The
        // request precedes its frame by 0.04 seconds, so the stitcher knows of the scroll before
        // it sees the result.
        shell.request(d, static_cast<double>(std::abs(next - at)), automatic);
        shell.t += 0.04;
        shell.show(next);
        at = next;
    }
}

TEST(LongScreenshotStitchScripts, SteadyScrollRebuildsTheContent) {
    const SyntheticScroll scroll({});
    Shell shell(scroll, 100);
    scrollTo(shell, 100, 1400, 30, true);
    EXPECT_EQ(shell.stitch.position, 1300);
    // The 40 header rows and 24 footer rows of the 400-row view are found to be fixed, which
    // leaves 336 moving rows. The side bar's 48 columns are recognised in the same way.
    EXPECT_EQ(shell.stitch.movingRows(), (LongScreenshotRowRange{40, 376}));
    EXPECT_EQ(shell.stitch.applied().left, 48);
    EXPECT_FALSE(shell.stitch.lost);
    shell.expectRebuilt();
}

TEST(LongScreenshotStitchScripts, BurstsRebuildTheContent) {
    const SyntheticScroll scroll({});
    Shell shell(scroll, 0);
    // Jumps of 150 rows stop short of the repeating stretch, where only small steps keep enough
    // unambiguous rows in view.
    for (std::int64_t at = 0; at < 1200;) {
        // A jump of 150 leaves 186 of the 336 moving rows in common with the previous frame, and
        // two jumps make up one burst.
        scrollTo(shell, at, at + 300, 150, false);
        at += 300;
        shell.wait(0.5);
    }
    EXPECT_EQ(shell.stitch.position, 1200);
    shell.expectRebuilt();
}

TEST(LongScreenshotStitchScripts, ReversalGrowsUpward) {
    const SyntheticScroll scroll({});
    Shell shell(scroll, 1000);
    scrollTo(shell, 1000, 1300, 40, true);
    shell.wait(0.6);
    scrollTo(shell, 1300, 500, 40, false);
    EXPECT_EQ(shell.stitch.position, -500);
    ASSERT_TRUE(shell.stitch.stripsAbove);
    // The topmost content row is the first moving row, 40, of the frame at position -500, which
    // gives -460. The earlier trip down to 1300 must not shift this.
    EXPECT_EQ(shell.stitch.lo(), -500 + 40);
    shell.expectRebuilt();
}

TEST(LongScreenshotStitchScripts, LostThenRecovered) {
    const SyntheticScroll scroll({});
    SyntheticScroll::Options other;
    other.seed = 7;
    const SyntheticScroll unrelated(other);
    Shell shell(scroll, 100);
    scrollTo(shell, 100, 400, 30, false);
    // Frames that match nothing while a manual scroll is under way: adrift, then lost.
    shell.t += 0.05;
    // The request makes it plausible that the content has moved, so the frames that follow cannot
    // be taken for a page at rest.
    shell.request(Direction::down, 400, false);
    for (int i = 0; i < 5; ++i) {
        shell.t += 0.1;
        shell.showFrame(unrelated.frame(500 + 10 * i));
    }
    EXPECT_EQ(shell.stitch.lost, Direction::down);
    // The content shows again, a little further down.
    shell.t += 0.1;
    // Only 40 rows past the last frame that matched, at 400, so it still overlaps what is known.
    // The stitcher must resume at position 340, which apply checks if rows are delivered.
    shell.show(440);
    EXPECT_FALSE(shell.stitch.lost);
    scrollTo(shell, 440, 800, 30, false);
    shell.expectRebuilt();
}

TEST(LongScreenshotStitchScripts, ClampedAtTheEnd) {
    SyntheticScroll::Options o;
    o.contentRows = 1200;
    const SyntheticScroll scroll(o);
    Shell shell(scroll, 0);
    scrollTo(shell, 0, scroll.maxPosition(), 40, true);
    // The content stops; requests keep coming and the frames stay the same.
    for (int i = 0; i < 30 && !shell.stitch.reachedEnd; ++i) {
        shell.t += 0.1;
        shell.request(Direction::down, 40, true);
        shell.t += 0.05;
        shell.show(scroll.maxPosition());
    }
    EXPECT_TRUE(shell.stitch.reachedEnd);
    EXPECT_TRUE(shell.stitch.isAtEnd());
    ASSERT_FALSE(shell.reached.empty());
    EXPECT_EQ(shell.reached.back(), LongScreenshotEdges::Edge::end);
    shell.expectRebuilt();
}

TEST(LongScreenshotStitchScripts, LimitReachedStopsGrowth) {
    const SyntheticScroll scroll({});
    Shell shell(scroll, 0, 1000);
    // Without the limit the 400-row view scrolled by 1200 would give 1600 rows. The script runs on
    // well past the limit to show that later frames add nothing.
    scrollTo(shell, 0, 1200, 50, true);
    EXPECT_TRUE(shell.stitch.reachedLimit);
    EXPECT_EQ(shell.stitch.imageRows(), 1000);
    shell.expectRebuilt();
}

TEST(LongScreenshotStitchScripts, BgraFramesThroughTheRowReducer) {
    const SyntheticScroll scroll({});
    const auto g = geometryFor(scroll);
    const auto first = testing::RowReducer::reduce(testing::render(scroll, 100), g.bandRows, g.matchedColumns);
    ASSERT_TRUE(first);
    Shell shell(scroll, 100);
    // Set before any further frame is shown, so that these all come from drawn pixels. The strips
    // still store the generator's rows, so the pixels affect only the matching and the final
    // comparison stays exact.
    shell.throughPixels = true;
    // Start over from the reduced first frame.
    shell.stitch = Stitch(g, *first, std::nullopt, std::nullopt);
    scrollTo(shell, 100, 900, 45, true);
    shell.wait(0.2);
    scrollTo(shell, 900, 700, 60, false);
    // Down 800 rows and back up 200 leaves the position at 600, while the rows already collected
    // below stay part of the image.
    EXPECT_EQ(shell.stitch.position, 600);
    EXPECT_EQ(shell.stitch.movingRows(), (LongScreenshotRowRange{40, 376}));
    shell.expectRebuilt();
}

}  // namespace
}  // namespace qel
