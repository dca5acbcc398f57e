#pragma once
// The small values of the annotation editor's bars: tool keys, region aspect presets, the palette as
// free colours, the text forms of a free colour ("#RRGGBB", "rgb(r, g, b)") and the reader of typed
// hexadecimal colours; and what the editor derives from a style or a shape (the corner radius the
// control shows, the plate drawn behind a text, a line's bend). Pure; readers answer none on bad input.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Capture/AnnotationModel.h"

namespace qel {

// One character per tool: "v" select, "r", "o", "a", "l", "p", "h", "t", "m", "s", "n" step.
std::string_view toolKey(AnnotationTool tool);
// Exactly one character, compared lower-cased ("R" is the rectangle); anything else answers none.
std::optional<AnnotationTool> toolForKey(std::string_view key);

enum class SelectionAspectPreset { free, r1x1, r4x3, r16x9, r9x16 };

// Width over height; none for free.
std::optional<double> ratio(SelectionAspectPreset preset);
// "1:1", "4:3", "16:9", "9:16"; none for free.
std::optional<std::string_view> ratioLabel(SelectionAspectPreset preset);
// The ratio label, or the caller's text for free (asked for only then).
std::string label(SelectionAspectPreset preset, const std::function<std::string()>& freeLabel);

// The palette colour as a free colour, alpha 1.
AnnotationRGBA rgba(AnnotationColor color);

// Components times 255, rounded half away from zero; alpha is not written.
std::string hexString(const AnnotationRGBA& color);  // "#FF3B30"
std::string rgbString(const AnnotationRGBA& color);  // "rgb(255, 59, 48)"
// Relative luminance above 0.45.
bool isLight(const AnnotationRGBA& color);
// 3, 6 or 8 hexadecimal digits, one optional leading "#", blanks around; "+" may lead the digits and
// "-" may lead a zero value (the platform's integer reading). Six digits take `fallbackAlpha`, held
// to 0...1 (0 when not finite); eight carry their own alpha.
std::optional<AnnotationRGBA> parseHex(std::string_view text, double fallbackAlpha);

// The value on the corner-radius control: 0 for sharp corners, 12 when automatic, else the stored one.
double displayCornerRadius(const AnnotationStyle& style);
// The plate drawn behind a text: an explicit plate colour turns `none` into `solid`.
AnnotationTextPlate resolvedTextPlate(const AnnotationStyle& style);

struct LineEndpoints {
    Point from;
    Point to;
    std::optional<Point> bend;
    friend bool operator==(const LineEndpoints&, const LineEndpoints&) = default;
};

// Arrows and lines only; every other kind answers none (or comes back unchanged from `withBend`).
std::optional<Point> bendPoint(const AnnotationShape& shape);
std::optional<LineEndpoints> lineEndpoints(const AnnotationShape& shape);
const std::vector<Point>* mosaicBrushPoints(const AnnotationShape& shape);
AnnotationShape withBend(const AnnotationShape& shape, const std::optional<Point>& bend);

}  // namespace qel

template <>
struct qel::RawValues<qel::SelectionAspectPreset> {
    static constexpr std::string_view name = "SelectionAspectPreset";
    static constexpr auto entries = std::to_array<RawEntry<SelectionAspectPreset>>({{SelectionAspectPreset::free, "free"},
                                                                                    {SelectionAspectPreset::r1x1, "r1x1"},
                                                                                    {SelectionAspectPreset::r4x3, "r4x3"},
                                                                                    {SelectionAspectPreset::r16x9, "r16x9"},
                                                                                    {SelectionAspectPreset::r9x16, "r9x16"}});
};
