/*
 * Converts between the annotation editor's values and what its controls show or read. The
 * functions share no state. Colours going out pass through one rounding to whole channels before
 * they are written; typed colours are trimmed, checked for length, read as one integer and split
 * by bit shifts. Tool lookups in both directions lean on one key table whose positions are the
 * enumerator values. The bend functions test for an arrow, then a line, and treat other kinds as
 * having no bend.
 */
#include "Capture/AnnotationStyleValues.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/numeric/Numeric.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

// The shortcut key of each tool, in the tools' declaration order.
constexpr std::array<std::string_view, 11> kToolKeys{"v", "r", "o", "a", "l", "p", "h", "t", "m", "s", "n"};
// Checks the count, not the order: `toolKey` indexes the table with the enumerator and
// `toolForKey` casts an index back, so a new tool needs its key at the matching position.
static_assert(kToolKeys.size() == allCases<AnnotationTool>().size(), "one shortcut key per tool");

struct Channels {
    std::int64_t red = 0;
    std::int64_t green = 0;
    std::int64_t blue = 0;
};

// A component without a 64-bit integer result counts as 0. Nothing is clamped here: 1.0 gives 255,
// and 0.5 gives 127.5 and so 128.
std::int64_t byte(double component) { return numeric::roundedInt64(component * 255).value_or(0); }

Channels channels(const AnnotationRGBA& c) { return {byte(c.red()), byte(c.green()), byte(c.blue())}; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Base 16 with one optional sign: "+" always, "-" only for the value zero.
std::optional<std::uint64_t> readHex(std::string_view digits) {
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Tested after the sign is gone, so a lone "+" or "-" is no number.
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(d);  // at most 8 digits: no overflow
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

// Moves the wanted byte to the bottom and masks the rest: 0xFF3B30 shifted by 8 is 0xFF3B, the
// mask leaves 0x3B = 59, and 59 / 255 is about 0.231.
double channel(std::uint64_t value, int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255; }

}  // namespace

std::string_view toolKey(AnnotationTool tool) { return kToolKeys[static_cast<std::size_t>(tool)]; }

std::optional<AnnotationTool> toolForKey(std::string_view key) {
    // Counted before lower-casing, because changing case can change a text's length; afterwards
    // only the first grapheme is compared.
    if (text::graphemeCount(key) != 1) return std::nullopt;
    const std::vector<std::string> lowered = text::graphemes(text::lowercased(key));
    if (lowered.empty()) return std::nullopt;
    for (std::size_t i = 0; i < kToolKeys.size(); ++i) {
        if (lowered.front() == kToolKeys[i]) return static_cast<AnnotationTool>(i);
    }
    return std::nullopt;
}

std::optional<double> ratio(SelectionAspectPreset preset) {
    switch (preset) {
    case SelectionAspectPreset::free: return std::nullopt;
    case SelectionAspectPreset::r1x1: return 1.0;
    case SelectionAspectPreset::r4x3: return 4.0 / 3.0;
    case SelectionAspectPreset::r16x9: return 16.0 / 9.0;
    case SelectionAspectPreset::r9x16: return 0.5625;
    }
    return std::nullopt;
}

std::optional<std::string_view> ratioLabel(SelectionAspectPreset preset) {
    switch (preset) {
    case SelectionAspectPreset::free: return std::nullopt;
    case SelectionAspectPreset::r1x1: return "1:1";
    case SelectionAspectPreset::r4x3: return "4:3";
    case SelectionAspectPreset::r16x9: return "16:9";
    case SelectionAspectPreset::r9x16: return "9:16";
    }
    return std::nullopt;
}

std::string label(SelectionAspectPreset preset, const std::function<std::string()>& freeLabel) {
    if (auto text = ratioLabel(preset)) return std::string(*text);
    // Calling an empty std::function throws, so an empty `freeLabel` gives an empty string
    // instead.
    return freeLabel ? freeLabel() : std::string();
}

AnnotationRGBA rgba(AnnotationColor color) {
    const ColorComponents c = components(color);
    return {c.red, c.green, c.blue, 1};
}

std::string hexString(const AnnotationRGBA& color) {
    const Channels c = channels(color);
    char out[32];
    // At least two digits per channel, so 5 is written "05"; the casts match the `ll` length in
    // the format.
    std::snprintf(out, sizeof out, "#%02llX%02llX%02llX", static_cast<unsigned long long>(c.red),
                  static_cast<unsigned long long>(c.green), static_cast<unsigned long long>(c.blue));
    return out;
}

std::string rgbString(const AnnotationRGBA& color) {
    const Channels c = channels(color);
    return "rgb(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ")";
}

bool isLight(const AnnotationRGBA& color) { return color.luminance() > 0.45; }

std::optional<AnnotationRGBA> parseHex(std::string_view input, double fallbackAlpha) {
    std::string digits = text::trimmingWhitespaceAndNewlines(input);
    // Only one "#" goes: "##fff" keeps four characters and fails the length test.
    if (!digits.empty() && digits.front() == '#') digits.erase(0, 1);
    // Every accepted character is one byte, so bytes count characters here.
    for (unsigned char c : digits) {
        if (c >= 0x80) return std::nullopt;
    }
    // Doubles each character, "f80" to "ff8800". A sign is doubled too, so "+12" becomes "++1122"
    // and is refused, while "+12345" already has six characters and reads as 0x012345.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    const std::optional<std::uint64_t> value = readHex(digits);
    if (!value) return std::nullopt;
    // Eight digits hold red in the top byte and alpha in the lowest, hence the shifts from 24 down
    // to 0; `fallbackAlpha` is ignored.
    if (digits.size() == 8) return AnnotationRGBA(channel(*value, 24), channel(*value, 16), channel(*value, 8), channel(*value, 0));
    const double alpha = std::isfinite(fallbackAlpha) ? fallbackAlpha : 0;
    return AnnotationRGBA(channel(*value, 16), channel(*value, 8), channel(*value, 0), alpha);
}

double displayCornerRadius(const AnnotationStyle& style) {
    // Sharp wins even over a stored radius.
    if (style.cornerStyle == AnnotationCornerStyle::sharp) return 0;
    return style.cornerRadius.value_or(12);
}

AnnotationTextPlate resolvedTextPlate(const AnnotationStyle& style) {
    if (style.plate && style.textPlate == AnnotationTextPlate::none) return AnnotationTextPlate::solid;
    return style.textPlate;
}

std::optional<LineEndpoints> lineEndpoints(const AnnotationShape& shape) {
    if (auto* k = shape.as<AnnotationShape::Arrow>()) return LineEndpoints{k->from, k->to, k->bend};
    if (auto* k = shape.as<AnnotationShape::Line>()) return LineEndpoints{k->from, k->to, k->bend};
    return std::nullopt;
}

std::optional<Point> bendPoint(const AnnotationShape& shape) {
    if (auto line = lineEndpoints(shape)) return line->bend;
    return std::nullopt;
}

const std::vector<Point>* mosaicBrushPoints(const AnnotationShape& shape) {
    if (auto* k = shape.as<AnnotationShape::MosaicBrush>()) return &k->points;
    return nullptr;
}

AnnotationShape withBend(const AnnotationShape& shape, const std::optional<Point>& bend) {
    // Keeps both ends and replaces just the bend; an empty `bend` removes the one it had.
    if (auto* k = shape.as<AnnotationShape::Arrow>()) return {AnnotationShape::Arrow{k->from, k->to, bend}};
    if (auto* k = shape.as<AnnotationShape::Line>()) return {AnnotationShape::Line{k->from, k->to, bend}};
    return shape;
}

}  // namespace qel
