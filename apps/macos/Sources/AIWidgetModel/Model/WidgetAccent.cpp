/*
 * Turns accent text into three colour components and judges them by luminance. Parsing yields
 * values from 0 to 1; the gamma curve and channel weights reduce them to one luminance figure, and
 * both the dark-content test and the search for a contrasting mix rest on it.
 */
#include "Model/WidgetAccent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qel {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

double linearised(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

std::optional<WidgetAccent> WidgetAccent::fromHex(std::string_view hex) {
    if (hex.size() != 7 || hex[0] != '#') return std::nullopt;
    std::uint32_t v = 0;
    for (char c : hex.substr(1)) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return WidgetAccent{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

double WidgetAccent::relativeLuminance() const {
    return 0.2126 * linearised(red) + 0.7152 * linearised(green) + 0.0722 * linearised(blue);
}

bool WidgetAccent::prefersDarkContent() const { return relativeLuminance() > 0.179; }

WidgetAccent WidgetAccent::adapted(bool dark) const {
    const double background = dark ? 0.0253 : 1.0;
    WidgetAccent candidate = *this;
    for (int i = 0; i <= 10; ++i) {
        const double m = i / 10.0;
        const auto mix = [&](double c) { return dark ? c + m * (1 - c) : (1 - m) * c; };
        candidate = WidgetAccent{mix(red), mix(green), mix(blue)};
        const double l = candidate.relativeLuminance();
        // The 0.05 belongs to the WCAG contrast formula. White on the light appearance starts at
        // 1.05 / 1.05 = 1; step 4 gives about 2.85 and step 5, grey 0.5, about 3.98, so grey 0.5
        // is returned.
        const double ratio = (std::max(l, background) + 0.05) / (std::min(l, background) + 0.05);
        if (ratio >= 3) return candidate;
    }
    // The last mix is pure white or black, at about 13.9 or 21, so components within 0 to 1 return
    // inside the loop.
    return candidate;
}

}  // namespace qel
