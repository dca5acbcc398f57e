/*
 * Exercises the set of picked paragraph indices and its anchor through clicks, marquee drags,
 * select-all and filtering, then checks how picks narrow what is read and survive a new
 * recognition. Picks are plain indices into a layout, so callers pass in what is available now,
 * and revalidation needs both the old and the new layout to translate them. The steps of a test
 * build on the state left by the steps before.
 */
#include <gtest/gtest.h>

#include "CaptureText/CaptureTextPicks.h"

namespace qel {
namespace {

using Click = CaptureTextPicks::Click;

// Paragraph i covers y from 20i to 20i + 10, so neighbours never touch and an overlap can only
// come from the new boxes a test supplies.
CaptureTextLayout sixParagraphs() {
    std::vector<CaptureTextParagraph> ps;
    for (int i = 0; i < 6; ++i) ps.emplace_back(std::vector<std::pair<std::string, Rect>>{{"p" + std::to_string(i), Rect(0, i * 20.0, 100, 10)}});
    return CaptureTextLayout(std::move(ps));
}

TEST(CaptureTextPicks, Clicks) {
    const CaptureTextLayout layout = sixParagraphs();
    const std::set<std::size_t> available{0, 1, 2, 4, 5};
    CaptureTextPicks picks;
    // Index 3 is in the layout but not available, so no kind of click may change the picks or the
    // anchor.
    for (Click c : {Click::only, Click::toggle, Click::extend}) picks.click(3, c, layout, available);
    EXPECT_EQ(picks, CaptureTextPicks{});

    picks.click(1, Click::toggle, layout, available);
    picks.click(1, Click::toggle, layout, available);
    EXPECT_TRUE(picks.picked.empty());
    EXPECT_EQ(picks.anchor, 1u);

    picks.click(5, Click::only, layout, available);
    picks.click(0, Click::toggle, layout, available);
    // With the anchor back at 5 the extend runs backwards to 2. The range replaces the earlier
    // picks, so 0 goes, and it skips unavailable 3.
    picks.anchor = 5;
    picks.click(2, Click::extend, layout, available);
    EXPECT_EQ(picks.picked, (std::set<std::size_t>{2, 4, 5}));
    EXPECT_EQ(picks.anchor, 5u);

    picks.anchor = 9;  // beyond the layout: acts as a plain click
    picks.click(1, Click::extend, layout, available);
    EXPECT_EQ(picks.picked, std::set<std::size_t>{1});
    EXPECT_EQ(picks.anchor, 1u);
}

TEST(CaptureTextPicks, MarqueeSelectAllAndFilter) {
    CaptureTextPicks base;
    base.picked = {0};
    base.anchor = 0;
    const std::set<std::size_t> available{0, 1, 2, 3};
    EXPECT_EQ(CaptureTextPicks::marquee({}, base, false, available), CaptureTextPicks{});
    EXPECT_EQ(CaptureTextPicks::marquee({}, base, true, available), base);
    // 7 is not available and is dropped. Adding keeps the base anchor 0, while a fresh marquee
    // anchors on its lowest hit, 2.
    const auto added = CaptureTextPicks::marquee({3, 2, 7}, base, true, available);
    EXPECT_EQ(added.picked, (std::set<std::size_t>{0, 2, 3}));
    EXPECT_EQ(added.anchor, 0u);
    EXPECT_EQ(CaptureTextPicks::marquee({3, 2}, base, false, available).anchor, 2u);

    CaptureTextPicks all;
    all.selectAll({});
    EXPECT_EQ(all, CaptureTextPicks{});
    all.selectAll({4, 2});
    EXPECT_EQ(all.anchor, 2u);
    // The anchor 2 is filtered out and becomes empty rather than moving to the remaining pick 4.
    const auto f = all.filtered({4});
    EXPECT_EQ(f.picked, std::set<std::size_t>{4});
    EXPECT_EQ(f.anchor, std::nullopt);
}

TEST(CaptureTextPicks, ReadingScopeAndANewRecognition) {
    CaptureTextPicks none;
    EXPECT_EQ(none.reading({3, 1, 2}), (std::vector<std::size_t>{3, 1, 2}));
    EXPECT_EQ(none.scope({3, 1, 2}), (CaptureTextScope{CaptureTextScope::Kind::all, 3}));
    CaptureTextPicks some;
    some.picked = {4, 1};
    some.anchor = 4;
    EXPECT_EQ(some.reading({0, 1, 2, 3, 4}), (std::vector<std::size_t>{1, 4}));
    // The scope counts both picks, although only 1 is among the indices passed in.
    EXPECT_EQ(some.scope({0, 1}), (CaptureTextScope{CaptureTextScope::Kind::picked, 2}));

    const CaptureTextLayout before = sixParagraphs();
    std::vector<CaptureTextParagraph> moved;
    moved.emplace_back(std::vector<std::pair<std::string, Rect>>{{"p4", Rect(5, 85, 100, 10)}});    // shifted, overlapping
    moved.emplace_back(std::vector<std::pair<std::string, Rect>>{{"p1", Rect(0, 500, 100, 10)}});   // moved clear away
    moved.emplace_back(std::vector<std::pair<std::string, Rect>>{{"p4", Rect(0, 80, 100, 10)}});    // a better overlap
    // Old p4 overlaps new box 0 by 95 x 5 and new box 2 completely, so the pick and the anchor go
    // to 2.
    const auto carried = some.revalidated(before, CaptureTextLayout(std::move(moved)), {0, 1, 2});
    EXPECT_EQ(carried.picked, std::set<std::size_t>{2});
    EXPECT_EQ(carried.anchor, 2u);
}

TEST(CaptureTextPicks, ANewBoxThatOnlyTouchesTheOldOneDropsThePick) {
    CaptureTextPicks picks;
    picks.picked = {1};
    picks.anchor = 1;
    const CaptureTextLayout before = sixParagraphs();  // p1 at (0, 20, 100, 10)
    struct Case {
        const char* name;
        Rect box;
        bool kept;
    };
    // The old box ends at x 100 and y 30. A shared edge or corner has no area and loses the pick;
    // starting at 29.5 leaves half a unit and keeps it.
    const Case cases[] = {
        {"below, sharing the bottom edge", Rect(0, 30, 100, 10), false},
        {"right, sharing the right edge", Rect(100, 20, 50, 10), false},
        {"at a corner", Rect(100, 30, 10, 10), false},
        {"a sliver of overlap", Rect(0, 29.5, 100, 10), true},
    };
    for (const Case& c : cases) {
        const CaptureTextLayout after({CaptureTextParagraph({{"p1", c.box}})});
        const CaptureTextPicks carried = picks.revalidated(before, after, {0});
        EXPECT_EQ(carried.picked.size(), c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(carried.anchor.has_value(), c.kept) << c.name;
    }
}

TEST(CaptureTextScope, BridgeReportsAScreenshotAsAll) {
    using K = CaptureTextScope::Kind;
    EXPECT_EQ((CaptureTextScope{K::picked, 2}.bridge()), CaptureTextRunEvent::Scope::picked);
    EXPECT_EQ((CaptureTextScope{K::all, 2}.bridge()), CaptureTextRunEvent::Scope::all);
    EXPECT_EQ((CaptureTextScope{K::screenshot, 0}.bridge()), CaptureTextRunEvent::Scope::all);
}

}  // namespace
}  // namespace qel
