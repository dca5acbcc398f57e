#pragma once
// An app's accent colour ("#rrggbb"), whether content on it should be dark, and a variant that keeps a
// contrast ratio of at least 3 against the light or dark appearance's background.

#include <optional>
#include <string_view>

namespace qel {

struct WidgetAccent {
    double red = 0;    // 0 to 1
    double green = 0;
    double blue = 0;

    // "#" and exactly six hexadecimal digits of either case; nothing otherwise (no blanks, no short form).
    static std::optional<WidgetAccent> fromHex(std::string_view hex);

    // WCAG relative luminance (linearisation threshold 0.04045).
    double relativeLuminance() const;
    // Luminance above 0.179.
    bool prefersDarkContent() const;
    // The first of eleven mixes (towards white when dark, towards black when light; step 0 is the
    // accent itself) whose contrast ratio with the appearance's background is at least 3.
    WidgetAccent adapted(bool dark) const;

    friend bool operator==(const WidgetAccent&, const WidgetAccent&) = default;
};

}  // namespace qel
