/*
 * Turns a view tree into indented text by walking it depth first. Each dump function makes a fresh
 * Dumper, whose view() visits the content first and the modifiers after it; overloads of content()
 * and modifier() choose the wording for each alternative. Those that hold further views call back
 * into view() with a greater depth. Lines are appended to one string, out, so the order of the
 * text is the order of the walk. The helpers above the class return fragments with no line end,
 * and line() adds the indentation and the newline.
 */
#include "View/ViewDump.h"

#include <charconv>
#include <cmath>

#include "platform/enums/RawValues.h"

namespace qel::widgets::ui {

namespace {

// Infinity and NaN get fixed words before std::to_chars is reached. The rest does not depend on
// the locale: 0.5 prints as "0.5" and 2.0 as "2". The longest shortest form of a double is far
// below 64 characters, so the error code is not looked at.
std::string number(double v) {
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (std::isnan(v)) return "nan";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

template <class E>
std::string name(E e) {
    return std::string(rawValue(e));
}

// Keeps a value on one line and its end recognisable: a quote or backslash gets a backslash before
// it, and a line break becomes the two characters \n. Other bytes, UTF-8 sequences included, pass
// through unchanged.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// With no default label, a compiler that warns about switches can point out a role added to the
// enum but not here. The "?" is reached only by a value that matches no case.
std::string roleName(Paint::Role role) {
    switch (role) {
    case Paint::Role::rgb: return "rgb";
    case Paint::Role::accent: return "accent";
    case Paint::Role::platformAccent: return "platformAccent";
    case Paint::Role::primary: return "primary";
    case Paint::Role::secondary: return "secondary";
    case Paint::Role::red: return "red";
    case Paint::Role::green: return "green";
    case Paint::Role::orange: return "orange";
    case Paint::Role::systemGray: return "systemGray";
    case Paint::Role::white: return "white";
    case Paint::Role::black: return "black";
    case Paint::Role::clear: return "clear";
    case Paint::Role::tertiaryFill: return "tertiaryFill";
    case Paint::Role::windowBackground: return "windowBackground";
    }
    return "?";
}

// The four numbers are printed for every role, not just rgb, so a stray channel value on a named
// role shows up as a difference. Half-opaque red in rgb reads "rgb(1,0,0,0.5)".
std::string paint(const Paint& p) {
    return roleName(p.role) + "(" + number(p.red) + "," + number(p.green) + "," + number(p.blue) + "," +
           number(p.opacity) + ")";
}

// The size is printed even when a style is set, while an unset weight adds nothing: size 13 with
// neither style nor weight gives "system/13".
std::string font(const Font& f) {
    std::string out = f.style ? name(*f.style) : "system";
    out += "/" + number(f.size);
    if (f.weight) out += "/" + name(*f.weight);
    return out;
}

std::string optionalNumber(const std::optional<double>& v) { return v ? number(*v) : "-"; }

std::string foreground(const std::optional<Foreground>& f) {
    if (!f) return "inherited";
    std::string out = paint(f->paint);
    if (f->hierarchical) out += " hierarchical";
    // Three states: unset adds no word, and true and false each add their own, so an explicit
    // false differs from a value never given.
    if (f->accentable) out += *f->accentable ? " accentable" : " notAccentable";
    return out;
}

std::string shapeName(Shape::Kind kind) {
    switch (kind) {
    case Shape::Kind::rectangle: return "rectangle";
    case Shape::Kind::roundedRectangle: return "roundedRectangle";
    case Shape::Kind::capsule: return "capsule";
    case Shape::Kind::circle: return "circle";
    }
    return "?";
}

std::string shape(const Shape& s) {
    std::string out = shapeName(s.kind);
    if (s.kind == Shape::Kind::roundedRectangle) out += " radius=" + number(s.cornerRadius);
    return out + " fill=" + paint(s.fill);
}

// Records the number of bytes, not their content, so two pictures that agree in type, size, scale
// and byte count print alike. A null bytes pointer counts as 0.
std::string picture(const Picture& p) {
    return p.mediaType + " " + std::to_string(p.pixelWidth) + "x" + std::to_string(p.pixelHeight) + "@" +
           number(p.scale) + " bytes=" + std::to_string(p.bytes ? p.bytes->size() : 0);
}

std::string textLine(const Text& t) {
    return "text " + quoted(t.text) + " font=" + font(t.font) +
           " lines=" + (t.lineLimit ? std::to_string(*t.lineLimit) : std::string("-")) + " fg=" + foreground(t.foreground);
}

class Dumper {
public:
    std::string out;

    // Modifiers come after the whole content, children included, at the depth of the view they
    // belong to. A line starting with a dot therefore belongs to the nearest line above at the
    // same indentation that has no dot.
    void view(const View& v, int depth) {
        std::visit([&](const auto& c) { content(c, depth); }, v.content);
        for (const Modifier& m : v.modifiers) std::visit([&](const auto& x) { modifier(x, depth); }, m);
    }

private:
    // The depth must not be negative, as the cast would turn it into a huge count. The walk starts
    // at 0 or 1 and only adds to it; depth 2 gives four spaces.
    void line(int depth, const std::string& text) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += text;
        out += '\n';
    }
    void children(const std::vector<View>& views, int depth) {
        for (const View& v : views) view(v, depth + 1);
    }

    void content(const Empty&, int d) { line(d, "empty"); }
    void content(const VStack& s, int d) {
        // An unset spacing prints "default", which keeps it apart from an explicit 0.
        line(d, "vstack align=" + name(s.alignment) + " spacing=" + (s.spacing ? number(*s.spacing) : "default"));
        children(s.children, d);
    }
    void content(const HStack& s, int d) {
        line(d, "hstack align=" + name(s.alignment) + " spacing=" + (s.spacing ? number(*s.spacing) : "default"));
        children(s.children, d);
    }
    void content(const ZStack& s, int d) {
        line(d, "zstack align=" + name(s.alignment));
        children(s.children, d);
    }
    void content(const Spacer& s, int d) { line(d, "spacer min=" + (s.minLength ? number(*s.minLength) : "default")); }
    void content(const Divider&, int d) { line(d, "divider"); }
    void content(const Text& t, int d) { line(d, textLine(t)); }
    void content(const Symbol& s, int d) {
        line(d, "symbol " + quoted(s.name) + " font=" + (s.font ? font(*s.font) : "inherited") +
                    " fg=" + foreground(s.foreground));
    }
    void content(const Image& i, int d) {
        line(d, "image " + picture(i.picture) + " mode=" + name(i.contentMode) + (i.decorative ? " decorative" : "") +
                    (i.desaturated ? " desaturated" : ""));
    }
    void content(const Link& l, int d) {
        line(d, "link " + quoted(l.url));
        // The label is dereferenced without a check, so a link must hold one by the time it is
        // dumped.
        view(*l.label, d + 1);
    }
    void content(const Shape& s, int d) { line(d, "shape " + shape(s)); }
    void content(const Ring& r, int d) {
        line(d, "ring fraction=" + number(r.fraction) + " paint=" + paint(r.paint) + " diameter=" + number(r.diameter) +
                    " line=" + number(r.lineWidth) + " track=" + number(r.trackOpacity) +
                    " labelPadding=" + number(r.labelPadding));
        // The label is a bare Text, so it goes through textLine() and not view(); the "label "
        // prefix tells it from a child view.
        if (r.label) line(d + 1, "label " + textLine(*r.label));
    }
    void content(const Bar& b, int d) {
        line(d, "bar fraction=" + number(b.fraction) + " paint=" + paint(b.paint) + " height=" + number(b.height) +
                    " track=" + number(b.trackOpacity) + " spacing=" + number(b.spacing));
        if (b.label) line(d + 1, "label " + textLine(*b.label));
    }
    void content(const Date& t, int d) {
        line(d, "date " + time::wireTimestamp(t.date) + " style=" + name(t.style) + " font=" + font(t.font) +
                    " fg=" + foreground(t.foreground));
    }
    void content(const List& l, int d) {
        line(d, "list candidates=" + std::to_string(l.candidates.size()));
        children(l.candidates, d);
    }
    void content(const Chart& c, int d) {
        line(d, "chart " + name(c.kind) + " paint=" + paint(c.paint) + (c.verticalAxis ? " yAxis" : " noYAxis"));
        for (const WidgetChartPoint& p : c.points) line(d + 1, "point " + quoted(p.x) + " " + number(p.y));
    }
    void content(const Icon& i, int d) {
        // Radius and font size are printed as factors of the side, not as lengths: a factor of
        // 0.25 reads "radius=0.25*side". The word semibold is fixed text, not read from the icon.
        line(d, "icon symbol=" + quoted(i.symbol) + " fill=" + paint(i.fill) + " symbolPaint=" + paint(i.symbolPaint) +
                    " radius=" + number(i.cornerRadiusFactor) + "*side font=" + number(i.symbolSizeFactor) +
                    "*side/semibold");
        if (i.image) line(d + 1, "image " + picture(*i.image));
    }

    void modifier(const Padding& p, int d) {
        line(d, ".padding " + number(p.top) + " " + number(p.leading) + " " + number(p.bottom) + " " +
                    number(p.trailing));
    }
    void modifier(const Frame& f, int d) {
        line(d, ".frame width=" + optionalNumber(f.width) + " height=" + optionalNumber(f.height) +
                    " maxWidth=" + optionalNumber(f.maxWidth) + " maxHeight=" + optionalNumber(f.maxHeight) +
                    " align=" + name(f.alignment));
    }
    void modifier(const Background& b, int d) { line(d, ".background " + shape(b.shape)); }
    void modifier(const Overlay& o, int d) {
        line(d, ".overlay align=" + name(o.alignment));
        // Like a link's label, the overlay's view must be present. Its own modifiers print one
        // level deeper, apart from those of the view it covers.
        view(*o.view, d + 1);
    }
    void modifier(const Clip& c, int d) {
        line(d, ".clip " + shapeName(c.shape) + " radius=" + number(c.cornerRadius) +
                    (c.antialiased ? " antialiased" : " aliased"));
    }
    void modifier(const AspectRatio& a, int d) { line(d, ".aspectRatio " + number(a.ratio) + " fit"); }
    void modifier(const LayoutPriority& p, int d) { line(d, ".priority " + number(p.value)); }
    void modifier(const Accessibility& a, int d) {
        std::string s = ".accessibility";
        if (a.hidden) s += " hidden";
        if (a.ignoresChildren) s += " element";
        if (a.label) s += " label=" + quoted(*a.label);
        if (a.value) s += " value=" + quoted(*a.value);
        line(d, s);
    }
    void modifier(const ContentShape&, int d) { line(d, ".contentShape rectangle"); }
};

}  // namespace

std::string dump(const View& view) {
    Dumper d;
    d.view(view, 0);
    return d.out;
}

// The header line stands at the margin and the content starts at depth 1, beneath it. A missing
// url is a bare -, while a url that is set is quoted, so the two cannot be confused.
std::string dump(const Widget& widget) {
    std::string out = "widget accent=" + paint(widget.accent) + " container=" + paint(widget.containerBackground) +
                      " url=" + (widget.url ? quoted(*widget.url) : std::string("-")) + "\n";
    Dumper d;
    d.view(widget.content, 1);
    return out + d.out;
}

}  // namespace qel::widgets::ui
