/*
 * Checks how dragging a handle changes an annotation, with results worked out from simple
 * coordinates. The form of resized with two flags applies the constrain and center modifiers and
 * standardizes boxes, while the plain three-argument form makes a simpler edit and can keep values
 * as stored. Each shape kind reads the same handle in its own way: boxes move edges, lines move
 * ends or bend, steps grow a tail, texts change width and freehand strokes stay put. The handle
 * lists offered to the user are checked beside the drags they start.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Capture/AnnotationResize.h"

namespace qel {
namespace {

using H = AnnotationHandle;
using S = AnnotationShape;

// Shapes built here all carry the same default id, so whole annotations can be compared with ==
// after a resize.
Annotation annotated(S::Value shape, AnnotationStyle style = {}) { return {uuid::Uuid{}, {std::move(shape)}, style}; }

// Only for box-like shapes, since the optional rectangle is dereferenced unchecked.
Rect rectOf(const Annotation& a) { return *a.shape.boxRect(); }

// A constrained corner takes the longer of the two distances from its anchor as the square's side.
// For top-left at (90, 10) the anchor is (100, 50), the distances are 10 and 40, and the result is
// 40 by 40 at (60, 10). When centered the box's middle (50, 25) is the anchor: dragging the right
// edge to 110 gives a half width of 60, a width of 120 and, at the 2:1 aspect, a height of 60.
TEST(AnnotationResize, BoxDragsByFlags) {
    struct Case {
        const char* name;
        H handle;
        Point to;
        bool constrained;
        bool centered;
        Rect expected;
    };
    const Rect box(0, 0, 100, 50);
    const Case cases[] = {
        {"edge drag follows the pointer", H::bottomRight, {130, 20}, false, false, Rect(0, 0, 130, 20)},
        {"a drag past the opposite corner flips", H::bottomRight, {-20, 70}, false, false, Rect(-20, 0, 20, 70)},
        {"constrained corner makes a square", H::bottomRight, {130, 20}, true, false, Rect(0, 0, 130, 130)},
        {"the square opens towards the pointer", H::bottomRight, {-20, 70}, true, false, Rect(-70, 0, 70, 70)},
        {"top-left square anchors bottom-right", H::topLeft, {90, 10}, true, false, Rect(60, 10, 40, 40)},
        {"centered constrained edge keeps the aspect", H::right, {110, 25}, true, true, Rect(-10, -5, 120, 60)},
        {"uncentered constrained edge keeps no aspect", H::right, {110, 25}, true, false, Rect(0, 0, 110, 50)},
        {"centered corner is symmetric", H::bottomRight, {60, 45}, false, true, Rect(40, 5, 20, 40)},
        {"centered constrained corner is a square", H::topLeft, {40, 5}, true, true, Rect(30, 5, 40, 40)},
        {"corner grip leaves the box", H::cornerRadius, {7, 7}, true, true, box},
        {"start drives no edge", H::start, {7, 7}, false, false, box},
    };
    for (const Case& c : cases) {
        const Annotation out = resized(annotated(S::Rectangle{box}), c.handle, c.to, c.constrained, c.centered);
        EXPECT_TRUE(sameStoredForm(rectOf(out), c.expected)) << c.name << ": " << rectOf(out).origin.x << ","
                                                       << rectOf(out).origin.y << " " << rectOf(out).size.width << "x"
                                                       << rectOf(out).size.height;
    }

    // A flat box: the divisor is at least 1.
    const Annotation flat = resized(annotated(S::Ellipse{Rect(0, 10, 40, 0)}), H::top, {20, 5}, true, true);
    // The top edge moves 5 from the centre line, so the height becomes 10. Dividing by 1 in place
    // of the zero height scales the width by 10, from 40 to 400 around x = 20.
    EXPECT_TRUE(sameStoredForm(rectOf(flat), Rect(-180, 5, 400, 10)));
    // A stored negative size comes back standardized; the kind is kept.
    const Annotation stored = resized(annotated(S::Mosaic{Rect(100, 50, -100, -50)}), H::cornerRadius, {}, false, false);
    ASSERT_TRUE(stored.shape.as<S::Mosaic>());
    EXPECT_TRUE(sameStoredForm(rectOf(stored), box));
    // The plain form leaves the stored value alone for the corner grip.
    EXPECT_TRUE(sameStoredForm(rectOf(resized(annotated(S::Spotlight{Rect(100, 50, -100, -50)}), H::cornerRadius, {})), Rect(100, 50, -100, -50)));
}

// The user drags a point on the curve, while the stored bend is the control point of a quadratic
// curve. The handle is at the curve's middle, so the control point is twice the handle minus the
// chord's midpoint: 2 * (50, 20) - (50, 0) = (50, 40).
TEST(AnnotationResize, LinesBendStraightenAndSnap) {
    const Annotation straight = annotated(S::Arrow{{0, 0}, {100, 0}, std::nullopt});
    // A handle only 3 off the chord counts as straight, so the bend is dropped and not stored as a
    // tiny curve.
    EXPECT_FALSE(resized(straight, H::bend, {50, 3}, false, false).shape.as<S::Arrow>()->bend);
    const Annotation bent = resized(straight, H::bend, {50, 20}, false, false);
    EXPECT_EQ(bent.shape.as<S::Arrow>()->bend, (Point{50, 40}));
    EXPECT_EQ(curveBendHandlePoint(bent), (Point{50, 20}));
    EXPECT_EQ(curveBendHandlePoint(straight), (Point{50, 0}));

    // Moving one end by 20 shifts the chord's midpoint by 10, and the control point shifts with
    // it, from 50 to 60. This keeps the curve's height over the chord.
    const auto moved = *resized(bent, H::start, {20, 0}, false, false).shape.as<S::Arrow>();
    EXPECT_EQ(moved.from, (Point{20, 0}));
    EXPECT_EQ(moved.bend, (Point{60, 40}));
    const auto end = *resized(bent, H::end, {80, 0}, false, false).shape.as<S::Arrow>();
    EXPECT_EQ(end.to, (Point{80, 0}));
    EXPECT_EQ(end.bend, (Point{40, 40}));

    const Annotation line = annotated(S::Line{{0, 0}, {100, 0}, std::nullopt});
    // The drag points about 21.8 degrees off horizontal and snaps to 0, but its length, the root
    // of 10 * 10 + 4 * 4, is kept.
    const auto snapped = *resized(line, H::end, {10, 4}, true, false).shape.as<S::Line>();
    EXPECT_NEAR(snapped.to.x, std::sqrt(116.0), 1e-12);
    EXPECT_NEAR(snapped.to.y, 0, 1e-12);
    EXPECT_FALSE(snapped.bend);
    // The plain form moves the end and keeps the stored bend.
    const auto plain = *resized(bent, H::bend, {3, 3}).shape.as<S::Arrow>();
    EXPECT_EQ(plain.to, (Point{3, 3}));
    EXPECT_EQ(plain.bend, (Point{50, 40}));
}

// The badge's radius is 14. A tail end released at 15 from the centre is too close and leaves no
// tail, while 17 makes one. With no tail yet, the handle is offered at (22, 0), 8 beyond the rim.
TEST(AnnotationResize, StepTailsAndTexts) {
    AnnotationStyle style;
    style.stroke = AnnotationStroke(0.3);  // D = 28
    const Annotation badge = annotated(S::Step{{0, 0}, std::nullopt}, style);
    EXPECT_FALSE(resized(badge, H::end, {15, 0}, false, false).shape.as<S::Step>()->tip);
    EXPECT_EQ(resized(badge, H::end, {17, 0}, false, false).shape.as<S::Step>()->tip, (Point{17, 0}));
    EXPECT_EQ(resized(badge, H::start, {5, 5}, false, false).shape.as<S::Step>()->center, (Point{5, 5}));
    EXPECT_EQ(interactiveHandles(badge), (HandleList{{H::end, {22, 0}}}));
    EXPECT_TRUE(resized(badge, H::end, {50, 50}).shape == badge.shape);  // plain: no tail to drag

    AnnotationStyle auto13;
    auto13.fontSize = 10;
    const Annotation text = annotated(S::Text{"hi", Rect(0, 0, 50, 20)}, auto13);
    // Text height cannot be dragged, so a vertical handle changes nothing and only the side
    // handles are offered.
    EXPECT_TRUE(resized(text, H::bottom, {0, 90}, false, false) == text);
    const Annotation widened = resized(text, H::right, {80, 10}, false, false);
    // Dragging a side switches the text to a fixed width, which records that the width was chosen
    // by hand.
    EXPECT_TRUE(widened.style.fixedWidth);
    EXPECT_TRUE(sameStoredForm(widened.shape.as<S::Text>()->frame, Rect(0, 0, 80, 20)));
    EXPECT_EQ(interactiveHandles(text), (HandleList{{H::right, {50, 10}}, {H::left, {0, 10}}}));

    // The bend handle moves no edge of a text, yet the width of 5 is still raised to the minimum,
    // 20 here. The corner grip returns before that step and leaves even a too narrow text as it
    // was.
    AnnotationStyle fixed = auto13;
    fixed.fixedWidth = true;
    const Annotation narrow = annotated(S::Text{"hi", Rect(0, 0, 5, 20)}, fixed);
    EXPECT_DOUBLE_EQ(resized(narrow, H::bend, {}, false, false).shape.as<S::Text>()->frame.size.width, 20);
    EXPECT_TRUE(resized(narrow, H::cornerRadius, {}, false, false) == narrow);
}

// Both forms of resized must return a pen stroke unchanged for handles of each sort, and none are
// offered for it.
TEST(AnnotationResize, FreehandStaysAndHandlesPerKind) {
    const Annotation pen = annotated(S::Pen{{{0, 0}, {5, 5}}});
    for (H h : {H::topLeft, H::bottom, H::start, H::end, H::bend, H::cornerRadius}) {
        EXPECT_TRUE(resized(pen, h, {9, 9}, true, true) == pen);
        EXPECT_TRUE(resized(pen, h, {9, 9}) == pen);
    }
    EXPECT_TRUE(interactiveHandles(pen).empty());
    const Annotation line = annotated(S::Line{{0, 0}, {10, 0}, Point{5, 10}});
    // The bend handle is halfway between the chord's midpoint (5, 0) and the control point (5,
    // 10), which is where the curve passes.
    EXPECT_EQ(interactiveHandles(line), (HandleList{{H::start, {0, 0}}, {H::end, {10, 0}}, {H::bend, {5, 5}}}));
    // The stored rectangle has negative sizes, but its handles come from the standardized one, so
    // top-left is really at the top left.
    EXPECT_EQ(interactiveHandles(annotated(S::Rectangle{Rect(10, 10, -10, -10)})), boxHandles(Rect(0, 0, 10, 10)));
    EXPECT_FALSE(curveBendHandlePoint(pen));
}

}  // namespace
}  // namespace qel
