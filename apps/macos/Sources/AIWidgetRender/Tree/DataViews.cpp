/*
 * Builds the views of the nodes that carry data. Gauges and progress meet in meterView: a gauge
 * arrives after gaugeFraction has mapped its value onto its bounds, progress with its raw value,
 * and meterFraction limits both before drawing. A list cannot know its height here, so it is
 * described as a series of ever shorter columns from which the back end picks.
 */
#include "Tree/DataViews.h"

#include <cmath>

#include "Style/SymbolCatalog.h"

namespace qel::widgets {

namespace {

ui::Text oneLine(const std::string& text, WidgetTextStyle style, std::optional<ui::Foreground> foreground = std::nullopt) {
    return ui::Text{text, textFont(style), 1, std::move(foreground)};
}

ui::View rowView(const WidgetListRow& row, const Palette& palette) {
    using Role = ui::Paint::Role;
    ui::HStack stack{WidgetHstackAlignment::center, 8, {}};
    if (row.symbol) {
        stack.children.push_back(ui::Symbol{drawableSymbol(*row.symbol), std::nullopt,
                                            ui::Foreground{palette.resolved(row.color), false, std::nullopt}});
    }
    ui::VStack texts{WidgetVstackAlignment::leading, 1, {}};
    texts.children.push_back(oneLine(row.title, WidgetTextStyle::subheadline));
    if (row.subtitle) {
        texts.children.push_back(oneLine(*row.subtitle, WidgetTextStyle::footnote,
                                         ui::Foreground{palette.platform(Role::secondary), true, std::nullopt}));
    }
    stack.children.push_back(std::move(texts));
    // Pushes the trailing text to the far edge and keeps at least 4 points between it and the
    // titles.
    stack.children.push_back(ui::Spacer{4});
    if (row.trailing) {
        stack.children.push_back(oneLine(*row.trailing, WidgetTextStyle::footnote,
                                         ui::Foreground{palette.platform(Role::secondary), false, std::nullopt}));
    }
    return stack;
}

}  // namespace

// With min 0, max 200 and value 50 the result is 50 / 200 = 0.25. A NaN value passes both clamps
// and comes out as NaN, which meterFraction later turns into 0.
double gaugeFraction(const WidgetNode::Gauge& gauge) {
    const double lower = gauge.min.value_or(0);
    double upper = gauge.max.value_or(1);
    // Written as a negated comparison so that a NaN max is replaced too, as is a max below min.
    if (!(upper >= lower + kGaugeEpsilon)) upper = lower + kGaugeEpsilon;
    double v = gauge.value;
    if (v < lower) v = lower;
    if (v > upper) v = upper;
    double span = upper - lower;
    double offset = v - lower;
    // Bounds far apart (±1e308) overflow the span; halves of finite numbers never do.
    if (std::isinf(span)) {
        // With bounds ±1e308 and value 0 the span of 2e308 is infinite; halved, it is 1e308 and
        // the offset 0.5e308, which gives 0.5. Both must be halved to keep the ratio.
        span = upper / 2 - lower / 2;
        offset = v / 2 - lower / 2;
    }
    // min = max = 10: 10 + ε is 10, and the fraction would be 0 / 0.
    if (!(span > 0)) return 0;
    return offset / span;
}

double meterFraction(double fraction) {
    // NaN needs its own test: it compares false with both limits and would otherwise be returned
    // unchanged.
    if (std::isnan(fraction) || fraction <= 0) return 0;
    if (fraction > 1) return 1;
    return fraction;
}

ui::View meterView(double fraction, const std::optional<std::string>& label, const std::optional<WidgetColor>& color,
                   bool circular, const Palette& palette) {
    const ui::Paint paint = palette.resolved(color);
    const double x = meterFraction(fraction);
    std::optional<ui::Text> caption;
    if (label) caption = oneLine(*label, WidgetTextStyle::footnote);
    if (circular) {
        ui::Ring ring;
        ring.fraction = x;
        ring.paint = paint;
        ring.label = std::move(caption);
        return ring;
    }
    ui::Bar bar;
    bar.fraction = x;
    bar.paint = paint;
    bar.label = std::move(caption);
    return bar;
}

ui::View gaugeView(const WidgetNode::Gauge& gauge, const Palette& palette) {
    return meterView(gaugeFraction(gauge), gauge.label, gauge.color,
                     gauge.style == WidgetGaugeStyle::circular, palette);
}

ui::View progressView(const WidgetNode::Progress& progress, const Palette& palette) {
    // The value is taken as a fraction already, so 1.5 draws a full bar.
    return meterView(progress.value, progress.label, progress.color, false, palette);
}

ui::View dateView(const WidgetNode::Date& date, const Palette& palette) {
    const auto instant = time::parseDateTime(date.date);
    if (!instant) return ui::Empty{};
    return ui::Date{*instant, date.style, textFont(date.textStyle.value_or(WidgetTextStyle::body)),
                    palette.foreground(date.color)};
}

ui::View listView(const std::vector<WidgetListRow>& rows, const Palette& palette) {
    ui::List list;
    // Longest first, because the first candidate that fits is shown. Three rows give columns of 3,
    // 2 and 1, building 6 row views in all, so the work grows with the square of the row count.
    for (std::size_t k = rows.size(); k >= 1; --k) {
        ui::VStack column{WidgetVstackAlignment::leading, 6, {}};
        for (std::size_t i = 0; i < k; ++i) column.children.push_back(rowView(rows[i], palette));
        list.candidates.push_back(std::move(column));
    }
    // The height of 0 lets this fit where not even one row does. It is also the sole candidate
    // when there are no rows.
    list.candidates.push_back(ui::View(ui::Empty{}).with(ui::Frame{std::nullopt, 0, std::nullopt, std::nullopt}));
    return list;
}

ui::View chartView(const WidgetNode::Chart& chart, const Palette& palette) {
    return ui::Chart{chart.kind, chart.points, palette.resolved(chart.color), false};
}

}  // namespace qel::widgets
