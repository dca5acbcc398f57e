/*
 * Holds the value rules behind annotations: repairing numbers, deriving sizes and colours,
 * comparing and restyling. The constructors of stroke and colour bring their input into the range
 * 0 to 1, and the derived sizes and the luminance build on that. A style keeps textPlate and
 * textBackground in step, through built when it is assembled and through with when a change is
 * applied. Text is compared by canonicallyEqual, which is why the comparisons are written out
 * member by member.
 */
#include "Capture/AnnotationModel.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/numeric/Numeric.h"
#include "platform/text/Text.h"

namespace qel {

// Scales, rounds to a whole number and scales back; halves go away from zero. 0.1234 to three
// decimals becomes 123.4, then 123, then 0.123, and -2.5 to none becomes -3.
double roundedTo(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return numeric::roundHalfAwayFromZero(x * scale) / scale;
}

// Letters run A to Z, then AA, AB and so on, like spreadsheet columns. An index below 1 is treated
// as 1, so there is always a label.
std::string formatStep(AnnotationStepFormat format, std::int64_t index) {
    const std::int64_t c0 = std::max<std::int64_t>(index, 1);
    if (format == AnnotationStepFormat::numbers) return std::to_string(c0);
    std::string reversed;
    auto c = static_cast<std::uint64_t>(c0);
    // Digits come out last first. For 28, 27 % 26 is 1 and gives B, then 27 / 26 is 1 and gives A;
    // reversed, that is AB.
    reversed.push_back(static_cast<char>('A' + (c - 1) % 26));
    while (c > 26) {
        // One is taken off before dividing because this numbering has no zero digit. Without it,
        // 52 would carry a 2 instead of a 1 and would not come out as AZ.
        c = (c - 1) / 26;
        reversed.push_back(static_cast<char>('A' + (c - 1) % 26));
    }
    return {reversed.rbegin(), reversed.rend()};
}

ColorComponents components(AnnotationColor color) {
    switch (color) {
    case AnnotationColor::red: return {1, 0.231, 0.188};
    case AnnotationColor::yellow: return {1, 0.8, 0};
    case AnnotationColor::green: return {0.204, 0.78, 0.349};
    case AnnotationColor::blue: return {0, 0.478, 1};
    case AnnotationColor::black: return {0, 0, 0};
    case AnnotationColor::white: return {1, 1, 1};
    }
    // Reached only if color holds a value outside the enumerators; the switch has no default, so a
    // compiler can warn about a missing case.
    return {};
}

// Weighs the components as they are, without the linear step that luminance uses, so the two
// scales must not be mixed. Yellow (about 0.78), green (about 0.63) and white pass 0.6; red, blue
// and black do not.
bool isLight(AnnotationColor color) {
    const ColorComponents c = components(color);
    return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue > 0.6;
}

// --- stroke ---

namespace {

double repairedStroke(double x) {
    // This must come first: a value that is not a number fails both comparisons below and would be
    // returned unchanged.
    if (!std::isfinite(x)) return AnnotationStroke::kDefault;
    if (x <= 0) return 0;
    if (x > 1) return 1;
    return x;
}

double thousandths(double x) { return roundedTo(x, 3); }

// Unlike a stroke, a colour component that is not finite becomes 0, and that includes positive
// infinity.
double repairedComponent(double x) {
    if (!std::isfinite(x) || x <= 0) return 0;
    return x > 1 ? 1 : x;
}

// Undoes the sRGB transfer curve, which is a straight line near black and a power above it.
// Luminance has to be summed from linear values.
double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

AnnotationStroke::AnnotationStroke(double value) : value_(repairedStroke(value)) {}

// The size formulas are linear in the stroke value and rounded to thousandths, which drops
// floating-point noise. A value of 0.5 gives a line of 6, a highlighter of 28, a font size of 28
// and a badge of 34.
double AnnotationStroke::lineWidth() const { return thousandths(10 * value_ + 1); }
double AnnotationStroke::highlighterWidth() const { return thousandths(40 * value_ + 8); }
double AnnotationStroke::fontSize() const { return thousandths(30 * value_ + 13); }
double AnnotationStroke::stepDiameter() const { return thousandths(30 * value_ + 19); }
// The tail's sizes are fractions of the rounded diameter, so it keeps its proportions with the
// badge: 34 gives a head of 13.6 and a width of 4.25.
double AnnotationStroke::stepTailHeadLength() const { return stepDiameter() * 0.4; }
double AnnotationStroke::stepTailWidth() const { return stepDiameter() * 0.125; }
double AnnotationStroke::mosaicBlock() const { return thousandths(30 * value_ + 3); }
double AnnotationStroke::blurRadius() const { return thousandths(30 * value_ + 1); }

// One step is a twentieth of the range. The constructor stops it at both ends, so stepping up from
// 0.98 gives 1.
AnnotationStroke AnnotationStroke::stepped(double d) const { return AnnotationStroke(d / 20 + value_); }

// --- colour ---

AnnotationRGBA::AnnotationRGBA(double red, double green, double blue, double alpha)
    : red_(repairedComponent(red)), green_(repairedComponent(green)), blue_(repairedComponent(blue)),
      alpha_(repairedComponent(alpha)) {}

double AnnotationRGBA::luminance() const {
    const double rg = 0.2126 * linear(red_) + 0.7152 * linear(green_);
    return rg + 0.0722 * linear(blue_);
}

// The lighter colour goes on top, so the order of the two does not matter and the result is at
// least 1. The 0.05 keeps the divisor above zero; black against white gives 1.05 / 0.05 = 21.
double AnnotationRGBA::contrast(const AnnotationRGBA& other) const {
    const double a = luminance();
    const double b = other.luminance();
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::size_t AnnotationRGBAHash::operator()(const AnnotationRGBA& c) const noexcept {
    std::size_t h = 0;
    for (double v : {c.red(), c.green(), c.blue(), c.alpha()}) {
        const double plain = v == 0 ? 0.0 : v;  // -0 hashes as 0
        // Multiplying before mixing in the next component makes the order count, so the same
        // numbers in other channels usually hash differently.
        h = h * 1000003u ^ std::hash<double>{}(plain);
    }
    return h;
}

// --- shape ---

std::optional<Rect> AnnotationShape::boxRect() const {
    if (auto* s = as<Rectangle>()) return s->rect;
    if (auto* s = as<Ellipse>()) return s->rect;
    if (auto* s = as<Mosaic>()) return s->rect;
    if (auto* s = as<Spotlight>()) return s->rect;
    // Text ends up here although it has a frame, so callers that need its box must ask for it
    // separately, as the grip list does.
    return std::nullopt;
}

// The pointer refers into this shape and is valid only while the shape lives and its points are
// not replaced. Null means another kind, while an empty vector is a freehand stroke without
// points.
const std::vector<Point>* AnnotationShape::freehandPoints() const {
    if (auto* s = as<Pen>()) return &s->points;
    if (auto* s = as<Highlighter>()) return &s->points;
    if (auto* s = as<MosaicBrush>()) return &s->points;
    return nullptr;
}

namespace {

// One overload for each kind, chosen at compile time by operator== below, so a new kind needs its
// own.
bool sameShape(const AnnotationShape::Rectangle& a, const AnnotationShape::Rectangle& b) {
    return sameStoredForm(a.rect, b.rect);
}
bool sameShape(const AnnotationShape::Ellipse& a, const AnnotationShape::Ellipse& b) {
    return sameStoredForm(a.rect, b.rect);
}
bool sameShape(const AnnotationShape::Mosaic& a, const AnnotationShape::Mosaic& b) {
    return sameStoredForm(a.rect, b.rect);
}
bool sameShape(const AnnotationShape::Spotlight& a, const AnnotationShape::Spotlight& b) {
    return sameStoredForm(a.rect, b.rect);
}
bool sameShape(const AnnotationShape::Arrow& a, const AnnotationShape::Arrow& b) {
    return a.from == b.from && a.to == b.to && a.bend == b.bend;
}
bool sameShape(const AnnotationShape::Line& a, const AnnotationShape::Line& b) {
    return a.from == b.from && a.to == b.to && a.bend == b.bend;
}
bool sameShape(const AnnotationShape::Pen& a, const AnnotationShape::Pen& b) { return a.points == b.points; }
bool sameShape(const AnnotationShape::Highlighter& a, const AnnotationShape::Highlighter& b) { return a.points == b.points; }
bool sameShape(const AnnotationShape::MosaicBrush& a, const AnnotationShape::MosaicBrush& b) { return a.points == b.points; }
bool sameShape(const AnnotationShape::Text& a, const AnnotationShape::Text& b) {
    return sameStoredForm(a.frame, b.frame) && text::canonicallyEqual(a.text, b.text);
}
bool sameShape(const AnnotationShape::Step& a, const AnnotationShape::Step& b) {
    return a.center == b.center && a.tip == b.tip;
}

// Two absent texts are equal, but an absent one differs from an empty one.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || text::canonicallyEqual(*a, *b);
}

}  // namespace

bool operator==(const AnnotationShape& a, const AnnotationShape& b) {
    // The kinds must be compared first, since std::get below throws when b holds another
    // alternative.
    if (a.value.index() != b.value.index()) return false;
    return std::visit(
        [&](const auto& left) {
            using K = std::decay_t<decltype(left)>;
            return sameShape(left, std::get<K>(b.value));
        },
        a.value);
}

// --- style ---

bool operator==(const AnnotationFontChoice& a, const AnnotationFontChoice& b) { return sameText(a.family, b.family); }

// An absent field equals only another absent one: a change that sets a value differs from one that
// leaves it alone, even if both would give the same style.
bool operator==(const AnnotationStyleChange& a, const AnnotationStyleChange& b) {
    return a.color == b.color && a.stroke == b.stroke && a.textBackground == b.textBackground &&
           a.redaction == b.redaction && a.customColor == b.customColor && a.fillMode == b.fillMode &&
           a.cornerStyle == b.cornerStyle && a.arrowStyle == b.arrowStyle && a.isDashed == b.isDashed &&
           a.textPlate == b.textPlate && a.mosaicMode == b.mosaicMode && a.spotlightShape == b.spotlightShape &&
           a.fontChoice == b.fontChoice && a.cornerRadius == b.cornerRadius;
}

bool operator==(const AnnotationStyle& a, const AnnotationStyle& b) {
    return a.color == b.color && a.stroke == b.stroke && a.textBackground == b.textBackground &&
           a.redaction == b.redaction && a.plate == b.plate && a.ink == b.ink && a.fontSize == b.fontSize &&
           a.fixedWidth == b.fixedWidth && a.customColor == b.customColor && a.fillMode == b.fillMode &&
           a.cornerStyle == b.cornerStyle && a.arrowStyle == b.arrowStyle && a.isDashed == b.isDashed &&
           a.textPlate == b.textPlate && a.mosaicMode == b.mosaicMode && a.spotlightShape == b.spotlightShape &&
           sameText(a.fontFamily, b.fontFamily) && a.cornerRadius == b.cornerRadius;
}

// Makes textBackground say exactly whether textPlate is something other than none. Without a given
// plate, a background flag or a plate colour leads to a solid one.
AnnotationStyle AnnotationStyle::built(AnnotationStyle fields, std::optional<AnnotationTextPlate> textPlate) {
    if (textPlate) {
        fields.textPlate = *textPlate;
    } else {
        fields.textPlate = (fields.textBackground || fields.plate) ? AnnotationTextPlate::solid : AnnotationTextPlate::none;
    }
    // Overwrites the flag that came in: textBackground true with a given plate of none ends as
    // false.
    fields.textBackground = fields.textPlate != AnnotationTextPlate::none;
    return fields;
}

// A size set on the style wins over the one derived from the stroke, until with applies a stroke
// change and clears it.
double AnnotationStyle::textFontSize() const { return fontSize ? *fontSize : stroke.fontSize(); }

bool AnnotationStyle::hasTextPlate() const { return textBackground || plate.has_value(); }

AnnotationRGBA AnnotationStyle::effectiveRGBA() const {
    if (customColor) return *customColor;
    const ColorComponents c = components(color);
    return {c.red, c.green, c.blue, 1};
}

double AnnotationStyle::cornerRadiusFor(const Rect& rect) const {
    if (cornerStyle == AnnotationCornerStyle::sharp) return 0;
    // The absolute values allow for rectangles stored with a negative width or height.
    const double m = std::min(std::fabs(rect.size.width), std::fabs(rect.size.height));
    // With no radius set, it is 22 percent of the shorter side, held between 2 and 12: 40 gives
    // 8.8, 100 gives 12 and 5 gives 2.
    if (!cornerRadius) return std::min(std::max(m * 0.22, 2.0), 12.0);
    const double radius = std::isnan(*cornerRadius) ? 0.0 : *cornerRadius;
    // A set radius cannot exceed half the shorter side, so 30 on a 100 by 40 rectangle becomes 20,
    // and a negative one becomes 0.
    return std::min(std::max(0.0, m * 0.5), std::max(0.0, radius));
}

AnnotationStyle AnnotationStyle::with(const AnnotationStyleChange& change) const {
    AnnotationStyle s = *this;
    if (change.color) s.color = *change.color;
    if (change.stroke) {
        s.stroke = *change.stroke;
        // The size set earlier would hide the new stroke's font size, so it is dropped and the
        // text follows the stroke again.
        s.fontSize.reset();
    }
    if (change.redaction) s.redaction = *change.redaction;
    // A custom colour wins when both are given. A named colour alone must clear the old custom
    // one, because effectiveRGBA would go on preferring it.
    if (change.customColor) {
        s.customColor = *change.customColor;
    } else if (change.color) {
        s.customColor.reset();
    }
    if (change.fillMode) s.fillMode = *change.fillMode;
    if (change.cornerStyle) s.cornerStyle = *change.cornerStyle;
    if (change.arrowStyle) s.arrowStyle = *change.arrowStyle;
    if (change.isDashed) s.isDashed = *change.isDashed;
    if (change.mosaicMode) s.mosaicMode = *change.mosaicMode;
    if (change.spotlightShape) s.spotlightShape = *change.spotlightShape;
    // A choice of the system font has no family, so this also clears the one the style had.
    if (change.fontChoice) s.fontFamily = change.fontChoice->family;
    if (change.cornerRadius) {
        // The field is an optional within an optional: absent leaves the radius alone, present but
        // empty returns to the automatic radius, and a number sets it.
        if (!*change.cornerRadius) {
            s.cornerRadius.reset();
        } else {
            const double r = **change.cornerRadius;
            s.cornerRadius = (std::isfinite(r) && r >= 0) ? r : 0.0;
        }
    }
    // Plate and ink belong to the old colour, so a colour change drops both. A change of the plate
    // alone drops its colour but keeps the ink.
    if (change.color || change.customColor) {
        s.plate.reset();
        s.ink.reset();
    } else if (change.textPlate || change.textBackground) {
        s.plate.reset();
    }
    if (change.textPlate) {
        s.textPlate = *change.textPlate;
    } else if (change.textBackground) {
        // An explicit textPlate has priority over this flag. Switching the background on gives a
        // solid plate only if there was none, so an existing plate style survives.
        if (!*change.textBackground) {
            s.textPlate = AnnotationTextPlate::none;
        } else if (s.textPlate == AnnotationTextPlate::none) {
            s.textPlate = AnnotationTextPlate::solid;
        }
    }
    // Must follow the changes to textPlate above, as it restores the agreement of the two fields
    // that built sets up.
    s.textBackground = s.textPlate != AnnotationTextPlate::none;
    return s;
}

// The highlighter starts yellow; the other styles keep their own initial values.
AnnotationStyles AnnotationStyles::defaults() {
    AnnotationStyles out;
    out.highlighter.color = AnnotationColor::yellow;
    return out;
}

}  // namespace qel
