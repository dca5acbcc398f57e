// The JSON forms the annotation tables cannot say alone: the stroke's bare-number form, the shape's
// points and rectangles as arrays, the font choice's one-of-two keys, the text plate rule of a style and
// the fresh identity of an annotation read without one. Every record is read through its table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Capture/AnnotationDocument.h"
#include "Capture/AnnotationModel.h"
#include "platform/json/Record.h"

namespace qel {

namespace {

using json::Path;
using json::Value;
using json::Writer;

// [x, y]: the first two numbers of an array (further elements are passed over).
struct JsonPoint {
    Point p;

    static JsonPoint decodeJson(Value v, const Path& path) {
        json::expectArray(v, path);
        double xy[2] = {0, 0};
        std::int64_t i = 0;
        for (Value e : v.elements()) {
            if (i == 2) break;
            Path at(path, i);
            xy[i++] = json::readDouble(e, at);
        }
        if (i < 2) json::fail(json::ErrorKind::valueNotFound, path, "Unkeyed container is at end.");
        return {{xy[0], xy[1]}};
    }
    void encodeJson(Writer& w) const {
        w.beginArray();
        w.number(p.x);
        w.number(p.y);
        w.endArray();
    }
};

// [[x, y], [width, height]], exactly as stored (never standardized).
struct JsonRect {
    Rect r;

    static JsonRect decodeJson(Value v, const Path& path) {
        json::expectArray(v, path);
        Point parts[2];
        std::int64_t i = 0;
        for (Value e : v.elements()) {
            if (i == 2) break;
            Path at(path, i);
            parts[i++] = JsonPoint::decodeJson(e, at).p;
        }
        if (i < 2) json::fail(json::ErrorKind::valueNotFound, path, "Unkeyed container is at end.");
        return {Rect(parts[0], Size{parts[1].x, parts[1].y})};
    }
    void encodeJson(Writer& w) const {
        w.beginArray();
        JsonPoint{r.origin}.encodeJson(w);
        JsonPoint{{r.size.width, r.size.height}}.encodeJson(w);
        w.endArray();
    }
};

std::vector<Point> plainPoints(const std::vector<JsonPoint>& in) {
    std::vector<Point> out;
    out.reserve(in.size());
    for (const JsonPoint& p : in) out.push_back(p.p);
    return out;
}

std::vector<JsonPoint> jsonPoints(const std::vector<Point>& in) {
    std::vector<JsonPoint> out;
    out.reserve(in.size());
    for (Point p : in) out.push_back({p});
    return out;
}

std::optional<Point> plain(const std::optional<JsonPoint>& p) {
    if (!p) return std::nullopt;
    return p->p;
}

std::optional<JsonPoint> wire(const std::optional<Point>& p) {
    if (!p) return std::nullopt;
    return JsonPoint{*p};
}

struct KindWire {
    AnnotationShape::Kind kind = AnnotationShape::Kind::rectangle;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&KindWire::kind>("kind"));
    }
};

struct BoxWire {
    JsonRect rect;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&BoxWire::rect>("rect"));
    }
};

struct LineWire {
    JsonPoint from;
    JsonPoint to;
    std::optional<JsonPoint> bend;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&LineWire::from>("from"), field<&LineWire::to>("to"), optionalOrNull<&LineWire::bend>("bend"));
    }
};

struct PointsWire {
    std::vector<JsonPoint> points;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&PointsWire::points>("points"));
    }
};

struct TextWire {
    std::string text;
    JsonRect frame;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&TextWire::text>("text"), field<&TextWire::frame>("frame"));
    }
};

struct StepWire {
    JsonPoint center;
    std::optional<JsonPoint> tip;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&StepWire::center>("center"), optionalOrNull<&StepWire::tip>("tip"));
    }
};

struct FamilyWire {
    std::string name;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&FamilyWire::name>("_0"));
    }
};

template <class T>
void writeMember(Writer& w, std::string_view key, const T& value) {
    w.key(key);
    json::encodeValue(value, w);
}

template <class T>
void writeIfPresent(Writer& w, std::string_view key, const std::optional<T>& value) {
    if (value) writeMember(w, key, *value);
}

}  // namespace

template struct json::Codec<AnnotationStroke>;
template struct json::Codec<AnnotationRGBA>;
template struct json::Codec<AnnotationShape>;
template struct json::Codec<AnnotationFontChoice>;
template struct json::Codec<AnnotationStyleChange>;
template struct json::Codec<AnnotationStyle>;
template struct json::Codec<Annotation>;
template struct json::Codec<AnnotationDocument>;

// --- stroke ---

AnnotationStroke AnnotationStroke::decodeJson(Value v, const Path& path) {
    if (v.isNumber()) return AnnotationStroke(v.getDouble());
    const json::Keyed c = json::Keyed::open(v, path, json::keysOf<AnnotationStroke>());
    AnnotationStroke stroke;
    json::readMembers(c, stroke);
    return stroke;
}

// --- shape ---

AnnotationShape AnnotationShape::decodeJson(json::Value v, const Path& path) {
    using K = AnnotationShape::Kind;
    const K kind = json::decodeValue<KindWire>(v, path).kind;
    switch (kind) {
    case K::rectangle: return {Rectangle{json::decodeValue<BoxWire>(v, path).rect.r}};
    case K::ellipse: return {Ellipse{json::decodeValue<BoxWire>(v, path).rect.r}};
    case K::mosaic: return {Mosaic{json::decodeValue<BoxWire>(v, path).rect.r}};
    case K::spotlight: return {Spotlight{json::decodeValue<BoxWire>(v, path).rect.r}};
    case K::arrow: {
        const auto w = json::decodeValue<LineWire>(v, path);
        return {Arrow{w.from.p, w.to.p, plain(w.bend)}};
    }
    case K::line: {
        const auto w = json::decodeValue<LineWire>(v, path);
        return {Line{w.from.p, w.to.p, plain(w.bend)}};
    }
    case K::pen: return {Pen{plainPoints(json::decodeValue<PointsWire>(v, path).points)}};
    case K::highlighter: return {Highlighter{plainPoints(json::decodeValue<PointsWire>(v, path).points)}};
    case K::mosaicBrush: return {MosaicBrush{plainPoints(json::decodeValue<PointsWire>(v, path).points)}};
    case K::text: {
        auto w = json::decodeValue<TextWire>(v, path);
        return {Text{std::move(w.text), w.frame.r}};
    }
    case K::step: {
        const auto w = json::decodeValue<StepWire>(v, path);
        return {Step{w.center.p, plain(w.tip)}};
    }
    }
    return {};
}

void AnnotationShape::encodeJson(Writer& w) const {
    w.beginObject();
    writeMember(w, "kind", kind());
    std::visit(
        [&](const auto& k) {
            using S = std::decay_t<decltype(k)>;
            if constexpr (requires { k.rect; }) {
                writeMember(w, "rect", JsonRect{k.rect});
            } else if constexpr (requires { k.points; }) {
                writeMember(w, "points", jsonPoints(k.points));
            } else if constexpr (std::is_same_v<S, Text>) {
                writeMember(w, "text", k.text);
                writeMember(w, "frame", JsonRect{k.frame});
            } else if constexpr (requires { k.bend; }) {
                writeMember(w, "from", JsonPoint{k.from});
                writeMember(w, "to", JsonPoint{k.to});
                writeIfPresent(w, "bend", wire(k.bend));
            } else {
                writeMember(w, "center", JsonPoint{k.center});
                writeIfPresent(w, "tip", wire(k.tip));
            }
        },
        value);
    w.endObject();
}

// --- font choice, style, style change ---

AnnotationFontChoice AnnotationFontChoice::decodeJson(Value v, const Path& path) {
    json::expectObject(v, path);
    const Value system = v.find("system");
    const Value family = v.find("family");
    if (system.valid() == family.valid()) {
        json::fail(json::ErrorKind::typeMismatch, path, "Invalid number of keys found, expected one.");
    }
    if (system.valid()) {
        Path at(path, "system");
        json::expectObject(system, at);
        return {};
    }
    Path at(path, "family");
    return {json::decodeValue<FamilyWire>(family, at).name};
}

void AnnotationFontChoice::encodeJson(Writer& w) const {
    w.beginObject();
    if (family) {
        w.key("family");
        w.beginObject();
        writeMember(w, "_0", *family);
        w.endObject();
    } else {
        w.key("system");
        w.beginObject();
        w.endObject();
    }
    w.endObject();
}

AnnotationStyle AnnotationStyle::decodeJson(Value v, const Path& path) {
    const json::Keyed c = json::Keyed::open(v, path, json::keysOf<AnnotationStyle>());
    AnnotationStyle s;
    json::readMembers(c, s);
    const Value plate = c.find("textPlate");
    const std::optional<AnnotationTextPlate> given = plate.valid() && !plate.isNull() ? std::optional(s.textPlate) : std::nullopt;
    return built(std::move(s), given);
}

// --- annotation ---

Annotation Annotation::decodeJson(Value v, const Path& path) {
    const json::Keyed c = json::Keyed::open(v, path, json::keysOf<Annotation>());
    Annotation a;
    a.id = uuid::Uuid::random();
    json::readMembers(c, a);
    return a;
}

}  // namespace qel
