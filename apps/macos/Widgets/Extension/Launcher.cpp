/*
 * Builds launcher entries from the launcher file and the app icons. The three provider calls start
 * with current(), which returns the tiles and whether the file was read, and they differ in what
 * they do without tiles: a placeholder falls back to samples, a snapshot does so just in preview,
 * and a timeline leaves them out. The read flag decides whether the timeline asks again.
 */
#include "Launcher.h"

#include <algorithm>
#include <array>

#include "Links/WidgetLink.h"

namespace qel::widgets {

namespace {

WidgetLauncherLayout layoutFor(HostFamily family) {
    return WidgetLauncherLayout(modelFamily(family).value_or(WidgetFamily::systemSmall));
}

struct Sample {
    std::string_view key;
    std::string_view symbol;
    std::string_view colour;
};

// The size is part of the type: a seventeenth row will not compile, and a removed one leaves a
// blank entry at the end that samples() would still emit.
constexpr std::array<Sample, 16> kSamples{{
    {"launcher.sample.notes", "note.text", "#B45309"},
    {"launcher.sample.timer", "timer", "#DC2626"},
    {"launcher.sample.habits", "checkmark", "#15803D"},
    {"launcher.sample.weather", "cloud.sun.fill", "#2563EB"},
    {"launcher.sample.dice", "dice.fill", "#7C3AED"},
    {"launcher.sample.budget", "chart.pie.fill", "#0F766E"},
    {"launcher.sample.recipes", "fork.knife", "#C2410C"},
    {"launcher.sample.reading", "book.fill", "#4F46E5"},
    {"launcher.sample.water", "drop.fill", "#0369A1"},
    {"launcher.sample.workout", "figure.run", "#BE123C"},
    {"launcher.sample.flashcards", "rectangle.stack.fill", "#9333EA"},
    {"launcher.sample.shopping", "cart.fill", "#047857"},
    {"launcher.sample.focus", "hourglass", "#B91C1C"},
    {"launcher.sample.journal", "pencil.line", "#A16207"},
    {"launcher.sample.music", "music.note", "#BE185D"},
    {"launcher.sample.calculator", "plus.forwardslash.minus", "#475569"},
}};

}  // namespace

LauncherContent::Current LauncherContent::current(const ExtensionEnvironment& env, HostFamily family) {
    if (!env.files) return {};
    auto read = env.files->readLauncher();
    auto* file = std::get_if<WidgetLauncherFile>(&read);
    if (file == nullptr) return {};
    const WidgetLauncherLayout layout = layoutFor(family);
    // With 20 apps and a capacity of 8, the first 8 in file order are kept, and icons are read
    // just for those.
    const auto count = std::min<std::size_t>(file->apps.size(), static_cast<std::size_t>(layout.capacity()));
    std::vector<WidgetLauncherTile> tiles;
    for (std::size_t i = 0; i < count; ++i) {
        const WidgetLauncherApp& app = file->apps[i];
        WidgetLauncherTile tile{app.appId, app.name, std::nullopt, app.accent(), {std::nullopt, "app.fill"}, std::nullopt};
        // The tile starts with the app.fill symbol and no image; a missing icon or one the
        // rasterizer refuses leaves it that way.
        if (auto bytes = env.files->readIcon(app.appId)) tile.icon.image = LauncherIconRasterizer::image(*bytes, layout.iconPixels());
        if (env.scheme) tile.url = WidgetLink::url(*env.scheme, app.appId, std::nullopt);
        tiles.push_back(std::move(tile));
    }
    // The view tests the optional, not the length, so an empty list must become none to get the
    // empty message; read stays true, which keeps timeline() from retrying.
    if (tiles.empty()) return {std::nullopt, true};
    return {std::move(tiles), true};
}

std::vector<WidgetLauncherTile> LauncherContent::samples() {
    std::vector<WidgetLauncherTile> out;
    for (std::size_t n = 0; n < kSamples.size(); ++n) {
        const Sample& s = kSamples[n];
        out.push_back({"sample-" + std::to_string(n), localized(s.key), std::nullopt, WidgetAccent::fromHex(s.colour),
                       {std::nullopt, std::string(s.symbol)}, std::nullopt});
    }
    return out;
}

LauncherEntry LauncherProvider::placeholder(const ExtensionEnvironment& env, const WidgetContext& context,
                                            time::Instant now) {
    auto current = LauncherContent::current(env, context.family);
    return {now, current.tiles ? std::move(current.tiles) : LauncherContent::samples()};
}

LauncherEntry LauncherProvider::snapshot(const ExtensionEnvironment& env, const WidgetContext& context,
                                         time::Instant now) {
    auto current = LauncherContent::current(env, context.family);
    if (context.isPreview && !current.tiles) return {now, LauncherContent::samples()};
    return {now, std::move(current.tiles)};
}

Timeline<LauncherEntry> LauncherProvider::timeline(const ExtensionEnvironment& env, const WidgetContext& context,
                                                   time::Instant now) {
    auto current = LauncherContent::current(env, context.family);
    // A file that was read needs no retry even if it lists no apps; a failed read or a missing
    // folder is tried again after kRetryMillis.
    const ReloadPolicy policy =
        current.read ? ReloadPolicy::never() : ReloadPolicy::after(time::Instant{now.unixMillis + kRetryMillis});
    return {{LauncherEntry{now, std::move(current.tiles)}}, policy};
}

}  // namespace qel::widgets
