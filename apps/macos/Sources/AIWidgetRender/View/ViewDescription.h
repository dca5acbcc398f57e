#pragma once
// A widget's face as a plain value: the tree of views a renderer decided on, with every default, fallback,
// colour and number already resolved, so a back end (the HTML pages, a test's dump) only lays it out.
// Nothing here refers to files or to the environment: a description is built once and read many times.
//
// A `View` is one content (a stack, a text, a meter, ...) followed by modifiers applied in list order,
// innermost first, as a declarative view framework stacks them: `padding` then `background` fills the
// padded bounds; `frame` then `clip` clips to the frame. Sizes are points; colours sRGB in 0...1.
// Unbounded maxima are +infinity.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Records/WidgetEnums.h"
#include "Records/WidgetRows.h"
#include "platform/time/Time.h"

namespace qel::widgets::ui {

// One immutable child shared on copy, so views stay values.
template <class T>
class Box {
public:
    Box(T value) : value_(std::make_shared<const T>(std::move(value))) {}
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }

private:
    std::shared_ptr<const T> value_;
};

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Nine positions; frames and overlay stacks use all, vertical stacks only the horizontal ones and
// horizontal stacks the vertical ones (their own enumerations).
using Alignment = WidgetZstackAlignment;

// A colour for one scheme and rendering mode. `role` keeps what the system means by it, so a host that
// tints (accented, vibrant) can still tell the accent and the label colours apart.
struct Paint {
    enum class Role {
        rgb,               // an app's own colour (an accent adapted to the scheme)
        accent,            // the widget's accent as resolved for this view
        platformAccent,    // the system's accent colour
        primary,           // label colours
        secondary,
        red,
        green,
        orange,
        systemGray,
        white,
        black,
        clear,
        tertiaryFill,      // the system fill style at its tertiary level
        windowBackground,
    };
    Role role = Role::clear;
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 0;

    // The same colour at `factor` times its opacity.
    Paint faded(double factor) const {
        Paint p = *this;
        p.opacity = opacity * factor;
        return p;
    }
};

struct Foreground {
    Paint paint;
    bool hierarchical = false;        // the system's hierarchical style of that level
    std::optional<bool> accentable;   // the accent-group mark; none when the view sets none
};

struct Font {
    std::optional<WidgetTextStyle> style;     // a text style; none: the system font at `size`
    double size = 0;                          // the resolved point size
    std::optional<WidgetFontWeight> weight;   // none: the style's own weight
};

// Picture bytes as read or drawn: encoded PNG or JPEG, or raw premultiplied RGBA rows.
struct Picture {
    static constexpr std::string_view png = "image/png";
    static constexpr std::string_view jpeg = "image/jpeg";
    static constexpr std::string_view rgba = "image/x-rgba-premultiplied";

    std::string mediaType;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double scale = 1;  // pixels per point
    std::shared_ptr<const std::vector<unsigned char>> bytes;
};

struct View;

// Shows nothing and takes no space.
struct Empty {};

struct VStack {
    WidgetVstackAlignment alignment = WidgetVstackAlignment::center;
    std::optional<double> spacing;  // none: the platform's default spacing
    std::vector<View> children;
};

struct HStack {
    WidgetHstackAlignment alignment = WidgetHstackAlignment::center;
    std::optional<double> spacing;
    std::vector<View> children;
};

// Children drawn over each other, first at the back.
struct ZStack {
    Alignment alignment = Alignment::center;
    std::vector<View> children;
};

struct Spacer {
    std::optional<double> minLength;  // none: the platform's default minimum
};

struct Divider {};

struct Text {
    std::string text;  // shown literally
    Font font;
    std::optional<std::int64_t> lineLimit;  // none: unlimited
    std::optional<Foreground> foreground;   // none: inherited
};

// A system symbol by a name the symbol catalogue knows (unknown names were already replaced).
struct Symbol {
    std::string name;
    std::optional<Font> font;  // none: the inherited font
    std::optional<Foreground> foreground;
};

// A picture, resizable, keeping its aspect ratio: fitted into or filling the space offered.
struct Image {
    Picture picture;
    WidgetImageContentMode contentMode = WidgetImageContentMode::fit;
    bool decorative = false;  // hidden from accessibility
    bool desaturated = false; // drawn desaturated in the accented rendering mode
};

// A tap on the label's region opens `url`.
struct Link {
    std::string url;
    Box<View> label;
};

// A shape that fills the space offered.
struct Shape {
    enum class Kind { rectangle, roundedRectangle, capsule, circle };
    Kind kind = Kind::rectangle;
    double cornerRadius = 0;  // rounded rectangle only, continuous corners
    Paint fill;
};

// A circular meter: a track circle at `trackOpacity` (butt caps) and the arc from the top, clockwise, over
// `fraction` (round caps), both stroked `lineWidth` wide, in a `diameter` square.
struct Ring {
    double fraction = 0;  // 0...1
    Paint paint;
    double diameter = 52;
    double lineWidth = 5;
    double trackOpacity = 0.2;
    std::optional<Text> label;  // centred, one line
    double labelPadding = 6;
};

// A linear meter: an optional label above a capsule track; the fill is the track's width × `fraction`.
struct Bar {
    double fraction = 0;  // 0...1
    Paint paint;
    double height = 6;
    double trackOpacity = 0.2;
    double spacing = 4;
    std::optional<Text> label;
};

// A date text the system keeps current without a new entry.
struct Date {
    time::Instant date;
    WidgetDateStyle style = WidgetDateStyle::time;
    Font font;
    std::optional<Foreground> foreground;
};

// The first candidate that fits the vertical space offered is shown; the last candidate is empty.
struct List {
    std::vector<View> candidates;
};

// One mark per point, x a category, y a number; the vertical axis hidden.
struct Chart {
    WidgetChartKind kind = WidgetChartKind::bar;
    std::vector<WidgetChartPoint> points;
    Paint paint;
    bool verticalAxis = false;
};

// A launcher icon: a square of the smaller available side, centred, with a rounded-rectangle shape.
struct Icon {
    std::optional<Picture> image;  // drawn clipped to the shape (antialiased); otherwise the symbol on `fill`
    bool desaturated = true;       // the image, in the accented rendering mode
    std::string symbol;
    Paint fill;
    Paint symbolPaint;
    double cornerRadiusFactor = 0.2237;  // × side
    double symbolSizeFactor = 0.46;      // × side, semibold
    double cornerRadius(double side) const { return cornerRadiusFactor * side; }
    double symbolSize(double side) const { return symbolSizeFactor * side; }
};

// Modifiers.
struct Padding {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
    static Padding all(double v) { return {v, v, v, v}; }
    static Padding horizontal(double v) { return {0, v, 0, v}; }
};

struct Frame {
    std::optional<double> width;  // exact sizes
    std::optional<double> height;
    std::optional<double> maxWidth;
    std::optional<double> maxHeight;
    Alignment alignment = Alignment::center;
};

struct Background {
    Shape shape;  // fills the modified view's bounds
};

struct Overlay {
    Box<View> view;
    Alignment alignment = Alignment::center;
};

struct Clip {
    Shape::Kind shape = Shape::Kind::rectangle;
    double cornerRadius = 0;
    bool antialiased = false;
};

struct AspectRatio {
    double ratio = 1;  // fitting
};

struct LayoutPriority {
    double value = 0;
};

struct Accessibility {
    bool hidden = false;
    bool ignoresChildren = false;  // one element for the whole view
    std::optional<std::string> label;
    std::optional<std::string> value;
};

// The whole rectangle answers taps.
struct ContentShape {};

using Content = std::variant<Empty, VStack, HStack, ZStack, Spacer, Divider, Text, Symbol, Image, Link, Shape, Ring,
                             Bar, Date, List, Chart, Icon>;
using Modifier = std::variant<Padding, Frame, Background, Overlay, Clip, AspectRatio, LayoutPriority, Accessibility,
                              ContentShape>;

struct View {
    Content content;
    std::vector<Modifier> modifiers;

    View() = default;
    template <class C>
        requires std::is_constructible_v<Content, C&&>
    View(C&& c) : content(std::forward<C>(c)) {}

    // The same view with one more modifier outside the others.
    View with(Modifier m) && {
        modifiers.push_back(std::move(m));
        return std::move(*this);
    }
    bool isEmpty() const { return std::holds_alternative<Empty>(content) && modifiers.empty(); }
};

// A whole widget: its content, the accent it was drawn with, the container's fill and the link a tap
// on the widget opens.
struct Widget {
    View content;
    Paint accent;
    Paint containerBackground;
    std::optional<std::string> url;
};

}  // namespace qel::widgets::ui
