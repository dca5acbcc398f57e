#pragma once
// One markup item drawn over a capture: an identity, a shape and a style, and the small values a style
// is made of. Plain values compared field by field, exactly (no tolerance; texts by canonical
// equivalence). Constructors repair out-of-range numbers instead of failing: nothing here fails.
// Coordinates are capture points. The JSON forms are declared by the tables here; the few readers a
// table cannot say are in AnnotationJson.cpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"
#include "platform/geometry/Geometry.h"
#include "platform/uuid/Uuid.h"

namespace qel {

using geometry::Point;
using geometry::Rect;
using geometry::Size;

// Rounding to n decimals: half away from zero on x * 10^n.
double roundedTo(double x, int decimals);

// --- style enumerations (written as their case names) ---

enum class AnnotationTool { select, rectangle, ellipse, arrow, line, pen, highlighter, text, mosaic, spotlight, step };
enum class AnnotationFillMode { outline, soft, solid };
enum class AnnotationCornerStyle { sharp, rounded };
enum class AnnotationArrowStyle { tapered, classic, doubleHeaded };
enum class AnnotationTextPlate { none, solid, frosted, outlined };
enum class AnnotationMosaicMode { region, brush };
enum class AnnotationSpotlightShape { sharp, ellipse };
enum class AnnotationStepFormat { numbers, letters };
enum class AnnotationColor { red, yellow, green, blue, black, white };
enum class AnnotationRedaction { pixelate, blur, solid };

// The label of step `index` (below 1 counts as 1): decimal digits, or bijective base 26 with A..Z
// (1 A, 26 Z, 27 AA, 703 AAA).
std::string formatStep(AnnotationStepFormat format, std::int64_t index);

struct ColorComponents {
    double red = 0;
    double green = 0;
    double blue = 0;
};
ColorComponents components(AnnotationColor color);
// 0.2126 r + 0.7152 g + 0.0722 b of the plain components is above 0.6.
bool isLight(AnnotationColor color);

// --- stroke ---

// The size level, always in [0, 1]; every width and size derives from it, rounded to thousandths.
class AnnotationStroke {
public:
    static constexpr double kDefault = 0.3;

    AnnotationStroke() = default;
    // Not finite: 0.3; at most 0: 0; above 1: 1.
    explicit AnnotationStroke(double value);

    double value() const { return value_; }
    double lineWidth() const;
    double highlighterWidth() const;
    double fontSize() const;
    double stepDiameter() const;
    double stepTailHeadLength() const;  // stepDiameter * 0.4
    double stepTailWidth() const;       // stepDiameter * 0.125
    double mosaicBlock() const;
    double blurRadius() const;

    // d twentieths of the range further, repaired.
    AnnotationStroke stepped(double d) const;

    // {"value": level}; a bare number is read as the level too.
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(defaulted<&AnnotationStroke::value_>("value", Clamp{0.0, 1.0, kDefault}));
    }
    static AnnotationStroke decodeJson(json::Value v, const json::Path& path);

    friend bool operator==(const AnnotationStroke&, const AnnotationStroke&) = default;

private:
    double value_ = kDefault;
};

// --- free colour ---

class AnnotationRGBA {
public:
    AnnotationRGBA() = default;
    // Each component clamped to [0, 1]; a non-finite one becomes 0.
    AnnotationRGBA(double red, double green, double blue, double alpha = 1);

    static AnnotationRGBA black() { return {0, 0, 0, 1}; }
    static AnnotationRGBA white() { return {1, 1, 1, 1}; }

    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    double alpha() const { return alpha_; }

    // Relative luminance of the linearized components; alpha plays no part.
    double luminance() const;
    // (L1 + 0.05) / (L2 + 0.05), L1 the larger luminance: 1 to 21.
    double contrast(const AnnotationRGBA& other) const;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using C = AnnotationRGBA;
        return table(field<&C::red_>("red", Clamp{0.0, 1.0}), field<&C::green_>("green", Clamp{0.0, 1.0}),
                     field<&C::blue_>("blue", Clamp{0.0, 1.0}), defaulted<&C::alpha_>("alpha", Clamp{0.0, 1.0}));
    }

    friend bool operator==(const AnnotationRGBA&, const AnnotationRGBA&) = default;

private:
    double red_ = 0;
    double green_ = 0;
    double blue_ = 0;
    double alpha_ = 1;
};

struct AnnotationRGBAHash {
    std::size_t operator()(const AnnotationRGBA& c) const noexcept;
};

// --- shape ---

struct AnnotationShape {
    struct Rectangle {
        Rect rect;
    };
    struct Ellipse {
        Rect rect;
    };
    struct Arrow {
        Point from;
        Point to;
        std::optional<Point> bend;
    };
    struct Line {
        Point from;
        Point to;
        std::optional<Point> bend;
    };
    struct Pen {
        std::vector<Point> points;
    };
    struct Highlighter {
        std::vector<Point> points;
    };
    struct Text {
        std::string text;
        Rect frame;
    };
    struct Mosaic {
        Rect rect;
    };
    struct MosaicBrush {
        std::vector<Point> points;
    };
    struct Step {
        Point center;
        std::optional<Point> tip;
    };
    struct Spotlight {
        Rect rect;
    };

    // In the kinds' fixed order (the JSON form's "kind" follows it).
    enum class Kind { rectangle, ellipse, arrow, line, pen, highlighter, text, mosaic, mosaicBrush, step, spotlight };
    using Value =
        std::variant<Rectangle, Ellipse, Arrow, Line, Pen, Highlighter, Text, Mosaic, MosaicBrush, Step, Spotlight>;

    Value value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    template <class K>
    const K* as() const {
        return std::get_if<K>(&value);
    }
    // The stored rectangle of the box kinds (rectangle, ellipse, mosaic, spotlight), else none.
    std::optional<Rect> boxRect() const;
    // The points of the freehand kinds (pen, highlighter, mosaicBrush), else none.
    const std::vector<Point>* freehandPoints() const;
    static AnnotationShape decodeJson(json::Value v, const json::Path& path);
    void encodeJson(json::Writer& w) const;
};

// Rectangles compare stored origin and size exactly; texts by canonical equivalence.
bool operator==(const AnnotationShape& a, const AnnotationShape& b);

// --- style ---

// Three states of an edit: left out (outer none), cleared (inner none), set.
template <class T>
using Edit = std::optional<std::optional<T>>;

struct AnnotationFontChoice {
    std::optional<std::string> family;  // none: the system font
    static AnnotationFontChoice decodeJson(json::Value v, const json::Path& path);
    void encodeJson(json::Writer& w) const;
    friend bool operator==(const AnnotationFontChoice&, const AnnotationFontChoice&);
};

// A partial edit of a style: every field starts absent and, absent, leaves the style's field alone.
struct AnnotationStyleChange {
    std::optional<AnnotationColor> color;
    std::optional<AnnotationStroke> stroke;
    std::optional<bool> textBackground;
    std::optional<AnnotationRedaction> redaction;
    Edit<AnnotationRGBA> customColor;
    std::optional<AnnotationFillMode> fillMode;
    std::optional<AnnotationCornerStyle> cornerStyle;
    std::optional<AnnotationArrowStyle> arrowStyle;
    std::optional<bool> isDashed;
    std::optional<AnnotationTextPlate> textPlate;
    std::optional<AnnotationMosaicMode> mosaicMode;
    std::optional<AnnotationSpotlightShape> spotlightShape;
    std::optional<AnnotationFontChoice> fontChoice;
    Edit<double> cornerRadius;

    // Absent leaves a field alone; null clears customColor and cornerRadius.
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using C = AnnotationStyleChange;
        return table(optionalOrNull<&C::color>("color"), optionalOrNull<&C::stroke>("stroke"),
                     optionalOrNull<&C::textBackground>("textBackground"), optionalOrNull<&C::redaction>("redaction"),
                     clearable<&C::customColor>("customColor"), optionalOrNull<&C::fillMode>("fillMode"),
                     optionalOrNull<&C::cornerStyle>("cornerStyle"), clearable<&C::cornerRadius>("cornerRadius"),
                     optionalOrNull<&C::arrowStyle>("arrowStyle"), optionalOrNull<&C::isDashed>("isDashed"),
                     optionalOrNull<&C::textPlate>("textPlate"), optionalOrNull<&C::mosaicMode>("mosaicMode"),
                     optionalOrNull<&C::spotlightShape>("spotlightShape"), optionalOrNull<&C::fontChoice>("fontChoice"),
                     readingOrder("color", "stroke", "textBackground", "redaction", "customColor", "cornerRadius"));
    }

    friend bool operator==(const AnnotationStyleChange&, const AnnotationStyleChange&);
};

// A default-constructed style is the fresh style. Direct assignment of a field stores it unchanged;
// only `built`, `with` and the JSON reader keep textBackground in step with textPlate.
struct AnnotationStyle {
    AnnotationColor color = AnnotationColor::red;
    AnnotationStroke stroke{};
    bool textBackground = false;
    AnnotationRedaction redaction = AnnotationRedaction::pixelate;
    std::optional<AnnotationRGBA> plate;
    std::optional<AnnotationRGBA> ink;
    std::optional<double> fontSize;
    bool fixedWidth = false;
    std::optional<AnnotationRGBA> customColor;
    AnnotationFillMode fillMode = AnnotationFillMode::outline;
    AnnotationCornerStyle cornerStyle = AnnotationCornerStyle::sharp;
    AnnotationArrowStyle arrowStyle = AnnotationArrowStyle::tapered;
    bool isDashed = false;
    AnnotationTextPlate textPlate = AnnotationTextPlate::none;
    AnnotationMosaicMode mosaicMode = AnnotationMosaicMode::region;
    AnnotationSpotlightShape spotlightShape = AnnotationSpotlightShape::sharp;
    std::optional<std::string> fontFamily;
    std::optional<double> cornerRadius;

    // The initializer: `fields` as given, except textPlate (the argument; none given: solid when
    // fields.textBackground or fields.plate, else none) and textBackground (textPlate is not none).
    static AnnotationStyle built(AnnotationStyle fields, std::optional<AnnotationTextPlate> textPlate = std::nullopt);

    double textFontSize() const;  // fontSize, else stroke.fontSize()
    bool hasTextPlate() const;    // textBackground or a plate colour
    AnnotationRGBA effectiveRGBA() const;
    // The radius a box of this style is drawn with (0 for sharp corners).
    double cornerRadiusFor(const Rect& rect) const;

    // A copy with the change applied (colour, stroke and plate rules; textBackground always re-derived).
    AnnotationStyle with(const AnnotationStyleChange& change) const;

    // Absent or null members read as a fresh style's.
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using S = AnnotationStyle;
        return table(defaulted<&S::color>("color"), defaulted<&S::stroke>("stroke"),
                     defaulted<&S::textBackground>("textBackground"), defaulted<&S::redaction>("redaction"),
                     optionalOrNull<&S::plate>("plate"), optionalOrNull<&S::ink>("ink"),
                     optionalOrNull<&S::fontSize>("fontSize"), defaulted<&S::fixedWidth>("fixedWidth"),
                     optionalOrNull<&S::customColor>("customColor"), defaulted<&S::fillMode>("fillMode"),
                     defaulted<&S::cornerStyle>("cornerStyle"), optionalOrNull<&S::cornerRadius>("cornerRadius"),
                     defaulted<&S::arrowStyle>("arrowStyle"), defaulted<&S::isDashed>("isDashed"),
                     defaulted<&S::textPlate>("textPlate"), defaulted<&S::mosaicMode>("mosaicMode"),
                     defaulted<&S::spotlightShape>("spotlightShape"), optionalOrNull<&S::fontFamily>("fontFamily"));
    }
    // The table, then the text plate rule of `built` (an absent textPlate follows textBackground and plate).
    static AnnotationStyle decodeJson(json::Value v, const json::Path& path);

    friend bool operator==(const AnnotationStyle&, const AnnotationStyle&);
};

// Which remembered style a tool draws with: the highlighter keeps its own, every other tool shares one.
enum class AnnotationStyleSlot { shared, highlighter };

// The two remembered tool styles; `defaults()` is what holds before anything is stored.
struct AnnotationStyles {
    AnnotationStyle shared;
    AnnotationStyle highlighter;
    static AnnotationStyles defaults();

    const AnnotationStyle& operator[](AnnotationStyleSlot slot) const {
        return slot == AnnotationStyleSlot::highlighter ? highlighter : shared;
    }
    AnnotationStyle& operator[](AnnotationStyleSlot slot) {
        return slot == AnnotationStyleSlot::highlighter ? highlighter : shared;
    }
    friend bool operator==(const AnnotationStyles&, const AnnotationStyles&) = default;
};

// --- annotation ---

struct Annotation {
    uuid::Uuid id;
    AnnotationShape shape;
    AnnotationStyle style;

    // Smallest width of a resized text frame, in font sizes.
    static constexpr double kMinimumTextBoxWidth = 2;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(defaulted<&Annotation::id>("id"), field<&Annotation::shape>("shape"),
                     defaulted<&Annotation::style>("style"));
    }
    // The table, over a record whose id is fresh: an annotation read without one gets a new identity.
    static Annotation decodeJson(json::Value v, const json::Path& path);

    friend bool operator==(const Annotation&, const Annotation&) = default;
};

}  // namespace qel

template <>
struct qel::RawValues<qel::AnnotationTool> {
    static constexpr std::string_view name = "AnnotationTool";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationTool>>(
        {{AnnotationTool::select, "select"},
         {AnnotationTool::rectangle, "rectangle"},
         {AnnotationTool::ellipse, "ellipse"},
         {AnnotationTool::arrow, "arrow"},
         {AnnotationTool::line, "line"},
         {AnnotationTool::pen, "pen"},
         {AnnotationTool::highlighter, "highlighter"},
         {AnnotationTool::text, "text"},
         {AnnotationTool::mosaic, "mosaic"},
         {AnnotationTool::spotlight, "spotlight"},
         {AnnotationTool::step, "step"}});
};
template <>
struct qel::RawValues<qel::AnnotationFillMode> {
    static constexpr std::string_view name = "AnnotationFillMode";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationFillMode>>(
        {{AnnotationFillMode::outline, "outline"}, {AnnotationFillMode::soft, "soft"}, {AnnotationFillMode::solid, "solid"}});
};
template <>
struct qel::RawValues<qel::AnnotationCornerStyle> {
    static constexpr std::string_view name = "AnnotationCornerStyle";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationCornerStyle>>(
        {{AnnotationCornerStyle::sharp, "sharp"}, {AnnotationCornerStyle::rounded, "rounded"}});
};
template <>
struct qel::RawValues<qel::AnnotationArrowStyle> {
    static constexpr std::string_view name = "AnnotationArrowStyle";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationArrowStyle>>({{AnnotationArrowStyle::tapered, "tapered"},
                                                                                   {AnnotationArrowStyle::classic, "classic"},
                                                                                   {AnnotationArrowStyle::doubleHeaded, "doubleHeaded"}});
};
template <>
struct qel::RawValues<qel::AnnotationTextPlate> {
    static constexpr std::string_view name = "AnnotationTextPlate";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationTextPlate>>({{AnnotationTextPlate::none, "none"},
                                                                                  {AnnotationTextPlate::solid, "solid"},
                                                                                  {AnnotationTextPlate::frosted, "frosted"},
                                                                                  {AnnotationTextPlate::outlined, "outlined"}});
};
template <>
struct qel::RawValues<qel::AnnotationMosaicMode> {
    static constexpr std::string_view name = "AnnotationMosaicMode";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationMosaicMode>>(
        {{AnnotationMosaicMode::region, "region"}, {AnnotationMosaicMode::brush, "brush"}});
};
template <>
struct qel::RawValues<qel::AnnotationSpotlightShape> {
    static constexpr std::string_view name = "AnnotationSpotlightShape";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationSpotlightShape>>(
        {{AnnotationSpotlightShape::sharp, "sharp"}, {AnnotationSpotlightShape::ellipse, "ellipse"}});
};
template <>
struct qel::RawValues<qel::AnnotationStepFormat> {
    static constexpr std::string_view name = "AnnotationStepFormat";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationStepFormat>>(
        {{AnnotationStepFormat::numbers, "numbers"}, {AnnotationStepFormat::letters, "letters"}});
};
template <>
struct qel::RawValues<qel::AnnotationColor> {
    static constexpr std::string_view name = "AnnotationColor";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationColor>>({{AnnotationColor::red, "red"},
                                                                              {AnnotationColor::yellow, "yellow"},
                                                                              {AnnotationColor::green, "green"},
                                                                              {AnnotationColor::blue, "blue"},
                                                                              {AnnotationColor::black, "black"},
                                                                              {AnnotationColor::white, "white"}});
};
template <>
struct qel::RawValues<qel::AnnotationRedaction> {
    static constexpr std::string_view name = "AnnotationRedaction";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationRedaction>>(
        {{AnnotationRedaction::pixelate, "pixelate"}, {AnnotationRedaction::blur, "blur"}, {AnnotationRedaction::solid, "solid"}});
};
template <>
struct qel::RawValues<qel::AnnotationShape::Kind> {
    static constexpr std::string_view name = "AnnotationShape.Kind";
    static constexpr auto entries = std::to_array<RawEntry<AnnotationShape::Kind>>(
        {{AnnotationShape::Kind::rectangle, "rectangle"},
         {AnnotationShape::Kind::ellipse, "ellipse"},
         {AnnotationShape::Kind::arrow, "arrow"},
         {AnnotationShape::Kind::line, "line"},
         {AnnotationShape::Kind::pen, "pen"},
         {AnnotationShape::Kind::highlighter, "highlighter"},
         {AnnotationShape::Kind::text, "text"},
         {AnnotationShape::Kind::mosaic, "mosaic"},
         {AnnotationShape::Kind::mosaicBrush, "mosaicBrush"},
         {AnnotationShape::Kind::step, "step"},
         {AnnotationShape::Kind::spotlight, "spotlight"}});
};

namespace qel {
extern template struct json::Codec<AnnotationStroke>;
extern template struct json::Codec<AnnotationRGBA>;
extern template struct json::Codec<AnnotationShape>;
extern template struct json::Codec<AnnotationFontChoice>;
extern template struct json::Codec<AnnotationStyleChange>;
extern template struct json::Codec<AnnotationStyle>;
extern template struct json::Codec<Annotation>;

}  // namespace qel
