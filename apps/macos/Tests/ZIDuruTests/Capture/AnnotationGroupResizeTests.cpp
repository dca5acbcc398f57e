/*
 * Checks resizing several selected annotations together and fitting text frames to their measured
 * size. A drag first gives a target box for the group; the horizontal and vertical factors between
 * the old and new box then map each starting annotation into the document. The starting
 * annotations are passed in separately, so results are worked out from them and not from an
 * earlier drag step. Texts follow their own rules, with a measuring callback that the tests
 * replace by fixed sizes and use to record calls.
 */
#include <gtest/gtest.h>

#include "Capture/CaptureTestSupport.h"
#include "Capture/AnnotationDocument.h"

namespace qel {
namespace {

using H = AnnotationHandle;
using S = AnnotationShape;

using capture_test::id;

using capture_test::show;

// Neither side of the target may fall below 12. Which point stays fixed depends on the handle, and
// on whether the resize is centred.
TEST(AnnotationGroupResize, TargetBoxMinimumsAndProportions) {
    struct Case {
        const char* name;
        Rect group;
        H handle;
        Point to;
        // Takes effect on corners only; an edge handle ignores it.
        bool constrained;
        bool centered;
        Rect expected;
    };
    // For a constrained corner the larger factor wins: 300/200 = 1.5 beats 120/100 = 1.2, so the
    // height becomes 150. In the centred case the pointer is 50 and 30 from the centre, giving 100
    // by 60; the factors are 0.5 and 0.6, so 0.6 applies to both sides and the box is 120 by 60
    // around (100, 50).
    const Case cases[] = {
        {"shrunk below 12 keeps the dragged box's minimum corner", Rect(0, 0, 100, 50), H::bottomRight, {8, 5}, false, false,
         Rect(0, 0, 12, 12)},
        {"shrunk by top-left keeps the group's maximum corner", Rect(0, 0, 100, 50), H::topLeft, {92, 45}, false, false,
         Rect(88, 38, 12, 12)},
        {"constrained corner grows to the group's ratio", Rect(0, 0, 200, 100), H::bottomRight, {300, 120}, true, false,
         Rect(0, 0, 300, 150)},
        {"constrained top-left holds the opposite corner", Rect(0, 0, 200, 100), H::topLeft, {-100, -20}, true, false,
         Rect(-100, -50, 300, 150)},
        {"constrained edge keeps no ratio but the minimum", Rect(0, 0, 100, 50), H::top, {50, 45}, true, false,
         Rect(0, 38, 100, 12)},
        {"centered constrained corner keeps the centre", Rect(0, 0, 200, 100), H::bottomRight, {150, 80}, true, true,
         Rect(40, 20, 120, 60)},
        {"centered minimum is centred on the group", Rect(0, 0, 100, 50), H::right, {52, 25}, false, true, Rect(44, 0, 12, 50)},
        {"a large enough drag is the plain box", Rect(0, 0, 100, 50), H::right, {150, 0}, true, false, Rect(0, 0, 150, 50)},
    };
    for (const Case& c : cases) {
        const Rect t = AnnotationDocument::groupTargetBounds(c.group, c.handle, c.to, c.constrained, c.centered);
        // Compares the stored form, so a flipped box covering the same area would not pass.
        EXPECT_TRUE(sameStoredForm(t, c.expected)) << c.name << ": " << show(t);
    }
}

TEST(AnnotationGroupResize, MapsEveryKindIntoTheTarget) {
    const std::vector<Annotation> start{
        {id(1), {S::Rectangle{Rect(10, 10, 20, 20)}}, {}},
        {id(2), {S::Pen{{{0, 0}, {100, 100}}}}, {}},
        {id(3), {S::Arrow{{0, 100}, {100, 0}, Point{50, 50}}}, {}},
        {id(4), {S::Step{{20, 20}, std::nullopt}}, {}},
        {id(5), {S::Ellipse{Rect(30, 30, -20, -20)}}, {}},  // stored flipped: read as (10, 10, 20, 20)
    };
    AnnotationDocument doc(start);
    doc.add({id(6), {S::Mosaic{Rect(0, 0, 5, 5)}}, {}});
    // The right edge moves from 100 to 50, so x values halve and y values stay. Boxes, stroke
    // points, bends and step centres all follow this one mapping.
    doc.resizeGroup(start, Rect(0, 0, 100, 100), H::right, {50, 0}, false, false);
    const auto& out = doc.annotations();
    EXPECT_TRUE(sameStoredForm(*out[0].shape.boxRect(), Rect(5, 10, 10, 20)));
    EXPECT_EQ(out[1].shape.as<S::Pen>()->points, (std::vector<Point>{{0, 0}, {50, 100}}));
    EXPECT_EQ(out[2].shape.as<S::Arrow>()->bend, (Point{25, 50}));
    EXPECT_EQ(out[2].shape.as<S::Arrow>()->from, (Point{0, 100}));
    EXPECT_EQ(out[3].shape.as<S::Step>()->center, (Point{10, 20}));
    // An absent tip stays absent instead of being mapped to some point.
    EXPECT_FALSE(out[3].shape.as<S::Step>()->tip);
    EXPECT_TRUE(sameStoredForm(*out[4].shape.boxRect(), Rect(5, 10, 10, 20)));
    EXPECT_TRUE(sameStoredForm(*out[5].shape.boxRect(), Rect(0, 0, 5, 5)));  // not in the group
    EXPECT_EQ(out[0].style, AnnotationStyle{});

    // Shrinking hard keeps every box at least 4 by 4; ids gone from the document are not added back.
    const Annotation little{id(1), {S::Rectangle{Rect(20, 20, 8, 8)}}, {}};
    AnnotationDocument small({little});
    // The second starting annotation is not in this document, so the count must stay at one.
    small.resizeGroup({little, start[1]}, Rect(0, 0, 100, 100), H::bottomRight, {25, 25}, false, false);
    ASSERT_EQ(small.annotations().size(), 1u);
    // The factor is 0.25: the origin goes from 20 to 5, and the side of 8 would be 2 but is raised
    // to 4.
    EXPECT_TRUE(sameStoredForm(*small.annotations()[0].shape.boxRect(), Rect(5, 5, 4, 4)));

    // A degenerate group or no starting annotations changes nothing.
    AnnotationDocument same(start);
    // The group is only 0.5 high, too thin to derive a vertical factor from.
    same.resizeGroup(start, Rect(0, 0, 100, 0.5), H::right, {50, 0}, false, false);
    same.resizeGroup({}, Rect(0, 0, 100, 100), H::right, {50, 0}, false, false);
    EXPECT_EQ(same, AnnotationDocument(start));
}

TEST(AnnotationGroupResize, TextsResizeByTheirOwnRules) {
    AnnotationStyle free;
    free.fontSize = 20;
    AnnotationStyle fixed = free;
    fixed.fixedWidth = true;
    const Annotation freeText{id(1), {S::Text{"a", Rect(0, 0, 40, 20)}}, free};
    const Annotation fixedText{id(2), {S::Text{"b", Rect(50, 50, 50, 50)}}, fixed};
    const Annotation tiny{id(3), {S::Rectangle{Rect(0, 0, 2, 2)}}, {}};
    const Rect group(0, 0, 100, 100);

    struct Call {
        std::string text;
        std::optional<double> fontSize;
        std::optional<double> width;
    };
    // Records what the resize asks to have measured, so the tests can check the font size and
    // width passed in as well as the resulting frame.
    std::vector<Call> calls;
    const AnnotationTextMeasure measure = [&](const std::string& text, const AnnotationStyle& style, std::optional<double> width) {
        calls.push_back({text, style.fontSize, width});
        return Size{7, 9};
    };

    // A side grip makes the text fixed-width at the new width, font unchanged.
    AnnotationDocument side({freeText});
    side.resizeGroup({freeText}, group, H::right, {50, 0}, false, false, measure);
    EXPECT_TRUE(side.annotations()[0].style.fixedWidth);
    EXPECT_EQ(side.annotations()[0].style.fontSize, 20);
    // Half of 40 is 20, which is raised to 24. The callback's width of 7 is ignored for
    // fixed-width text, and its height of 9 is used.
    EXPECT_TRUE(sameStoredForm(side.annotations()[0].shape.as<S::Text>()->frame, Rect(0, 0, 24, 9)));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].width, 24);

    // A corner scales the font by the smaller factor (clamped) and the fixed width by sx.
    calls.clear();
    AnnotationDocument corner({fixedText});
    // The factors are 3 and 1.5. The font follows the smaller, 20 × 1.5 = 30, while the width
    // follows the horizontal one, 50 × 3 = 150.
    corner.resizeGroup({fixedText}, group, H::bottomRight, {300, 150}, false, false, measure);
    EXPECT_EQ(corner.annotations()[0].style.fontSize, 30);
    EXPECT_TRUE(sameStoredForm(corner.annotations()[0].shape.as<S::Text>()->frame, Rect(150, 75, 150, 9)));
    ASSERT_EQ(calls.size(), 1u);
    // The text is measured with the new font size, not the starting one; otherwise the height
    // would belong to the old font.
    EXPECT_EQ(calls[0].fontSize, 30);

    AnnotationDocument huge({fixedText});
    huge.resizeGroup({fixedText}, group, H::bottom, {0, 10000}, false, false);
    // The bottom grip scales the font by the vertical factor, 100, and 2000 is limited to 96.
    // Without a callback the height is simply the scaled one, 5000.
    EXPECT_EQ(huge.annotations()[0].style.fontSize, 96);
    EXPECT_TRUE(sameStoredForm(huge.annotations()[0].shape.as<S::Text>()->frame, Rect(50, 5000, 50, 5000)));

    // The identity drag still stores the effective font size, and grows a 2-point box to 4.
    AnnotationStyle byStroke;
    const Annotation strokeText{id(4), {S::Text{"c", Rect(10, 10, 40, 20)}}, byStroke};
    AnnotationDocument identity({strokeText, tiny});
    // This handle moves no edge, so the target equals the group and both factors are 1, whatever
    // point is passed.
    identity.resizeGroup({strokeText, tiny}, group, H::cornerRadius, {}, false, false);
    EXPECT_EQ(identity.annotations()[0].style.fontSize, byStroke.textFontSize());
    EXPECT_TRUE(sameStoredForm(identity.annotations()[0].shape.as<S::Text>()->frame, Rect(10, 10, 40, 20)));
    EXPECT_TRUE(sameStoredForm(*identity.annotations()[1].shape.boxRect(), Rect(0, 0, 4, 4)));

    // Free-width texts without a measure fall back to scaled minimums.
    AnnotationDocument fallback({freeText});
    fallback.resizeGroup({freeText}, group, H::bottomRight, {10, 10}, false, false);
    // The 10 by 10 target is raised to 12 by 12, a factor of 0.12. The font would be 2.4 and is
    // raised to 10.
    EXPECT_EQ(fallback.annotations()[0].style.fontSize, 10);
    EXPECT_TRUE(sameStoredForm(fallback.annotations()[0].shape.as<S::Text>()->frame, Rect(0, 0, 12, 14)));
}

// The result tells whether a frame changed, not whether a text matched. Texts are chosen by a set
// of identifiers, by font family, or by neither restriction when both are absent.
TEST(AnnotationGroupResize, RefitTextFrames) {
    AnnotationStyle serif;
    serif.fontFamily = "Caf\u00e9";
    AnnotationStyle fixed;
    fixed.fixedWidth = true;
    const Annotation a{id(1), {S::Text{"a", Rect(5, 5, 100, 100)}}, serif};
    const Annotation b{id(2), {S::Text{"b", Rect(0, 0, 8, 2)}}, fixed};
    // Carries the matching font family but is not a text, so a refit must pass over it.
    const Annotation pen{id(3), {S::Pen{}}, serif};
    std::vector<std::optional<double>> widths;
    const AnnotationTextMeasure measure = [&](const std::string&, const AnnotationStyle&, std::optional<double> width) {
        widths.push_back(width);
        return Size{3, 5};
    };

    AnnotationDocument doc({a, b, pen});
    // An empty set selects nothing, unlike an absent one, which does not restrict by identifier.
    EXPECT_FALSE(doc.refitTextAnnotations(AnnotationIDSet{}, std::nullopt, measure));
    EXPECT_FALSE(doc.refitTextAnnotations(std::nullopt, std::string("Mono"), measure));
    EXPECT_TRUE(widths.empty());

    // The family matches by canonical equivalence (a decomposed accent).
    EXPECT_TRUE(doc.refitTextAnnotations(std::nullopt, std::string("Cafe\u0301"), measure));
    // The measured 3 by 5 is raised to 12 by 14 and the origin stays. The second text has another
    // family and keeps its frame.
    EXPECT_TRUE(sameStoredForm(doc.annotations()[0].shape.as<S::Text>()->frame, Rect(5, 5, 12, 14)));
    EXPECT_TRUE(sameStoredForm(doc.annotations()[1].shape.as<S::Text>()->frame, Rect(0, 0, 8, 2)));
    // The family matches again, but the frame already fits, so no change is reported.
    EXPECT_FALSE(doc.refitTextAnnotations(std::nullopt, std::string("Caf\u00e9"), measure));

    widths.clear();
    EXPECT_TRUE(doc.refitTextAnnotations(AnnotationIDSet{id(2)}, std::nullopt, measure));
    // The fixed width of 8 is raised to 12 before measuring, so the height is worked out for the
    // width the frame will really have.
    EXPECT_EQ(widths, (std::vector<std::optional<double>>{12.0}));
    EXPECT_TRUE(sameStoredForm(doc.annotations()[1].shape.as<S::Text>()->frame, Rect(0, 0, 12, 14)));
}

}  // namespace
}  // namespace qel
