/*
 * Pins the value rules of the annotation model: how strokes and colours repair bad numbers, how
 * step labels are spelled, and how a style stays consistent. Styles are made in two ways, through
 * built, which reconciles the text background flag with the plate kind, and through with, which
 * applies a sparse change and drops fields that the change makes stale. Many cases set fields
 * directly to put a style out of step, then check what the next call repairs. The last test fixes
 * what equality means for whole annotations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Capture/AnnotationModel.h"

namespace qel {
namespace {

// Non-finite inputs feed the repair cases below, where a plain clamp would turn infinity into a
// range end and could let NaN through.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Finite values are clamped to 0 through 1, while infinities and NaN fall back to 0.3, so
// +infinity gives 0.3 and not 1.
TEST(AnnotationStroke, RepairsItsValue) {
    struct Case {
        double in;
        double out;
    } cases[] = {{kInf, 0.3}, {-kInf, 0.3}, {kNaN, 0.3}, {-0.5, 0}, {-0.0, 0}, {1.7, 1}, {0.45, 0.45}};
    for (const Case& c : cases) EXPECT_EQ(AnnotationStroke(c.in).value(), c.out) << c.in;
    // The table cannot catch a negative zero, because -0.0 == 0 holds. The sign bit has to be
    // checked separately.
    EXPECT_FALSE(std::signbit(AnnotationStroke(-0.0).value()));
}

// One step is 0.05, fractions of a step count, and the sum goes through the same repair as a new
// stroke. From 0.95, two steps reach 1.05 and clamp to 1. An infinite step lands on 0.3 whatever
// the start, here 0.6.
TEST(AnnotationStroke, SteppingMovesByTwentieths) {
    struct Case {
        double from;
        double by;
        double out;
    } cases[] = {{0.3, 1, 0.35}, {0.3, -1, 0.25}, {0.95, 2, 1}, {0, -5, 0}, {0.3, 0.5, 0.325}, {0.6, kInf, 0.3}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(AnnotationStroke(c.from).stepped(c.by).value(), c.out) << c.from << " " << c.by;
}

// The sizes grow linearly with the stroke value. For the font, 0.3 gives 22 and 1 gives 43, which
// is 13 + 30 * value, so 0.123456 gives 16.70368 and rounds to 16.704. The tail measures follow
// the badge diameter: 28 * 0.4 = 11.2 and 28 / 8 = 3.5.
TEST(AnnotationStroke, SizesRoundToThousandths) {
    const AnnotationStroke d;
    EXPECT_EQ(d.lineWidth(), 4);
    EXPECT_EQ(d.highlighterWidth(), 20);
    EXPECT_EQ(d.fontSize(), 22);
    EXPECT_EQ(d.stepDiameter(), 28);
    EXPECT_DOUBLE_EQ(d.stepTailHeadLength(), 11.2);
    EXPECT_DOUBLE_EQ(d.stepTailWidth(), 3.5);
    EXPECT_EQ(d.mosaicBlock(), 12);
    EXPECT_EQ(d.blurRadius(), 10);
    const AnnotationStroke odd(0.123456);
    EXPECT_EQ(odd.lineWidth(), 2.235);
    EXPECT_EQ(odd.highlighterWidth(), 12.938);
    EXPECT_EQ(odd.fontSize(), 16.704);
    EXPECT_EQ(AnnotationStroke(1).stepDiameter(), 49);
    EXPECT_DOUBLE_EQ(AnnotationStroke(0).stepTailWidth(), 2.375);
}

// Out-of-range channels clamp to 0 through 1 and NaN becomes 0, so a stored colour can be compared
// with ==. Luminance ignores alpha. Contrast has the same value in both directions and is the WCAG
// ratio: (1 + 0.05) / (0 + 0.05) = 21 for white against black, and 1 for a colour against itself.
TEST(AnnotationRGBA, ClampsLuminanceAndContrast) {
    const AnnotationRGBA c(1.5, -0.2, kNaN, 0.5);
    EXPECT_EQ(c, AnnotationRGBA(1, 0, 0, 0.5));
    EXPECT_DOUBLE_EQ(AnnotationRGBA::white().luminance(), 1);
    EXPECT_DOUBLE_EQ(AnnotationRGBA::black().luminance(), 0);
    EXPECT_DOUBLE_EQ(AnnotationRGBA(1, 1, 1, 0).luminance(), 1);
    EXPECT_DOUBLE_EQ(AnnotationRGBA::black().contrast(AnnotationRGBA::white()), 21);
    EXPECT_DOUBLE_EQ(AnnotationRGBA::white().contrast(AnnotationRGBA::black()), 21);
    EXPECT_DOUBLE_EQ(AnnotationRGBA(0.3, 0.6, 0.1).contrast(AnnotationRGBA(0.3, 0.6, 0.1)), 1);
    // Both zeros compare equal, so they must hash alike, or equal colours could sit in different
    // buckets of a hash container.
    EXPECT_EQ(AnnotationRGBAHash{}(AnnotationRGBA(0, 0.5, 0.5)), AnnotationRGBAHash{}(AnnotationRGBA(-0.0, 0.5, 0.5)));
}

TEST(AnnotationColor, PaletteAndNames) {
    EXPECT_FALSE(isLight(AnnotationColor::red));
    EXPECT_TRUE(isLight(AnnotationColor::yellow));
    EXPECT_TRUE(isLight(AnnotationColor::green));
    EXPECT_FALSE(isLight(AnnotationColor::blue));
    EXPECT_TRUE(isLight(AnnotationColor::white));
    // Raw values match by exact case, and an unknown one yields an empty optional instead of a
    // default colour.
    EXPECT_FALSE(fromRawValue<AnnotationColor>("Red"));
    EXPECT_FALSE(fromRawValue<AnnotationColor>(""));
    EXPECT_EQ(fromRawValue<AnnotationRedaction>("pixelate"), AnnotationRedaction::pixelate);
}

// The letters have no zero digit, so Z (26) is followed by AA (27). 702 = 26 * 26 + 26 is ZZ, and
// 703 = 676 + 26 + 1 is AAA. Indexes below 1 are labelled as 1 in both formats, and the largest
// 64-bit index must convert without overflow.
TEST(AnnotationStepFormat, LabelsInBijectiveBase26) {
    struct Case {
        std::int64_t index;
        const char* letters;
        const char* numbers;
    } cases[] = {{1, "A", "1"},     {26, "Z", "26"},    {27, "AA", "27"}, {28, "AB", "28"},
                 {53, "BA", "53"},  {702, "ZZ", "702"}, {703, "AAA", "703"}, {0, "A", "1"},
                 {-9, "A", "1"},    {std::numeric_limits<std::int64_t>::max(), "CRPXNLSKVLJFHG", "9223372036854775807"}};
    for (const Case& c : cases) {
        EXPECT_EQ(formatStep(AnnotationStepFormat::letters, c.index), c.letters) << c.index;
        EXPECT_EQ(formatStep(AnnotationStepFormat::numbers, c.index), c.numbers) << c.index;
    }
}

// An explicit plate kind beats the background flag, and the flag is then rewritten to agree with
// it. With no kind given, the kind is derived from the other fields.
TEST(AnnotationStyle, InitializerKeepsThePlateRule) {
    AnnotationStyle f;
    f.textBackground = true;
    AnnotationStyle s = AnnotationStyle::built(f);
    EXPECT_EQ(s.textPlate, AnnotationTextPlate::solid);
    EXPECT_TRUE(s.textBackground);

    // The input still asks for a background, but the explicit none wins and the flag turns false.
    s = AnnotationStyle::built(f, AnnotationTextPlate::none);
    EXPECT_FALSE(s.textBackground);

    f.textBackground = false;
    s = AnnotationStyle::built(f, AnnotationTextPlate::frosted);
    EXPECT_TRUE(s.textBackground);

    // The background flag is false here, so the plate colour alone is enough to derive a solid
    // plate.
    f.plate = AnnotationRGBA::black();
    s = AnnotationStyle::built(f);
    EXPECT_EQ(s.textPlate, AnnotationTextPlate::solid);
    EXPECT_TRUE(s.hasTextPlate());
    EXPECT_TRUE(s.plate.has_value());  // the initializer clears nothing
}

// An explicit font size wins over the stroke. Once it is reset the size follows the stroke again,
// 43 at full stroke. A plate colour makes hasTextPlate true even on a style that did not go
// through built.
TEST(AnnotationStyle, TextFontSizeAndPlate) {
    AnnotationStyle s;
    s.fontSize = 17.25;
    s.stroke = AnnotationStroke(1);
    EXPECT_EQ(s.textFontSize(), 17.25);
    s.fontSize.reset();
    EXPECT_EQ(s.textFontSize(), 43);
    s.plate = AnnotationRGBA::white();
    EXPECT_TRUE(s.hasTextPlate());
}

// A colour change drops the custom colour, plate colour and ink chosen to go with the old one, but
// keeps the font size. A stroke change drops the font size so that text follows the new stroke. A
// redaction change leaves these fields alone.
TEST(AnnotationStyle, WithColoursClearCustomPlateAndInk) {
    AnnotationStyle s;
    s.customColor = AnnotationRGBA(0.1, 0.2, 0.3);
    s.plate = AnnotationRGBA::black();
    s.ink = AnnotationRGBA::white();
    s.fontSize = 30;

    AnnotationStyleChange c;
    c.color = AnnotationColor::blue;
    AnnotationStyle out = s.with(c);
    EXPECT_EQ(out.color, AnnotationColor::blue);
    EXPECT_FALSE(out.customColor || out.plate || out.ink);
    EXPECT_EQ(out.fontSize, 30);

    // The change now carries both a palette colour and a custom one. The custom colour survives
    // the clearing that the palette colour alone would cause.
    c.customColor = std::optional<AnnotationRGBA>(AnnotationRGBA(0.5, 0.5, 0.5));
    EXPECT_EQ(s.with(c).customColor, AnnotationRGBA(0.5, 0.5, 0.5));

    // An assigned but empty optional means "clear this field", whereas an unassigned field means
    // "leave it". Clearing the custom colour also drops plate and ink.
    AnnotationStyleChange clear;
    clear.customColor = std::optional<AnnotationRGBA>();
    out = s.with(clear);
    EXPECT_FALSE(out.customColor || out.plate || out.ink);

    AnnotationStyleChange stroke;
    stroke.stroke = AnnotationStroke(0.5);
    EXPECT_FALSE(s.with(stroke).fontSize);

    AnnotationStyleChange redaction;
    redaction.redaction = AnnotationRedaction::solid;
    out = s.with(redaction);
    EXPECT_EQ(out.fontSize, 30);
    EXPECT_TRUE(out.plate && out.ink);
}

// Turning the background on keeps an existing plate kind and picks solid only where there was
// none, and turning it off sets the kind to none. In the outlined case the plate colour is cleared
// while the ink stays.
TEST(AnnotationStyle, WithTextPlateRule) {
    AnnotationStyle outlined = AnnotationStyle::built({}, AnnotationTextPlate::outlined);
    outlined.plate = AnnotationRGBA::black();
    outlined.ink = AnnotationRGBA::white();
    AnnotationStyleChange on;
    on.textBackground = true;
    AnnotationStyle out = outlined.with(on);
    EXPECT_EQ(out.textPlate, AnnotationTextPlate::outlined);
    EXPECT_FALSE(out.plate);
    EXPECT_TRUE(out.ink);

    AnnotationStyle none;
    none.plate = AnnotationRGBA::black();
    out = none.with(on);
    EXPECT_EQ(out.textPlate, AnnotationTextPlate::solid);
    EXPECT_TRUE(out.textBackground);

    AnnotationStyleChange off;
    off.textBackground = false;
    out = outlined.with(off);
    EXPECT_EQ(out.textPlate, AnnotationTextPlate::none);
    EXPECT_FALSE(out.textBackground);

    // When a change names both, the plate kind wins and the contradicting flag is ignored.
    AnnotationStyleChange both;
    both.textPlate = AnnotationTextPlate::frosted;
    both.textBackground = false;
    EXPECT_EQ(none.with(both).textPlate, AnnotationTextPlate::frosted);

    // The flag was set by hand without a plate kind. Even an empty change derives it again from
    // the kind, so it returns to false while unrelated fields such as fixedWidth are kept.
    AnnotationStyle outOfStep;
    outOfStep.textBackground = true;
    outOfStep.fixedWidth = true;
    out = outOfStep.with({});
    EXPECT_FALSE(out.textBackground);
    EXPECT_TRUE(out.fixedWidth);
}

// Negative and non-finite radii are stored as 0, unlike a stroke, which falls back to 0.3. A
// stored 0 differs from a cleared radius, which leaves the choice to the corner style.
TEST(AnnotationStyle, WithCornerRadiusAndFont) {
    AnnotationStyle s;
    s.cornerRadius = 4;
    s.fontFamily = "Menlo";
    struct Case {
        double given;
        double stored;
    } cases[] = {{-3, 0}, {kInf, 0}, {kNaN, 0}, {6.5, 6.5}};
    for (const Case& c : cases) {
        AnnotationStyleChange change;
        change.cornerRadius = std::optional<double>(c.given);
        EXPECT_EQ(s.with(change).cornerRadius, c.stored) << c.given;
    }
    AnnotationStyleChange clear;
    clear.cornerRadius = std::optional<double>();
    EXPECT_FALSE(s.with(clear).cornerRadius);
    EXPECT_EQ(s.with({}).cornerRadius, 4);

    // An engaged but empty font choice removes the family, while an empty change keeps it.
    AnnotationStyleChange system;
    system.fontChoice = AnnotationFontChoice{};
    EXPECT_FALSE(s.with(system).fontFamily);
    EXPECT_EQ(s.with({}).fontFamily, "Menlo");
}

// Without an explicit radius, rounded corners take 0.22 of the shorter side's absolute length,
// held to 2 through 12: a side of 5 gives 1.1 and becomes 2, and 200 gives 44 and becomes 12. An
// explicit radius is capped at half the shorter side, so 50 becomes 20 on this box.
TEST(AnnotationStyle, DrawingCornerRadius) {
    AnnotationStyle s;
    const Rect box(0, 0, 100, 40);
    EXPECT_EQ(s.cornerRadiusFor(box), 0);
    s.cornerStyle = AnnotationCornerStyle::rounded;
    EXPECT_DOUBLE_EQ(s.cornerRadiusFor(box), 8.8);                    // 40 * 0.22
    EXPECT_DOUBLE_EQ(s.cornerRadiusFor(Rect(0, 0, 5, -5)), 2);        // raised to 2
    EXPECT_DOUBLE_EQ(s.cornerRadiusFor(Rect(0, 0, 200, 200)), 12);    // lowered to 12
    s.cornerRadius = 50;
    EXPECT_DOUBLE_EQ(s.cornerRadiusFor(box), 20);
    // Direct assignment bypasses the repair in with, so the drawing radius has to cope with NaN by
    // itself.
    s.cornerRadius = kNaN;
    EXPECT_DOUBLE_EQ(s.cornerRadiusFor(box), 0);
}

// A custom colour replaces the palette colour completely, alpha included.
TEST(AnnotationStyle, EffectiveColourAndRememberedDefaults) {
    AnnotationStyle s;
    EXPECT_EQ(s.effectiveRGBA(), AnnotationRGBA(1, 0.231, 0.188, 1));
    s.customColor = AnnotationRGBA(0, 0, 1, 0.5);
    EXPECT_EQ(s.effectiveRGBA(), AnnotationRGBA(0, 0, 1, 0.5));
    EXPECT_EQ(AnnotationStyles::defaults().shared, AnnotationStyle{});
    EXPECT_EQ(AnnotationStyles::defaults().highlighter.color, AnnotationColor::yellow);
}

// Geometry is compared as stored, and a missing bend differs from a bend at the origin. Strings
// compare by canonical equivalence instead of by bytes: one precomposed character equals the
// letter e followed by a combining acute accent, in texts and font names alike.
TEST(Annotation, EqualityIsExact) {
    const uuid::Uuid id = uuid::Uuid::random();
    const AnnotationShape straight{AnnotationShape::Arrow{{0, 0}, {10, 10}, std::nullopt}};
    const AnnotationShape bent{AnnotationShape::Arrow{{0, 0}, {10, 10}, Point{0, 0}}};
    EXPECT_FALSE(straight == bent);
    EXPECT_FALSE((Annotation{id, straight, {}} == Annotation{uuid::Uuid::random(), straight, {}}));
    const AnnotationShape composed{AnnotationShape::Text{"caf\xC3\xA9", Rect(0, 0, 1, 1)}};
    const AnnotationShape decomposed{AnnotationShape::Text{"cafe\xCC\x81", Rect(0, 0, 1, 1)}};
    EXPECT_TRUE(composed == decomposed);
    AnnotationStyle a, b;
    a.fontFamily = "Caf\xC3\xA9";
    b.fontFamily = "Cafe\xCC\x81";
    EXPECT_EQ(a, b);
    // The stored rectangle, not its standardized twin.
    EXPECT_FALSE((AnnotationShape{AnnotationShape::Mosaic{Rect(10, 0, -10, 5)}} ==
                  AnnotationShape{AnnotationShape::Mosaic{Rect(0, 0, 10, 5)}}));
}

}  // namespace
}  // namespace qel
