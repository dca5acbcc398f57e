/*
 * Checks AnnotationDocument, an ordered list of annotations plus spotlight and step settings. The
 * helpers build annotations with small fixed identifiers, so a test can add, update, hit or number
 * one and then look it up by the same number. List order carries meaning throughout: later entries
 * paint on top and steps count upwards along it. The redaction tests also follow the boxes into a
 * new document and through JSON.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Capture/CaptureTestSupport.h"
#include "Capture/AnnotationDocument.h"
#include "Capture/AnnotationGeometry.h"

namespace qel {
namespace {

// Identifiers 00000000-0000-0000-0000-0000000000NN in order, so tests can name them.
UuidSource sequence(std::uint8_t first = 1) {
    // The count lives behind a shared pointer, so copies of the returned callable continue one
    // sequence instead of each restarting at `first`.
    auto next = std::make_shared<std::uint8_t>(first);
    return [next] {
        uuid::Uuid id;
        // Only the last byte is set, and the increment comes after the read, so sequence(10)
        // yields 10, then 11. The byte wraps after 255, which would repeat identifiers.
        id.bytes[15] = (*next)++;
        return id;
    };
}

Annotation rectangle(std::uint8_t id, Rect r) { return {capture_test::id(id), {AnnotationShape::Rectangle{r}}, {}}; }
Annotation step(std::uint8_t id, Point c) { return {capture_test::id(id), {AnnotationShape::Step{c, std::nullopt}}, {}}; }

// The constructor limits the dim to 0.25 through 0.85 and raises a start index below 1 to 1. NaN
// takes the lower limit, so no NaN reaches the equality check below.
TEST(AnnotationDocument, InitializerClampsDirectAssignmentDoesNot) {
    struct Case {
        double dim;
        double dimOut;
        std::int64_t start;
        std::int64_t startOut;
    } cases[] = {{0.1, 0.25, 0, 1},
                 {0.95, 0.85, -4, 1},
                 {0.6, 0.6, 1, 1},
                 {0.5, 0.5, 5, 5},
                 {std::numeric_limits<double>::quiet_NaN(), 0.25, std::numeric_limits<std::int64_t>::min(), 1}};
    for (const Case& c : cases) {
        AnnotationDocument d({}, c.dim, AnnotationStepFormat::numbers, c.start);
        EXPECT_EQ(d.spotlightDim, c.dimOut) << c.dim;
        EXPECT_EQ(d.stepStartIndex, c.startOut) << c.start;
    }
    AnnotationDocument d;
    d.spotlightDim = 0.05;
    EXPECT_EQ(d.spotlightDim, 0.05);
    // Even a move by nothing returns a document with a clamped dim: 0.05 becomes 0.25, while the
    // source keeps what was assigned.
    EXPECT_EQ(d.translated({0, 0}).spotlightDim, 0.25);
}

// Identifiers need not be unique. find and update stop at the first match, while remove takes out
// every match. An unknown identifier leaves the document unchanged.
TEST(AnnotationDocument, RepeatedIdentifiers) {
    AnnotationDocument d;
    const Annotation a = rectangle(1, Rect(0, 0, 10, 10));
    d.add(a);
    Annotation b = a;
    b.shape = {AnnotationShape::Ellipse{Rect(0, 0, 5, 5)}};
    d.add(b);
    ASSERT_NE(d.find(a.id), nullptr);
    EXPECT_EQ(*d.find(a.id), a);
    // Both entries share this identifier, and only index 0 turns into a mosaic; index 1 stays the
    // ellipse.
    d.update(Annotation{a.id, {AnnotationShape::Mosaic{Rect(1, 1, 1, 1)}}, {}});
    EXPECT_EQ(d.annotations()[0].shape.kind(), AnnotationShape::Kind::mosaic);
    EXPECT_EQ(d.annotations()[1].shape.kind(), AnnotationShape::Kind::ellipse);
    d.remove(a.id);
    EXPECT_TRUE(d.isEmpty());

    AnnotationDocument e({a});
    const AnnotationDocument before = e;
    e.update(rectangle(9, Rect(0, 0, 1, 1)));
    e.remove(capture_test::id(9));
    EXPECT_EQ(e, before);
}

TEST(AnnotationDocument, TopmostWinsTheHit) {
    AnnotationDocument d({rectangle(1, Rect(0, 0, 40, 40)), rectangle(2, Rect(0, 0, 40, 40)), rectangle(3, Rect(0, 0, 40, 40))});
    // The point lies on the left edge shared by three identical boxes, so only list order can
    // decide: 3 wins, then 2 once 3 is removed.
    EXPECT_EQ(d.hit({0, 20}, 2), capture_test::id(3));
    d.remove(capture_test::id(3));
    EXPECT_EQ(d.hit({0, 20}, 2), capture_test::id(2));
    EXPECT_EQ(d.hit({20, 20}, 2), std::nullopt);  // the inside of an outline box is not hit
    EXPECT_EQ(AnnotationDocument().hit({0, 0}, 100), std::nullopt);
}

TEST(AnnotationDocument, StepsAreNumberedInPaintOrder) {
    const Annotation r = rectangle(1, Rect(0, 0, 5, 5));
    const Annotation arrow{capture_test::id(3), {AnnotationShape::Arrow{{0, 0}, {1, 1}, std::nullopt}}, {}};
    // The rectangle and the arrow sit between the steps but use up no number, so the steps get 1
    // and 2.
    AnnotationDocument d({r, step(2, {0, 0}), arrow, step(4, {9, 9})});
    EXPECT_EQ(d.stepNumber(capture_test::id(2)), 1);
    EXPECT_EQ(d.stepNumber(capture_test::id(4)), 2);
    EXPECT_EQ(d.stepNumber(capture_test::id(1)), std::nullopt);
    EXPECT_EQ(d.stepNumber(capture_test::id(77)), std::nullopt);
    d.stepStartIndex = 5;
    EXPECT_EQ(d.stepNumber(capture_test::id(4)), 6);
    // Letters run on past the alphabet: 26 is Z and the next step, 27, is AA.
    d.stepStartIndex = 26;
    d.stepFormat = AnnotationStepFormat::letters;
    EXPECT_EQ(d.stepLabel(capture_test::id(2)), "Z");
    EXPECT_EQ(d.stepLabel(capture_test::id(4)), "AA");
    // Numbers are derived from position, not stored, so removing the first step moves the other
    // from AA back to Z.
    d.remove(capture_test::id(2));
    EXPECT_EQ(d.stepLabel(capture_test::id(4)), "Z");
}

TEST(AnnotationDocument, StepNumbersBeyondTheIntegerRangeAreAbsent) {
    AnnotationDocument d({step(1, {0, 0}), step(2, {0, 0})});
    // The first step can still hold the largest value. The second would need one more, which does
    // not fit, so its number and label are both absent.
    d.stepStartIndex = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(d.stepNumber(capture_test::id(1)), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(d.stepNumber(capture_test::id(2)), std::nullopt);
    EXPECT_EQ(d.stepLabel(capture_test::id(2)), std::nullopt);
}

TEST(AnnotationDocument, RedactionCoversEachBoxWithAnIntegralMosaic) {
    AnnotationStyle style;
    style.redaction = AnnotationRedaction::solid;
    AnnotationDocument d({rectangle(1, Rect(0, 0, 5, 5))}, 0.7, AnnotationStepFormat::letters, 3);
    d.spotlightDim = 0.1;  // carried as it is
    const std::vector<SensitiveText::Box> boxes{{SensitiveText::Kind::email, Rect(10.2, 20.7, 30.5, 12.1)},
                                                {SensitiveText::Kind::card, Rect(50, 50, -10, -10)}};
    // New identifiers are drawn in box order, 10 for the email and 11 for the card, and the
    // mosaics go after the existing annotations.
    const AnnotationDocument out = d.redacting(boxes, style, sequence(10));
    ASSERT_EQ(out.annotations().size(), 3u);
    EXPECT_EQ(out.annotations()[0], d.annotations()[0]);
    const Annotation& first = out.annotations()[1];
    EXPECT_EQ(first.id, capture_test::id(10));
    EXPECT_EQ(first.style, style);
    ASSERT_TRUE(first.shape.as<AnnotationShape::Mosaic>());
    const Rect r = first.shape.as<AnnotationShape::Mosaic>()->rect;
    // A margin of 3 is added on each side, then the edges round outwards. Horizontally 10.2 to
    // 40.7 becomes 7.2 to 43.7 and then 7 to 44, which is 37 wide; vertically 17.7 to 35.8 becomes
    // 17 to 36, which is 19 high.
    EXPECT_EQ(r.origin, (Point{7, 17}));
    EXPECT_EQ(r.size, (Size{37, 19}));
    const Rect second = out.annotations()[2].shape.as<AnnotationShape::Mosaic>()->rect;
    EXPECT_EQ(out.annotations()[2].id, capture_test::id(11));
    // The negative size is read as the span 40 to 50, so the margin gives 37 to 53 on both axes.
    EXPECT_EQ(second.origin, (Point{37, 37}));
    EXPECT_EQ(second.size, (Size{16, 16}));
    EXPECT_EQ(out.spotlightDim, 0.1);
    EXPECT_EQ(out.stepFormat, AnnotationStepFormat::letters);
    EXPECT_EQ(d.redacting({}, style), d);
}

TEST(AnnotationDocument, RedactionSkipsBoxesItCannotCover) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each value is finite by itself, but origin plus size overflows to infinity, so checking the
    // four fields alone would not catch this box.
    const double big = std::numeric_limits<double>::max();
    const AnnotationDocument d;
    struct Case {
        const char* name;
        Rect box;
    };
    const Case cases[] = {
        {"null", Rect::null()},
        {"infinite", Rect::infinite()},
        {"infinite width", Rect(0, 0, inf, 10)},
        {"NaN origin", Rect(nan, 0, 10, 10)},
        {"NaN height", Rect(0, 0, 10, nan)},
        {"edges past the largest double", Rect(big, big, big, big)},
    };
    for (const Case& c : cases) {
        // The second box is a control: exactly one mosaic must come out, which shows that a
        // skipped box does not stop the ones after it.
        const AnnotationDocument out =
            d.redacting({{SensitiveText::Kind::email, c.box}, {SensitiveText::Kind::card, Rect(0, 0, 0, 0)}}, {});
        ASSERT_EQ(out.annotations().size(), 1u) << c.name;
        const Rect kept = out.annotations()[0].shape.as<AnnotationShape::Mosaic>()->rect;
        EXPECT_EQ(kept.origin, (Point{-3, -3})) << "an empty box still gets its margin: " << c.name;
        EXPECT_EQ(kept.size, (Size{6, 6})) << c.name;
        // JSON has no notation for NaN or infinity, so a box with such a value could not make this
        // round trip.
        EXPECT_EQ(json::decode<AnnotationDocument>(json::encode(out)), out) << c.name;
    }
}

TEST(AnnotationDocument, EqualityComparesEverySetting) {
    AnnotationDocument a, b;
    b.stepFormat = AnnotationStepFormat::letters;
    EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace qel
