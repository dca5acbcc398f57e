/*
 * Checks what a press on the canvas refers to, given the document, the point, the active tool and
 * the selected id. Grips of the selected annotation are tried before any body, and then the tool
 * decides which bodies can be hit. Where none qualifies the press belongs to the canvas, which
 * leaves a drawing tool free to start something new there. Among several hits the later annotation
 * in the document wins, except that the text tool looks for texts first.
 */
#include <gtest/gtest.h>

#include "Capture/CaptureTestSupport.h"
#include "Capture/AnnotationPress.h"

namespace qel {
namespace {

using T = AnnotationPressTarget;
using S = AnnotationShape;

// Wraps a shape with a small numeric id and the default style, so a target can be compared by id.
Annotation make(std::uint8_t id, S::Value shape) { return {capture_test::id(id), {std::move(shape)}, {}}; }

// Annotation 2 lies above 1, but 1 is selected. Its corner grip at (100, 100) answers up to 7
// away, so x = 107 hits for each of the three tools, while a distance of 7.01 misses.
TEST(AnnotationPress, GripsOfTheSelectedAnnotationComeFirst) {
    const AnnotationDocument doc({make(1, S::Rectangle{Rect(0, 0, 100, 100)}), make(2, S::Rectangle{Rect(-50, -50, 60, 60)})});
    for (AnnotationTool tool : {AnnotationTool::pen, AnnotationTool::select, AnnotationTool::text}) {
        EXPECT_EQ(pressTarget(doc, {107, 100}, tool, capture_test::id(1)), T::grip(AnnotationHandle::bottomRight));
    }
    EXPECT_EQ(pressTarget(doc, {105, 105}, AnnotationTool::select, capture_test::id(1)), T::annotation(capture_test::id(1)));  // 7.07 from the grip
    EXPECT_EQ(pressTarget(doc, {100, 107.01}, AnnotationTool::pen, capture_test::id(1)), T::canvas());
    EXPECT_EQ(pressTarget(doc, {10, 10}, AnnotationTool::select, std::nullopt), T::annotation(capture_test::id(2)));  // no grips unselected
}

// A pen stroke may begin on top of an unselected annotation without grabbing it. The second press
// is at the selected line's midpoint and yields the line itself, not a grip.
TEST(AnnotationPress, FreehandToolsReachOnlyTheSelection) {
    const AnnotationDocument doc({make(1, S::Line{{0, 0}, {100, 0}, std::nullopt}), make(2, S::Line{{0, 50}, {100, 50}, std::nullopt})});
    EXPECT_EQ(pressTarget(doc, {50, 50}, AnnotationTool::pen, capture_test::id(1)), T::canvas());
    EXPECT_EQ(pressTarget(doc, {50, 0}, AnnotationTool::pen, capture_test::id(1)), T::annotation(capture_test::id(1)));
}

// The inside of a box counts for the select tool only, so the rectangle tool can draw a new box
// within an old one.
TEST(AnnotationPress, BoxesInsidesAndTheSelectTool) {
    const AnnotationDocument doc({make(1, S::Rectangle{Rect(0, 0, 200, 200)})});
    EXPECT_EQ(pressTarget(doc, {100, 100}, AnnotationTool::rectangle, std::nullopt), T::canvas());
    EXPECT_EQ(pressTarget(doc, {100, 100}, AnnotationTool::select, std::nullopt), T::annotation(capture_test::id(1)));
    const AnnotationDocument ellipse({make(3, S::Ellipse{Rect(0, 0, 100, 100)})});
    // The point is outside the ellipse and even outside its bounds, but the select tool accepts a
    // margin around the bounds. Five units out on both axes still hits, seven does not.
    EXPECT_EQ(pressTarget(ellipse, {-5, -5}, AnnotationTool::select, std::nullopt), T::annotation(capture_test::id(3)));
    EXPECT_EQ(pressTarget(ellipse, {-7, -7}, AnnotationTool::select, std::nullopt), T::canvas());
    // A selected id that the document no longer holds must not produce a grip or a target.
    EXPECT_EQ(pressTarget(AnnotationDocument(), {0, 0}, AnnotationTool::select, capture_test::id(9)), T::canvas());
}

// The point lies 1 from each of two lines. The upper one wins even while the lower one is
// selected, so selection does not change the stacking order.
TEST(AnnotationPress, StackingAndTheSelection) {
    const Annotation a = make(1, S::Line{{0, 0}, {100, 0}, std::nullopt});
    const Annotation b = make(2, S::Line{{0, 2}, {100, 2}, std::nullopt});
    const AnnotationDocument both({a, b});
    EXPECT_EQ(pressTarget(both, {50, 1}, AnnotationTool::arrow, std::nullopt), T::annotation(capture_test::id(2)));
    EXPECT_EQ(pressTarget(both, {50, 1}, AnnotationTool::arrow, capture_test::id(1)), T::annotation(capture_test::id(2)));
    EXPECT_EQ(pressTarget(both, {50, 1}, AnnotationTool::arrow, capture_test::id(2)), T::annotation(capture_test::id(2)));

    // B selected above A; the point touches only A.
    const Annotation lower = make(1, S::Line{{0, 0}, {100, 0}, std::nullopt});
    const Annotation upper = make(2, S::Rectangle{Rect(40, -10, 20, 20)});
    const AnnotationDocument stacked({lower, upper});
    EXPECT_EQ(pressTarget(stacked, {50, 0}, AnnotationTool::select, capture_test::id(2)), T::annotation(capture_test::id(2)));
    // Having 2 selected does not hide the others: the press misses 2 and falls through to 1.
    EXPECT_EQ(pressTarget(stacked, {10, 0}, AnnotationTool::select, capture_test::id(2)), T::annotation(capture_test::id(1)));
}

// The arrow is above the text and passes through the point, yet the text tool returns the text.
TEST(AnnotationPress, TheTextToolPrefersTexts) {
    const AnnotationDocument doc({make(1, S::Text{"hi", Rect(0, 0, 100, 30)}), make(2, S::Arrow{{0, 15}, {100, 15}, std::nullopt}),
                                  make(3, S::Rectangle{Rect(300, 300, 50, 50)})});
    EXPECT_EQ(pressTarget(doc, {50, 15}, AnnotationTool::text, std::nullopt), T::text(capture_test::id(1)));
    // The point is 5 outside the selected box's right edge and midway between the grips at y = 325
    // and y = 350, 12.5 from either in y alone. It therefore tests the body and not a grip.
    EXPECT_EQ(pressTarget(doc, {355, 337.5}, AnnotationTool::text, capture_test::id(3)), T::annotation(capture_test::id(3)));
    // Exactly on the box's edge, but the box is neither a text nor selected, so the press goes to
    // the canvas.
    EXPECT_EQ(pressTarget(doc, {300, 325}, AnnotationTool::text, std::nullopt), T::canvas());
    EXPECT_FALSE(T::text(capture_test::id(1)) == T::annotation(capture_test::id(1)));
}

}  // namespace
}  // namespace qel
