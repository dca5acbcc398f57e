#pragma once
// The HTML back end of the view description: stacks as flex boxes, overlay stacks as one-cell grids,
// meters and charts as inline SVG, links as <a>, symbols as labelled placeholders, and a list's
// candidates all written out with a few lines of page script that show the first one that fits.
//
// Promises: every text of the description is escaped, in element content and in attributes alike; an
// href is written only from a description's link or the widget's own URL, never from other text;
// pictures are inlined as data: URLs, so a page loads nothing from outside. Non-finite numbers are
// written as 0 or as no limit, never as text CSS rejects.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Records/WidgetEnums.h"
#include "Style/RenderEnvironment.h"
#include "View/ViewDescription.h"

namespace qel::widgets::html {

// `&`, `<`, `>`, `"` and `'` as character references; every other byte as it is.
std::string escape(std::string_view text);

// One view and its modifiers as an HTML fragment.
std::string fragment(const ui::View& view);

// A widget as a card of exactly `width` × `height` points: its container background, its content, and
// its URL (when it has one) as a link under the content, so links inside the content win a tap.
// `windowBackground` is what the card's own fill is laid over.
std::string card(const ui::Widget& widget, double width, double height, std::string_view name,
                 const ui::Paint& windowBackground);

struct Section {
    std::string heading;
    std::vector<std::string> cards;  // card() fragments
};

// A whole page in a colour scheme and rendering mode: the style sheet, the sections, and the script
// that picks list candidates.
std::string page(std::string_view title, ColorScheme scheme, RenderingMode mode, const std::vector<Section>& sections);

}  // namespace qel::widgets::html
