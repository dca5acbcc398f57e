/*
 * Checks how the items of a text-capture run become annotations on the document. Items naming a
 * paragraph are placed from its lines and phrases, as translations, step badges, highlights or
 * mosaics; visual items are placed from grid coordinates scaled to the context's bounds. Applying
 * removes superseded marks, draws the items not yet drawn and reports the ids produced for each
 * item index, while a preview shows a gated run's marks before it is accepted. The expected ids
 * depend on the order in which marks ask the injected sequence for them.
 */
#include <gtest/gtest.h>

#include "Capture/AnnotationGeometry.h"
#include "CaptureText/CaptureTextFixtures.h"
#include "CaptureText/CaptureTextMarks.h"

namespace qel {
namespace {

using namespace capture_text_testing;
namespace M = CaptureTextMarks;
using Tool = CaptureTextItem::Tool;

// Measures every text as `height` tall.
std::function<Size(const std::string&, double, double)> measuring(double height) {
    // The height is the same whatever text and numbers are passed in, so a large value can never
    // be made to fit by shrinking the font.
    return [height](const std::string&, double, double) { return Size{100, height}; };
}

// Each call starts a new id sequence, so a test's first mark gets idOf(firstId) again. Copies of
// one context share a counter, because the sequence holds it by shared pointer.
M::Context context(Rect bounds = Rect(0, 0, 1000, 500), unsigned firstId = 1) {
    M::Context c;
    c.bounds = bounds;
    c.colors = [](const CaptureTextParagraph&) { return CaptureTextColors{AnnotationRGBA(0.1, 0.1, 0.1, 1), AnnotationRGBA::white()}; };
    c.measure = measuring(5);
    c.uuids = sequence(firstId);
    return c;
}

// Only for annotations whose shape is Text: the pointer from as() is dereferenced without a check.
const AnnotationShape::Text& textOf(const Annotation& a) { return *a.shape.as<AnnotationShape::Text>(); }

TEST(CaptureTextMarksTranslation, FontSizeAndFrame) {
    struct Case {
        const char* name;
        Rect box;
        double measured;
        double size;
        Rect frame;
    };
    // The font starts at 0.85 of the line height and stops shrinking at 7. The cover is the
    // paragraph's box grown by 2 on each side, and the frame is the cover less the padding. At 7
    // points the padding is 2 and 1, which gives (10, 9) and a width of 204 - 4 = 200. A frame is
    // at least twice the font size wide: 2 x 17 = 34 where the padded cover leaves only 2.
    const Case cases[] = {
        // Line height 20: 17, padding 6 and 3 over the cover (8, 8, 204, 24).
        {"fits at the start size", Rect(10, 10, 200, 20), 5, 17, Rect(14, 11, 192, 18)},
        {"never fits: 7 points and the measured height", Rect(10, 10, 200, 20), 1000, 7, Rect(10, 9, 200, 1000)},
        {"line height 0 starts at 7", Rect(10, 10, 200, 0), 0, 7, Rect(10, 9, 200, 2)},
        {"narrow: twice the font size wide", Rect(0, 0, 10, 20), 5, 17, Rect(4, 1, 34, 18)},
    };
    for (const Case& c : cases) {
        const Annotation a = M::translation("Hallo", paragraph("Hello", c.box), CaptureTextColors{}, measuring(c.measured), sequence());
        EXPECT_EQ(a.style.fontSize, c.size) << c.name;
        EXPECT_TRUE(textOf(a).frame.equalTo(c.frame)) << c.name << " " << textOf(a).frame.minX() << "," << textOf(a).frame.minY() << ","
                                                     << textOf(a).frame.width() << "," << textOf(a).frame.height();
    }
    const Annotation a = M::translation("Hallo", paragraph("Hello", Rect(10, 10, 200, 20)),
                                        {AnnotationRGBA(0.2, 0.3, 0.4, 1), AnnotationRGBA(1, 1, 0, 1)}, measuring(5), sequence());
    EXPECT_EQ(a.style.color, AnnotationColor::black);  // a dark plate
    EXPECT_EQ(a.style.plate, AnnotationRGBA(0.2, 0.3, 0.4, 1));
    EXPECT_EQ(a.style.ink, AnnotationRGBA(1, 1, 0, 1));
    EXPECT_TRUE(a.style.fixedWidth);
    EXPECT_TRUE(a.style.textBackground);
    EXPECT_EQ(a.style.textPlate, AnnotationTextPlate::solid);
    EXPECT_DOUBLE_EQ(a.style.stroke.value(), 4.0 / 30);
    EXPECT_EQ(M::translation("x", paragraph("x", Rect(0, 0, 50, 20)), CaptureTextColors{}, measuring(1), sequence()).style.color,
              AnnotationColor::white);
}

TEST(CaptureTextMarksStep, BesideTheFirstLineInsideTheBounds) {
    // Line 20 tall: d = 22, stroke 0.1, diameter 22, r = 11.
    const CaptureTextParagraph p = paragraph("Step", Rect(100, 100, 50, 20));
    struct Case {
        const char* name;
        Rect within;
        Point center;
    };
    // The places are tried in this order, each 4 points clear of the line: before it at x = 100 -
    // 4 - 11 = 85, after it at 150 + 4 + 11 = 165, above it at y = 100 - 4 - 11 = 85. A place
    // counts only if the whole badge is inside: with bounds from x = 90, the first badge would
    // begin at 74. In the fourth case the centre is held to 11 to 19 on both axes. In the last one
    // both axes take the middle, though only the width is too small.
    const Case cases[] = {
        {"before the line", Rect(0, 0, 500, 500), {85, 110}},
        {"after the line when before is outside", Rect(90, 0, 400, 400), {165, 110}},
        {"above the line's start", Rect(90, 0, 70, 400), {111, 85}},
        {"all outside: pushed inside", Rect(0, 0, 30, 30), {19, 19}},
        {"bounds no larger than the badge: their centre", Rect(0, 0, 22, 300), {11, 150}},
    };
    for (const Case& c : cases) {
        const Annotation a = M::step(p, AnnotationStyle{}, c.within, sequence());
        const auto* s = a.shape.as<AnnotationShape::Step>();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->center, c.center) << c.name << " " << s->center.x << "," << s->center.y;
        EXPECT_DOUBLE_EQ(a.style.stroke.value(), 0.1) << c.name;
    }
}

TEST(CaptureTextMarksPhrases, SpansHighlightsAndMosaics) {
    struct SpanCase {
        const char* name;
        const char* phrase;
        const char* text;
        std::optional<text::CharacterRange> span;
    };
    // Ranges count characters, not bytes: the accented letter takes two bytes but one place, so
    // that match ends at 7. The phrase is trimmed and may differ from the text in case, accents
    // and the kind or amount of white space between words, but it cannot add a space inside a
    // word.
    const SpanCase spans[] = {
        {"literal", "world", "hello world", text::CharacterRange{6, 11}},
        {"case and accents", "  CAFE ", "un caf\xC3\xA9 noir", text::CharacterRange{3, 7}},
        {"words across a line break", "big world", "a big\nworld", text::CharacterRange{2, 11}},
        {"words across several spaces", "big   world", "a big world", text::CharacterRange{2, 11}},
        {"words the text does not split", "wor ld", "hello world", std::nullopt},
        {"pattern characters are literal", "a.b c", "axb c", std::nullopt},
        {"blank phrase", " \n", "hello", std::nullopt},
    };
    for (const SpanCase& c : spans) EXPECT_EQ(M::span(c.phrase, c.text), c.span) << c.name;
    // A single word has no inner white space to loosen, so there is no pattern. With several words
    // the result is a regular expression, which is why the dot must come back escaped.
    EXPECT_EQ(M::collapsed("one"), std::nullopt);
    EXPECT_EQ(M::collapsed(" a.b  c "), "a\\.b\\s+c");

    // Eleven characters over 110 points make each one 10 wide, so "world", characters 6 to 11,
    // runs from x = 60 to 110 along the line's middle, y = 5.
    const CaptureTextParagraph p = paragraph("hello world", Rect(0, 0, 110, 10));
    const auto h = M::highlights(std::string("world"), p, AnnotationStyle{}, sequence());
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].shape.as<AnnotationShape::Highlighter>()->points, (std::vector<Point>{{60, 5}, {110, 5}}));
    EXPECT_DOUBLE_EQ(h[0].style.stroke.value(), 0.05);  // width 8 + 40 x 0.05 = the line height
    // A phrase that is not found marks the whole line instead of nothing.
    const auto whole = M::highlights(std::string("absent"), p, AnnotationStyle{}, sequence());
    EXPECT_EQ(whole.at(0).shape.as<AnnotationShape::Highlighter>()->points, (std::vector<Point>{{0, 5}, {110, 5}}));

    // Characters 3 to 8 cover x = 30 to 80; the mosaic adds 3 on every side, giving 27 to 83 and
    // -3 to 13.
    const auto m = M::mosaics(std::string("lo wo"), p, AnnotationStyle{}, sequence());
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].shape.as<AnnotationShape::Mosaic>()->rect.equalTo(Rect(27, -3, 56, 16)));
    const auto tail = M::mosaics(std::string("world"), p, AnnotationStyle{}, sequence());
    EXPECT_TRUE(tail.at(0).shape.as<AnnotationShape::Mosaic>()->rect.equalTo(Rect(57, -3, 56, 16)));

    // Two lines "ab" and "cd": a phrase over both gives one stroke per line.
    const CaptureTextParagraph two({{"ab", Rect(0, 0, 20, 10)}, {"cd", Rect(0, 20, 20, 10)}});
    // The joined text is "ab cd", so this phrase takes b from the first line and all of the
    // second. A phrase within the second line must leave the first unmarked.
    EXPECT_EQ(M::highlights(std::string("b cd"), two, AnnotationStyle{}, sequence()).size(), 2u);
    EXPECT_EQ(M::highlights(std::string("cd"), two, AnnotationStyle{}, sequence()).size(), 1u);
}

TEST(CaptureTextMarksPhrases, ReplacedParagraphs) {
    const CaptureTextParagraph p = paragraph("hello world", Rect(0, 0, 100, 20));
    Annotation overlay = M::translation("hallo", p, CaptureTextColors{}, measuring(5), sequence());
    EXPECT_TRUE(M::isReplaced(p, AnnotationDocument({overlay})));
    // Only a text of fixed width, as translation makes it, counts as a replacement; the same text
    // in the same place without that flag does not.
    overlay.style.fixedWidth = false;
    EXPECT_FALSE(M::isReplaced(p, AnnotationDocument({overlay})));
    Annotation aside = M::translation("hallo", paragraph("x", Rect(500, 500, 10, 10)), CaptureTextColors{}, measuring(5), sequence());
    EXPECT_FALSE(M::isReplaced(p, AnnotationDocument({aside})));
    // A paragraph without area counts as replaced even though the overlay lies far away at (500,
    // 500).
    EXPECT_TRUE(M::isReplaced(paragraph("flat", Rect(0, 0, 100, 0)), AnnotationDocument({aside})));  // zero area
}

TEST(CaptureTextMarksVisual, GridItemsBecomeMarks) {
    const M::Context c = context();  // bounds 1000 x 500: x in points = grid, y = grid / 2; r = 14
    struct Case {
        const char* name;
        CaptureTextItem item;
        std::optional<AnnotationShape> shape;
    };
    using S = AnnotationShape;
    // An item with both a point and coords is placed by its coords: the badge goes to the first
    // corner and the tip to the second, here (100, 50) and (800, 400).
    CaptureTextItem stepAtPoint = item(Tool::step, std::nullopt);
    stepAtPoint.point = CaptureTextItem::Point{500, 500};
    CaptureTextItem stepBoth = atCoords(Tool::step, 100, 100, 800, 800);
    stepBoth.point = CaptureTextItem::Point{500, 500};
    // Shapes are at least 3 points in each direction and stay in bounds, so a box collapsed at
    // 1000 grows back to 997. An arrow keeps its tip and moves its start, to the right only where
    // 3 to the left would leave the bounds. A step's tip needs more than r + 2 = 16 points from
    // the centre; 515 is 15 away, so it is dropped. The mosaic's lower edge, 150.5, is rounded
    // outward to 151.
    const Case cases[] = {
        {"grid held to 0 and 1000", atCoords(Tool::box, -50, 0, 1200, 1000), S{S::Rectangle{Rect(0, 0, 1000, 500)}}},
        {"reversed corners", atCoords(Tool::ellipse, 600, 800, 200, 400), S{S::Ellipse{Rect(200, 200, 400, 200)}}},
        {"coinciding corners at 0", atCoords(Tool::spotlight, 0, 0, 0, 0), S{S::Spotlight{Rect(0, 0, 3, 3)}}},
        {"coinciding corners at 1000", atCoords(Tool::box, 1000, 1000, 1000, 1000), S{S::Rectangle{Rect(997, 497, 3, 3)}}},
        {"step at a point", stepAtPoint, S{S::Step{{500, 250}, std::nullopt}}},
        {"step with coords ignores the point", stepBoth, S{S::Step{{100, 50}, Point{800, 400}}}},
        {"step on the edge pulled in, tip kept", atCoords(Tool::step, 0, 0, 500, 500), S{S::Step{{14, 14}, Point{500, 250}}}},
        {"tip within r + 2 dropped", atCoords(Tool::step, 500, 500, 515, 500), S{S::Step{{500, 250}, std::nullopt}}},
        {"arrow with coinciding ends starts 3 left", atCoords(Tool::arrow, 500, 500, 500, 500), S{S::Arrow{{497, 250}, {500, 250}, std::nullopt}}},
        {"arrow at the left edge starts 3 right", atCoords(Tool::arrow, 0, 500, 0, 500), S{S::Arrow{{3, 250}, {0, 250}, std::nullopt}}},
        {"short arrow is lengthened to 3", atCoords(Tool::arrow, 500, 500, 501, 500), S{S::Arrow{{498, 250}, {501, 250}, std::nullopt}}},
        {"mosaic made integral", atCoords(Tool::mosaic, 100, 100, 300, 301), S{S::Mosaic{Rect(100, 50, 200, 101)}}},
        {"box without coords", item(Tool::box, std::nullopt), std::nullopt},
        {"highlight never", atCoords(Tool::highlight, 1, 1, 9, 9), std::nullopt},
        {"replace never", atCoords(Tool::replace, 1, 1, 9, 9), std::nullopt},
    };
    for (const Case& k : cases) {
        // The context is shared by all cases, so the ids keep counting up; shape and stroke are
        // compared, not ids.
        const auto marks = M::visualAnnotations(k.item, c);
        if (!k.shape) {
            EXPECT_TRUE(marks.empty()) << k.name;
            continue;
        }
        ASSERT_EQ(marks.size(), 1u) << k.name;
        EXPECT_EQ(marks[0].shape, *k.shape) << k.name;
        EXPECT_DOUBLE_EQ(marks[0].style.stroke.value(), 0.3) << k.name;
    }
    // A mosaic 3 wide at x = 10.5 becomes 10 to 14.
    const auto narrow = M::visualAnnotations(atCoords(Tool::mosaic, 0, 0, 0, 500), context(Rect(10.5, 0, 100, 100)));
    EXPECT_TRUE(narrow.at(0).shape.as<AnnotationShape::Mosaic>()->rect.equalTo(Rect(10, 0, 4, 50)));
    // Bounds 2 points wide cannot hold the smallest shape of 3, so nothing is drawn.
    EXPECT_TRUE(M::visualAnnotations(atCoords(Tool::box, 0, 0, 1000, 1000), context(Rect(0, 0, 2, 100))).empty());
    // The visual stroke is held to at most 0.3.
    M::Context thick = context();
    thick.stepStyle.stroke = AnnotationStroke(0.9);
    EXPECT_DOUBLE_EQ(M::visualAnnotations(atCoords(Tool::box, 1, 1, 9, 9), thick).at(0).style.stroke.value(), 0.3);
}

TEST(CaptureTextMarksDrawing, ApplyingDrawsUnappliedItemsInOrder) {
    // The run takes its own ids from 900 on, well apart from those its marks get from the context,
    // which start at 1.
    CaptureTextRun run("ct-r", "c", "C", {CaptureTextScope::Kind::all, 2},
                       {paragraph("hello world", Rect(0, 0, 110, 20)), paragraph("second", Rect(0, 40, 60, 20))},
                       CommandOutputAction::annotate, Rect(0, 0, 200, 100), sequence(900));
    run.items = {item(Tool::replace, "p1", "  \n"),     // blank: nothing drawn, still reported
                 item(Tool::step, "p9"),                // unknown paragraph without point or coords: nothing
                 item(Tool::highlight, "p1", "hello"),  // marks destination does not draw replace items...
                 item(Tool::mosaic, "p2", "sec"),
                 atCoords(Tool::box, 0, 0, 500, 500)};
    run.items[2].phrase = "hello";
    run.items[3].phrase = "sec";
    // Mark 500 must go from the document and 501 stay. Redrawn ids are keyed by item index and are
    // reused only if their number matches the marks drawn: item 4 gives one box and keeps 600, but
    // item 3 gives one mosaic for two old ids and gets a new one.
    run.superseded = {idOf(500)};
    run.redrawn = {{4, {idOf(600)}}, {3, {idOf(601), idOf(602)}}};
    const AnnotationDocument doc({mark(idOf(500)), mark(idOf(501))});
    const M::Drawing d = M::applying(run, doc, context(Rect(0, 0, 200, 100)));
    // Index 0 (replace) is not drawn by a marks run; 1 is drawn by the visual marks and gives nothing.
    ASSERT_EQ(d.produced.size(), 4u);
    // An item that gives no marks is still reported, with an empty id list, so that it counts as
    // handled.
    EXPECT_EQ(d.produced[0], (CaptureTextRun::Produced{1, {}}));
    EXPECT_EQ(d.produced[1], (CaptureTextRun::Produced{2, {idOf(1)}}));
    EXPECT_EQ(d.produced[2], (CaptureTextRun::Produced{3, {idOf(2)}}));  // redrawn ids differ in number: fresh
    EXPECT_EQ(d.produced[3], (CaptureTextRun::Produced{4, {idOf(600)}}));
    ASSERT_EQ(d.document.annotations().size(), 4u);
    EXPECT_EQ(d.document.annotations()[0].id, idOf(501));  // the superseded mark is gone
    // The new marks follow the kept one in item order: 501, 1, 2, 600.
    EXPECT_EQ(d.document.annotations()[3].id, idOf(600));
}

TEST(CaptureTextMarksDrawing, AReplacementMakesLaterPhrasesCoverTheParagraph) {
    CaptureTextRun run("ct-r", "c", "C", {CaptureTextScope::Kind::all, 1}, {paragraph("hello world", Rect(0, 0, 110, 20))},
                       CommandOutputAction::replaceSelection, std::nullopt, sequence(900));
    run.items = {item(Tool::replace, "p1", "hallo welt")};
    const M::Drawing d = M::applying(run, AnnotationDocument{}, context());
    ASSERT_EQ(d.document.annotations().size(), 1u);
    EXPECT_EQ(textOf(d.document.annotations()[0]).text, "hallo welt");
    // The highlight is placed against the document that already holds the translation. Alone,
    // "world" would start at x = 60; since its letters are now covered by other text, the stroke
    // starts at the paragraph's left edge, 0, at half the line height, 10.
    CaptureTextItem h = item(Tool::highlight, "p1");
    h.phrase = "world";
    const auto marks = M::annotations(h, run.known.at("p1"), d.document, context());
    EXPECT_EQ(marks.at(0).shape.as<AnnotationShape::Highlighter>()->points.front(), (Point{0, 10}));
}

TEST(CaptureTextMarksDrawing, PreviewOnlyForAGatedReviewedRun) {
    CaptureTextRun run("ct-r", "c", "C", {CaptureTextScope::Kind::all, 1}, {paragraph("hello", Rect(0, 0, 50, 20))},
                       CommandOutputAction::replaceSelection, std::nullopt, sequence(900));
    run.items = {item(Tool::replace, "p1", "hallo")};
    // The conditions are added one at a time: the run has to be gated and also have a review
    // before there is a preview.
    EXPECT_EQ(M::preview(run, AnnotationDocument{}, context()), std::nullopt);  // not gated
    run.gated = true;
    EXPECT_EQ(M::preview(run, AnnotationDocument{}, context()), std::nullopt);  // no review
    run.review = review(1, 1);
    run.phase = CaptureTextRun::Phase::done;
    const auto p = M::preview(run, AnnotationDocument{}, context());
    ASSERT_TRUE(p);
    // The replacement is listed in both sets: ids holds the previewed marks, and replacements
    // those that stand in for a paragraph's text.
    EXPECT_EQ(p->ids, (std::vector{idOf(1)}));
    EXPECT_EQ(p->replacements, (std::set{idOf(1)}));
    EXPECT_FALSE(p->pending);
    // Applying a gated run that is not accepted only removes superseded marks.
    run.superseded = {idOf(70)};
    // The run still has its replace item, yet nothing is drawn or reported for it, so it remains
    // to be drawn once the run is accepted.
    const M::Drawing d = M::applying(run, AnnotationDocument({mark(idOf(70))}), context());
    EXPECT_TRUE(d.document.isEmpty());
    EXPECT_TRUE(d.produced.empty());
}

}  // namespace
}  // namespace qel
