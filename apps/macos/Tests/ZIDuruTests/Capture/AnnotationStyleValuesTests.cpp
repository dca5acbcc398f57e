/*
 * Checks the small conversions around annotation styles: shortcut keys to tools, aspect preset
 * labels, colours to and from text, and values derived from a style or a shape. Most tests run a
 * table of inputs against expected results, with an empty optional for input that is refused. The
 * functions are called with plain values and the tests share nothing, so a failing row points
 * straight at one rule. The shape helpers are tried with shapes they do not apply to as well,
 * where they must answer with nothing or leave the shape alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Capture/AnnotationStyleValues.h"

namespace qel {
namespace {

TEST(AnnotationStyleValues, ToolKeysReadOneCharacterAnyCase) {
    struct Case {
        const char* key;
        std::optional<AnnotationTool> expected;
    };
    // The match is on one whole character: "pen" is too long, and an r followed by a combining
    // accent is no longer a plain r.
    const Case cases[] = {
        {"r", AnnotationTool::rectangle}, {"R", AnnotationTool::rectangle}, {"N", AnnotationTool::step},
        {"v", AnnotationTool::select},    {"x", std::nullopt},              {"pen", std::nullopt},
        {"", std::nullopt},               {"r\u0301", std::nullopt},        {"\u212A", std::nullopt},  // Kelvin sign: k
    };
    for (const Case& c : cases) EXPECT_EQ(toolForKey(c.key), c.expected) << c.key;
    // Casting the index relies on the enum values running without gaps from 0 and on step being
    // the last one; a tool added after step would be left out. The round trip also proves that no
    // two tools share a key.
    for (std::size_t i = 0; i <= static_cast<std::size_t>(AnnotationTool::step); ++i) {
        const auto tool = static_cast<AnnotationTool>(i);
        EXPECT_EQ(toolForKey(toolKey(tool)), tool);
    }
}

TEST(AnnotationStyleValues, AspectPresetLabelsAskForTheFreeTextOnlyWhenFree) {
    int asked = 0;
    // Counts its calls, so the test can tell that a fixed ratio such as 16:9 is labelled without
    // asking for the text.
    const auto freeText = [&] {
        ++asked;
        return std::string("Free");
    };
    EXPECT_EQ(label(SelectionAspectPreset::r16x9, freeText), "16:9");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(label(SelectionAspectPreset::free, freeText), "Free");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(ratio(SelectionAspectPreset::free));
}

TEST(AnnotationStyleValues, ColourTextForms) {
    EXPECT_EQ(hexString(AnnotationRGBA(1, 0, 0)), "#FF0000");
    EXPECT_EQ(hexString(rgba(AnnotationColor::red)), "#FF3B30");
    EXPECT_EQ(rgbString(rgba(AnnotationColor::red)), "rgb(255, 59, 48)");
    // The alpha of 0 leaves no trace, since the text has six digits. 0.5 / 255 scales to 0.5 and
    // rounds up to 01, and 10.0 / 255 gives 0A.
    EXPECT_EQ(hexString(AnnotationRGBA(0.5 / 255, 10.0 / 255, 1, 0)), "#010AFF");  // half a step rounds up
    EXPECT_EQ(rgbString(AnnotationRGBA(0.5 / 255, 0, 0)), "rgb(1, 0, 0)");

    struct Light {
        AnnotationColor color;
        bool light;
    };
    for (const Light c : {Light{AnnotationColor::yellow, true}, Light{AnnotationColor::white, true},
                           Light{AnnotationColor::green, false}, Light{AnnotationColor::red, false},
                           Light{AnnotationColor::blue, false}, Light{AnnotationColor::black, false}}) {
        EXPECT_EQ(isLight(rgba(c.color)), c.light) << static_cast<int>(c.color);
    }
}

TEST(AnnotationStyleValues, ParseHexAcceptsThreeSixOrEightDigits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* text;
        double fallbackAlpha;
        std::optional<AnnotationRGBA> expected;
    };
    // Surrounding white space and one # are dropped, then the length decides. Three digits are
    // doubled, so f0a becomes ff00aa with a blue of 170. Eight digits carry their own alpha and
    // ignore the fallback, 80 being 128 of 255; otherwise the fallback is limited to 0...1, with
    // NaN as 0. Among six characters a leading sign is accepted as part of the number: +12345
    // reads as 01 23 45, or 1, 35 and 69. A negative result is refused, but -00000 is still zero.
    const Case cases[] = {
        {" \n#f0a\t", 0.5, AnnotationRGBA(1, 0, 170.0 / 255, 0.5)},
        {"FF000080", 0.2, AnnotationRGBA(1, 0, 0, 128.0 / 255)},
        {"#00FF00", 7, AnnotationRGBA(0, 1, 0, 1)},
        {"00FF00", nan, AnnotationRGBA(0, 1, 0, 0)},
        {"00ff00", -1, AnnotationRGBA(0, 1, 0, 0)},
        {"+12345", 1, AnnotationRGBA(1.0 / 255, 35.0 / 255, 69.0 / 255, 1)},
        {"-00000", 1, AnnotationRGBA(0, 0, 0, 1)},
        {"-00001", 1, std::nullopt},
        {"F00F", 1, std::nullopt},
        {"GG0000", 1, std::nullopt},
        {"##F00", 1, std::nullopt},
        {"+F0", 1, std::nullopt},
        {"", 1, std::nullopt},
        {"   ", 1, std::nullopt},
        {"#", 1, std::nullopt},
        {"FF 000", 1, std::nullopt},
        {"\u00e9\u00e9\u00e9", 1, std::nullopt},
        {"0xFF00", 1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseHex(c.text, c.fallbackAlpha), c.expected) << c.text;
}

TEST(AnnotationStyleValues, DerivedStyleAndShapeValues) {
    AnnotationStyle style;
    EXPECT_EQ(displayCornerRadius(style), 0);
    style.cornerStyle = AnnotationCornerStyle::rounded;
    EXPECT_EQ(displayCornerRadius(style), 12);
    // The shown radius stays 12 while the drawn one shrinks with the rectangle, here to 2.2 for
    // sides of 10.
    EXPECT_DOUBLE_EQ(style.cornerRadiusFor(Rect(0, 0, 10, 10)), 2.2);  // drawn smaller than shown
    style.cornerRadius = 3.5;
    EXPECT_EQ(displayCornerRadius(style), 3.5);

    AnnotationStyle plain;
    EXPECT_EQ(resolvedTextPlate(plain), AnnotationTextPlate::none);
    // A plate colour alone implies a solid plate; an explicit textPlate, set next, takes
    // precedence over it.
    plain.plate = AnnotationRGBA(1, 1, 1);
    EXPECT_EQ(resolvedTextPlate(plain), AnnotationTextPlate::solid);
    plain.textPlate = AnnotationTextPlate::frosted;
    EXPECT_EQ(resolvedTextPlate(plain), AnnotationTextPlate::frosted);

    const AnnotationShape rect{AnnotationShape::Rectangle{Rect(0, 0, 5, 5)}};
    // A rectangle has no bend, so the point is ignored and the shape comes back equal.
    EXPECT_TRUE(withBend(rect, Point{1, 1}) == rect);
    EXPECT_FALSE(bendPoint(rect));
    EXPECT_FALSE(lineEndpoints(rect));
    const AnnotationShape bent{AnnotationShape::Line{{0, 0}, {9, 9}, Point{4, 0}}};
    EXPECT_TRUE(withBend(bent, std::nullopt) == (AnnotationShape{AnnotationShape::Line{{0, 0}, {9, 9}, std::nullopt}}));
    EXPECT_EQ(bendPoint(bent), (Point{4, 0}));
    EXPECT_EQ(lineEndpoints(bent), (LineEndpoints{{0, 0}, {9, 9}, Point{4, 0}}));
    const AnnotationShape mosaic{AnnotationShape::Mosaic{Rect(0, 0, 5, 5)}};
    EXPECT_EQ(mosaicBrushPoints(mosaic), nullptr);
    const AnnotationShape brush{AnnotationShape::MosaicBrush{{{1, 2}}}};
    // Has to be an assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(mosaicBrushPoints(brush), nullptr);
    EXPECT_EQ(mosaicBrushPoints(brush)->size(), 1u);
}

}  // namespace
}  // namespace qel
