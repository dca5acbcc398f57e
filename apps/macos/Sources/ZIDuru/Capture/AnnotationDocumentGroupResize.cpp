/*
 * Scales a selection as one group while a grip is dragged, and refits text frames to measured
 * text. Resizing works out a target box from the group and the pointer, builds one map with an
 * offset and a scale per axis, sends the starting annotations through it and writes the results
 * back by identifier. The map is applied to the starting copies and not to the current ones, so
 * repeated calls during a drag do not pile up clamping. Text takes its own route because its size
 * depends on font and wrapping.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Capture/AnnotationDocument.h"
#include "Capture/AnnotationResize.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

using Shape = AnnotationShape;

constexpr double kMinimumGroupSide = 12;
constexpr double kMinimumMappedSide = 4;
constexpr double kMinimumFixedTextWidth = 24;
constexpr double kMinimumFreeTextWidth = 12;
constexpr double kMinimumTextHeight = 14;
constexpr double kSmallestFont = 10;
constexpr double kLargestFont = 96;

// NaN reads as the lower bound.
double clampedFont(double size) {
    if (!(size >= kSmallestFont)) return kSmallestFont;
    return std::min(size, kLargestFont);
}

Rect centredOn(const Rect& g, double w, double h) { return Rect(g.midX() - w / 2, g.midY() - h / 2, w, h); }

// Takes the old group box onto the new one: subtract the old corner, scale, add the new corner.
// With from at x 100, to at x 50 and sx 2, a point at x 110 lands on 50 + 10 * 2 = 70. Both boxes
// must be standardized, as resizeGroup passes them.
struct GroupMap {
    Rect from;
    Rect to;
    double sx = 1;
    double sy = 1;
    Point operator()(Point p) const { return {to.minX() + (p.x - from.minX()) * sx, to.minY() + (p.y - from.minY()) * sy}; }
    std::optional<Point> operator()(const std::optional<Point>& p) const {
        if (!p) return std::nullopt;
        return (*this)(*p);
    }
    // A stored negative size is read by its standardized form, so the box keeps its place.
    Rect box(const Rect& r) const {
        const Rect s = r.standardized();
        const Point o = (*this)(s.origin);
        // The floor applies to the side and not to the position, so a tiny box grows right and
        // down from its mapped corner: a side of 10 at scale 0.2 would be 2 and becomes 4.
        return Rect(o.x, o.y, std::max(s.width() * sx, kMinimumMappedSide), std::max(s.height() * sy, kMinimumMappedSide));
    }
};

// The grip decides what changes. Left and right grips set the wrapping width and leave the font
// size alone; the others scale the font, by the smaller axis scale at corners and by the vertical
// one otherwise. From a corner with scales 1.5 and 1.2, a font size of 20 becomes 24.
Annotation mappedText(const Annotation& a, const Shape::Text& text, const GroupMap& m, AnnotationHandle handle,
                      const AnnotationTextMeasure& measure) {
    const Rect f = text.frame.standardized();
    const Point origin = m(f.origin);
    AnnotationStyle style = a.style;
    double width = 0;
    double height = 0;
    if (handle == AnnotationHandle::left || handle == AnnotationHandle::right) {
        // Set before measuring, so that the measure sees the style the text will have. The text
        // stays fixed in width after the drag.
        style.fixedWidth = true;
        width = std::max(f.width() * m.sx, kMinimumFixedTextWidth);
        height = measure ? measure(text.text, style, width).height : f.height();
    } else {
        const double factor = isCornerHandle(handle) ? std::min(m.sx, m.sy) : m.sy;
        // The clamp can hold the font back while the box goes on growing: 80 at factor 1.5 would
        // be 120 and stops at 96. This is why the frame is measured from the new style where a
        // measure is given.
        style.fontSize = clampedFont(a.style.textFontSize() * factor);
        if (style.fixedWidth) {
            width = std::max(f.width() * m.sx, kMinimumFixedTextWidth);
            height = measure ? measure(text.text, style, width).height : std::max(f.height() * m.sy, kMinimumTextHeight);
        } else if (measure) {
            const Size measured = measure(text.text, style, std::nullopt);
            width = measured.width;
            height = measured.height;
        } else {
            width = std::max(f.width() * m.sx, kMinimumFreeTextWidth);
            height = std::max(f.height() * m.sy, kMinimumTextHeight);
        }
    }
    return Annotation{a.id, Shape{Shape::Text{text.text, Rect(origin.x, origin.y, width, height)}}, style};
}

Annotation mapped(const Annotation& a, const GroupMap& m, AnnotationHandle handle, const AnnotationTextMeasure& measure) {
    if (auto* text = a.shape.as<Shape::Text>()) return mappedText(a, *text, m, handle, measure);
    // The branch is picked at compile time by the member names a shape has. A shape type with none
    // of these names would compile and pass through unmoved, so a new kind needs a matching member
    // or its own branch.
    Shape shape = std::visit(
        [&](const auto& k) -> Shape {
            using K = std::decay_t<decltype(k)>;
            K out = k;
            if constexpr (requires { out.rect; }) {
                out.rect = m.box(k.rect);
            } else if constexpr (requires { out.points; }) {
                for (Point& p : out.points) p = m(p);
            } else if constexpr (requires { out.bend; }) {
                out.from = m(k.from);
                out.to = m(k.to);
                out.bend = m(k.bend);
            } else if constexpr (requires { out.tip; }) {
                out.center = m(k.center);
                out.tip = m(k.tip);
            }
            return Shape{out};
        },
        a.shape.value);
    // The style goes over unchanged, so nothing in it scales with the group, unlike for text.
    return Annotation{a.id, std::move(shape), a.style};
}

}  // namespace

Rect AnnotationDocument::groupTargetBounds(const Rect& group, AnnotationHandle handle, Point to, bool constrained,
                                           bool centered) {
    const Rect g = group.standardized();
    const Annotation box{uuid::Uuid{}, Shape{Shape::Rectangle{g}}, AnnotationStyle{}};
    // Borrows the resize of a single shape by dragging a throwaway rectangle as large as the
    // group. Its constraint flag is false because proportions are settled below.
    const Annotation dragged = resized(box, handle, to, false, centered);
    const Rect r = dragged.shape.as<Shape::Rectangle>() ? dragged.shape.as<Shape::Rectangle>()->rect.standardized() : g;
    const double w = std::max(kMinimumGroupSide, r.width());
    const double h = std::max(kMinimumGroupSide, r.height());
    const bool left = horizontal(handle) < 0;
    const bool top = vertical(handle) < 0;
    if (constrained && isCornerHandle(handle)) {
        const double a = g.width() / std::max(1.0, g.height());
        // The side that asks for more wins and the other follows. A 200 by 100 group has a = 2;
        // dragged to 240 by 150 it gets width max(240, 300) = 300 and height 150. The floors of 1
        // and 0.01 keep the divisions away from zero.
        const double width = std::max(w, h * a);
        const double height = std::max(h, width / std::max(a, 0.01));
        if (centered) return centredOn(g, width, height);
        // A left or top grip holds the opposite edge of the group in place, otherwise the left or
        // top edge is held.
        return Rect(left ? g.maxX() - width : g.minX(), top ? g.maxY() - height : g.minY(), width, height);
    }
    // Widening to the minimum must not shift the held edge. A group from x 100 to 200 squeezed by
    // its left grip to a width of 5 gets 12 and starts at 188.
    if (r.width() < kMinimumGroupSide || r.height() < kMinimumGroupSide) {
        if (centered) return centredOn(g, w, h);
        return Rect(left ? g.maxX() - w : r.minX(), top ? g.maxY() - h : r.minY(), w, h);
    }
    return r;
}

void AnnotationDocument::resizeGroup(const std::vector<Annotation>& starting, const Rect& group, AnnotationHandle handle,
                                     Point to, bool constrained, bool centered, const AnnotationTextMeasure& measure) {
    const Rect g = group.standardized();
    // Written as negations so that NaN sides are refused too. The scales below divide by these
    // sides.
    if (starting.empty() || !(g.width() > 0.5) || !(g.height() > 0.5)) return;
    const Rect t = groupTargetBounds(g, handle, to, constrained, centered);
    const GroupMap m{g, t, t.width() / g.width(), t.height() / g.height()};
    std::unordered_map<uuid::Uuid, Annotation> out;
    for (const Annotation& a : starting) out.insert_or_assign(a.id, mapped(a, m, handle, measure));
    // Results go into annotations still present, so one removed since the drag began does not come
    // back, and the paint order stays as it is.
    for (Annotation& a : annotations_) {
        if (auto it = out.find(a.id); it != out.end()) a = it->second;
    }
}

bool AnnotationDocument::refitTextAnnotations(const std::optional<AnnotationIDSet>& matching,
                                              const std::optional<std::string>& fontFamily,
                                              const AnnotationTextMeasure& measure) {
    if (!measure) return false;
    std::vector<Annotation> next = annotations_;
    bool changed = false;
    for (Annotation& a : next) {
        const auto* shown = a.shape.as<Shape::Text>();
        if (!shown) continue;
        if (matching && !matching->contains(a.id)) continue;
        // An annotation without a font family of its own fails this filter, whatever family is
        // asked for.
        if (fontFamily && !(a.style.fontFamily && text::canonicallyEqual(*a.style.fontFamily, *fontFamily))) continue;
        const Rect& f = shown->frame;
        Size size;
        if (a.style.fixedWidth) {
            // Fixed-width text keeps its width, at least 12, and takes just the height from the
            // measure. With the minimum as first argument, std::max also returns the minimum when
            // the other value is NaN.
            size.width = std::max(kMinimumFreeTextWidth, f.width());
            size.height = std::max(kMinimumTextHeight, measure(shown->text, a.style, size.width).height);
        } else {
            const Size measured = measure(shown->text, a.style, std::nullopt);
            size.width = std::max(kMinimumFreeTextWidth, measured.width);
            size.height = std::max(kMinimumTextHeight, measured.height);
        }
        const Rect frame(f.origin, size);
        if (frame.origin == f.origin && frame.size == f.size) continue;
        // The new shape is complete before it replaces the old one, which shown and f still point
        // into; neither may be used after this line.
        a.shape = Shape{Shape::Text{shown->text, frame}};
        changed = true;
    }
    if (changed) annotations_ = std::move(next);
    return changed;
}

}  // namespace qel
