// The JSON forms the annotation tables cannot say alone: the stroke's bare-number form, the shape's
// points and rectangles as arrays, the font choice's one-of-two keys, the text plate rule of a style and
// the fresh identity of an annotation read without one. Every record is read through its table.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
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
            // The index goes into the path so that an error names the element it came from.
            Path at(path, i);
            xy[i++] = json::readDouble(e, at);
        }
        // A short array is an error, so the zeros that xy starts with do not stand in for missing
        // coordinates.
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

    // Both halves are read as points: the first is the origin, the second carries the width in x
    // and the height in y. [[10, 20], [30, 40]] becomes a 30 by 40 rectangle at (10, 20).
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
    // Writes the stored origin and size fields directly, so a rectangle with a negative size is
    // read back with the same numbers.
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

// Together with wire, this carries an optional point across while keeping an absent one absent, so
// a straight line does not gain a bend at zero.
std::optional<Point> plain(const std::optional<JsonPoint>& p) {
    if (!p) return std::nullopt;
    return p->p;
}

std::optional<JsonPoint> wire(const std::optional<Point>& p) {
    if (!p) return std::nullopt;
    return JsonPoint{*p};
}

using Kind = AnnotationShape::Kind;

// The shapes in their wire form: one alternative per kind, in the kinds' order, so an alternative's
// index is its model's. `of` and `model` move a model shape of that kind in and out.
template <Kind K>
struct BoxWire {
    // Serves rectangle, ellipse, mosaic and spotlight. They differ only in K, which becomes the
    // value of the "kind" key.
    JsonRect rect;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", K), field<&BoxWire::rect>("rect"));
    }
    template <class M>
    static BoxWire of(const M& m) {
        return {{m.rect}};
    }
    template <class M>
    M model() const {
        // M is filled by position, so the rectangle must stay its first member. The other wire
        // forms depend on their model's member order in the same way.
        return {rect.r};
    }
};

// Shared by arrow and line, which hold the same three values and are told apart by K.
template <Kind K>
struct LineWire {
    JsonPoint from;
    JsonPoint to;
    std::optional<JsonPoint> bend;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", K), field<&LineWire::from>("from"), field<&LineWire::to>("to"),
                     optionalOrNull<&LineWire::bend>("bend"));
    }
    template <class M>
    static LineWire of(const M& m) {
        return {{m.from}, {m.to}, wire(m.bend)};
    }
    template <class M>
    M model() const {
        return {from.p, to.p, plain(bend)};
    }
};

// Shared by pen, highlighter and mosaic brush. The points are copied one by one in both directions
// because the wire needs JsonPoint, which knows the array form.
template <Kind K>
struct PointsWire {
    std::vector<JsonPoint> points;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", K), field<&PointsWire::points>("points"));
    }
    template <class M>
    static PointsWire of(const M& m) {
        return {jsonPoints(m.points)};
    }
    template <class M>
    M model() const {
        return {plainPoints(points)};
    }
};

// Not a template like the others, as text is the one kind with this form.
struct TextWire {
    std::string text;
    JsonRect frame;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", Kind::text), field<&TextWire::text>("text"), field<&TextWire::frame>("frame"));
    }
    template <class M>
    static TextWire of(const M& m) {
        return {m.text, {m.frame}};
    }
    template <class M>
    M model() const {
        return {text, frame.r};
    }
};

// The tip is optional: a step without one is a badge with no tail.
struct StepWire {
    JsonPoint center;
    std::optional<JsonPoint> tip;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", Kind::step), field<&StepWire::center>("center"), optionalOrNull<&StepWire::tip>("tip"));
    }
    template <class M>
    static StepWire of(const M& m) {
        return {{m.center}, wire(m.tip)};
    }
    template <class M>
    M model() const {
        return {center.p, plain(tip)};
    }
};

// toModel and toWire pair the alternatives by index alone, so this list must follow the order of
// AnnotationShape::Value.
struct ShapeWire {
    using Value = std::variant<BoxWire<Kind::rectangle>, BoxWire<Kind::ellipse>, LineWire<Kind::arrow>,
                               LineWire<Kind::line>, PointsWire<Kind::pen>, PointsWire<Kind::highlighter>, TextWire,
                               BoxWire<Kind::mosaic>, PointsWire<Kind::mosaicBrush>, StepWire, BoxWire<Kind::spotlight>>;
    // Catches a kind added to one list only. It compares the counts, not the order; swapping pen
    // and highlighter here would still compile and would exchange the two.
    static_assert(std::variant_size_v<Value> == std::variant_size_v<AnnotationShape::Value>);
    Value value;
    // Gives the union's name and the key whose value tells the alternatives apart, the same "kind"
    // that each table writes as a literal.
    static constexpr json::UnionInfo unionInfo() { return {"AnnotationShape", "kind"}; }
};

template <std::size_t I>
void toModel(const ShapeWire::Value& in, AnnotationShape::Value& out) {
    if (in.index() == I) out.emplace<I>(std::get<I>(in).template model<std::variant_alternative_t<I, AnnotationShape::Value>>());
}

// The reverse of toModel: the wire type is found by the model's index, and its `of` copies the
// members in.
template <std::size_t I>
void toWire(const AnnotationShape::Value& in, ShapeWire::Value& out) {
    if (in.index() == I) out.emplace<I>(std::variant_alternative_t<I, ShapeWire::Value>::of(std::get<I>(in)));
}

// The fold calls toModel for each index and one call matches, replacing the default shape in out.
// This turns an index known only at run time into a compile-time one without a hand-written
// switch.
template <std::size_t... I>
AnnotationShape modelOf(const ShapeWire& in, std::index_sequence<I...>) {
    AnnotationShape out;
    (toModel<I>(in.value, out.value), ...);
    return out;
}

template <std::size_t... I>
ShapeWire wireOf(const AnnotationShape& in, std::index_sequence<I...>) {
    ShapeWire out;
    (toWire<I>(in.value, out.value), ...);
    return out;
}

// Counted from the model's variant, so both folds cover a new kind as soon as it is added there;
// for the present eleven the indexes are 0 to 10.
constexpr auto kShapeKinds = std::make_index_sequence<std::variant_size_v<AnnotationShape::Value>>{};

// The object inside "family", which holds the name under "_0", as in {"family": {"_0": "X"}}.
struct FamilyWire {
    std::string name;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&FamilyWire::name>("_0"));
    }
};

// The key has to be written before its value, and keeping both in one call holds them together.
template <class T>
void writeMember(Writer& w, std::string_view key, const T& value) {
    w.key(key);
    json::encodeValue(value, w);
}

}  // namespace

// These explicit instantiations put the codec code for each type into this translation unit. A new
// type of the model that is to be read or written needs its own line.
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
    // The bare number goes through the constructor and so through its repair: 3 is read as 1 and
    // -2 as 0. Anything else is read as a keyed record below.
    if (v.isNumber()) return AnnotationStroke(v.getDouble());
    const json::Keyed c = json::Keyed::open(v, path, json::keysOf<AnnotationStroke>());
    AnnotationStroke stroke;
    json::readMembers(c, stroke);
    return stroke;
}

// --- shape ---

// The model holds points and rectangles; the wire writes them as arrays.
AnnotationShape AnnotationShape::decodeJson(json::Value v, const Path& path) {
    // Reading goes in two steps, first into the wire variant chosen by "kind", then into the model
    // alternative at the same index. Writing runs the same steps backwards.
    return modelOf(json::decodeValue<ShapeWire>(v, path), kShapeKinds);
}

void AnnotationShape::encodeJson(Writer& w) const { json::encodeValue(wireOf(*this, kShapeKinds), w); }

// --- font choice, style, style change ---

AnnotationFontChoice AnnotationFontChoice::decodeJson(Value v, const Path& path) {
    json::expectObject(v, path);
    const Value system = v.find("system");
    const Value family = v.find("family");
    // Exactly one of the two keys must be present; both and neither fail alike.
    if (system.valid() == family.valid()) {
        json::fail(json::ErrorKind::typeMismatch, path, "Invalid number of keys found, expected one.");
    }
    if (system.valid()) {
        Path at(path, "system");
        // The value of "system" must be an object, but its contents are not looked at. The choice
        // returned has no family, which is what stands for the system font.
        json::expectObject(system, at);
        return {};
    }
    Path at(path, "family");
    return {json::decodeValue<FamilyWire>(family, at).name};
}

void AnnotationFontChoice::encodeJson(Writer& w) const {
    w.beginObject();
    // The mirror of decodeJson: a family gives {"family": {"_0": name}}, no family gives
    // {"system": {}}, so exactly one key is written.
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
    // After readMembers, s.textPlate holds a value whether or not the record had one. Only the
    // record itself can tell a plate that was given from a default.
    const Value plate = c.find("textPlate");
    // A null counts as not given. The plate is copied out here, before s is moved into built.
    const std::optional<AnnotationTextPlate> given = plate.valid() && !plate.isNull() ? std::optional(s.textPlate) : std::nullopt;
    // Without a given plate, built derives it from the other fields, so a record with only
    // textBackground true gets a solid plate. A given plate overrides textBackground.
    return built(std::move(s), given);
}

// --- annotation ---

Annotation Annotation::decodeJson(Value v, const Path& path) {
    const json::Keyed c = json::Keyed::open(v, path, json::keysOf<Annotation>());
    Annotation a;
    // The random identity must be set before the members are read, so that an id in the record
    // replaces it. The other way round, each load would give every annotation a new identity.
    a.id = uuid::Uuid::random();
    json::readMembers(c, a);
    return a;
}

}  // namespace qel
