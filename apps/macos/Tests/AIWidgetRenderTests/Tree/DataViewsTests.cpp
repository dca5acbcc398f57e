// Meter maths and the data views: gauge fractions over every kind of bound, the meter's clamp, rings
// against bars, and lists that offer every leading run of rows.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/Golden.h"
#include "Support/Trees.h"
#include "Tree/DataViews.h"
#include "Tree/WidgetRenderer.h"
#include "View/ViewDump.h"

namespace qel::widgets {
namespace {

// Infinite bounds and values push the span or the quotient to infinity or NaN, so the table below
// can check that neither reaches a meter.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a gauge in code with only its numbers set; the style stays absent unless a test sets it.
// Building it directly also allows NaN and infinities, which JSON numbers cannot express.
WidgetNode::Gauge gauge(double value, std::optional<double> min, std::optional<double> max) {
    WidgetNode::Gauge g{};
    g.value = value;
    g.min = min;
    g.max = max;
    return g;
}

TEST(GaugeFractionTest, ClampsIntoTheRangeAndDividesByTheSpan) {
    struct Case {
        const char* name;
        double value;
        std::optional<double> min, max;
        double fraction;
    };
    // Exact results are expected, so each row can be worked by hand: -5 in -10...0 is (-5 + 10) /
    // 10 = 0.5. Adding epsilon (2^-52) to 2 changes nothing, because doubles at 2 lie 2^-51 apart,
    // so the span is 0 and the answer is 0 instead of a division by zero. For -1e308...1e308 the
    // plain difference, 2e308, overflows to infinity, so the 1 and 0.5 expected there hold only if
    // the span is taken without that overflow.
    const Case cases[] = {
        {"no bounds, above the default upper bound", 5, std::nullopt, std::nullopt, 1},
        {"a quarter of 0...200", 50, 0, 200, 0.25},
        {"below min", -3, 0, std::nullopt, 0},
        {"min = max = 0: upper becomes epsilon", 0, 0, 0, 0},
        {"min = max = 10: epsilon is lost, no span", 10, 10, 10, 0},
        {"max below min", 7, 10, 3, 0},
        {"min above the default upper bound: upper is min + epsilon", 3, 0.5, std::nullopt, 1},
        {"min 2 without max: 2 + epsilon is 2, no span", 3, 2, std::nullopt, 0},
        {"negative range", -5, -10, 0, 0.5},
        {"infinite min: no usable span", 1, -kInf, 5, 0},
        {"infinite max: value over infinity", 1, 0, kInf, 0},
        {"infinite value clamps to max", kInf, 0, 4, 1},
        {"both bounds infinite", 0, -kInf, kInf, 0},
        {"min = +infinity", 0, kInf, std::nullopt, 0},
        {"value NaN from code", kNaN, 0, 1, 0},
        {"huge finite bounds, value at max: full", 1e308, -1e308, 1e308, 1},
        {"huge finite bounds, value halfway", 0, -1e308, 1e308, 0.5},
        {"huge finite bounds, value at min", -1e308, -1e308, 1e308, 0},
        {"the widest finite bounds", 1.7976931348623157e308, -1.7976931348623157e308, 1.7976931348623157e308, 1},
    };
    for (const Case& c : cases) {
        // Both steps run together because this is the number a meter draws: the quotient first,
        // then the clamp that also has to absorb NaN.
        const double meter = meterFraction(gaugeFraction(gauge(c.value, c.min, c.max)));
        EXPECT_EQ(meter, c.fraction) << c.name;
        EXPECT_FALSE(std::isnan(meter)) << c.name;
    }
}

// Value 1 is first clamped down to the upper bound, so the quotient is 2^-52 / 2^-52 = 1. This
// works at 0 because epsilon is not rounded away there, as it is at 10.
TEST(GaugeFractionTest, TheEpsilonSpanStillGivesAFractionNearZero) {
    // upper = lower + 2^-52, and value 0 sits at the lower bound.
    EXPECT_EQ(gaugeFraction(gauge(1, 0, 0)), 1);
    EXPECT_EQ(gaugeFraction(gauge(0, 0, 0)), 0);
}

TEST(MeterFractionTest, ClampsToZeroAndOne) {
    struct Case {
        double in, out;
    };
    // NaN has to become 0 explicitly, since ordinary comparisons with NaN are false and a plain
    // clamp would let it through. The -0.0 row passes with either sign of zero, because the two
    // compare equal.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{-0.0, 0}, Case{0.3, 0.3}, Case{1, 1}, Case{1.5, 1},
                          Case{kInf, 1}, Case{-kInf, 0}, Case{kNaN, 0}}) {
        EXPECT_EQ(meterFraction(c.in), c.out) << c.in;
    }
}

TEST(MeterViewTest, CircularOnlyForTheCircularStyle) {
    const Palette palette = Palette::of({});
    auto g = gauge(0.5, std::nullopt, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<ui::Bar>(gaugeView(g, palette).content));
    g.style = WidgetGaugeStyle::linear;
    EXPECT_TRUE(std::holds_alternative<ui::Bar>(gaugeView(g, palette).content));
    g.style = WidgetGaugeStyle::circular;
    const ui::View ring = gaugeView(g, palette);
    // Stops here on a bar, since std::get on the wrong alternative would throw instead of
    // reporting a plain failure.
    ASSERT_TRUE(std::holds_alternative<ui::Ring>(ring.content));
    EXPECT_EQ(std::get<ui::Ring>(ring.content).diameter, 52);
    EXPECT_EQ(std::get<ui::Ring>(ring.content).fraction, 0.5);
}

TEST(MeterViewTest, ColourIsTheAccentWhenAbsentOrAccent) {
    const Palette palette = Palette::of({WidgetAccent::fromHex("#FF0000"), ColorScheme::light,
                                         RenderingMode::fullColor, HostFamily::systemSmall});
    // The false argument asks for a bar, so the paint is read from ui::Bar. Red is compared as
    // well as the role, which ties the paint to the #FF0000 accent of this palette.
    const auto paintOf = [&](std::optional<WidgetColor> color) {
        return std::get<ui::Bar>(meterView(0.5, std::nullopt, color, false, palette).content).paint;
    };
    EXPECT_EQ(paintOf(std::nullopt).role, palette.accent.role);
    EXPECT_EQ(paintOf(std::nullopt).red, palette.accent.red);
    EXPECT_EQ(paintOf(WidgetColor::accent).red, palette.accent.red);
    EXPECT_EQ(paintOf(WidgetColor::success).role, ui::Paint::Role::green);
}

TEST(ListViewTest, CandidatesDropRowsFromTheEndThenNothing) {
    const auto node = test::tree(R"({"type":"list","rows":[{"title":"a"},{"title":"b","subtitle":"s"},
        {"title":"c","trailing":"t","symbol":"nope"}]})");
    test::expectGolden("list-candidates", ui::dump(render(node, WidgetRenderContext::inert, {})));
}

// Even with no rows one candidate remains, so whoever picks among them has something to choose,
// and its height of 0 takes no room. A dash in the dump marks a dimension that is not set.
TEST(ListViewTest, AnEmptyListOffersOnlyTheZeroHeightView) {
    const ui::View v = listView({}, Palette::of({}));
    EXPECT_EQ(ui::dump(v), "list candidates=1\n  empty\n  .frame width=- height=0 maxWidth=- maxHeight=- align=center\n");
}

}  // namespace
}  // namespace qel::widgets
