#pragma once
// The renderer's small presentation vocabulary: the platform colours per scheme, the accent a view sees
// (an app's accent adapted to the scheme in full colour, the platform accent otherwise), the model's
// colours and backgrounds as paints, text fonts, the foreground and stack-chrome rules, the message view
// of states without a tree, and the widget card's metrics and frame.

#include <optional>
#include <string>

#include "Records/WidgetEnums.h"
#include "Model/WidgetAccent.h"
#include "Style/RenderEnvironment.h"
#include "View/ViewDescription.h"
#include "Windows/ScreenGeometry.h"

#include "Windows/DesktopPinGeometry.h"

namespace qel::widgets {

// The colours every view of one render resolves against.
struct Palette {
    ColorScheme scheme = ColorScheme::light;
    RenderingMode mode = RenderingMode::fullColor;
    ui::Paint accent;  // what the views see as the widget's accent colour

    // An app's accent adapted to the scheme, in full colour only; the platform accent otherwise.
    static Palette of(const RenderEnvironment& environment);
    // The platform's colour of a role in this scheme (`rgb` and `accent` give the accent).
    ui::Paint platform(ui::Paint::Role role) const;

    ui::Paint color(WidgetColor color) const;
    // The colour of `color`, the accent when absent: meters, list-row symbols and charts.
    ui::Paint resolved(const std::optional<WidgetColor>& color) const;
    ui::Paint background(WidgetBackground background) const;
    // None without a colour (the view keeps its inherited foreground); accentable exactly for `accent`.
    std::optional<ui::Foreground> foreground(const std::optional<WidgetColor>& color) const;
};

// The accent a view sees under an app's accent (none: the platform accent).
ui::Paint widgetAccentColor(const std::optional<WidgetAccent>& accent, ColorScheme scheme, RenderingMode mode);

// Point sizes of the text styles, and fonts.
double textStyleSize(WidgetTextStyle style);
ui::Font textFont(WidgetTextStyle style, std::optional<WidgetFontWeight> weight = std::nullopt);
ui::Font systemFont(double size, std::optional<WidgetFontWeight> weight = std::nullopt);

// Padding on all edges when present, then the background's fill in a rounded rectangle of radius 10
// behind the padded view when present.
ui::View stackChrome(ui::View view, const std::optional<double>& padding,
                     const std::optional<WidgetBackground>& background, const Palette& palette);

inline constexpr double kChromeCornerRadius = 10;

// The symbol, a spacer, the optional title and the message, top-leading in all the space offered.
// Title and message are shown literally.
ui::View messageView(const std::string& symbol, const std::optional<std::string>& title, const std::string& message,
                     const Palette& palette);

// Metrics of a widget card as the desktop application shows one.
struct WidgetCard {
    static constexpr double padding = 16;
    static constexpr double cornerRadius = 22;
    static WindowSize size(WidgetFamily family);
    static DesktopPinGeometry::SizeRange pinRange(WidgetFamily family);
    static DesktopPinGeometry::SizeRange tileRange(WidgetFamily family, bool described);
};

// The content padded by 16, framed at the family's card size (or stretched without a family), top-leading,
// over the tertiary fill and the window background in a rounded rectangle of radius 22. Not clipped.
ui::View cardView(const std::optional<WidgetFamily>& family, ui::View content, const Palette& palette);

}  // namespace qel::widgets
