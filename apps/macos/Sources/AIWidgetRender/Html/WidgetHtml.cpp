/*
 * Turns a described view tree into HTML, from a bare fragment through a fixed-size card to a whole
 * page with its own style sheet and script. For each view, emit renders the content and then wraps
 * it in one element per modifier that needs one, and both steps recurse into nested views. Besides
 * the markup, each step answers whether the view is greedy in width or height; parents combine
 * these answers into the classes gw and gh, which the style sheet turns into flex rules. Pictures
 * become data URLs, while charts, rings and bars become inline SVG. Two things are left to the
 * script in the browser: choosing the list candidate that fits, and writing dates as readable
 * text.
 */
#include "Html/WidgetHtml.h"

#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/crypto/Crypto.h"
#include "platform/numeric/Numeric.h"
#include "platform/time/Time.h"

namespace qel::widgets::html {

namespace {

// How an element takes space in its parent: greedy along width or height (a frame with an unbounded
// maximum, a shape, a spacer's stack axis), which the style sheet turns into flex growth or stretching.
struct Emitted {
    std::string html;
    bool wide = false;
    bool tall = false;
};

// Writes the shortest text that reads back as the same double, with a point as decimal sign
// whatever the locale, as CSS and SVG require. NaN and infinities have no plain number there and
// become 0. The shortest form of a double fits well within 64 characters.
std::string num(double value) {
    if (!std::isfinite(value)) return "0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string px(double value) { return num(value) + "px"; }

// Maps a unit value to a byte: 0.5 gives 127.5 and so 128, and values outside 0 to 1 end at 0 or
// 255.
int channel(double unit) { return static_cast<int>(numeric::clampedInt64(numeric::roundHalfAwayFromZero(unit * 255), 0, 255)); }

std::string colour(const ui::Paint& paint) {
    if (paint.role == ui::Paint::Role::clear) return "transparent";
    // A non-finite opacity becomes 0. Without the test, positive infinity would clamp to 1 and
    // paint the colour fully opaque.
    const double opacity = std::isfinite(paint.opacity) ? std::clamp(paint.opacity, 0.0, 1.0) : 0.0;
    return "rgba(" + std::to_string(channel(paint.red)) + "," + std::to_string(channel(paint.green)) + "," +
           std::to_string(channel(paint.blue)) + "," + num(opacity) + ")";
}

// The class gw stands for greedy width and gh for greedy height. What they do depends on the
// parent: in a row gw grows and gh stretches, in a column it is the other way round.
std::string classes(std::string_view base, bool wide, bool tall) {
    std::string out(base);
    if (wide) out += " gw";
    if (tall) out += " gh";
    return out;
}

// Horizontal and vertical flex positions of a nine-way alignment.
std::pair<std::string_view, std::string_view> place(ui::Alignment alignment) {
    using A = ui::Alignment;
    // The first value of the pair is horizontal. Frames and overlays are flex columns, so they put
    // it in align-items and the second in justify-content; a depth stack is a grid and puts them
    // in justify-items and align-items. Swapping them would mirror the alignment across the
    // diagonal.
    switch (alignment) {
    case A::center: return {"center", "center"};
    case A::top: return {"center", "flex-start"};
    case A::bottom: return {"center", "flex-end"};
    case A::leading: return {"flex-start", "center"};
    case A::trailing: return {"flex-end", "center"};
    case A::topLeading: return {"flex-start", "flex-start"};
    case A::topTrailing: return {"flex-end", "flex-start"};
    case A::bottomLeading: return {"flex-start", "flex-end"};
    case A::bottomTrailing: return {"flex-end", "flex-end"};
    }
    // Reached only by a value outside the enumerators, which is treated as centred.
    return {"center", "center"};
}

// An explicit weight wins over the text style. Without one, headline is semibold at 600 and the
// other styles are 400.
int weightOf(const ui::Font& font) {
    if (font.weight) {
        switch (*font.weight) {
        case WidgetFontWeight::regular: return 400;
        case WidgetFontWeight::medium: return 500;
        case WidgetFontWeight::semibold: return 600;
        case WidgetFontWeight::bold: return 700;
        }
    }
    return font.style == WidgetTextStyle::headline ? 600 : 400;
}

// The style helpers end each declaration with a semicolon, so that callers can join them and
// append more.
std::string fontStyle(const ui::Font& font) {
    return "font-size:" + px(font.size) + ";font-weight:" + std::to_string(weightOf(font)) + ";";
}

// Without a foreground no colour is written, and the element inherits that of its parent.
std::string foregroundStyle(const std::optional<ui::Foreground>& foreground) {
    if (!foreground) return {};
    return "color:" + colour(foreground->paint) + ";";
}

std::string textHtml(const ui::Text& text) {
    std::string style = fontStyle(text.font) + foregroundStyle(text.foreground);
    // Three cases: a positive limit clamps the lines, zero or less hides the text, and no limit
    // lets it wrap freely. The clamp depends on the class lim, whose rule supplies the box display
    // and the hidden overflow.
    if (text.lineLimit && *text.lineLimit > 0) {
        style += "-webkit-line-clamp:" + std::to_string(*text.lineLimit) + ";";
        return "<div class=\"tx lim\" style=\"" + style + "\">" + escape(text.text) + "</div>";
    }
    if (text.lineLimit) style += "display:none;";
    return "<div class=\"tx\" style=\"" + style + "\">" + escape(text.text) + "</div>";
}

// The placeholder's mark: a glyph for the common symbols, else the name's first letter.
std::string glyph(std::string_view name) {
    struct Mark {
        std::string_view prefix;
        std::string_view glyph;
    };
    // Matched by prefix and in order, so a longer name must stand before its own prefix:
    // "square.grid" comes before "square", and "plus.forwardslash.minus" before "plus". With the
    // entries swapped, the longer one could not be reached. A variant such as "bell.badge" takes
    // the mark of "bell".
    static constexpr Mark kMarks[] = {
        {"app", "\u25A2"},          {"arrow.clockwise", "\u21BB"}, {"arrow.down", "\u2193"},
        {"arrow.left", "\u2190"},   {"arrow.right", "\u2192"},     {"arrow.up", "\u2191"},
        {"bell", "\u266A"},         {"bolt", "\u26A1"},            {"calendar", "\u25A6"},
        {"chart", "\u2587"},        {"checkmark", "\u2713"},       {"chevron.down", "\u2304"},
        {"chevron.left", "\u2039"}, {"chevron.right", "\u203A"},   {"chevron.up", "\u2303"},
        {"circle", "\u25CB"},       {"clock", "\u25F7"},           {"cloud", "\u2601"},
        {"dice", "\u2684"},         {"drop", "\u25C6"},            {"envelope", "\u2709"},
        {"exclamationmark", "!"},   {"flag", "\u2691"},            {"folder", "\u25A4"},
        {"gear", "\u2699"},         {"heart", "\u2665"},           {"hourglass", "\u29D3"},
        {"house", "\u2302"},        {"info", "i"},                 {"leaf", "\u2618"},
        {"list", "\u2630"},         {"lock", "\u25A3"},            {"magnifyingglass", "\u26B2"},
        {"minus", "\u2212"},        {"moon", "\u263E"},            {"music", "\u266B"},
        {"pencil", "\u270E"},       {"phone", "\u260E"},           {"photo", "\u25A7"},
        {"play", "\u25B6"},         {"plus.forwardslash.minus", "\u00B1"},
        {"plus", "+"},              {"questionmark", "?"},         {"rectangle", "\u25AD"},
        {"sparkles", "\u2726"},     {"square.grid", "\u25A6"},     {"square", "\u25A1"},
        {"star", "\u2605"},         {"stop", "\u25A0"},            {"sun", "\u2600"},
        {"timer", "\u25F4"},        {"trash", "\u232B"},           {"xmark", "\u2715"},
    };
    for (const Mark& m : kMarks) {
        if (name.starts_with(m.prefix)) return std::string(m.glyph);
    }
    if (name.empty()) return "?";
    const char c = name[0];
    // Only the ASCII letters a to z are raised, independent of the locale. For example,
    // "person.fill" matches no entry and shows P.
    return std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
}

// The full name goes to assistive technology and the tooltip, while the body shows just the mark.
// The mark is escaped too, since it may be the first character of the name. The parameter extra
// replaces the class, which lets an icon leave out the outlined box of sym.
std::string symbolHtml(std::string_view name, const std::string& style, std::string_view extra = "sym") {
    const std::string label = escape(name);
    return "<span class=\"" + std::string(extra) + "\" role=\"img\" aria-label=\"" + label + "\" title=\"" + label +
           "\" style=\"" + style + "\">" + escape(glyph(name)) + "</span>";
}

// An empty result means the picture can't be shown, and both callers then draw a symbol instead.
// PNG and JPEG bytes are passed on as they are, without being decoded; raw pixels are first
// encoded as PNG.
std::string dataUrl(const ui::Picture& picture) {
    if (!picture.bytes) return {};
    const std::vector<unsigned char>& bytes = *picture.bytes;
    if (picture.mediaType == ui::Picture::png || picture.mediaType == ui::Picture::jpeg) {
        return "data:" + picture.mediaType + ";base64," +
               crypto::base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    if (picture.mediaType != ui::Picture::rgba) return {};
    const std::int64_t w = picture.pixelWidth;
    const std::int64_t h = picture.pixelHeight;
    // The exact size check is what keeps the pixel loop and the encoder within the buffer, as both
    // read four bytes per pixel in unpadded rows. At the largest side the product is 32767 * 32767
    // * 4 = 4294705156, which still fits in 32 bits unsigned.
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || bytes.size() != static_cast<std::size_t>(w * h * 4)) return {};
    // PNG holds straight alpha; the description's raw pixels are premultiplied.
    std::vector<unsigned char> straight(bytes);
    for (std::size_t i = 0; i < straight.size(); i += 4) {
        const unsigned a = straight[i + 3];
        // Zero alpha would divide by zero, and at 255 the straight and premultiplied values are
        // the same.
        if (a == 0 || a == 255) continue;
        // Divides the alpha out again, rounding down: 64 at alpha 128 gives 64 * 255 / 128 = 127.
        // A channel larger than its alpha is not valid premultiplied data and would overflow the
        // byte, so it is capped at 255.
        for (std::size_t k = 0; k < 3; ++k) straight[i + k] = static_cast<unsigned char>(std::min(255u, straight[i + k] * 255u / a));
    }
    png_image image;
    // The simplified libpng interface expects the structure zeroed and the version set before its
    // first use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer given, this call just reports how many bytes are needed. A row stride of 0
    // tells libpng that the rows are packed.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr)) return {};
    std::string encoded(size, '\0');
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, straight.data(), 0, nullptr)) return {};
    // The second call stores the number of bytes it really wrote, so any surplus is cut off before
    // encoding.
    encoded.resize(size);
    return "data:image/png;base64," + crypto::base64Encode(encoded);
}

std::string ringHtml(const ui::Ring& ring) {
    const double d = ring.diameter;
    // A stroke is centred on its path, so the radius is reduced by half the line width to keep the
    // ring inside its box. With diameter 60 and line width 6 the radius is 27, and the outer edge
    // lies at 27 + 3 = 30.
    const double r = (d - ring.lineWidth) / 2;
    const double x = std::isfinite(ring.fraction) ? std::clamp(ring.fraction, 0.0, 1.0) : 0.0;
    const std::string c = colour(ring.paint);
    std::string out = "<div class=\"ring\" style=\"width:" + px(d) + ";height:" + px(d) + "\">";
    out += "<svg width=\"" + num(d) + "\" height=\"" + num(d) + "\" viewBox=\"0 0 " + num(d) + " " + num(d) + "\">";
    // The track is a full circle in the same paint as the arc, made fainter by its own stroke
    // opacity.
    out += "<circle cx=\"" + num(d / 2) + "\" cy=\"" + num(d / 2) + "\" r=\"" + num(r) + "\" fill=\"none\" stroke=\"" +
           c + "\" stroke-opacity=\"" + num(ring.trackOpacity) + "\" stroke-width=\"" + num(ring.lineWidth) + "\"/>";
    // Setting pathLength to 1 lets the dash be given as a fraction: 0.25 paints a quarter, and the
    // gap of 1 covers the rest. SVG starts a circle at three o'clock, so the rotation by -90 moves
    // the start to the top. At 0 the arc is left out, because the round cap would still paint a
    // dot.
    if (x > 0) {
        out += "<circle cx=\"" + num(d / 2) + "\" cy=\"" + num(d / 2) + "\" r=\"" + num(r) +
               "\" fill=\"none\" pathLength=\"1\" stroke-dasharray=\"" + num(x) + " 1\" stroke-linecap=\"round\" stroke=\"" +
               c + "\" stroke-width=\"" + num(ring.lineWidth) + "\" transform=\"rotate(-90 " + num(d / 2) + " " +
               num(d / 2) + ")\"/>";
    }
    out += "</svg>";
    // The label comes after the drawing and shares its grid cell, so it is painted on top. The
    // padding keeps it clear of the ring.
    if (ring.label) {
        out += "<div class=\"ringlabel\" style=\"padding:" + px(ring.labelPadding) + "\">" + textHtml(*ring.label) + "</div>";
    }
    return out + "</div>";
}

// Draws the optional label, then a track with the filled part over it. Widths are percentages, so
// the bar follows its parent's width without knowing it, while the height is fixed. A radius of
// half the height rounds the ends fully.
std::string barHtml(const ui::Bar& bar) {
    const double x = std::isfinite(bar.fraction) ? std::clamp(bar.fraction, 0.0, 1.0) : 0.0;
    const std::string c = colour(bar.paint);
    const std::string h = num(bar.height);
    const std::string radius = num(bar.height / 2);
    std::string out = "<div class=\"bar gw\" style=\"gap:" + px(bar.spacing) + "\">";
    if (bar.label) out += textHtml(*bar.label);
    out += "<svg width=\"100%\" height=\"" + h + "\"><rect width=\"100%\" height=\"" + h + "\" rx=\"" + radius +
           "\" fill=\"" + c + "\" fill-opacity=\"" + num(bar.trackOpacity) + "\"/>";
    if (x > 0) {
        // The fraction becomes a percentage of the whole width, so 0.25 gives 25%.
        out += "<rect width=\"" + num(x * 100) + "%\" height=\"" + h + "\" rx=\"" + radius + "\" fill=\"" + c + "\"/>";
    }
    return out + "</svg></div>";
}

std::string chartHtml(const ui::Chart& chart) {
    // Marks in a 100 × 60 box stretched to the space offered; the categories in a row beneath.
    constexpr double kWidth = 100;
    constexpr double kHeight = 60;
    // Starting both ends at 0 keeps the zero line inside the range, which the bars need as their
    // base. Non-finite values are skipped, or one infinity would flatten the other points.
    double low = 0;
    double high = 0;
    for (const auto& p : chart.points) {
        if (!std::isfinite(p.y)) continue;
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    // When no finite value differs from 0 the span would be 0, so 1 is used to avoid dividing by
    // it.
    const double span = high - low > 0 ? high - low : 1;
    // Flips the axis, as y grows downwards in SVG. For values from -1 to 3 the span is 4: 3 lands
    // at 0, zero at 60 - 1 / 4 * 60 = 45, and -1 at 60. A non-finite value is drawn at the zero
    // line, so the point keeps its place among the categories.
    const auto yOf = [&](double y) { return kHeight - ((std::isfinite(y) ? y : 0) - low) / span * kHeight; };
    const std::string c = colour(chart.paint);
    const std::size_t n = chart.points.size();
    std::string out = "<div class=\"chart gw gh\"><svg viewBox=\"0 0 100 60\" preserveAspectRatio=\"none\">";
    if (n > 0) {
        // Each point gets an equal band, and a bar fills the middle 60% of it. With four points
        // the band is 25, so the second bar starts at 25 + 5 = 30 and is 15 wide. The test for n
        // above keeps an empty chart from dividing by zero.
        const double band = kWidth / static_cast<double>(n);
        if (chart.kind == WidgetChartKind::bar) {
            for (std::size_t i = 0; i < n; ++i) {
                // A negative value lies below the zero line, so the ends are ordered first; SVG
                // doesn't draw a rectangle with negative height.
                const double top = std::min(yOf(chart.points[i].y), yOf(0));
                const double bottom = std::max(yOf(chart.points[i].y), yOf(0));
                out += "<rect x=\"" + num(band * static_cast<double>(i) + band * 0.2) + "\" y=\"" + num(top) +
                       "\" width=\"" + num(band * 0.6) + "\" height=\"" + num(bottom - top) + "\" fill=\"" + c + "\"/>";
            }
        } else {
            // The box is stretched unevenly to its space, which would make the line thicker in one
            // direction. The non-scaling stroke keeps it even.
            out += "<polyline fill=\"none\" stroke=\"" + c +
                   "\" stroke-width=\"2\" vector-effect=\"non-scaling-stroke\" stroke-linejoin=\"round\" points=\"";
            for (std::size_t i = 0; i < n; ++i) {
                // Points sit in the middle of their bands, so with four points the first is at x =
                // 12.5.
                out += num(band * static_cast<double>(i) + band / 2) + "," + num(yOf(chart.points[i].y)) + " ";
            }
            out += "\"/>";
        }
    }
    out += "</svg><div class=\"axis\">";
    // The categories are plain HTML beneath the drawing, since text inside the stretched SVG would
    // be distorted with it.
    for (const auto& p : chart.points) out += "<span>" + escape(p.x) + "</span>";
    return out + "</div></div>";
}

// The script reads the datetime and data-style attributes and replaces the text. Until then, or if
// the browser can't parse the stamp, the stamp itself stays visible. Styles other than relative
// and timer are shown as a time of day.
std::string dateHtml(const ui::Date& date) {
    const char* style = date.style == WidgetDateStyle::relative ? "relative"
                        : date.style == WidgetDateStyle::timer ? "timer"
                                                               : "time";
    const std::string stamp = time::wireTimestamp(date.date);
    return "<time class=\"tx date\" data-style=\"" + std::string(style) + "\" datetime=\"" + escape(stamp) +
           "\" style=\"" + fontStyle(date.font) + foregroundStyle(date.foreground) + "\">" + escape(stamp) + "</time>";
}

std::string iconHtml(const ui::Icon& icon) {
    // The style attribute is left open here, and each of the two endings below must close it. The
    // corner radius is a share of the square's side, so a factor of 0.25 is written as 25%.
    std::string out = "<div class=\"icon gw gh\"><div class=\"sq\" style=\"border-radius:" + num(icon.cornerRadiusFactor * 100) + "%;";
    if (icon.image) {
        const std::string url = dataUrl(*icon.image);
        // A picture that yields no URL falls through to the symbol on its filled square.
        if (!url.empty()) {
            return out + "\"><img class=\"" + std::string(icon.desaturated ? "desat" : "") + "\" alt=\"\" src=\"" + escape(url) + "\"></div></div>";
        }
    }
    // The cq units measure the enclosing icon element, which is a size container, so the symbol
    // scales with the square. A factor of 0.5 in a space of 40 by 60 pixels gives 0.5 * 40 = 20
    // pixels.
    out += "background:" + colour(icon.fill) + ";color:" + colour(icon.symbolPaint) + ";font-size:calc(" +
           num(icon.symbolSizeFactor) + " * min(100cqw, 100cqh))\">";
    return out + symbolHtml(icon.symbol, "", "glyph") + "</div></div>";
}

// Declared early because content and wrap call it for nested views, while it calls both of them.
Emitted emit(const ui::View& view);

// Renders a view's content without its modifiers. Kinds that answer with markup alone leave both
// flags false and so keep their natural size in the parent.
Emitted content(const ui::Content& content) {
    struct Visitor {
        Emitted operator()(const ui::Empty&) const { return {}; }
        Emitted operator()(const ui::VStack& s) const {
            const char* align = s.alignment == WidgetVstackAlignment::leading    ? "flex-start"
                                : s.alignment == WidgetVstackAlignment::trailing ? "flex-end"
                                                                                 : "center";
            bool wide = false;
            bool tall = false;
            std::string inner;
            for (const ui::View& v : s.children) {
                Emitted e = emit(v);
                wide = wide || e.wide;
                // A spacer can't tell which way its parent runs, so it reports no greed itself and
                // the stack adds it. Here a spacer makes the column greedy in height but not in
                // width. The check looks at the content, so a spacer with modifiers counts as
                // well.
                tall = tall || e.tall || std::holds_alternative<ui::Spacer>(v.content);
                inner += e.html;
            }
            return {"<div class=\"" + classes("v", wide, tall) + "\" style=\"align-items:" + align +
                        (s.spacing ? ";gap:" + px(*s.spacing) : std::string()) + "\">" + inner + "</div>",
                    wide, tall};
        }
        Emitted operator()(const ui::HStack& s) const {
            const char* align = s.alignment == WidgetHstackAlignment::top      ? "flex-start"
                                : s.alignment == WidgetHstackAlignment::bottom ? "flex-end"
                                                                               : "center";
            bool wide = false;
            bool tall = false;
            std::string inner;
            for (const ui::View& v : s.children) {
                Emitted e = emit(v);
                // In a row the spacer counts towards width instead.
                wide = wide || e.wide || std::holds_alternative<ui::Spacer>(v.content);
                tall = tall || e.tall;
                inner += e.html;
            }
            return {"<div class=\"" + classes("h", wide, tall) + "\" style=\"align-items:" + align +
                        (s.spacing ? ";gap:" + px(*s.spacing) : std::string()) + "\">" + inner + "</div>",
                    wide, tall};
        }
        // The children share one grid cell, so later ones are painted over earlier ones, and the
        // largest sets the size. There is no stacking axis, so a spacer adds no greed here.
        Emitted operator()(const ui::ZStack& s) const {
            const auto [x, y] = place(s.alignment);
            bool wide = false;
            bool tall = false;
            std::string inner;
            for (const ui::View& v : s.children) {
                Emitted e = emit(v);
                wide = wide || e.wide;
                tall = tall || e.tall;
                inner += e.html;
            }
            return {"<div class=\"" + classes("z", wide, tall) + "\" style=\"justify-items:" + std::string(x) +
                        ";align-items:" + std::string(y) + "\">" + inner + "</div>",
                    wide, tall};
        }
        Emitted operator()(const ui::Spacer& s) const {
            // The minimum is written for both axes, with 8 pixels when none is given. The style
            // sheet cancels the one across the stack, and needs !important there because an inline
            // style would otherwise win.
            const std::string length = px(s.minLength.value_or(8));
            return {"<div class=\"sp\" style=\"min-width:" + length + ";min-height:" + length + "\"></div>"};
        }
        Emitted operator()(const ui::Divider&) const { return {"<div class=\"dv\"></div>"}; }
        Emitted operator()(const ui::Text& t) const { return {textHtml(t)}; }
        Emitted operator()(const ui::Symbol& s) const {
            std::string style = s.font ? "font-size:" + px(s.font->size) + ";" : std::string();
            return {symbolHtml(s.name, style + foregroundStyle(s.foreground))};
        }
        Emitted operator()(const ui::Image& i) const {
            const std::string url = dataUrl(i.picture);
            // The substitute symbol keeps its own size, so a picture that fails also stops being
            // greedy and the layout around it may change.
            if (url.empty()) return {symbolHtml("photo", "")};
            // The class desat takes effect only under the accented page mode, where the style
            // sheet turns it grey.
            return {"<img class=\"" + std::string(i.desaturated ? "pic gw gh desat" : "pic gw gh") + "\" alt=\"\"" +
                        (i.decorative ? " aria-hidden=\"true\"" : "") + " style=\"object-fit:" +
                        (i.contentMode == WidgetImageContentMode::fill ? "cover" : "contain") + "\" src=\"" +
                        escape(url) + "\">",
                    true, true};
        }
        // The anchor takes over the label's greed; otherwise a label meant to fill its space would
        // be held to the anchor's natural size.
        Emitted operator()(const ui::Link& l) const {
            Emitted label = emit(*l.label);
            return {"<a class=\"" + classes("a", label.wide, label.tall) + "\" href=\"" + escape(l.url) + "\">" +
                        label.html + "</a>",
                    label.wide, label.tall};
        }
        Emitted operator()(const ui::Shape& s) const {
            std::string radius = "0";
            switch (s.kind) {
            case ui::Shape::Kind::rectangle: break;
            case ui::Shape::Kind::roundedRectangle: radius = px(s.cornerRadius); break;
            // CSS scales oversized radii down to fit, so a very large one gives the fully rounded
            // ends of a capsule. With 50% the result is a circle in a square box and an ellipse in
            // others.
            case ui::Shape::Kind::capsule: radius = "9999px"; break;
            case ui::Shape::Kind::circle: radius = "50%"; break;
            }
            return {"<div class=\"shape gw gh\" style=\"background:" + colour(s.fill) + ";border-radius:" + radius +
                        "\"></div>",
                    true, true};
        }
        Emitted operator()(const ui::Ring& r) const { return {ringHtml(r)}; }
        Emitted operator()(const ui::Bar& b) const { return {barHtml(b), true, false}; }
        Emitted operator()(const ui::Date& d) const { return {dateHtml(d)}; }
        // Writes out each candidate, because which one fits is known only after layout. The style
        // sheet hides them until the script marks the first that fits the list's height, or the
        // last if none does, so their order is their preference. The candidates' own flags are
        // dropped, as the list is greedy both ways.
        Emitted operator()(const ui::List& l) const {
            std::string out = "<div class=\"list gw gh\">";
            for (const ui::View& c : l.candidates) out += "<div class=\"cand\">" + emit(c).html + "</div>";
            return {out + "</div>", true, true};
        }
        Emitted operator()(const ui::Chart& c) const { return {chartHtml(c), true, true}; }
        Emitted operator()(const ui::Icon& i) const { return {iconHtml(i), true, true}; }
    };
    return std::visit(Visitor{}, content);
}

// Puts the modifier's element round what has been rendered so far. Most modifiers hand on the
// inner flags unchanged; a frame or a layout priority can alter them.
Emitted wrap(Emitted inner, const ui::Modifier& modifier) {
    struct Visitor {
        // Refers to the parameter of wrap, which outlives the visit. Because it is a reference,
        // the const operators can still move from it when a modifier adds no element.
        Emitted& in;
        // CSS lists the sides clockwise from the top, so trailing is written as right and leading
        // as left.
        Emitted operator()(const ui::Padding& p) const {
            return {"<div class=\"" + classes("m", in.wide, in.tall) + "\" style=\"padding:" + px(p.top) + " " +
                        px(p.trailing) + " " + px(p.bottom) + " " + px(p.leading) + "\">" + in.html + "</div>",
                    in.wide, in.tall};
        }
        // One axis of a frame: a fixed size, an unbounded maximum (greedy) or a bounded one. Answers
        // whether the framed view is greedy along it.
        static bool frameAxis(std::string& style, const std::string& side, const std::optional<double>& fixed,
                              const std::optional<double>& maximum, bool greedy) {
            // A fixed size wins over a maximum. Minimum and maximum are set to the same length so
            // that flex rules can neither shrink nor stretch the frame, and it stops being greedy
            // even if its child was.
            if (fixed) {
                style += side + ":" + px(*fixed) + ";min-" + side + ":" + px(*fixed) + ";max-" + side + ":" + px(*fixed) + ";";
                return false;
            }
            // An unbounded maximum needs no declaration: the class from the greedy answer does the
            // work. This is how a plain text in such a frame comes to fill the width.
            if (maximum && !std::isfinite(*maximum)) return true;
            if (maximum) {
                // A bounded maximum: a greedy child takes the bound (or less where the parent is smaller).
                style += greedy ? side + ":" + px(*maximum) + ";max-" + side + ":100%;flex-shrink:1;min-" + side + ":0;"
                                : "max-" + side + ":" + px(*maximum) + ";";
                return false;
            }
            // With no limit on this axis the frame is as greedy as its child.
            return greedy;
        }
        Emitted operator()(const ui::Frame& f) const {
            const auto [x, y] = place(f.alignment);
            std::string style = "align-items:" + std::string(x) + ";justify-content:" + std::string(y) + ";";
            const bool wide = frameAxis(style, "width", f.width, f.maxWidth, in.wide);
            const bool tall = frameAxis(style, "height", f.height, f.maxHeight, in.tall);
            return {"<div class=\"" + classes("m f", wide, tall) + "\" style=\"" + style + "\">" + in.html + "</div>",
                    wide, tall};
        }
        // The shape is positioned absolutely behind the content, so it fills the view without
        // affecting its size. For the same reason its own flags are ignored and the inner ones are
        // passed on.
        Emitted operator()(const ui::Background& b) const {
            const Emitted fill = content(b.shape);
            return {"<div class=\"" + classes("m bg", in.wide, in.tall) + "\"><div class=\"under\">" + fill.html +
                        "</div>" + in.html + "</div>",
                    in.wide, in.tall};
        }
        // Written after the inner view so that it is painted above it. The overlay is positioned
        // absolutely, so the base alone decides the size.
        Emitted operator()(const ui::Overlay& o) const {
            const auto [x, y] = place(o.alignment);
            const Emitted over = emit(*o.view);
            return {"<div class=\"" + classes("m ov", in.wide, in.tall) + "\">" + in.html +
                        "<div class=\"over\" style=\"align-items:" + std::string(x) + ";justify-content:" +
                        std::string(y) + "\">" + over.html + "</div></div>",
                    in.wide, in.tall};
        }
        // Uses the same radii as the shapes. A rectangle keeps radius 0 but still cuts off what
        // overflows.
        Emitted operator()(const ui::Clip& c) const {
            std::string radius = "0";
            if (c.shape == ui::Shape::Kind::roundedRectangle) radius = px(c.cornerRadius);
            if (c.shape == ui::Shape::Kind::capsule) radius = "9999px";
            if (c.shape == ui::Shape::Kind::circle) radius = "50%";
            return {"<div class=\"" + classes("m", in.wide, in.tall) + "\" style=\"overflow:hidden;border-radius:" +
                        radius + "\">" + in.html + "</div>",
                    in.wide, in.tall};
        }
        Emitted operator()(const ui::AspectRatio& a) const {
            return {"<div class=\"" + classes("m", in.wide, in.tall) + "\" style=\"aspect-ratio:" + num(a.ratio) +
                        ";max-width:100%;max-height:100%\">" + in.html + "</div>",
                    in.wide, in.tall};
        }
        // Zero, negative and NaN priorities add nothing. A positive one becomes greedy both ways,
        // but in a column the prio rule replaces equal growth: the view keeps its natural height
        // and gives way when space runs short. Lists inside it lay their candidates over each
        // other invisibly, so the tallest one sets the height the list asks for.
        Emitted operator()(const ui::LayoutPriority& p) const {
            if (!(p.value > 0)) return std::move(in);
            return {"<div class=\"m prio gw gh\">" + in.html + "</div>", true, true};
        }
        Emitted operator()(const ui::Accessibility& a) const {
            std::string attributes;
            if (a.hidden) attributes += " aria-hidden=\"true\"";
            if (a.ignoresChildren) attributes += " role=\"group\"";
            if (a.label) attributes += " aria-label=\"" + escape(*a.label) + "\"";
            if (a.value) attributes += " aria-description=\"" + escape(*a.value) + "\"";
            return {"<div class=\"" + classes("m", in.wide, in.tall) + "\"" + attributes + ">" + in.html + "</div>",
                    in.wide, in.tall};
        }
        // Has no visible effect, so the view passes through without another element.
        Emitted operator()(const ui::ContentShape&) const { return std::move(in); }
    };
    return std::visit(Visitor{inner}, modifier);
}

Emitted emit(const ui::View& view) {
    Emitted out = content(view.content);
    // Modifiers apply in order, the first innermost. Padding followed by a background paints
    // behind the padded area; the other way round, the padding stays outside the background.
    for (const ui::Modifier& m : view.modifiers) out = wrap(std::move(out), m);
    return out;
}

// The parent's class decides what gw and gh mean, so a new kind of container needs its own pair of
// rules. The rules for prio carry more classes in their selectors in order to outweigh the general
// ones for gh. The colour variables used here are defined by page.
constexpr std::string_view kStyle = R"css(
*{box-sizing:border-box}
body{margin:0;padding:24px;font-family:"SF Pro Text",system-ui,"DejaVu Sans",sans-serif;background:var(--page);color:var(--label)}
h1{font-size:20px;line-height:24px;margin:0 0 16px}
h2{font-size:15px;line-height:20px;margin:24px 0 8px;font-weight:600}
.cards{display:flex;flex-wrap:wrap;gap:20px;align-items:flex-start}
.card{position:relative;display:flex;flex-direction:column;padding:16px;border-radius:22px;overflow:hidden;flex:none}
.card>.content{position:relative;flex:1 1 0;min-height:0;display:flex;flex-direction:column;align-items:flex-start;pointer-events:none}
.card>.content a{pointer-events:auto}
.card>.wurl{position:absolute;inset:0;border-radius:22px}
.v,.m,.a,.content{display:flex;flex-direction:column}
.m,.a{align-items:flex-start}
.h{display:flex;flex-direction:row}
.z{display:grid;grid-template-columns:minmax(0,1fr);grid-template-rows:minmax(0,1fr)}
.z>*{grid-area:1/1}
.v{gap:8px}.h{gap:8px}
.v>*,.m>*,.content>*,.a>*{flex-shrink:0}
.h>*{flex-shrink:0}
.h>.tx{flex-shrink:1;min-width:0}
.v>.gh,.m>.gh,.content>.gh,.a>.gh,.over>.gh{flex:1 1 0;min-height:0}
.v>.gw,.m>.gw,.content>.gw,.a>.gw,.over>.gw{align-self:stretch}
.h>.gw{flex:1 1 0;min-width:0}
.h>.gh{align-self:stretch}
.z>.gw{justify-self:stretch}.z>.gh{align-self:stretch}
.v>.sp,.content>.sp,.m>.sp{flex:1 1 0;min-width:0!important}
.h>.sp{flex:1 1 0;min-height:0!important}
.dv{background:var(--separator);flex:none}
.v>.dv,.m>.dv,.content>.dv{height:1px;align-self:stretch}
.h>.dv{width:1px;align-self:stretch}
.tx{white-space:pre-wrap;overflow-wrap:anywhere;line-height:1.2}
.tx.lim{display:-webkit-box;-webkit-box-orient:vertical;overflow:hidden}
.sym{display:inline-flex;align-items:center;justify-content:center;width:1.15em;height:1.15em;border-radius:.28em;box-shadow:inset 0 0 0 .07em currentColor;font-size:17px;line-height:1;font-weight:600;flex:none}
.glyph{line-height:1;font-weight:600}
.pic{width:100%;height:100%;min-width:0;min-height:0;display:block}
.a{color:inherit;text-decoration:none}
.bg{position:relative}
.bg>.under{position:absolute;inset:0;display:flex}
.bg>.under>*{flex:1 1 auto}
.bg>:not(.under){position:relative}
.ov{position:relative}
.over{position:absolute;inset:0;display:flex;flex-direction:column}
.shape{flex:1 1 auto;min-width:0;min-height:0}
.ring{position:relative;display:grid;place-items:center;flex:none}
.ring>svg{grid-area:1/1}
.ringlabel{grid-area:1/1;max-width:100%;overflow:hidden}
.ringlabel .tx{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.bar{display:flex;flex-direction:column;align-self:stretch}
.bar>svg{display:block}
.list{overflow:hidden;min-height:0;display:flex;flex-direction:column}
.cand{display:none;flex-direction:column}
.cand.chosen{display:flex}
.v>.m.prio{flex:0 1 auto;min-height:0;overflow:hidden}
.m.prio>.gh,.prio .a>.gh{flex:1 1 auto}
.prio .list{display:grid;grid-template-columns:minmax(0,1fr)}
.prio .list>.cand{display:flex;grid-area:1/1;align-self:start;visibility:hidden}
.prio .list>.cand.chosen{visibility:visible}
.chart{display:flex;flex-direction:column;min-width:0;min-height:0}
.chart>svg{flex:1 1 0;min-height:0;width:100%}
.chart>.axis{display:flex;justify-content:space-around;font-size:10px;opacity:.6}
.icon{container-type:size;display:flex;align-items:center;justify-content:center;min-width:0;min-height:0}
.icon>.sq{width:min(100cqw,100cqh);height:min(100cqw,100cqh);display:flex;align-items:center;justify-content:center;overflow:hidden;flex:none}
.icon>.sq>img{width:100%;height:100%;object-fit:fill}
.mode-accented .desat{filter:grayscale(1)}
.mode-vibrant .card{filter:grayscale(1)}
.shot-name{font-size:11px;line-height:14px;height:14px;opacity:.6;margin-top:4px}
)css";

// Shows each list's first candidate that fits its height, and writes the date texts.
constexpr std::string_view kScript = R"js(
function fitLists(){for(const list of document.querySelectorAll('.list')){const room=list.clientHeight+0.5;let pick=null;
for(const c of list.children){c.classList.add('chosen');if(!pick&&c.scrollHeight<=room&&c.offsetHeight<=room){pick=c}c.classList.remove('chosen')}
(pick||list.lastElementChild)?.classList.add('chosen')}}
function writeDates(){const now=Date.now();for(const t of document.querySelectorAll('time.date')){const d=Date.parse(t.dateTime);if(isNaN(d))continue;
const s=t.dataset.style;if(s==='time'){t.textContent=new Date(d).toLocaleTimeString([], {hour:'2-digit',minute:'2-digit'})}
else{const secs=Math.round(Math.abs(d-now)/1000);const h=Math.floor(secs/3600),m=Math.floor(secs%3600/60),r=secs%60;
if(s==='timer'){t.textContent=(h?h+':'+String(m).padStart(2,'0'):m)+':'+String(r).padStart(2,'0')}
else{const days=Math.floor(h/24);const txt=days?days+(days===1?' day':' days'):h?h+' hr '+m+' min':m?m+' min':r+' sec';t.textContent=d>now?'in '+txt:txt+' ago'}}}}
writeDates();fitLists();document.fonts.ready.then(fitLists);addEventListener('resize',fitLists);
)js";

}  // namespace

// Covers element text and attribute values in either kind of quotes, but not text placed inside
// CSS or script. It must be applied exactly once: a second pass would turn &lt; into &amp;lt; and
// show the entity to the reader.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Returns bare markup whose classes need the page's style sheet. The root's flags are dropped,
// though they remain in its classes.
std::string fragment(const ui::View& view) { return emit(view).html; }

std::string card(const ui::Widget& widget, double width, double height, std::string_view name,
                 const ui::Paint& windowBackground) {
    // CSS allows a plain colour only in the last background layer, so the container's colour is
    // written as a gradient between two equal stops. The window colour lies beneath and shows
    // through where the container is translucent.
    std::string out = "<div class=\"card\" data-shot=\"" + escape(name) + "\" style=\"width:" + px(width) +
                      ";height:" + px(height) + ";background:linear-gradient(" + colour(widget.containerBackground) +
                      "," + colour(widget.containerBackground) + ")," + colour(windowBackground) +
                      ";color:var(--label)\">";
    // HTML doesn't allow nested links, so the link for the whole card is a sibling of the content.
    // The content is painted above it but ignores the pointer, which lets clicks through, while
    // the links inside the content switch the pointer on again for themselves.
    if (widget.url) out += "<a class=\"wurl\" href=\"" + escape(*widget.url) + "\" aria-label=\"" + escape(name) + "\"></a>";
    const Emitted body = emit(widget.content);
    return out + "<div class=\"content\">" + body.html + "</div></div>";
}

// The title and headings are escaped here, but the cards are inserted as they stand and must
// already be finished HTML, such as card returns.
std::string page(std::string_view title, ColorScheme scheme, RenderingMode mode, const std::vector<Section>& sections) {
    const bool dark = scheme == ColorScheme::dark;
    const char* modeName = mode == RenderingMode::fullColor ? "fullColor" : mode == RenderingMode::accented ? "accented" : "vibrant";
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
    // The page may load nothing from elsewhere: images must be data URLs, as dataUrl makes them.
    // Inline styles and scripts have to be allowed because both are embedded, so a separate file
    // or web font added later would be blocked.
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; style-src "
           "'unsafe-inline'; script-src 'unsafe-inline'\">";
    out += "<title>" + escape(title) + "</title><style>";
    out += dark ? ":root{color-scheme:dark;--page:#101012;--label:rgba(255,255,255,.92);--separator:rgba(255,255,255,.16)}"
                : ":root{color-scheme:light;--page:#f3f3f5;--label:rgba(0,0,0,.88);--separator:rgba(0,0,0,.12)}";
    out += kStyle;
    // The mode's class on the body is what switches on the grey filters in the style sheet.
    out += "</style></head><body class=\"mode-" + std::string(modeName) + "\"><h1>" + escape(title) + "</h1>";
    for (const Section& s : sections) {
        out += "<h2>" + escape(s.heading) + "</h2><div class=\"cards\">";
        for (const std::string& c : s.cards) out += c;
        out += "</div>";
    }
    // Placed last so that the elements exist when it runs. The dates are written before the lists
    // are fitted, since new text can change a candidate's height. Fitting is repeated once the
    // fonts are ready and on each resize, for the same reason.
    out += "<script>";
    out += kScript;
    return out + "</script></body></html>\n";
}

}  // namespace qel::widgets::html
