#pragma once
// The widget tree renderer: a widget tree (WidgetNode) in, a view description out. It decides everything
// the tree leaves open (alignments, spacings, fonts, colours, fallbacks) and never fails: an unknown
// symbol draws "questionmark.square.dashed", a picture the context cannot give draws "photo", a route
// the context cannot link leaves its child unlinked, and nothing below the eighth level is drawn.

#include <functional>
#include <optional>
#include <string>

#include "Records/WidgetNode.h"
#include "Style/RenderEnvironment.h"
#include "Style/RenderStyle.h"
#include "View/ViewDescription.h"

namespace qel::widgets {

// What the renderer cannot know by itself. Both callbacks may be replaced after construction and must
// be safe to call from any thread; they are called once per image or link node each time it is drawn.
struct WidgetRenderContext {
    std::function<std::optional<ui::Picture>(const std::string& src)> image;
    std::function<std::optional<std::string>(const std::string& route)> link;

    // Answers none to both: for trees built in code that carry no app's files.
    static const WidgetRenderContext inert;
};

// Levels from this one on are not drawn (the root is level 1).
inline constexpr std::int64_t kRenderCutLevel = 9;

// The tree under the accent the environment resolves to (see widgetAccentColor).
ui::View render(const WidgetNode& node, const WidgetRenderContext& context, const RenderEnvironment& environment);

// One node at `level` under an already resolved palette; what `render` does from level 1.
ui::View renderNode(const WidgetNode& node, const WidgetRenderContext& context, std::int64_t level,
                    const Palette& palette);

}  // namespace qel::widgets
