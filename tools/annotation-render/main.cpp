// annotation-render: draws an annotation document (its JSON form) over a base image and writes a PNG.
//
//   annotation-render <document.json> <out.png> [--base <image.png> | --size <W>x<H>] [--check]
//
// Everything is placed by the annotation model's own geometry (bounds, corner radii, bends, arrow
// heads, smoothed strokes, text plates, step tails and labels); only the painting is cairo's. Without
// --base the base image is a generated pattern, so that mosaics visibly change it. --check reads the PNG
// back and fails unless it has the base image's size and every annotation's bounds differ both from the
// base image and from the picture drawn without that annotation.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Capture/AnnotationDocument.h"
#include "Capture/AnnotationDrawing.h"
#include "Capture/AnnotationGeometry.h"
#include "platform/json/Outcome.h"
#include "platform/numeric/Numeric.h"

namespace {

using namespace qel;

// Owns one cairo surface reference: it takes over the one the creating call returned and gives it
// back on destruction. Copying is disabled because two owners would release the same reference
// twice.
struct Surface {
    cairo_surface_t* s = nullptr;
    explicit Surface(cairo_surface_t* surface) : s(surface) {}
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface() {
        if (s) cairo_surface_destroy(s);
    }
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
    // Cairo's create functions report failure through an error surface rather than a null pointer,
    // so the status has to be asked as well.
    bool ok() const { return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
};

// A drawing context that lives as long as its scope. The blocks that open one just to copy an
// image use this to finish with the context before the pixels are read directly.
struct Context {
    cairo_t* c;
    explicit Context(cairo_surface_t* s) : c(cairo_create(s)) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context() { cairo_destroy(c); }
};

void setColor(cairo_t* c, const AnnotationRGBA& rgba, double alphaScale = 1) {
    cairo_set_source_rgba(c, rgba.red(), rgba.green(), rgba.blue(), rgba.alpha() * alphaScale);
}

void roundedRect(cairo_t* c, const Rect& r, double radius) {
    const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
    // Limiting the radius to half of each side keeps neighbouring arcs from overlapping. A 100 by
    // 20 rectangle with radius 15 gets radius 10, so its short ends become half circles.
    radius = std::min({radius, w / 2, h / 2});
    if (radius <= 0) {
        cairo_rectangle(c, x, y, w, h);
        return;
    }
    // Without a new sub-path, cairo would join the path's current point to the first arc with a
    // stray line. The four arcs run clockwise from the top right corner, cairo adds the straight
    // edges between them, and closing the path draws the left edge.
    cairo_new_sub_path(c);
    cairo_arc(c, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(c, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(c, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(c, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(c);
}

void ellipsePath(cairo_t* c, const Rect& r) {
    // A flat ellipse would need a scale of zero, which cairo rejects as a matrix it cannot invert,
    // leaving the context in an error state. A line between the corners stands in, so a stroke
    // still shows; the negated test also catches NaN sizes.
    if (!(r.width() > 0) || !(r.height() > 0)) {
        cairo_move_to(c, r.minX(), r.minY());
        cairo_line_to(c, r.maxX(), r.maxY());
        return;
    }
    cairo_save(c);
    cairo_translate(c, r.midX(), r.midY());
    cairo_scale(c, r.width() / 2, r.height() / 2);
    cairo_new_sub_path(c);
    cairo_arc(c, 0, 0, 1, 0, 2 * M_PI);
    // The unit circle is already stored in transformed form, so restoring here keeps the ellipse
    // but takes the scale away before the caller strokes. Otherwise the pen would be stretched
    // along with the shape.
    cairo_restore(c);
}

// A quadratic segment as the cubic cairo draws: control points two thirds of the way to the quadratic's.
void quadTo(cairo_t* c, Point from, Point control, Point to) {
    // `from` must be the context's current point, because cairo starts the curve there whatever is
    // passed. On one axis, from 0, control 3 and to 6 give the cubic controls 2 and 4.
    cairo_curve_to(c, from.x + 2.0 / 3 * (control.x - from.x), from.y + 2.0 / 3 * (control.y - from.y),
                   to.x + 2.0 / 3 * (control.x - to.x), to.y + 2.0 / 3 * (control.y - to.y), to.x, to.y);
}

// Only adds to the context's path; the caller chooses colour and width and strokes it. The end of
// each segment is remembered because quadTo needs the start point to compute its cubic controls.
void smoothedPath(cairo_t* c, const std::vector<Point>& points) {
    Point current{};
    for (const auto& s : AnnotationPath::smoothed(points)) {
        switch (s.kind) {
        case AnnotationPath::Segment::Kind::move: cairo_move_to(c, s.to.x, s.to.y); break;
        case AnnotationPath::Segment::Kind::line: cairo_line_to(c, s.to.x, s.to.y); break;
        case AnnotationPath::Segment::Kind::quad: quadTo(c, current, s.control, s.to); break;
        }
        current = s.to;
    }
}

// Sets width, cap, join and dash together, so a caller that wants a different cap must set it
// after this call.
void strokeStyle(cairo_t* c, const AnnotationStyle& style, double width) {
    cairo_set_line_width(c, width);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
    if (style.isDashed) {
        // Round caps lengthen each dash by half the width at both ends. At width 4 the pattern is
        // 12 on and 8 off, seen as marks of 16 with gaps of 4. A dashed width must be above zero,
        // since cairo refuses a pattern made of zeros.
        const double dashes[] = {3 * width, 2 * width};
        cairo_set_dash(c, dashes, 2, 0);
    } else {
        cairo_set_dash(c, nullptr, 0, 0);
    }
}

void fillAndStroke(cairo_t* c, const AnnotationStyle& style, double width) {
    const AnnotationRGBA color = style.effectiveRGBA();
    if (style.fillMode != AnnotationFillMode::outline) {
        setColor(c, color, style.fillMode == AnnotationFillMode::soft ? 0.25 : 1);
        // Preserving the path lets the stroke below reuse it; a plain fill would consume it and
        // leave no outline. The outline goes on second so that the fill does not cover its inner
        // half.
        cairo_fill_preserve(c);
    }
    setColor(c, color);
    strokeStyle(c, style, width);
    cairo_stroke(c);
}

// One head at `tip` pointing along from -> tip: filled for tapered and double-headed, open for classic.
// Answers where the shaft should stop.
Point drawHead(cairo_t* c, const Annotation& a, Point from, Point tip) {
    const double w = a.style.stroke.lineWidth();
    const auto head = AnnotationPath::arrow(from, tip, w);
    // With no head geometry nothing is drawn and the shaft runs all the way to the tip.
    if (!head) return tip;
    setColor(c, a.style.effectiveRGBA());
    // Heads stay solid even when the annotation's line is dashed.
    cairo_set_dash(c, nullptr, 0, 0);
    // The open head is one stroke from wing to tip to wing. The shaft may then run right up to the
    // tip, whereas the filled head below makes it stop at shaftEnd.
    if (a.style.arrowStyle == AnnotationArrowStyle::classic) {
        cairo_move_to(c, head->head[1].x, head->head[1].y);
        cairo_line_to(c, tip.x, tip.y);
        cairo_line_to(c, head->head[2].x, head->head[2].y);
        cairo_set_line_width(c, w);
        cairo_stroke(c);
        return tip;
    }
    cairo_move_to(c, head->head[0].x, head->head[0].y);
    cairo_line_to(c, head->head[1].x, head->head[1].y);
    cairo_line_to(c, head->head[2].x, head->head[2].y);
    cairo_close_path(c);
    cairo_fill(c);
    return head->shaftEnd;
}

void drawLine(cairo_t* c, const Annotation& a, Point from, Point to, const std::optional<Point>& bend, bool arrow) {
    const double w = a.style.stroke.lineWidth();
    Point start = from;
    Point end = to;
    if (arrow) {
        // The head follows the curve's direction at each end.
        const Point inTo = bend ? *bend : from;
        const Point inFrom = bend ? *bend : to;
        // Heads come before the shaft because drawHead decides where the shaft ends. Only the end
        // points move back; the bend stays the curve's control point.
        end = drawHead(c, a, inTo, to);
        if (a.style.arrowStyle == AnnotationArrowStyle::doubleHeaded) start = drawHead(c, a, inFrom, from);
    }
    setColor(c, a.style.effectiveRGBA());
    // Set after the heads, since drawHead clears the dash pattern on the same context.
    strokeStyle(c, a.style, w);
    cairo_move_to(c, start.x, start.y);
    if (bend) {
        quadTo(c, start, *bend, end);
    } else {
        cairo_line_to(c, end.x, end.y);
    }
    cairo_stroke(c);
}

// Picks white or black, whichever contrasts more with the background; a tie goes to white.
AnnotationRGBA readableInk(const AnnotationRGBA& background) {
    return background.contrast(AnnotationRGBA::white()) >= background.contrast(AnnotationRGBA::black()) ? AnnotationRGBA::white()
                                                                                                        : AnnotationRGBA::black();
}

void drawText(cairo_t* c, const Annotation& a, const AnnotationShape::Text& t) {
    const AnnotationStyle& s = a.style;
    const double fs = s.textFontSize();
    // An explicit ink always wins. Without one the text takes the annotation's colour, unless a
    // frosted or filled plate below swaps it for something legible on that plate; an outlined
    // plate leaves it alone because the picture still shows behind the letters.
    AnnotationRGBA ink = s.ink.value_or(s.effectiveRGBA());
    if (s.hasTextPlate()) {
        const Rect plate = AnnotationPath::textPlate(t.frame, fs);
        // Only lays down the path. Each case of the switch must fill or stroke it, which also
        // clears it before the text is placed.
        roundedRect(c, plate, AnnotationPath::textPlateRadius(fs));
        const AnnotationRGBA plateColor = s.plate.value_or(s.effectiveRGBA());
        switch (s.textPlate) {
        case AnnotationTextPlate::frosted:
            cairo_set_source_rgba(c, 1, 1, 1, 0.72);
            cairo_fill(c);
            if (!s.ink) ink = AnnotationRGBA::black();
            break;
        case AnnotationTextPlate::outlined:
            setColor(c, plateColor);
            // The outline grows with the font but never falls below one pixel: size 24 gives 2.4,
            // size 8 gives 1.
            strokeStyle(c, s, std::max(1.0, fs / 10));
            cairo_stroke(c);
            break;
        default:
            setColor(c, plateColor);
            cairo_fill(c);
            if (!s.ink) ink = readableInk(plateColor);
        }
    }
    cairo_select_font_face(c, s.fontFamily ? s.fontFamily->c_str() : "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(c, fs);
    setColor(c, ink);
    std::istringstream lines(t.text);
    std::string line;
    // cairo_show_text places text by its baseline and does not break lines itself, so the text is
    // split here and each piece gets its own baseline. With the frame's top at 100 and font size
    // 20, the baselines are 120, 144 and 168. An empty line still advances y.
    double y = t.frame.minY() + fs;
    while (std::getline(lines, line)) {
        cairo_move_to(c, t.frame.minX(), y);
        cairo_show_text(c, line.c_str());
        y += fs * 1.2;
    }
}

void drawStep(cairo_t* c, const AnnotationDocument& doc, const Annotation& a, const AnnotationShape::Step& st) {
    const double d = a.style.stroke.stepDiameter();
    const AnnotationRGBA color = a.style.effectiveRGBA();
    if (st.tip) {
        // No start point means no tail; the disc and label are drawn regardless.
        if (auto start = stepTailStart(a, st.center, *st.tip)) {
            setColor(c, color);
            cairo_set_dash(c, nullptr, 0, 0);
            const auto head = AnnotationPath::arrow(*start, *st.tip, a.style.stroke.stepTailWidth(), a.style.stroke.stepTailHeadLength());
            cairo_set_line_width(c, a.style.stroke.stepTailWidth());
            cairo_move_to(c, start->x, start->y);
            // The shaft ends where the head says, so its blunt end does not show beyond the point.
            const Point end = head ? head->shaftEnd : *st.tip;
            cairo_line_to(c, end.x, end.y);
            cairo_stroke(c);
            if (head) {
                cairo_move_to(c, head->head[0].x, head->head[0].y);
                cairo_line_to(c, head->head[1].x, head->head[1].y);
                cairo_line_to(c, head->head[2].x, head->head[2].y);
                cairo_close_path(c);
                cairo_fill(c);
            }
        }
    }
    // The disc is painted after the tail and covers whatever part of it reaches inside. The new
    // sub-path keeps the circle from being joined to an earlier point.
    cairo_new_sub_path(c);
    cairo_arc(c, st.center.x, st.center.y, d / 2, 0, 2 * M_PI);
    setColor(c, color);
    cairo_fill(c);
    const std::string label = doc.stepLabel(a.id).value_or("?");
    cairo_select_font_face(c, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    // Labels longer than one byte get a smaller font to fit the disc: with diameter 40, "7" is set
    // at 22 and "12" at 16.8.
    cairo_set_font_size(c, d * (label.size() > 1 ? 0.42 : 0.55));
    cairo_text_extents_t ext;
    cairo_text_extents(c, label.c_str(), &ext);
    setColor(c, readableInk(color));
    // Centres the visible ink rather than the advance box, by subtracting the bearing between the
    // text origin and the ink. With centre 100, width 10 and bearing 1 the origin is 94 and the
    // ink spans 95 to 105.
    cairo_move_to(c, st.center.x - ext.width / 2 - ext.x_bearing, st.center.y - ext.height / 2 - ext.y_bearing);
    cairo_show_text(c, label.c_str());
}

// --- mosaics: pixel work on the surface itself ---

struct PixelBox {
    int x0, y0, x1, y1;
};

// Cuts a rectangle to the image so that the raw pixel loops cannot leave it. On an image 800 wide,
// bounds from 790 to 820 give x0 = 790 and x1 = 800. Nothing comes back for a rectangle outside
// the image or with less than a pixel left.
std::optional<PixelBox> pixelBox(const Rect& r, int width, int height) {
    const Rect i = r.integral().intersection(Rect(0, 0, width, height));
    if (i.isNull() || !(i.width() >= 1) || !(i.height() >= 1)) return std::nullopt;
    return PixelBox{static_cast<int>(numeric::clampedInt64(i.minX(), 0, width)), static_cast<int>(numeric::clampedInt64(i.minY(), 0, height)),
                    static_cast<int>(numeric::clampedInt64(i.maxX(), 0, width)), static_cast<int>(numeric::clampedInt64(i.maxY(), 0, height))};
}

// Writes the effect of `redaction` over the box into `out` (a copy of `in`).
void applyEffect(cairo_surface_t* in, cairo_surface_t* out, const PixelBox& b, const AnnotationStyle& style) {
    // Cairo may still hold pending drawing, so both surfaces are flushed before their bytes are
    // touched; cairo_surface_mark_dirty at the end tells it that the bytes of `out` changed.
    cairo_surface_flush(in);
    cairo_surface_flush(out);
    const int stride = cairo_image_surface_get_stride(in);
    const unsigned char* src = cairo_image_surface_get_data(in);
    unsigned char* dst = cairo_image_surface_get_data(out);
    // One stride serves both images, so `in` and `out` must have the same width and the same
    // four-byte format. Widening y first keeps the offset of a large image from being computed in
    // int.
    const auto px = [&](const unsigned char* base, int x, int y) { return base + static_cast<std::ptrdiff_t>(y) * stride + 4 * x; };
    switch (style.redaction) {
    case AnnotationRedaction::solid: {
        const AnnotationRGBA c = style.effectiveRGBA();
        // Bytes go blue, green, red, alpha, which is how ARGB32 lies in memory on a little-endian
        // machine. Alpha is fixed at 255, so the cover is opaque even when the style's colour is
        // translucent.
        const unsigned char rgba[4] = {static_cast<unsigned char>(c.blue() * 255), static_cast<unsigned char>(c.green() * 255),
                                       static_cast<unsigned char>(c.red() * 255), 255};
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) std::memcpy(const_cast<unsigned char*>(px(dst, x, y)), rgba, 4);
        break;
    }
    case AnnotationRedaction::pixelate: {
        const int block = std::max(1, static_cast<int>(style.stroke.mosaicBlock()));
        for (int by = b.y0; by < b.y1; by += block) {
            for (int bx = b.x0; bx < b.x1; bx += block) {
                // Blocks at the right and bottom edges are cut to the box and averaged over their
                // own pixel count. A box from 10 to 35 with block 10 has columns 10-20, 20-30 and
                // 30-35; the last divides by 5 per row, so it does not turn darker.
                const int ex = std::min(bx + block, b.x1), ey = std::min(by + block, b.y1);
                unsigned sum[4] = {0, 0, 0, 0};
                const unsigned n = static_cast<unsigned>((ex - bx) * (ey - by));
                for (int y = by; y < ey; ++y)
                    for (int x = bx; x < ex; ++x)
                        for (int k = 0; k < 4; ++k) sum[k] += px(src, x, y)[k];
                for (int y = by; y < ey; ++y)
                    for (int x = bx; x < ex; ++x)
                        for (int k = 0; k < 4; ++k) const_cast<unsigned char*>(px(dst, x, y))[k] = static_cast<unsigned char>(sum[k] / n);
            }
        }
        break;
    }
    case AnnotationRedaction::blur: {
        const int radius = std::max(1, static_cast<int>(style.stroke.blurRadius()));
        const int w = b.x1 - b.x0, h = b.y1 - b.y0;
        // The blur runs in two passes, rows into this buffer and then columns into `out`. Together
        // they approximate the average over a square of side 2 * radius + 1, while reading only
        // two lines of samples per pixel. The buffer is indexed from the box's corner, not the
        // image's.
        std::vector<unsigned> tmp(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                unsigned sum[4] = {0, 0, 0, 0};
                unsigned n = 0;
                for (int dx = -radius; dx <= radius; ++dx) {
                    // Samples past the edge repeat the box's border pixel, so surroundings do not
                    // bleed in. With radius 2, the leftmost pixel averages x0, x0, x0, x0 + 1 and
                    // x0 + 2.
                    const int sx = std::clamp(b.x0 + x + dx, b.x0, b.x1 - 1);
                    for (int k = 0; k < 4; ++k) sum[k] += px(src, sx, b.y0 + y)[k];
                    ++n;
                }
                for (int k = 0; k < 4; ++k) tmp[(static_cast<std::size_t>(y) * w + x) * 4 + k] = sum[k] / n;
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                unsigned sum[4] = {0, 0, 0, 0};
                unsigned n = 0;
                for (int dy = -radius; dy <= radius; ++dy) {
                    // Here y is already relative to the box, so the limits are 0 and h - 1.
                    const int sy = std::clamp(y + dy, 0, h - 1);
                    for (int k = 0; k < 4; ++k) sum[k] += tmp[(static_cast<std::size_t>(sy) * w + x) * 4 + k];
                    ++n;
                }
                for (int k = 0; k < 4; ++k) const_cast<unsigned char*>(px(dst, b.x0 + x, b.y0 + y))[k] = static_cast<unsigned char>(sum[k] / n);
            }
        }
        break;
    }
    }
    cairo_surface_mark_dirty(out);
}

// Works on what has been painted so far, so a mosaic hides earlier annotations as well as the
// base. The effect is computed for the whole box on a separate surface, and only the wanted part
// of it is painted back.
void drawMosaic(cairo_surface_t* target, const Annotation& a) {
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    const auto box = pixelBox(bounds(a), width, height);
    if (!box) return;
    Surface effect(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    {
        // Starting from a copy means that pixels outside the box hold the picture itself, so a
        // brush stroke reaching past the box changes nothing there.
        Context copy(effect.s);
        cairo_set_source_surface(copy.c, target, 0, 0);
        cairo_paint(copy.c);
    }
    applyEffect(target, effect.s, *box, a.style);
    Context c(target);
    cairo_set_source_surface(c.c, effect.s, 0, 0);
    if (auto* brush = a.shape.as<AnnotationShape::MosaicBrush>()) {
        Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
        {
            Context m(mask.s);
            smoothedPath(m.c, brush->points);
            // A default style is passed so that the annotation's own dash setting does not reach
            // the mask. The mask keeps alpha only, so the black set below matters just for being
            // opaque.
            strokeStyle(m.c, AnnotationStyle{}, a.style.stroke.highlighterWidth());
            cairo_set_source_rgba(m.c, 0, 0, 0, 1);
            cairo_stroke(m.c);
        }
        cairo_mask_surface(c.c, mask.s, 0, 0);
    } else {
        cairo_rectangle(c.c, box->x0, box->y0, box->x1 - box->x0, box->y1 - box->y0);
        cairo_fill(c.c);
    }
}

// Dims the picture in a single fill that leaves the spotlights open. Under the even-odd rule a
// point outside them lies within one outline and is darkened, while a point inside one spotlight
// lies within two and stays clear.
void drawSpotlights(cairo_t* c, const AnnotationDocument& doc, int width, int height) {
    cairo_save(c);
    cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(c, 0, 0, width, height);
    for (const Annotation& a : doc.annotations()) {
        const auto* s = a.shape.as<AnnotationShape::Spotlight>();
        if (!s) continue;
        if (a.style.spotlightShape == AnnotationSpotlightShape::ellipse) {
            ellipsePath(c, s->rect);
        } else {
            roundedRect(c, s->rect.standardized(), a.style.cornerRadiusFor(s->rect));
        }
    }
    cairo_set_source_rgba(c, 0, 0, 0, doc.spotlightDim);
    cairo_fill(c);
    cairo_restore(c);
}

// Paints in list order, so later annotations cover earlier ones. Called both for the output and,
// under --check, for each picture that lacks one annotation.
void render(cairo_surface_t* target, const AnnotationDocument& doc) {
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    bool spotlightsDrawn = false;
    for (const Annotation& a : doc.annotations()) {
        using S = AnnotationShape;
        // Mosaics go first and skip the shared context below, because they read and write the
        // surface's bytes and open contexts of their own.
        if (a.shape.kind() == S::Kind::mosaic || a.shape.kind() == S::Kind::mosaicBrush) {
            drawMosaic(target, a);
            continue;
        }
        // A fresh context for each annotation keeps dash, cap, font and leftover path from
        // carrying over to the next.
        Context ctx(target);
        cairo_t* c = ctx.c;
        const double w = a.style.stroke.lineWidth();
        if (auto* r = a.shape.as<S::Rectangle>()) {
            roundedRect(c, r->rect.standardized(), a.style.cornerRadiusFor(r->rect));
            fillAndStroke(c, a.style, w);
        } else if (auto* e = a.shape.as<S::Ellipse>()) {
            ellipsePath(c, e->rect.standardized());
            fillAndStroke(c, a.style, w);
        } else if (auto* ar = a.shape.as<S::Arrow>()) {
            drawLine(c, a, ar->from, ar->to, ar->bend, true);
        } else if (auto* l = a.shape.as<S::Line>()) {
            drawLine(c, a, l->from, l->to, l->bend, false);
        } else if (auto* p = a.shape.as<S::Pen>()) {
            smoothedPath(c, p->points);
            setColor(c, a.style.effectiveRGBA());
            strokeStyle(c, a.style, w);
            cairo_stroke(c);
        } else if (auto* h = a.shape.as<S::Highlighter>()) {
            smoothedPath(c, h->points);
            setColor(c, a.style.effectiveRGBA(), 0.4);
            strokeStyle(c, a.style, a.style.stroke.highlighterWidth());
            // Must follow strokeStyle, which sets a round cap.
            cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
            cairo_stroke(c);
        } else if (auto* t = a.shape.as<S::Text>()) {
            drawText(c, a, *t);
        } else if (auto* st = a.shape.as<S::Step>()) {
            drawStep(c, doc, a, *st);
        } else if (a.shape.as<S::Spotlight>() && !spotlightsDrawn) {
            // The first spotlight draws the dim for all of them; doing it for each would darken
            // repeatedly, and a dim of 0.5 applied twice leaves a quarter of the brightness.
            // Annotations earlier in the list are dimmed with the base, later ones are painted
            // over the dim.
            drawSpotlights(c, doc, width, height);
            spotlightsDrawn = true;
        }
    }
    cairo_surface_flush(target);
}

// A base with structure everywhere: gradients, a grid and stripes, so every effect shows.
cairo_surface_t* generatedBase(int width, int height) {
    // The caller receives this surface and must release it; main hands it to a Surface.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    Context ctx(s);
    cairo_t* c = ctx.c;
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, width, height);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.93, 0.95, 0.98);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.80, 0.86, 0.93);
    cairo_set_source(c, g);
    cairo_paint(c);
    cairo_pattern_destroy(g);
    cairo_set_line_width(c, 1);
    for (int x = 0; x < width; x += 16) {
        // Every fourth line is stronger, at 0, 64, 128 and so on. The half-pixel offset below
        // centres a line of width 1 on a pixel column, so it is not smeared over two.
        cairo_set_source_rgba(c, 0.2, 0.3, 0.5, (x / 16) % 4 == 0 ? 0.35 : 0.12);
        cairo_move_to(c, x + 0.5, 0);
        cairo_line_to(c, x + 0.5, height);
        cairo_stroke(c);
    }
    for (int y = 0; y < height; y += 16) {
        cairo_set_source_rgba(c, 0.5, 0.2, 0.3, (y / 16) % 4 == 0 ? 0.35 : 0.12);
        cairo_move_to(c, 0, y + 0.5);
        cairo_line_to(c, width, y + 0.5);
        cairo_stroke(c);
    }
    for (int i = 0; i < 40; ++i) {
        cairo_set_source_rgba(c, (i % 3) / 2.0, ((i + 1) % 3) / 2.0, ((i + 2) % 3) / 2.0, 0.5);
        // Positions follow from i alone, so a given size always produces the same base. At 800 by
        // 600, i = 10 gives a 6 by 3 block at 170, 10.
        cairo_rectangle(c, (i * 97) % width, (i * 61) % height, 5 + i % 9, 3 + i % 5);
        cairo_fill(c);
    }
    cairo_surface_flush(s);
    return s;
}

// Compares only the box, row by row, each image with its own stride. Both must be flushed
// four-byte images that contain the box; one differing byte is enough, alpha included.
bool regionDiffers(cairo_surface_t* a, cairo_surface_t* b, const PixelBox& box) {
    const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
    const unsigned char* da = cairo_image_surface_get_data(a);
    const unsigned char* db = cairo_image_surface_get_data(b);
    for (int y = box.y0; y < box.y1; ++y) {
        if (std::memcmp(da + static_cast<std::ptrdiff_t>(y) * sa + 4 * box.x0, db + static_cast<std::ptrdiff_t>(y) * sb + 4 * box.x0,
                        static_cast<std::size_t>(box.x1 - box.x0) * 4) != 0) {
            return true;
        }
    }
    return false;
}

// Status 2 marks a bad command line; failures while reading, writing or checking give 1.
int usage() {
    std::cerr << "usage: annotation-render <document.json> <out.png> [--base <image.png> | --size <W>x<H>] [--check]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string documentPath = argv[1];
    const std::string outPath = argv[2];
    std::string basePath;
    int width = 800, height = 600;
    bool check = false;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that lacks its value fails this test and ends in the usage message.
        if (arg == "--base" && i + 1 < argc) {
            basePath = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            // The limits are checked right after parsing, before the numbers reach an image
            // allocation. With --base they have no further effect, because the size then comes
            // from the loaded image.
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 16384 || height > 16384) {
                return usage();
            }
        } else if (arg == "--check") {
            check = true;
        } else {
            return usage();
        }
    }

    std::ifstream in(documentPath, std::ios::binary);
    if (!in) {
        std::cerr << "annotation-render: cannot read " << documentPath << "\n";
        return 1;
    }
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<AnnotationDocument> doc;
    try {
        doc = json::decode<AnnotationDocument>(json);
    } catch (const json::DecodingError& e) {
        std::cerr << "annotation-render: " << json::failureLine(e) << "\n";
        return 1;
    }

    Surface base(basePath.empty() ? generatedBase(width, height) : cairo_image_surface_create_from_png(basePath.c_str()));
    if (!base.ok()) {
        std::cerr << "annotation-render: cannot read the base image " << basePath << "\n";
        return 1;
    }
    // The picture is always ARGB32, whatever format the base was loaded in, because the mosaic
    // code and regionDiffers assume four bytes per pixel.
    Surface picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, base.width(), base.height()));
    {
        Context c(picture.s);
        cairo_set_source_surface(c.c, base.s, 0, 0);
        cairo_paint(c.c);
    }
    // Work on a plain copy of the base so the comparison below sees the base's own pixels.
    Surface plainBase(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, base.width(), base.height()));
    {
        Context c(plainBase.s);
        cairo_set_source_surface(c.c, base.s, 0, 0);
        cairo_paint(c.c);
    }
    render(picture.s, *doc);
    if (cairo_surface_write_to_png(picture.s, outPath.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::cerr << "annotation-render: cannot write " << outPath << "\n";
        return 1;
    }
    if (!check) return 0;

    Surface written(cairo_image_surface_create_from_png(outPath.c_str()));
    if (!written.ok() || written.width() != base.width() || written.height() != base.height()) {
        std::cerr << "annotation-render: the PNG does not have the base image's size\n";
        return 1;
    }
    // The file is converted to ARGB32 as well, so that its bytes can be compared directly with the
    // two pictures drawn in memory.
    Surface readBack(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, written.width(), written.height()));
    {
        Context c(readBack.s);
        cairo_set_source_surface(c.c, written.s, 0, 0);
        cairo_paint(c.c);
    }
    cairo_surface_flush(readBack.s);
    cairo_surface_flush(plainBase.s);
    int failures = 0;
    for (std::size_t i = 0; i < doc->annotations().size(); ++i) {
        const Annotation& a = doc->annotations()[i];
        // Empty when the bounds miss the picture, which counts as a failure below.
        const auto box = pixelBox(bounds(a), written.width(), written.height());
        // Against the base, and against the picture drawn without this one annotation: the dim of a
        // spotlight changes the whole base, so only the second comparison proves the annotation drew.
        std::vector<Annotation> others = doc->annotations();
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        // Copying the document first keeps its other settings, such as the spotlight dim, so the
        // two pictures differ only through the missing annotation.
        AnnotationDocument without = *doc;
        without.replaceAll(std::move(others));
        Surface withoutIt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, base.width(), base.height()));
        {
            Context c(withoutIt.s);
            cairo_set_source_surface(c.c, plainBase.s, 0, 0);
            cairo_paint(c.c);
        }
        render(withoutIt.s, without);
        // The test for an empty box must stay first, since the comparisons dereference it.
        if (!box || !regionDiffers(readBack.s, plainBase.s, *box) || !regionDiffers(readBack.s, withoutIt.s, *box)) {
            std::cerr << "annotation-render: annotation " << i << " (" << a.id.text() << ") left its bounds unchanged\n";
            ++failures;
        }
    }
    // Decided after the loop, so one run names every annotation that failed.
    if (failures > 0) return 1;
    std::cout << "annotation-render: " << doc->annotations().size() << " annotations drawn into " << outPath << " ("
              << written.width() << "x" << written.height() << ")\n";
    return 0;
}
