/*
 * Checks where the annotation toolbar, its style bar, the long screenshot strip and the automatic
 * scroll point are placed. The y axis grows downwards, and the expected rectangles are worked out
 * by hand from the sizes and gaps passed in. For the toolbar, a placement also reports the side
 * and slide it used; handing that back as the held anchor makes the choice stable while the
 * selection changes. The long screenshot tests reuse the same two bar sizes but add the strip as
 * something to keep clear of.
 */
#include <gtest/gtest.h>

#include "Capture/AnnotationToolbarLayout.h"
#include "Capture/LongScreenshotChromeLayout.h"

namespace qel {
namespace {

using namespace AnnotationToolbarLayout;
using Side = Anchor::Side;
using Slide = Anchor::Slide;

constexpr Size kToolbar{300, 40};
constexpr Size kStyleBar{200, 30};

// The last three numbers are the gap from selection to toolbar (10), the gap between the two bars
// (6) and the margin to the outer bounds (8).
Placement place(const Rect& beside, const Rect& within, KeepClear keepClear = {}, std::optional<Anchor> holding = std::nullopt) {
    return frames(kToolbar, kStyleBar, beside, within, keepClear, holding, 10, 6, 8);
}

Placement expected(Rect toolbar, Rect styleBar, Side side, std::optional<Slide> slide = std::nullopt) {
    return {toolbar, styleBar, {side, slide}};
}

TEST(AnnotationToolbarLayout, SidesInOrder) {
    const Rect w(0, 0, 1000, 800);
    struct Case {
        const char* name;
        Rect beside;
        KeepClear keepClear;
        std::optional<Anchor> holding;
        Placement expected;
    };
    // In the first case the right edges meet at 600, so x is 600 - 300 = 300; y is 400 + 10 = 410,
    // and the style bar follows at 450 + 6 = 456. In the second the pair would end at 836, past
    // the limit of 792, so it goes above and the style bar moves to the outer side. A held above
    // is kept although below would just fit, ending at 786. In the last case leading would start
    // at -60, which leaves only trailing.
    const Case cases[] = {
        {"below, right-aligned with the selection", Rect(100, 100, 500, 300), {}, std::nullopt,
         expected(Rect(300, 410, 300, 40), Rect(300, 456, 200, 30), Side::below)},
        {"above near the bottom", Rect(100, 400, 500, 350), {}, std::nullopt,
         expected(Rect(300, 350, 300, 40), Rect(300, 314, 200, 30), Side::above)},
        {"raised over the size label", Rect(100, 400, 500, 350), {std::nullopt, Rect(320, 372, 80, 24)}, std::nullopt,
         expected(Rect(300, 320, 300, 40), Rect(300, 284, 200, 30), Side::raised)},
        {"no room on any side goes inside", Rect(100, 50, 500, 700), {}, std::nullopt,
         expected(Rect(300, 700, 300, 40), Rect(300, 664, 200, 30), Side::inside)},
        {"inside moves off the capture bar", Rect(100, 50, 500, 700), {Rect(250, 680, 200, 40), std::nullopt}, std::nullopt,
         expected(Rect(300, 630, 300, 40), Rect(300, 594, 200, 30), Side::inside)},
        {"a held inside stays inside", Rect(100, 100, 500, 300), {}, Anchor{Side::inside, Slide::leading},
         expected(Rect(300, 350, 300, 40), Rect(300, 314, 200, 30), Side::inside)},
        {"a held slide without a bar comes home", Rect(100, 100, 500, 300), {}, Anchor{Side::below, Slide::trailing},
         expected(Rect(300, 410, 300, 40), Rect(300, 456, 200, 30), Side::below)},
        {"a held side that still fits is kept", Rect(100, 400, 300, 300), {}, Anchor{Side::above, std::nullopt},
         expected(Rect(100, 350, 300, 40), Rect(100, 314, 200, 30), Side::above)},
        {"past the capture bar, trailing", Rect(100, 100, 500, 300), {Rect(250, 420, 200, 40), std::nullopt}, std::nullopt,
         expected(Rect(460, 410, 300, 40), Rect(460, 456, 200, 30), Side::below, Slide::trailing)},
    };
    for (const Case& c : cases) EXPECT_EQ(place(c.beside, w, c.keepClear, c.holding), c.expected) << c.name;
}

TEST(AnnotationToolbarLayout, SlidesPreferTheHeldOneThenTheNearer) {
    const Rect w(0, 0, 2000, 800);
    const Rect b(100, 100, 800, 300);  // home columns 600...900
    const KeepClear nearTrailing{Rect(650, 420, 100, 40), std::nullopt};  // zone 640...760
    // Going past the zone to 760 moves the toolbar 160 from home, going before it to 340 moves it
    // 260, so trailing wins unless leading is already held.
    EXPECT_EQ(place(b, w, nearTrailing), expected(Rect(760, 410, 300, 40), Rect(760, 456, 200, 30), Side::below, Slide::trailing));
    EXPECT_EQ(place(b, w, nearTrailing, Anchor{Side::below, Slide::leading}),
              expected(Rect(340, 410, 300, 40), Rect(340, 456, 200, 30), Side::below, Slide::leading));
    const KeepClear nearLeading{Rect(800, 420, 100, 40), std::nullopt};  // zone 790...910
    // Here the distances are turned round: leading moves 110 to 490, while trailing would move 310
    // to 910.
    EXPECT_EQ(place(b, w, nearLeading), expected(Rect(490, 410, 300, 40), Rect(490, 456, 200, 30), Side::below, Slide::leading));
    // A bar that blocks both slides below sends the pair above.
    const KeepClear wide{Rect(0, 420, 2000, 40), std::nullopt};
    EXPECT_EQ(place(b, w, wide).anchor, (Anchor{Side::above, std::nullopt}));
}

TEST(AnnotationToolbarLayout, NarrowRoomSingleBarAndFreePoint) {
    // The toolbar is wider than the room of 300 - 2 * 8 = 284. It then starts at the left margin
    // and runs out on the right, and the style bar starts at the same x.
    const Placement narrow = frames({400, 40}, kStyleBar, Rect(10, 100, 100, 100), Rect(0, 0, 300, 800), {}, std::nullopt, 10, 6, 8);
    EXPECT_EQ(narrow.toolbar.origin.x, 8);
    EXPECT_EQ(narrow.styleBar.origin.x, 8);

    // Without a style bar the placement still has a rectangle for it, of zero size at the
    // toolbar's origin. The held inside is kept although there is room below.
    const Placement single = frames(kToolbar, Rect(100, 100, 500, 300), Rect(0, 0, 1000, 800), {}, Anchor{Side::inside, std::nullopt}, 10, 8);
    EXPECT_EQ(single, expected(Rect(300, 350, 300, 40), Rect(300, 350, 0, 0), Side::inside));

    // A free point gives the toolbar's origin, moved as needed to stay 8 within the bounds: 1000 -
    // 8 - 300 = 692 and 800 - 8 - 40 = 752. No room is left below, so the style bar goes above at
    // 752 - 6 - 30 = 716.
    EXPECT_EQ(frames(kToolbar, kStyleBar, Point{990, 790}, Rect(0, 0, 1000, 800), 6, 8),
              (Pair{Rect(692, 752, 300, 40), Rect(692, 716, 200, 30)}));
    EXPECT_EQ(frames(kToolbar, kStyleBar, Point{-50, 100}, Rect(0, 0, 1000, 800), 6, 8),
              (Pair{Rect(8, 100, 300, 40), Rect(8, 146, 200, 30)}));
}

TEST(LongScreenshotChromeLayout, StripSides) {
    using LongScreenshotChromeLayout::strip;
    // The strip stands 12 to the right of the region, 700 + 12 = 712, and is 200 high although the
    // region has only 150.
    EXPECT_TRUE(strip(Rect(100, 100, 600, 150), Rect(0, 0, 1440, 900)).equalTo(Rect(712, 100, 132, 200)));
    // On the right it would end at 1544, so it goes left: 1200 - 12 - 132 = 1056. Its height is
    // cut to 768 and its top raised to 24, which leaves 8 at the bottom.
    EXPECT_TRUE(strip(Rect(1200, 100, 200, 900), Rect(0, 0, 1440, 800)).equalTo(Rect(1056, 24, 132, 768)));
    // Neither side has room, so the strip lies over the region at the right margin, 1440 - 8 - 132
    // = 1300.
    EXPECT_TRUE(strip(Rect(0, 0, 1440, 100), Rect(0, 0, 1440, 200)).equalTo(Rect(1300, 8, 132, 200)));
    // The results are whole numbers: 112.4 becomes 112, while 10.5 and 300.5 go up to 11 and 301.
    EXPECT_TRUE(strip(Rect(0.4, 10.5, 100, 300.5), Rect(0, 0, 1440, 900)).equalTo(Rect(112, 11, 132, 301)));
}

TEST(LongScreenshotChromeLayout, ChromeKeepsOffTheStrip) {
    using LongScreenshotChromeLayout::frames;
    // In the third case the toolbar's usual place, 300 to 700, would cross the strip, so it starts
    // 10 past the strip's edge at 392. In the last one the space beside the strip cannot hold 300,
    // so the pair drops below the strip's bottom: 300 + 10 = 310.
    const Rect w(0, 0, 1440, 900);
    // Already clear of the strip: the plain layout.
    const Rect b(100, 100, 600, 150);
    const Pair plain = frames(kToolbar, kStyleBar, b, w, {}, Rect(712, 100, 132, 200), 10, 6, 8);
    EXPECT_EQ(plain, (Pair{Rect(400, 260, 300, 40), Rect(400, 306, 200, 30)}));
    // An empty strip blocks nothing. The right-aligned x would be 100 - 300 = -200 and is raised
    // to the margin of 8.
    EXPECT_EQ(frames(kToolbar, kStyleBar, Rect(0, 100, 100, 150), w, {}, Rect(), 10, 6, 8),
              (Pair{Rect(8, 260, 300, 40), Rect(8, 306, 200, 30)}));

    // The band right of a strip on the left.
    EXPECT_EQ(frames({400, 40}, kStyleBar, Rect(400, 100, 300, 150), w, {}, Rect(250, 100, 132, 200), 10, 6, 8),
              (Pair{Rect(392, 260, 400, 40), Rect(392, 306, 200, 30)}));
    // The band is too narrow: below region and strip together.
    EXPECT_EQ(frames(kToolbar, kStyleBar, Rect(0, 100, 100, 150), w, {}, Rect(112, 100, 132, 200), 10, 6, 8),
              (Pair{Rect(8, 310, 300, 40), Rect(8, 356, 200, 30)}));
}

TEST(LongScreenshotChromeLayout, ScrollPointAvoidsObstacles) {
    using LongScreenshotChromeLayout::scrollPoint;
    const Rect r(0, 0, 104, 104);  // search area (2, 2, 100, 100), centre (52, 52)
    struct Case {
        const char* name;
        Rect region;
        std::vector<Rect> avoiding;
        Point expected;
    };
    // The grid points around the centre lie 15 away, and ties go to (52, 37), then (52, 67),
    // before the points at the sides. An obstacle counts as one unit larger, with its far edge
    // excluded: one starting at x 53 covers 52, but one ending at 51 does not. The zero-width
    // obstacle would hit the centre if it were enlarged as well, so it has to be dropped first.
    const Case cases[] = {
        {"free centre", r, {Rect(0, 0, 10, 10)}, {52, 52}},
        {"nearest grid point, first made first", r, {Rect(50, 50, 4, 4)}, {52, 37}},
        {"the next of four equally near", r, {Rect(40, 30, 20, 25)}, {52, 67}},
        {"one point left of an obstacle is covered", r, {Rect(45, 45, 10, 10), Rect(53, 37, 10, 10)}, {52, 67}},
        {"one point right of an obstacle is free", r, {Rect(45, 45, 10, 10), Rect(41, 36, 10, 10)}, {52, 37}},
        {"a zero-width obstacle is ignored", r, {Rect(52, 0, 0, 104)}, {52, 52}},
        {"everything covered: the centre", r, {Rect(-10, -10, 200, 200)}, {52, 52}},
        {"a narrow region is inset by a quarter", Rect(0, 0, 4, 100), {}, {2, 50}},
        {"an empty region answers its centre", Rect(10, 10, 0, 50), {Rect(0, 0, 100, 100)}, {10, 35}},
    };
    for (const Case& c : cases) EXPECT_EQ(scrollPoint(c.region, c.avoiding), c.expected) << c.name;
}

}  // namespace
}  // namespace qel
