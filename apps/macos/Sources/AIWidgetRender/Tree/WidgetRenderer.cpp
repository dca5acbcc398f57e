/*
 * Builds a view description by walking the widget tree recursively. The node method checks the
 * depth, then dispatches to the content overload for the node's type; stacks and links come back
 * through it one level deeper, while the other types end the walk, several of them in the data
 * views. Image and link nodes also ask the context's callbacks. The context and the palette are
 * held by reference for the whole walk and are not changed by it.
 */
#include "Tree/WidgetRenderer.h"

#include "Style/SymbolCatalog.h"
#include "Tree/DataViews.h"

namespace qel::widgets {

// Both callbacks are set and answer none, so images draw the missing-picture symbol and links give
// their bare child.
const WidgetRenderContext WidgetRenderContext::inert{
    [](const std::string&) -> std::optional<ui::Picture> { return std::nullopt; },
    [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
};

namespace {

// Used for symbol nodes that give no size. The missing-picture symbol does not use it but inherits
// its font.
inline constexpr double kDefaultSymbolSize = 17;
inline constexpr std::string_view kMissingPicture = "photo";

// Looks through any number of links; does not look inside stacks.
bool isList(const WidgetNode& node) {
    const WidgetNode* n = &node;
    while (const auto* link = std::get_if<WidgetNode::Link>(&n->value)) n = &*link->child;
    return n->kind() == WidgetNode::Kind::list;
}

class TreeRenderer {
public:
    TreeRenderer(const WidgetRenderContext& context, const Palette& palette) : context_(context), palette_(palette) {}

    ui::View node(const WidgetNode& node, std::int64_t level) const {
        // The root is level 1, so levels 1 to 8 are drawn and this also bounds the recursion.
        // Links count as a level: a text inside a link at level 8 is at level 9 and becomes empty.
        if (level >= kRenderCutLevel) return ui::Empty{};
        // Each alternative of the node's variant needs a content overload taking it; a new node
        // type without one does not compile.
        return std::visit([&](const auto& n) { return content(n, level); }, node.value);
    }

private:
    std::vector<ui::View> children(const std::vector<WidgetNode>& nodes, std::int64_t level, bool priorities) const {
        std::vector<ui::View> views;
        views.reserve(nodes.size());
        for (const WidgetNode& child : nodes) {
            ui::View v = node(child, level + 1);
            // Only vertical stacks ask for priorities. A list, even one wrapped in links, gets 1
            // against its siblings' 0, so layout can favour it when height is short and fewer of
            // its rows are dropped.
            if (priorities) v = std::move(v).with(ui::LayoutPriority{isList(child) ? 1.0 : 0.0});
            views.push_back(std::move(v));
        }
        return views;
    }

    ui::View content(const WidgetNode::Vstack& n, std::int64_t level) const {
        // Only the alignment gets a default here; an absent spacing is passed on and means the
        // platform's own.
        ui::VStack stack{n.alignment.value_or(WidgetVstackAlignment::leading), n.spacing,
                         children(n.children, level, true)};
        return stackChrome(std::move(stack), n.padding, n.background, palette_);
    }
    ui::View content(const WidgetNode::Hstack& n, std::int64_t level) const {
        ui::HStack stack{n.alignment.value_or(WidgetHstackAlignment::center), n.spacing,
                         children(n.children, level, false)};
        return stackChrome(std::move(stack), n.padding, n.background, palette_);
    }
    ui::View content(const WidgetNode::Zstack& n, std::int64_t level) const {
        // An overlay stack has no spacing: the node's is ignored.
        ui::ZStack stack{n.alignment.value_or(WidgetZstackAlignment::center), children(n.children, level, false)};
        return stackChrome(std::move(stack), n.padding, n.background, palette_);
    }
    ui::View content(const WidgetNode::Spacer& n, std::int64_t) const { return ui::Spacer{n.minLength}; }
    ui::View content(const WidgetNode::Divider&, std::int64_t) const { return ui::Divider{}; }
    ui::View content(const WidgetNode::Text& n, std::int64_t) const {
        return ui::Text{n.text, textFont(n.style.value_or(WidgetTextStyle::body), n.weight), n.lineLimit,
                        palette_.foreground(n.color)};
    }
    ui::View content(const WidgetNode::Symbol& n, std::int64_t) const {
        return ui::Symbol{drawableSymbol(n.name), systemFont(n.size.value_or(kDefaultSymbolSize)),
                          palette_.foreground(n.color)};
    }
    ui::View content(const WidgetNode::Image& n, std::int64_t) const {
        std::optional<ui::Picture> loaded;
        // Calling an empty std::function throws, so an unset callback is treated like one that
        // finds no picture.
        if (context_.image) loaded = context_.image(n.src);
        ui::View view;
        if (loaded) {
            view = ui::Image{std::move(*loaded), n.contentMode.value_or(WidgetImageContentMode::fit), false, false};
        } else {
            view = ui::Symbol{std::string(kMissingPicture), std::nullopt,
                              ui::Foreground{palette_.platform(ui::Paint::Role::secondary), true, std::nullopt}};
        }
        // The clip follows the frame, so a picture that fills beyond its frame is cut at the
        // frame's edge. The fallback symbol takes the same path and keeps the width and height the
        // node asked for.
        return std::move(view)
            .with(ui::Frame{n.width, n.height, std::nullopt, std::nullopt, ui::Alignment::center})
            .with(ui::Clip{ui::Shape::Kind::rectangle, 0, false});
    }
    ui::View content(const WidgetNode::Gauge& n, std::int64_t) const { return gaugeView(n, palette_); }
    ui::View content(const WidgetNode::Progress& n, std::int64_t) const { return progressView(n, palette_); }
    ui::View content(const WidgetNode::Date& n, std::int64_t) const { return dateView(n, palette_); }
    ui::View content(const WidgetNode::List& n, std::int64_t) const { return listView(n.rows, palette_); }
    ui::View content(const WidgetNode::Chart& n, std::int64_t) const { return chartView(n, palette_); }
    ui::View content(const WidgetNode::Link& n, std::int64_t level) const {
        std::optional<std::string> url;
        if (context_.link) url = context_.link(n.route);
        // The child is rendered whether or not the route resolves, and one level deeper in both
        // cases, so the depth cut does not depend on the context.
        ui::View child = node(*n.child, level + 1);
        if (!url) return child;
        return ui::Link{std::move(*url), std::move(child)};
    }

    // Not owned: both must outlive the renderer, which renderNode ensures by creating one for a
    // single call.
    const WidgetRenderContext& context_;
    const Palette& palette_;
};

}  // namespace

ui::View renderNode(const WidgetNode& node, const WidgetRenderContext& context, std::int64_t level,
                    const Palette& palette) {
    return TreeRenderer(context, palette).node(node, level);
}

ui::View render(const WidgetNode& node, const WidgetRenderContext& context, const RenderEnvironment& environment) {
    // The temporary palette lives until the full expression ends, which covers the whole walk that
    // refers to it.
    return renderNode(node, context, 1, Palette::of(environment));
}

}  // namespace qel::widgets
