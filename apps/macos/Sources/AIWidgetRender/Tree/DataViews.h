#pragma once
// The data nodes' views: gauges and progress as meters (a ring or a bar), live dates, lists that drop
// trailing rows until they fit, and charts. Colours left open take the palette's accent.

#include <optional>
#include <string>

#include "Records/WidgetNode.h"
#include "Style/RenderStyle.h"
#include "View/ViewDescription.h"

namespace qel::widgets {

// 2^-52: the least step above a lower bound that gives the gauge a span.
inline constexpr double kGaugeEpsilon = 2.220446049250313e-16;

// (value clamped to [min, max]) relative to the span, with min 0 and max 1 by default and max raised to
// min + ε. A span that is still not positive (min so large that adding ε changes nothing) gives 0.
double gaugeFraction(const WidgetNode::Gauge& gauge);
// The fraction a meter draws: 0 or less (and NaN) to 0, above 1 to 1.
double meterFraction(double fraction);

ui::View meterView(double fraction, const std::optional<std::string>& label, const std::optional<WidgetColor>& color,
                   bool circular, const Palette& palette);
ui::View gaugeView(const WidgetNode::Gauge& gauge, const Palette& palette);
ui::View progressView(const WidgetNode::Progress& progress, const Palette& palette);
// Empty when the date text does not parse.
ui::View dateView(const WidgetNode::Date& date, const Palette& palette);
ui::View listView(const std::vector<WidgetListRow>& rows, const Palette& palette);
ui::View chartView(const WidgetNode::Chart& chart, const Palette& palette);

}  // namespace qel::widgets
