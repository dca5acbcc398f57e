/*
 * Declares the row of a list node and the point of a chart node, each with a members() table that
 * ties its fields to JSON names and limits.
 */
#pragma once
// The two small records that list and chart nodes carry.

#include <optional>
#include <string>

#include "Records/WidgetContract.h"
#include "Records/WidgetEnums.h"
#include "platform/json/Record.h"

namespace qel {

struct WidgetListRow {
    std::string title;
    std::optional<std::string> subtitle;
    // Held to the same rule as the name of a symbol node.
    std::optional<std::string> symbol;
    std::optional<std::string> trailing;
    std::optional<WidgetColor> color;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetListRow::title>("title", Text{0, 200}),
                     field<&WidgetListRow::subtitle>("subtitle", Text{0, 200}),
                     field<&WidgetListRow::symbol>("symbol", widget_rules::kSymbolName),
                     field<&WidgetListRow::trailing>("trailing", Text{0, 64}), field<&WidgetListRow::color>("color"));
    }
};
extern template struct json::Codec<WidgetListRow>;

struct WidgetChartPoint {
    std::string x;
    double y = 0;
    static constexpr auto members() {
        using namespace json::decl;
        // The infinite bounds put no range on y, so negative values are accepted.
        return table(field<&WidgetChartPoint::x>("x", Text{0, 32}),
                     field<&WidgetChartPoint::y>("y", Number{-kInfinity, kInfinity}));
    }

private:
    // members() may use this constant ahead of its declaration because member function bodies see
    // the whole class. Being static, it leaves the struct an aggregate although it is private.
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();
};
extern template struct json::Codec<WidgetChartPoint>;

}  // namespace qel
