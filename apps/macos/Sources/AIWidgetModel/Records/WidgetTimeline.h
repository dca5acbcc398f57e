#pragma once
// A snapshot's timeline: up to 24 entries, each a tree to show from its date on, in the order written.
// Dates are kept as the text read (checked with parseDateTime); routes are paths inside the app.

#include <optional>
#include <string>
#include <vector>

#include "Records/WidgetNode.h"

namespace qel {

struct WidgetEntry {
    std::string date;
    WidgetNode view;
    std::optional<std::string> route;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetEntry::date>("date", DateTime{widget_rules::kDateMaxLength}),
                     field<&WidgetEntry::view>("view"), field<&WidgetEntry::route>("route", widget_rules::kRoute));
    }
};
extern template struct json::Codec<WidgetEntry>;

struct WidgetTimeline {
    std::vector<WidgetEntry> entries;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&WidgetTimeline::entries>("entries", Items{1, 24}));
    }
};
extern template struct json::Codec<WidgetTimeline>;

}  // namespace qel
