/*
 * Turns an environment's scheme, mode and accent into concrete paints, fonts and sizes.
 * Palette::of settles the accent first; platform then answers roles from the colour table, and
 * color, resolved, background and foreground build on those two, so the views of one palette
 * agree. stackChrome, messageView and cardView wrap content in modifiers, where order matters
 * because each one applies outside those before it. The functions share no mutable state, only the
 * constant table.
 */
#include "Style/RenderStyle.h"

#include "Style/SymbolCatalog.h"

namespace qel::widgets {

namespace {

using Role = ui::Paint::Role;

struct Rgba {
    double r, g, b, a;
};

// The desktop system's published colour values, light then dark.
struct SchemeColor {
    Role role;
    Rgba light;
    Rgba dark;
};

// One row per role, searched from the top. Role::rgb and Role::accent have no row because their
// value depends on the palette, not on the scheme alone; a new role needs a row here or it is
// painted clear.
constexpr SchemeColor kColors[] = {
    {Role::platformAccent, {0, 0.478, 1, 1}, {0.039, 0.518, 1, 1}},
    {Role::primary, {0, 0, 0, 0.85}, {1, 1, 1, 0.85}},
    {Role::secondary, {0, 0, 0, 0.5}, {1, 1, 1, 0.55}},
    {Role::red, {1, 0.231, 0.188, 1}, {1, 0.271, 0.227, 1}},
    {Role::green, {0.157, 0.804, 0.255, 1}, {0.196, 0.843, 0.294, 1}},
    {Role::orange, {1, 0.584, 0, 1}, {1, 0.624, 0.039, 1}},
    {Role::systemGray, {0.557, 0.557, 0.576, 1}, {0.557, 0.557, 0.576, 1}},
    {Role::white, {1, 1, 1, 1}, {1, 1, 1, 1}},
    {Role::black, {0, 0, 0, 1}, {0, 0, 0, 1}},
    {Role::clear, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {Role::tertiaryFill, {0, 0, 0, 0.05}, {1, 1, 1, 0.08}},
    {Role::windowBackground, {0.925, 0.925, 0.925, 1}, {0.196, 0.196, 0.196, 1}},
};

ui::Paint schemeColor(Role role, ColorScheme scheme) {
    for (const SchemeColor& c : kColors) {
        if (c.role != role) continue;
        const Rgba& v = scheme == ColorScheme::dark ? c.dark : c.light;
        return ui::Paint{role, v.r, v.g, v.b, v.a};
    }
    // Reached for a role without a row. The default paint has role clear and opacity 0, so such a
    // role draws nothing.
    return ui::Paint{};
}

}  // namespace

ui::Paint widgetAccentColor(const std::optional<WidgetAccent>& accent, ColorScheme scheme, RenderingMode mode) {
    // Accented and vibrant modes skip the app's accent. The paint then keeps role platformAccent,
    // while an app's own colour is marked rgb and is fully opaque.
    if (accent && mode == RenderingMode::fullColor) {
        const WidgetAccent a = accent->adapted(scheme == ColorScheme::dark);
        return ui::Paint{Role::rgb, a.red, a.green, a.blue, 1};
    }
    return schemeColor(Role::platformAccent, scheme);
}

Palette Palette::of(const RenderEnvironment& environment) {
    return Palette{environment.scheme, environment.mode,
                   widgetAccentColor(environment.accent, environment.scheme, environment.mode)};
}

ui::Paint Palette::platform(Role role) const {
    // These two roles have no table row and would come out clear without this line. The accent is
    // returned as it is, so its role is rgb or platformAccent, not necessarily the one asked for.
    if (role == Role::rgb || role == Role::accent) return accent;
    return schemeColor(role, scheme);
}

ui::Paint Palette::color(WidgetColor color) const {
    switch (color) {
    case WidgetColor::primary: return platform(Role::primary);
    case WidgetColor::secondary: return platform(Role::secondary);
    case WidgetColor::accent: return accent;
    case WidgetColor::destructive: return platform(Role::red);
    case WidgetColor::success: return platform(Role::green);
    case WidgetColor::warning: return platform(Role::orange);
    }
    // Reached only by a value that none of the cases names; it is treated like an absent colour.
    return accent;
}

ui::Paint Palette::resolved(const std::optional<WidgetColor>& color) const {
    return color ? this->color(*color) : accent;
}

ui::Paint Palette::background(WidgetBackground background) const {
    switch (background) {
    // faded multiplies the opacity the colour already has: light primary gives 0.85 × 0.12 =
    // 0.102, while the opaque red gives 1 × 0.18 = 0.18.
    case WidgetBackground::primary: return platform(Role::primary).faded(0.12);
    case WidgetBackground::secondary: return platform(Role::secondary).faded(0.12);
    case WidgetBackground::accent: return accent.faded(0.18);
    case WidgetBackground::destructive: return platform(Role::red).faded(0.18);
    case WidgetBackground::success: return platform(Role::green).faded(0.18);
    case WidgetBackground::warning: return platform(Role::orange).faded(0.18);
    // Not faded, since the tertiary fill is already faint: opacity 0.05 in light, 0.08 in dark.
    case WidgetBackground::containerBackground: return platform(Role::tertiaryFill);
    }
    return platform(Role::tertiaryFill);
}

std::optional<ui::Foreground> Palette::foreground(const std::optional<WidgetColor>& color) const {
    if (!color) return std::nullopt;
    // The last field is a definite true or false here, not left unset: a node that names a colour
    // other than accent is explicitly marked as not accentable.
    return ui::Foreground{this->color(*color), false, *color == WidgetColor::accent};
}

double textStyleSize(WidgetTextStyle style) {
    // The desktop system's text style sizes.
    switch (style) {
    case WidgetTextStyle::largeTitle: return 26;
    case WidgetTextStyle::title: return 22;
    case WidgetTextStyle::title2: return 17;
    case WidgetTextStyle::title3: return 15;
    case WidgetTextStyle::headline: return 13;
    case WidgetTextStyle::subheadline: return 11;
    case WidgetTextStyle::body: return 13;
    case WidgetTextStyle::callout: return 12;
    case WidgetTextStyle::footnote: return 10;
    }
    return 13;
}

ui::Font textFont(WidgetTextStyle style, std::optional<WidgetFontWeight> weight) {
    return ui::Font{style, textStyleSize(style), weight};
}

ui::Font systemFont(double size, std::optional<WidgetFontWeight> weight) { return ui::Font{std::nullopt, size, weight}; }

ui::View stackChrome(ui::View view, const std::optional<double>& padding,
                     const std::optional<WidgetBackground>& background, const Palette& palette) {
    // Padding must come before the background, so that the fill covers the padded bounds; the
    // other way round the padding would be an empty margin outside the fill. A padding of 0 still
    // adds a modifier.
    if (padding) view = std::move(view).with(ui::Padding::all(*padding));
    if (background) {
        view = std::move(view).with(ui::Background{ui::Shape{ui::Shape::Kind::roundedRectangle, kChromeCornerRadius,
                                                             palette.background(*background)}});
    }
    return view;
}

ui::View messageView(const std::string& symbol, const std::optional<std::string>& title, const std::string& message,
                     const Palette& palette) {
    ui::VStack stack{WidgetVstackAlignment::leading, 6, {}};
    stack.children.push_back(ui::Symbol{drawableSymbol(symbol), textFont(WidgetTextStyle::title2),
                                        ui::Foreground{palette.platform(Role::secondary), true, std::nullopt}});
    // Takes up the slack of the unbounded frame below, so the symbol stays at the top and the
    // texts sit at the bottom. The minimum of 0 lets it collapse when space is short.
    stack.children.push_back(ui::Spacer{0});
    if (title) stack.children.push_back(ui::Text{*title, textFont(WidgetTextStyle::headline), std::nullopt, std::nullopt});
    stack.children.push_back(ui::Text{message, textFont(WidgetTextStyle::footnote), std::nullopt,
                                      ui::Foreground{palette.platform(Role::secondary), false, std::nullopt}});
    return ui::View(std::move(stack))
        .with(ui::Frame{std::nullopt, std::nullopt, ui::kUnbounded, ui::kUnbounded, ui::Alignment::topLeading});
}

WindowSize WidgetCard::size(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::systemSmall: return {170, 170};
    case WidgetFamily::systemMedium: return {364, 170};
    case WidgetFamily::systemLarge: return {364, 382};
    }
    return {170, 170};
}

// The first size is the minimum, the second the maximum. The size of each family lies within its
// range, for example medium's 364 × 170 between 320 × 170 and 480 × 270; keep that true when
// changing either.
CardSizeRange WidgetCard::pinRange(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::systemSmall: return {{170, 170}, {320, 270}};
    case WidgetFamily::systemMedium: return {{320, 170}, {480, 270}};
    case WidgetFamily::systemLarge: return {{320, 270}, {480, 440}};
    }
    return {{170, 170}, {320, 270}};
}

CardSizeRange WidgetCard::tileRange(WidgetFamily family, bool described) {
    // A small tile ignores `described` and grows only in width. Medium and large share the ranges
    // below, so a large tile is at most 240 high, well under its card height of 382.
    if (family == WidgetFamily::systemSmall) return {{170, 170}, {320, 170}};
    return described ? CardSizeRange{{320, 170}, {420, 240}} : CardSizeRange{{320, 170}, {364, 170}};
}

ui::View cardView(const std::optional<WidgetFamily>& family, ui::View content, const Palette& palette) {
    ui::Frame frame{std::nullopt, std::nullopt, ui::kUnbounded, ui::kUnbounded, ui::Alignment::topLeading};
    // The frame is applied outside the padding, so the card size includes it: a small card of 170
    // leaves 170 − 2 × 16 = 138 points for the content.
    if (family) {
        const WindowSize s = WidgetCard::size(*family);
        frame = ui::Frame{s.width, s.height, std::nullopt, std::nullopt, ui::Alignment::topLeading};
    }
    const auto fill = [](ui::Paint paint) {
        return ui::Background{ui::Shape{ui::Shape::Kind::roundedRectangle, WidgetCard::cornerRadius, paint}};
    };
    // Each later background lies behind the earlier one, so the opaque window background comes
    // last. In the reverse order it would hide the translucent tertiary fill.
    return std::move(content)
        .with(ui::Padding::all(WidgetCard::padding))
        .with(frame)
        .with(fill(palette.platform(Role::tertiaryFill)))
        .with(fill(palette.platform(Role::windowBackground)));
}

}  // namespace qel::widgets
