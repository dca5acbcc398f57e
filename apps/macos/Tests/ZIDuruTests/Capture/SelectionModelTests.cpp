/*
 * Covers the geometry of the capture selection. A press is first turned into a drag that creates,
 * resizes or moves; the drag and the current pointer then give a rectangle, which is snapped to
 * device pixels and kept within the bounds. Keyboard-style steps, the loupe position and the
 * aspect presets work on the same bounds and scale. The expected values are exact, so a change in
 * rounding or in the order of clamping shows up here.
 */
#include <gtest/gtest.h>

#include "Capture/CaptureTestSupport.h"
#include "Capture/SelectionModel.h"

namespace qel {
namespace {

using SH = SelectionHandle;
using Drag = SelectionDrag;

using capture_test::show;

// One display at scale 1, so a device pixel is one point and the bounds end at 1000 both ways.
const SelectionModel kOne({1000, 1000}, 1);

TEST(SelectionModel, PressesStartTheRightDrag) {
    // The limit of 4 is exclusive: 3.9 is still a click, 4 is a drag.
    EXPECT_TRUE(SelectionModel::isClick({0, 0}, {3.9, 0}));
    EXPECT_FALSE(SelectionModel::isClick({0, 0}, {0, 4}));

    const Rect sel(100, 100, 200, 100);
    struct Case {
        const char* name;
        Point at;
        Rect selection;
        Drag expected;
    };
    // The selection spans x 100 to 300 and y 100 to 200. A press 5 outside two edges still takes
    // their corner, while one 10 outside starts a new selection.
    const Case cases[] = {
        {"near the left handle", {98, 150}, sel, Drag::resize(SH::left, sel)},
        {"on the left edge away from handles", {97, 120}, sel, Drag::resize(SH::left, sel)},
        {"near the bottom edge right of centre", {250, 204}, sel, Drag::resize(SH::bottom, sel)},
        {"outside corner within reach of two edges", {305, 95}, sel, Drag::resize(SH::topRight, sel)},
        {"inside", {200, 150}, sel, Drag::move({200, 150}, sel)},
        {"outside the grown selection", {90, 150}, sel, Drag::create({90, 150})},
        {"tiny selection: four handles tie, top first", {4, 4}, Rect(0, 0, 8, 8), Drag::resize(SH::top, Rect(0, 0, 8, 8))},
    };
    for (const Case& c : cases) EXPECT_EQ(kOne.drag(c.at, c.selection), c.expected) << c.name;
    // A press outside the bounds is first brought to the nearest point inside.
    EXPECT_EQ(kOne.drag({-50, 2000}, std::nullopt), Drag::create({0, 1000}));
}

TEST(SelectionModel, DragsSnapAndStayInBounds) {
    const SelectionModel two({1000, 1000}, 2);
    const SelectionModel mixed(Rect(0, 0, 2000, 1000),
                               {SelectionModel::Display(Rect(0, 0, 1000, 1000), 1), SelectionModel::Display(Rect(1000, 0, 1000, 1000), 2)});
    const Rect sel(100, 100, 200, 100);
    struct Case {
        const char* name;
        const SelectionModel& model;
        Drag drag;
        Point to;
        Rect expected;
    };
    // Points round to the nearest device pixel. Across both displays the step is 0.5, so 900.3
    // becomes 900.5 and 1100.6 becomes 1100.5; on the coarse display 20.6 becomes 21. A click
    // still gives one device pixel, 0.5 at scale 2, and at the far corner it extends back inside.
    const Case cases[] = {
        {"create up and left", kOne, Drag::create({10, 10}), {5, 5}, Rect(5, 5, 5, 5)},
        {"a click is one device pixel", two, Drag::create({10, 10}), {10, 10}, Rect(10, 10, 0.5, 0.5)},
        {"a click in the far corner grows back", two, Drag::create({1000, 1000}), {1000, 1000}, Rect(999.5, 999.5, 0.5, 0.5)},
        {"right handle dragged past the left edge", kOne, Drag::resize(SH::right, sel), {50, 500}, Rect(50, 100, 50, 100)},
        {"top handle keeps x", kOne, Drag::resize(SH::top, sel), {0, 300}, Rect(100, 200, 200, 100)},
        {"moving stops at the bounds", kOne, Drag::move({150, 150}, sel), {2000, 150}, Rect(800, 100, 200, 100)},
        {"across displays snaps to the finer grid", mixed, Drag::create({900.3, 10.2}), {1100.6, 20.7}, Rect(900.5, 10, 200, 10.5)},
        {"on the coarse display only", mixed, Drag::create({10.3, 10.2}), {20.6, 20.7}, Rect(10, 10, 11, 11)},
    };
    for (const Case& c : cases) {
        const Rect r = c.model.rect(c.drag, c.to, false);
        EXPECT_TRUE(sameStoredForm(r, c.expected)) << c.name << ": " << show(r);
    }
    // The square follows the larger distance and shrinks to the room on its side.
    EXPECT_TRUE(sameStoredForm(kOne.rect(Drag::create({900, 100}), {990, 120}, true), Rect(900, 100, 90, 90)));
    // The pointer is 250 to the right, but 1000 - 950 = 50 points remain, so both sides become 50.
    EXPECT_TRUE(sameStoredForm(kOne.rect(Drag::create({950, 100}), {1200, 120}, true), Rect(950, 100, 50, 50)));
    EXPECT_TRUE(sameStoredForm(kOne.rect(Drag::create({100, 100}), {40, 90}, true), Rect(40, 40, 60, 60)));
}

TEST(SelectionModel, SettleNudgeStepAndLoupe) {
    // A rectangle wholly past the right edge is held to a strip one pixel wide inside the bounds.
    EXPECT_TRUE(sameStoredForm(kOne.settled(Rect(1200, 10, 50, 50)), Rect(999, 10, 1, 50)));
    // The left part is cut away, leaving 0 to 15. In y, 10.4 rounds to 10 and the bottom, 30.6, to
    // 31, which gives a height of 21.
    EXPECT_TRUE(sameStoredForm(kOne.settled(Rect(-5, 10.4, 20, 20.2)), Rect(0, 10, 15, 21)));
    // Nudging moves without resizing. A rectangle wider than the bounds is held at 1000 - 1200 =
    // -200, its right edge on the bounds.
    EXPECT_TRUE(sameStoredForm(kOne.nudged(Rect(0, 0, 1200, 100), 5, 5), Rect(-200, 5, 1200, 100)));
    EXPECT_TRUE(sameStoredForm(kOne.nudged(Rect(10, 10, 10, 10), -20, 0.6), Rect(0, 11, 10, 10)));

    const Rect sel(100, 100, 200, 100);
    // The leading edges move while the right and bottom edges stay at 300 and 200. The left edge
    // stops one pixel short, at 299.
    EXPECT_TRUE(sameStoredForm(kOne.resizedLeading(sel, 1000, 0), Rect(299, 100, 1, 100)));
    EXPECT_TRUE(sameStoredForm(kOne.resizedLeading(sel, -500, -10), Rect(0, 90, 300, 110)));
    // Here the leading edges stay instead: the width stops at 1 and the height at 1000 - 100 =
    // 900.
    EXPECT_TRUE(sameStoredForm(kOne.resized(sel, -1000, 5000), Rect(100, 100, 1, 900)));
    EXPECT_TRUE(sameStoredForm(kOne.resized(sel, 10, -10), Rect(100, 100, 210, 90)));

    // On a resize the loupe sits on the dragged edge, not under the pointer: x is held at 300
    // while y follows. A corner fixes both, and a move uses the pointer kept within the bounds.
    EXPECT_EQ(kOne.loupePoint(Drag::resize(SH::right, sel), sel, {310, 120}), (Point{300, 120}));
    EXPECT_EQ(kOne.loupePoint(Drag::resize(SH::bottomLeft, sel), sel, {95, 210}), (Point{100, 200}));
    EXPECT_EQ(kOne.loupePoint(Drag::move({0, 0}, sel), sel, {-10, 5}), (Point{0, 5}));

    // A zero-size rectangle takes the scale of the display under it.
    const SelectionModel mixed(Rect(0, 0, 2000, 1000),
                               {SelectionModel::Display(Rect(0, 0, 1000, 1000), 1), SelectionModel::Display(Rect(1000, 0, 1000, 1000), 3)});
    EXPECT_EQ(mixed.scaleOf(Rect(10, 10, 0, 0)), 1);
    EXPECT_EQ(mixed.scaleOf(Rect(1500, 10, 0, 0)), 3);
    // No display lies under this point, and the result is 3, the finer of the two scales.
    EXPECT_EQ(mixed.scaleOf(Rect(5000, 10, 0, 0)), 3);
    // Without displays, or with a negative scale as on the next line, the scale falls back to 1.
    EXPECT_EQ(SelectionModel(Rect(0, 0, 10, 10), {}).scale, 1);
    EXPECT_EQ(SelectionModel::Display(Rect(), -2).scale, 1);
}

TEST(SelectionModel, ConstrainedCentredAndAspectDrags) {
    const Rect sel(100, 100, 200, 100);
    struct Case {
        const char* name;
        Drag drag;
        Point to;
        bool constrained;
        bool centered;
        std::optional<double> aspect;
        Rect expected;
    };
    // With a ratio, a centred drag over 32 gives half sides of 32 and 16, hence 64 x 32. A drag
    // over 1 would give a half height of 0.5, which is raised to 1, and the width follows to 4.
    // For the top left corner, 300 across needs a height of 150, more than the 110 dragged, so the
    // top goes to 200 - 150 = 50. The centred corner has 200 points of room to the left of its
    // centre, which limits it to 400 x 200.
    const Case cases[] = {
        {"centred ratio follows the horizontal distance", Drag::create({500, 500}), {532, 900}, false, true, 2.0,
         Rect(468, 484, 64, 32)},
        {"centred ratio keeps a half height of 1", Drag::create({500, 500}), {501, 500}, false, true, 2.0, Rect(498, 499, 4, 2)},
        {"centred without ratio is cut to the room", Drag::create({10, 500}), {200, 600}, false, true, std::nullopt,
         Rect(0, 400, 20, 200)},
        {"constrained is a square", Drag::create({0, 0}), {30, 10}, true, false, std::nullopt, Rect(0, 0, 30, 30)},
        {"the square grows to the left", Drag::create({100, 100}), {70, 110}, true, false, std::nullopt, Rect(70, 100, 30, 30)},
        {"the ratio is cut to the room", Drag::create({990, 0}), {1200, 50}, false, false, 1.0, Rect(990, 0, 10, 10)},
        {"an edge resize ignores the ratio", Drag::resize(SH::right, sel), {400, 900}, true, false, 2.0, Rect(100, 100, 300, 100)},
        {"a corner resize holds the opposite corner", Drag::resize(SH::topLeft, sel), {0, 90}, false, false, 2.0,
         Rect(0, 50, 300, 150)},
        {"a centred corner resize keeps the centre", Drag::resize(SH::bottomRight, sel), {700, 460}, false, true, 2.0,
         Rect(0, 50, 400, 200)},
        {"a centred edge resize without ratio", Drag::resize(SH::top, sel), {0, 140}, false, true, std::nullopt,
         Rect(100, 140, 200, 20)},
        {"moving ignores the flags", Drag::move({150, 150}, sel), {160, 150}, true, true, 2.0, Rect(110, 100, 200, 100)},
    };
    for (const Case& c : cases) {
        const Rect r = kOne.rect(c.drag, c.to, c.constrained, c.centered, c.aspect);
        EXPECT_TRUE(sameStoredForm(r, c.expected)) << c.name << ": " << show(r);
    }
}

TEST(SelectionModel, AspectPresets) {
    // The width is kept and the height becomes 320 x 9 / 16 = 180. Centred on y 50 it would start
    // at -40, so it is moved down to 0.
    EXPECT_TRUE(sameStoredForm(kOne.applyingAspectPreset(SelectionAspectPreset::r16x9, Rect(0, 0, 320, 100)), Rect(0, 0, 320, 180)));
    const SelectionModel wide({1000, 500}, 1);
    // The square is 400 a side, within the height of 500. Centred on x 1000 it would run to 1200,
    // so it slides back to start at 600.
    EXPECT_TRUE(sameStoredForm(wide.applyingAspectPreset(SelectionAspectPreset::r1x1, Rect(0, 0, 2000, 100)), Rect(600, 0, 400, 400)));
    // The free preset returns the rectangle as given, even where it lies outside the bounds.
    EXPECT_TRUE(sameStoredForm(kOne.applyingAspectPreset(SelectionAspectPreset::free, Rect(-50, 0, 2000, 5)), Rect(-50, 0, 2000, 5)));
    // With room on both sides the centre holds: y 450 minus half of 160 is 370.
    EXPECT_TRUE(sameStoredForm(kOne.applyingAspectPreset(SelectionAspectPreset::r9x16, Rect(400, 400, 90, 100)), Rect(400, 370, 90, 160)));
}

}  // namespace
}  // namespace qel
