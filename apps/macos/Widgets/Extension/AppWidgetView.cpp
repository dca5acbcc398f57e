/*
 * Builds the view description for an entry: the state's accent and the host's settings give a
 * palette, the state's alternative picks the view, and the result is returned with a background
 * and a tap link. Content goes through the tree renderer with a context that loads the app's
 * pictures and forms its links; branded cards and the sample use the same renderer with the inert
 * context. The remaining messages are looked up in a table. The launcher body follows a similar
 * path with a tile grid or an empty message.
 */
#include "AppWidgetView.h"

#include "Folder/BoundedRead.h"
#include "Records/WidgetContract.h"
#include "Links/WidgetLink.h"
#include "Picture/PictureDecode.h"
#include "Style/RenderStyle.h"

namespace qel::widgets {

namespace {

struct MessageText {
    AppWidgetState::Message message;
    std::string_view symbol;
    std::optional<std::string_view> title;
    std::string_view text;
};

// The example message has no row because body() draws the sample card for it instead of calling
// message(). A new message needs a row here, or message() returns an empty view.
constexpr MessageText kMessages[] = {
    {AppWidgetState::Message::chooseApp, "square.grid.2x2", "widget.state.choose.title", "widget.state.choose.message"},
    {AppWidgetState::Message::noApps, "square.grid.2x2", "widget.state.choose.title", "widget.state.noApps.message"},
    {AppWidgetState::Message::gone, "questionmark.app", std::nullopt, "widget.state.gone.message"},
    {AppWidgetState::Message::unsupportedSize, "rectangle.dashed", std::nullopt, "widget.state.size.message"},
    {AppWidgetState::Message::waiting, "clock", std::nullopt, "widget.state.waiting.message"},
    {AppWidgetState::Message::unreadable, "exclamationmark.triangle", std::nullopt, "widget.state.unreadable.message"},
};

ui::View message(AppWidgetState::Message m, const Palette& palette) {
    for (const MessageText& t : kMessages) {
        if (t.message != m) continue;
        std::optional<std::string> title;
        if (t.title) title = localized(*t.title);
        return messageView(std::string(t.symbol), title, localized(t.text), palette);
    }
    return ui::Empty{};
}

ui::Frame fullFrame() {
    return ui::Frame{std::nullopt, std::nullopt, ui::kUnbounded, ui::kUnbounded, ui::Alignment::topLeading};
}

}  // namespace

WidgetRenderContext AppWidgetView::context(const ExtensionEnvironment& env, const std::string& appId) {
    // The folder and scheme are copied and then captured by value, so the returned callbacks stay
    // usable after env is gone.
    const std::optional<WidgetFiles> files = env.files;
    const std::optional<std::string> scheme = env.scheme;
    WidgetRenderContext context;
    context.image = [files, appId](const std::string& src) -> std::optional<ui::Picture> {
        if (!files) return std::nullopt;
        // The size limit goes into the read itself; a refused read and bytes that fail to decode
        // both end as no picture.
        auto read = widget_files::readRegularFile(files->imageURL(appId, src),
                                                  static_cast<std::size_t>(WidgetContract::imageMaxBytes));
        if (!read.ok()) return std::nullopt;
        return decodePicture(std::vector<unsigned char>(read.bytes.begin(), read.bytes.end()));
    };
    context.link = [scheme, appId](const std::string& route) -> std::optional<std::string> {
        if (!scheme) return std::nullopt;
        return WidgetLink::url(*scheme, appId, route);
    };
    return context;
}

std::optional<std::string> AppWidgetView::url(const AppWidgetState& state, const ExtensionEnvironment& env) {
    if (!env.scheme) return std::nullopt;
    if (const auto* c = std::get_if<AppWidgetState::Content>(&state.value)) {
        return WidgetLink::url(*env.scheme, c->appId, c->route.value_or("/"));
    }
    // A branded state holds no app id, so like a message it can only link to the panel.
    return WidgetLink::panelURL(*env.scheme);
}

ui::Widget AppWidgetView::body(const AppWidgetEntry& entry, const ExtensionEnvironment& env, const WidgetContext& host) {
    // Messages leave the accent empty. The palette is built before the view because each branch
    // below takes it.
    std::optional<WidgetAccent> accent;
    if (const auto* c = std::get_if<AppWidgetState::Content>(&entry.state.value)) accent = c->accent;
    if (const auto* b = std::get_if<AppWidgetState::Branded>(&entry.state.value)) accent = b->accent;
    const Palette palette = Palette::of(RenderEnvironment{accent, host.colorScheme, host.renderingMode, host.family});

    ui::View content;
    if (const auto* c = std::get_if<AppWidgetState::Content>(&entry.state.value)) {
        content = renderNode(c->view, context(env, c->appId), 1, palette);
    } else if (const auto* b = std::get_if<AppWidgetState::Branded>(&entry.state.value)) {
        // A host size without a model counterpart is drawn as the small one.
        const WidgetFamily family = modelFamily(host.family).value_or(WidgetFamily::systemSmall);
        content = renderNode(WidgetStandIn::branded(b->appName, b->title, family), WidgetRenderContext::inert, 1,
                             palette);
    } else if (const auto m = std::get<AppWidgetState::Message>(entry.state.value);
               m == AppWidgetState::Message::example) {
        content = renderNode(GallerySample::example(host.family), WidgetRenderContext::inert, 1, palette);
    } else {
        // The std::get above cannot throw, since both other alternatives were ruled out by then,
        // and m is still in scope in this branch.
        content = message(m, palette);
    }
    return ui::Widget{std::move(content).with(fullFrame()), palette.accent,
                      palette.platform(ui::Paint::Role::tertiaryFill), url(entry.state, env)};
}

ui::Widget LauncherWidgetView::body(const LauncherEntry& entry, const ExtensionEnvironment& env,
                                    const WidgetContext& host) {
    // No accent is passed for the widget as a whole; each tile brings its own.
    const Palette palette = Palette::of(RenderEnvironment{std::nullopt, host.colorScheme, host.renderingMode, host.family});
    ui::View content;
    if (entry.tiles) {
        // The fallback to small must match layoutFor() in Launcher.cpp, because current() cuts the
        // tile list to that layout's capacity.
        const WidgetLauncherLayout layout(modelFamily(host.family).value_or(WidgetFamily::systemSmall));
        content = launcherView(*entry.tiles, layout, palette);
    } else {
        content = messageView("square.grid.2x2", localized("launcher.empty.title"), localized("launcher.empty.message"),
                              palette);
    }
    std::optional<std::string> url;
    if (env.scheme) url = WidgetLink::panelURL(*env.scheme);
    return ui::Widget{std::move(content), palette.accent, palette.platform(ui::Paint::Role::tertiaryFill), url};
}

}  // namespace qel::widgets
