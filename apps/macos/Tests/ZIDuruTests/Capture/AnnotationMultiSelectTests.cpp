/*
 * Exercises document operations that act on a set of ids: picking by marquee, moving, reordering,
 * removing, duplicating, restyling and snapping. The tests use small mosaics whose positions make
 * each expected overlap or distance easy to compute. Ids in a selection that the document lacks
 * are ignored, and order in the document, back to front, decides both stacking and ties. Snapping
 * takes a proposed move and returns a corrected one with the guides to draw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Capture/CaptureTestSupport.h"
#include "Capture/AnnotationDocument.h"

namespace qel {
namespace {

using S = AnnotationShape;
using Guide = AnnotationSnapGuide;

using capture_test::id;

// Mosaics: their bounds are their rectangles exactly.
Annotation box(std::uint8_t n, Rect r) { return {id(n), {S::Mosaic{r}}, {}}; }

// Lists ids in stored order, where the last entry is the frontmost.
std::vector<uuid::Uuid> order(const AnnotationDocument& d) {
    std::vector<uuid::Uuid> out;
    for (const Annotation& a : d.annotations()) out.push_back(a.id);
    return out;
}

// The marquee spans x from 25 to 45, so it cuts into box 2 (20 to 30) and box 3 (40 to 50) and
// misses boxes 1 and 4.
TEST(AnnotationMultiSelect, MarqueeMoveRemoveAndReorder) {
    const AnnotationDocument doc({box(1, Rect(0, 0, 10, 10)), box(2, Rect(20, 0, 10, 10)), box(3, Rect(40, 0, 10, 10)),
                                  box(4, Rect(60, 0, 10, 10))});
    EXPECT_EQ(doc.ids(Rect(25, 5, 20, 20)), (AnnotationIDSet{id(2), id(3)}));  // partial overlap picks
    // The same area dragged from the opposite corner. A negative size must select the same boxes.
    EXPECT_EQ(doc.ids(Rect(45, 25, -20, -20)), (AnnotationIDSet{id(2), id(3)}));
    EXPECT_TRUE(AnnotationDocument().ids(Rect(0, 0, 100, 100)).empty());

    AnnotationDocument moved = doc;
    // A zero move or an empty selection must leave the document equal to what it was.
    moved.move({id(2), id(9)}, {0, 0});
    EXPECT_EQ(moved, doc);
    moved.move({}, {5, 5});
    EXPECT_EQ(moved, doc);
    moved.move({id(2), id(9)}, {1, 2});
    EXPECT_TRUE(sameStoredForm(*moved.annotations()[1].shape.boxRect(), Rect(21, 2, 10, 10)));
    EXPECT_TRUE(sameStoredForm(*moved.annotations()[0].shape.boxRect(), Rect(0, 0, 10, 10)));

    struct Case {
        const char* name;
        bool front;
        AnnotationIDSet selection;
        std::vector<uuid::Uuid> expected;
    };
    // Reordering keeps the relative order inside the selection and among the rest. Bringing 1 and
    // 3 to the front therefore gives 2, 4, 1, 3, the same result as sending 2 and 4 to the back.
    const Case cases[] = {
        {"bring bottom and middle to front", true, {id(1), id(3)}, {id(2), id(4), id(1), id(3)}},
        {"send two to back", false, {id(2), id(4)}, {id(2), id(4), id(1), id(3)}},
        {"nothing selected", true, {id(9)}, {id(1), id(2), id(3), id(4)}},
    };
    for (const Case& c : cases) {
        AnnotationDocument d = doc;
        c.front ? d.bringToFront(c.selection) : d.sendToBack(c.selection);
        EXPECT_EQ(order(d), c.expected) << c.name;
    }

    AnnotationDocument pruned = doc;
    pruned.remove(AnnotationIDSet{id(1), id(4), id(9)});
    EXPECT_EQ(order(pruned), (std::vector<uuid::Uuid>{id(2), id(3)}));
}

TEST(AnnotationMultiSelect, DuplicateAndUnionBounds) {
    AnnotationDocument doc({box(1, Rect(0, 0, 10, 10)), box(2, Rect(20, 0, 10, 10)), box(3, Rect(40, 0, 10, 10))});
    std::uint8_t next = 100;
    // Predictable ids show which copy got which id, and how many were drawn. The first real copy
    // below still gets 100, so the failed duplicate before it used none.
    const UuidSource fresh = [&] { return id(next++); };

    AnnotationDocument same = doc;
    EXPECT_TRUE(same.duplicate({id(9)}, {5, 5}, fresh).empty());
    EXPECT_EQ(same, doc);

    // Copies go on top in document order, whatever the order of the ids passed in. The return
    // value holds the new ids, ready to become the selection.
    EXPECT_EQ(doc.duplicate({id(3), id(1)}, {5, 5}, fresh), (AnnotationIDSet{id(100), id(101)}));
    ASSERT_EQ(order(doc), (std::vector<uuid::Uuid>{id(1), id(2), id(3), id(100), id(101)}));
    EXPECT_TRUE(sameStoredForm(*doc.annotations()[3].shape.boxRect(), Rect(5, 5, 10, 10)));   // the copy of 1
    EXPECT_TRUE(sameStoredForm(*doc.annotations()[4].shape.boxRect(), Rect(45, 5, 10, 10)));  // the copy of 3

    // With no matching annotation there is no rectangle at all, not an empty one.
    EXPECT_FALSE(doc.unionBounds({}));
    EXPECT_FALSE(doc.unionBounds({id(9)}));
    EXPECT_TRUE(sameStoredForm(*doc.unionBounds({id(1), id(3), id(9)}), Rect(0, 0, 50, 10)));
}

// The style is filled in directly, so its background flag is still false although the plate kind
// is frosted. That lets the empty change below show that applyStyle reconciles the two.
TEST(AnnotationMultiSelect, ApplyStyleFollowsTheChangeRules) {
    AnnotationStyle rich;
    rich.customColor = AnnotationRGBA(0.1, 0.2, 0.3);
    rich.plate = AnnotationRGBA(1, 1, 1);
    rich.ink = AnnotationRGBA(0, 0, 0);
    rich.fontSize = 30;
    rich.cornerRadius = 7;
    rich.fontFamily = "Serif";
    rich.textPlate = AnnotationTextPlate::frosted;

    // Applies the change to annotation 1 of a fresh document and returns its new style. Annotation
    // 2 starts with the same style and must keep it.
    const auto apply = [&](const AnnotationStyleChange& change) {
        AnnotationDocument doc({{id(1), {S::Text{"t", Rect(0, 0, 10, 10)}}, rich}, {id(2), {S::Pen{}}, rich}});
        doc.applyStyle(change, {id(1)});
        EXPECT_EQ(doc.annotations()[1].style, rich);  // outside the selection
        return doc.annotations()[0].style;
    };

    AnnotationStyleChange color;
    color.color = AnnotationColor::blue;
    const AnnotationStyle blue = apply(color);
    EXPECT_EQ(blue.color, AnnotationColor::blue);
    EXPECT_FALSE(blue.customColor || blue.plate || blue.ink);
    EXPECT_EQ(blue.fontSize, 30);

    AnnotationStyleChange stroke;
    stroke.stroke = AnnotationStroke(0.9);
    EXPECT_FALSE(apply(stroke).fontSize);

    const AnnotationStyle untouched = apply({});
    EXPECT_TRUE(untouched.textBackground);  // re-derived from the frosted plate
    EXPECT_EQ(untouched.plate, rich.plate);

    AnnotationStyleChange system;
    system.fontChoice = AnnotationFontChoice{};
    EXPECT_FALSE(apply(system).fontFamily);

    // Unusable radii are stored as 0, which is different from the cleared radius checked after the
    // loop.
    for (double bad : {-5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        AnnotationStyleChange radius;
        radius.cornerRadius = std::optional<double>(bad);
        EXPECT_EQ(apply(radius).cornerRadius, 0.0) << bad;
    }
    AnnotationStyleChange clear;
    clear.cornerRadius = std::optional<double>();
    EXPECT_FALSE(apply(clear).cornerRadius);
}

// Only the x axis has a line within reach, so y keeps its proposed value. The guide sits on the
// neighbour's edge and spans both boxes with 8 added at each end: 0 - 8 = -8 and 220 + 8 = 228.
TEST(AnnotationMultiSelect, SnapOffsetPicksTheNearestLine) {
    const Annotation a = box(1, Rect(0, 0, 100, 50));    // moving
    const Annotation b = box(2, Rect(-60, 200, 59.6, 20));  // max x -0.4: 0.4 from a's min x
    const Annotation far = box(3, Rect(500, 500, 10, 10));
    const AnnotationDocument doc({a, b, far});

    const AnnotationSnap snap = doc.snapOffset({id(1)}, {0, 0}, std::nullopt, 0.5);
    // A tolerance is needed because -60 + 59.6 is not exactly -0.4 in binary floating point.
    EXPECT_NEAR(snap.delta.x, -0.4, 1e-12);
    EXPECT_EQ(snap.delta.y, 0);
    ASSERT_EQ(snap.guides.size(), 1u);
    EXPECT_EQ(snap.guides[0].kind, Guide::Kind::vertical);
    EXPECT_DOUBLE_EQ(snap.guides[0].at, b.shape.boxRect()->maxX());
    EXPECT_DOUBLE_EQ(snap.guides[0].lower, -8);
    EXPECT_DOUBLE_EQ(snap.guides[0].upper, 228);

    // Exactly threshold + 0.001 away does not snap.
    const double limit = 0.5 + 0.001;
    // The neighbour now ends exactly at x = 0, so the proposed offset itself is the distance
    // between the two edges. The move must come back unchanged and without guides.
    const AnnotationDocument edge({a, box(2, Rect(-60, 200, 60, 20)), far});
    const AnnotationSnap none = edge.snapOffset({id(1)}, {limit, 0}, std::nullopt, 0.5);
    EXPECT_TRUE(none.guides.empty());
    EXPECT_EQ(none.delta, (Point{limit, 0}));

    // Nothing selected in the document, or nothing to snap to.
    EXPECT_EQ(doc.snapOffset({id(9)}, {3, 4}, Rect(0, 0, 10, 10), 100), (AnnotationSnap{{3, 4}, {}}));
    EXPECT_EQ(AnnotationDocument({a}).snapOffset({id(1)}, {3, 4}, std::nullopt, 100), (AnnotationSnap{{3, 4}, {}}));
}

// Equal distances need a fixed winner, or the guide could depend on the order in which candidates
// happen to be examined.
TEST(AnnotationMultiSelect, SnapTieBreaksAndCanvasCentre) {
    const Annotation moving = box(1, Rect(0, 0, 10, 10));
    // Min x 2 from 12's max x (-2) and max x 2 from 13's min x (12): the minimum edge wins.
    const AnnotationDocument edges({moving, box(12, Rect(-20, 100, 18, 5)), box(13, Rect(12, 200, 5, 5))});
    EXPECT_EQ(edges.snapOffset({id(1)}, {0, 0}, std::nullopt, 3).delta, (Point{-2, 0}));
    // Two candidates equally near one edge: the earlier annotation wins; the canvas centre loses a tie.
    const AnnotationDocument paint({moving, box(12, Rect(-30, 100, 28, 5)), box(13, Rect(-40, 300, 38, 5))});
    // Both neighbours end at x = -2 and the canvas centre is x = 2, all 2 away from the moving
    // left edge at 0. Annotation 12 ends at y = 105, so its guide reaches 105 + 8 = 113, whereas
    // 13 would give 313.
    const AnnotationSnap tie = paint.snapOffset({id(1)}, {0, 0}, Rect(2, 1000, 0, 10), 3);
    ASSERT_EQ(tie.guides.size(), 1u);
    EXPECT_DOUBLE_EQ(tie.guides[0].upper, 113);  // the span reaches annotation 12, not 13 or the canvas

    // Snapping to the canvas centre on both axes: [vertical, horizontal], spans over the canvas.
    const AnnotationDocument alone({moving});
    // The proposed move puts the box's centre at (49, 50). X is corrected by 1, while y is already
    // aligned and needs no correction, yet still gets its guide.
    const AnnotationSnap centre = alone.snapOffset({id(1)}, {44, 45}, Rect(0, 0, 100, 100), 2);
    EXPECT_EQ(centre.delta, (Point{45, 45}));
    ASSERT_EQ(centre.guides.size(), 2u);
    EXPECT_EQ(centre.guides[0], (Guide{Guide::Kind::vertical, 50, -8, 108}));
    EXPECT_EQ(centre.guides[1], (Guide{Guide::Kind::horizontal, 50, -8, 108}));
}

}  // namespace
}  // namespace qel
