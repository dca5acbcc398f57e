/*
 * Reduces the markup on a kept band to a list of integers that can be compared, and finds which
 * areas its mosaics cover. `KeyWriter` appends primitive values to one shared vector; `shapeKey`
 * and `annotationKey` call it in a fixed order, and the two `askKey` functions put document
 * settings and band edges in front. `redactedAreas` turns mosaic shapes into rectangles, which
 * `redacts` tests against the band's vertical range.
 */
#include "LongScreenshot/LongScreenshotAnnotations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "LongScreenshot/LongScreenshotRecords.h"
#include "platform/numeric/Numeric.h"
#include "platform/text/Characters.h"

namespace qel {

namespace {

// Values carry no type tags, so a key is unambiguous only because the write order is fixed and
// everything of variable length starts with a count or a presence flag. It appends to the caller's
// vector, which must outlive it.
class KeyWriter {
public:
    explicit KeyWriter(std::vector<std::int64_t>& out) : out_(out) {}

    void integer(std::int64_t v) { out_.push_back(v); }
    // Comparing with 0 catches -0 as well, whose bits differ from +0. Other values keep their
    // exact bits, so 1.0 becomes 4607182418800017408 and even tiny differences change the key.
    void number(double v) { out_.push_back(v == 0 ? 0 : std::bit_cast<std::int64_t>(v)); }
    void boolean(bool v) { out_.push_back(v ? 1 : 0); }
    template <class E>
        requires std::is_enum_v<E>
    void position(E v) {
        out_.push_back(static_cast<std::int64_t>(v));
    }
    void string(std::string_view utf8) {
        const std::u32string scalars = text::toScalars(utf8);
        // The count separates the text from what follows: "é" is written as 1, 233.
        out_.push_back(static_cast<std::int64_t>(scalars.size()));
        for (const char32_t c : scalars) out_.push_back(static_cast<std::int64_t>(c));
    }
    void point(const Point& p) {
        number(p.x);
        number(p.y);
    }
    // As stored, not standardised.
    void rect(const Rect& r) {
        number(r.origin.x);
        number(r.origin.y);
        number(r.size.width);
        number(r.size.height);
    }
    void points(const std::vector<Point>& ps) {
        out_.push_back(static_cast<std::int64_t>(ps.size()));
        for (const Point& p : ps) point(p);
    }
    void colour(const AnnotationRGBA& c) {
        number(c.red());
        number(c.green());
        number(c.blue());
        number(c.alpha());
    }
    template <class T, class F>
    void optional(const std::optional<T>& v, F&& write) {
        // The flag keeps an absent value apart from a zero one: no value gives 0, while a present
        // 0.0 gives 1, 0.
        if (!v) {
            out_.push_back(0);
            return;
        }
        out_.push_back(1);
        write(*v);
    }

private:
    std::vector<std::int64_t>& out_;
};

// The leading number tells apart shapes with the same payload, such as a rectangle and an ellipse
// on the same rect. A straight line from (0, 0) to (0, 0) gives 3, 0, 0, 0, 0, 0, the last being
// the missing bend. A new shape kind needs its own unused number here, or its geometry would not
// reach the key.
void shapeKey(KeyWriter& w, const AnnotationShape& shape) {
    const auto bend = [&](const std::optional<Point>& p) { w.optional(p, [&](const Point& q) { w.point(q); }); };
    using S = AnnotationShape;
    if (const auto* s = shape.as<S::Rectangle>()) {
        w.integer(0);
        w.rect(s->rect);
    } else if (const auto* s = shape.as<S::Ellipse>()) {
        w.integer(1);
        w.rect(s->rect);
    } else if (const auto* s = shape.as<S::Arrow>()) {
        w.integer(2);
        w.point(s->from);
        w.point(s->to);
        bend(s->bend);
    } else if (const auto* s = shape.as<S::Line>()) {
        w.integer(3);
        w.point(s->from);
        w.point(s->to);
        bend(s->bend);
    } else if (const auto* s = shape.as<S::Pen>()) {
        w.integer(4);
        w.points(s->points);
    } else if (const auto* s = shape.as<S::Highlighter>()) {
        w.integer(5);
        w.points(s->points);
    } else if (const auto* s = shape.as<S::Text>()) {
        w.integer(6);
        w.string(s->text);
        w.rect(s->frame);
    } else if (const auto* s = shape.as<S::Mosaic>()) {
        w.integer(7);
        w.rect(s->rect);
    } else if (const auto* s = shape.as<S::Step>()) {
        w.integer(8);
        w.point(s->center);
        bend(s->tip);
    } else if (const auto* s = shape.as<S::Spotlight>()) {
        w.integer(9);
        w.rect(s->rect);
    } else if (const auto* s = shape.as<S::MosaicBrush>()) {
        w.integer(10);
        w.points(s->points);
    }
}

// A style field added later must be written here too, otherwise two bands differing only in it
// would compare equal.
void annotationKey(KeyWriter& w, const Annotation& a) {
    shapeKey(w, a.shape);
    const AnnotationStyle& s = a.style;
    w.position(s.color);
    w.number(s.stroke.value());
    w.boolean(s.textBackground);
    w.position(s.redaction);
    w.position(s.fillMode);
    w.position(s.cornerStyle);
    w.position(s.arrowStyle);
    w.boolean(s.isDashed);
    w.position(s.textPlate);
    w.position(s.mosaicMode);
    w.position(s.spotlightShape);
    const auto colour = [&](const AnnotationRGBA& c) { w.colour(c); };
    w.optional(s.customColor, colour);
    w.optional(s.plate, colour);
    w.optional(s.ink, colour);
    w.optional(s.fontSize, [&](double v) { w.number(v); });
    w.optional(s.fontFamily, [&](const std::string& v) { w.string(v); });
    w.boolean(s.fixedWidth);
}

// Half away from zero; beyond the integer range it saturates (NaN counts as the lowest).
std::int64_t roundedEdge(double v) {
    return numeric::roundedInt64(v).value_or(
        numeric::clampedInt64(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

std::vector<std::int64_t> askKey(const AnnotationDocument& document) {
    std::vector<std::int64_t> out;
    KeyWriter w(out);
    w.number(document.spotlightDim);
    w.position(document.stepFormat);
    w.integer(document.stepStartIndex);
    // Annotations are written in stored order, so the same ones stacked differently give another
    // key.
    for (const Annotation& a : document.annotations()) annotationKey(w, a);
    return out;
}

std::vector<std::int64_t> LongScreenshotKept::askKey() const {
    // Rounding lets edges that differ by a fraction share a key: 99.8 and 100.2 both become 100.
    std::vector<std::int64_t> out = {roundedEdge(top), roundedEdge(bottom)};
    // The qualifier is needed because the member `askKey` hides the free function.
    const std::vector<std::int64_t> markup = qel::askKey(annotations);
    out.insert(out.end(), markup.begin(), markup.end());
    return out;
}

// Gives one rectangle per mosaic or mosaic brush stroke, in document order and not clipped to the
// band. Other shapes are skipped.
std::vector<Rect> LongScreenshotKept::redactedAreas() const {
    std::vector<Rect> areas;
    for (const Annotation& a : annotations.annotations()) {
        std::optional<Rect> area;
        if (const auto* m = a.shape.as<AnnotationShape::Mosaic>()) {
            area = m->rect;
        } else if (const auto* b = a.shape.as<AnnotationShape::MosaicBrush>(); b != nullptr && !b->points.empty()) {
            // A stroke is reduced to the bounding box of its points, so a diagonal one also counts
            // corners it never touched. The emptiness check above protects `front()`.
            double minX = b->points.front().x, maxX = minX;
            double minY = b->points.front().y, maxY = minY;
            for (const Point& p : b->points) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
            const double half = a.style.stroke.highlighterWidth() / 2;
            // A negative inset grows the box by half the stroke width on each side. Points (10,
            // 20) and (30, 20) with width 8 give x 6, y 16, 28 wide and 8 high; without this, a
            // flat stroke or single dab would have no area and be dropped below.
            area = Rect(minX, minY, maxX - minX, maxY - minY).insetBy(-half, -half);
        }
        if (!area) continue;
        // Standardising first keeps rectangles stored with negative sizes, which would otherwise
        // fail the size test.
        const Rect r = area->standardized();
        if (r.size.width > 0 && r.size.height > 0) areas.push_back(r);
    }
    return areas;
}

bool LongScreenshotKept::redacts() const {
    for (const Rect& r : redactedAreas()) {
        // Strict comparisons mean touching is not overlap: for a band from 100 to 200, an area
        // starting at 200 does not count. Only the vertical range is tested, against the unrounded
        // edges.
        if (r.maxY() > top && r.minY() < bottom) return true;
    }
    return false;
}

}  // namespace qel
