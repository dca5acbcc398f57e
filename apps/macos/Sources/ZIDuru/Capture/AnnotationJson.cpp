// The JSON forms of the annotation records. Each record is read through a lenient wire table (every
// member optional or null, so the machinery gives the kinds, paths and texts of type failures), then
// its defaults and repairs are applied here: clamps, the stroke's two forms, the text plate rule and the
// three states of a style change's clearable members, which a table cannot say.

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

struct ColorWire {
    double red = 0;
    double green = 0;
    double blue = 0;
    std::optional<double> alpha;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ColorWire::red>("red"), field<&ColorWire::green>("green"), field<&ColorWire::blue>("blue"),
                     optionalOrNull<&ColorWire::alpha>("alpha"));
    }
};

struct StrokeWire {
    std::optional<double> value;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(optionalOrNull<&StrokeWire::value>("value"));
    }
};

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

// Written order: "cornerRadius" stands between "cornerStyle" and "arrowStyle".
struct StyleWire {
    std::optional<AnnotationColor> color;
    std::optional<AnnotationStroke> stroke;
    std::optional<bool> textBackground;
    std::optional<AnnotationRedaction> redaction;
    std::optional<AnnotationRGBA> plate;
    std::optional<AnnotationRGBA> ink;
    std::optional<double> fontSize;
    std::optional<bool> fixedWidth;
    std::optional<AnnotationRGBA> customColor;
    std::optional<AnnotationFillMode> fillMode;
    std::optional<AnnotationCornerStyle> cornerStyle;
    std::optional<double> cornerRadius;
    std::optional<AnnotationArrowStyle> arrowStyle;
    std::optional<bool> isDashed;
    std::optional<AnnotationTextPlate> textPlate;
    std::optional<AnnotationMosaicMode> mosaicMode;
    std::optional<AnnotationSpotlightShape> spotlightShape;
    std::optional<std::string> fontFamily;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using W = StyleWire;
        return table(optionalOrNull<&W::color>("color"), optionalOrNull<&W::stroke>("stroke"),
                     optionalOrNull<&W::textBackground>("textBackground"), optionalOrNull<&W::redaction>("redaction"),
                     optionalOrNull<&W::plate>("plate"), optionalOrNull<&W::ink>("ink"),
                     optionalOrNull<&W::fontSize>("fontSize"), optionalOrNull<&W::fixedWidth>("fixedWidth"),
                     optionalOrNull<&W::customColor>("customColor"), optionalOrNull<&W::fillMode>("fillMode"),
                     optionalOrNull<&W::cornerStyle>("cornerStyle"), optionalOrNull<&W::cornerRadius>("cornerRadius"),
                     optionalOrNull<&W::arrowStyle>("arrowStyle"), optionalOrNull<&W::isDashed>("isDashed"),
                     optionalOrNull<&W::textPlate>("textPlate"), optionalOrNull<&W::mosaicMode>("mosaicMode"),
                     optionalOrNull<&W::spotlightShape>("spotlightShape"), optionalOrNull<&W::fontFamily>("fontFamily"));
    }
};

// The clearable members ("customColor", "cornerRadius") are read here as optional; their null is told
// apart from their absence afterwards.
struct StyleChangeWire {
    std::optional<AnnotationColor> color;
    std::optional<AnnotationStroke> stroke;
    std::optional<bool> textBackground;
    std::optional<AnnotationRedaction> redaction;
    std::optional<AnnotationRGBA> customColor;
    std::optional<AnnotationFillMode> fillMode;
    std::optional<AnnotationCornerStyle> cornerStyle;
    std::optional<double> cornerRadius;
    std::optional<AnnotationArrowStyle> arrowStyle;
    std::optional<bool> isDashed;
    std::optional<AnnotationTextPlate> textPlate;
    std::optional<AnnotationMosaicMode> mosaicMode;
    std::optional<AnnotationSpotlightShape> spotlightShape;
    std::optional<AnnotationFontChoice> fontChoice;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using W = StyleChangeWire;
        return table(optionalOrNull<&W::color>("color"), optionalOrNull<&W::stroke>("stroke"),
                     optionalOrNull<&W::textBackground>("textBackground"), optionalOrNull<&W::redaction>("redaction"),
                     optionalOrNull<&W::customColor>("customColor"), optionalOrNull<&W::fillMode>("fillMode"),
                     optionalOrNull<&W::cornerStyle>("cornerStyle"), optionalOrNull<&W::cornerRadius>("cornerRadius"),
                     optionalOrNull<&W::arrowStyle>("arrowStyle"), optionalOrNull<&W::isDashed>("isDashed"),
                     optionalOrNull<&W::textPlate>("textPlate"), optionalOrNull<&W::mosaicMode>("mosaicMode"),
                     optionalOrNull<&W::spotlightShape>("spotlightShape"), optionalOrNull<&W::fontChoice>("fontChoice"),
                     readingOrder("color", "stroke", "textBackground", "redaction", "customColor", "cornerRadius"));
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

struct AnnotationWire {
    std::optional<std::string> id;
    AnnotationShape shape;
    std::optional<AnnotationStyle> style;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(optionalOrNull<&AnnotationWire::id>("id"), field<&AnnotationWire::shape>("shape"),
                     optionalOrNull<&AnnotationWire::style>("style"));
    }
};

struct DocumentWire {
    std::optional<std::vector<Annotation>> annotations;
    std::optional<double> spotlightDim;
    std::optional<AnnotationStepFormat> stepFormat;
    std::optional<std::int64_t> stepStartIndex;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using W = DocumentWire;
        return table(optionalOrNull<&W::annotations>("annotations"), optionalOrNull<&W::spotlightDim>("spotlightDim"),
                     optionalOrNull<&W::stepFormat>("stepFormat"), optionalOrNull<&W::stepStartIndex>("stepStartIndex"));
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

// Absent: left out; cleared: null; set: the value.
template <class T>
void writeEdit(Writer& w, std::string_view key, const Edit<T>& edit) {
    if (!edit) return;
    w.key(key);
    if (*edit) {
        json::encodeValue(**edit, w);
    } else {
        w.null();
    }
}

}  // namespace

// --- stroke and colour ---

AnnotationStroke AnnotationStroke::decodeJson(Value v, const Path& path) {
    if (v.isNumber()) return AnnotationStroke(v.getDouble());
    const auto wire = json::decodeValue<StrokeWire>(v, path);
    return AnnotationStroke(wire.value.value_or(kDefault));
}

void AnnotationStroke::encodeJson(Writer& w) const {
    w.beginObject();
    writeMember(w, "value", value_);
    w.endObject();
}

AnnotationRGBA AnnotationRGBA::decodeJson(Value v, const Path& path) {
    const auto wire = json::decodeValue<ColorWire>(v, path);
    return AnnotationRGBA(wire.red, wire.green, wire.blue, wire.alpha.value_or(1));
}

void AnnotationRGBA::encodeJson(Writer& w) const {
    w.beginObject();
    writeMember(w, "red", red_);
    writeMember(w, "green", green_);
    writeMember(w, "blue", blue_);
    writeMember(w, "alpha", alpha_);
    w.endObject();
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
    const auto wire = json::decodeValue<StyleWire>(v, path);
    AnnotationStyle s;
    if (wire.color) s.color = *wire.color;
    if (wire.stroke) s.stroke = *wire.stroke;
    s.textBackground = wire.textBackground.value_or(false);
    if (wire.redaction) s.redaction = *wire.redaction;
    s.plate = wire.plate;
    s.ink = wire.ink;
    s.fontSize = wire.fontSize;
    s.fixedWidth = wire.fixedWidth.value_or(false);
    s.customColor = wire.customColor;
    if (wire.fillMode) s.fillMode = *wire.fillMode;
    if (wire.cornerStyle) s.cornerStyle = *wire.cornerStyle;
    s.cornerRadius = wire.cornerRadius;
    if (wire.arrowStyle) s.arrowStyle = *wire.arrowStyle;
    s.isDashed = wire.isDashed.value_or(false);
    if (wire.mosaicMode) s.mosaicMode = *wire.mosaicMode;
    if (wire.spotlightShape) s.spotlightShape = *wire.spotlightShape;
    s.fontFamily = wire.fontFamily;
    return built(std::move(s), wire.textPlate);
}

void AnnotationStyle::encodeJson(Writer& w) const {
    w.beginObject();
    writeMember(w, "color", color);
    writeMember(w, "stroke", stroke);
    writeMember(w, "textBackground", textBackground);
    writeMember(w, "redaction", redaction);
    writeIfPresent(w, "plate", plate);
    writeIfPresent(w, "ink", ink);
    writeIfPresent(w, "fontSize", fontSize);
    writeMember(w, "fixedWidth", fixedWidth);
    writeIfPresent(w, "customColor", customColor);
    writeMember(w, "fillMode", fillMode);
    writeMember(w, "cornerStyle", cornerStyle);
    writeIfPresent(w, "cornerRadius", cornerRadius);
    writeMember(w, "arrowStyle", arrowStyle);
    writeMember(w, "isDashed", isDashed);
    writeMember(w, "textPlate", textPlate);
    writeMember(w, "mosaicMode", mosaicMode);
    writeMember(w, "spotlightShape", spotlightShape);
    writeIfPresent(w, "fontFamily", fontFamily);
    w.endObject();
}

AnnotationStyleChange AnnotationStyleChange::decodeJson(Value v, const Path& path) {
    auto wire = json::decodeValue<StyleChangeWire>(v, path);
    AnnotationStyleChange c;
    c.color = wire.color;
    c.stroke = wire.stroke;
    c.textBackground = wire.textBackground;
    c.redaction = wire.redaction;
    if (v.find("customColor").valid()) c.customColor = wire.customColor;  // null: cleared
    c.fillMode = wire.fillMode;
    c.cornerStyle = wire.cornerStyle;
    if (v.find("cornerRadius").valid()) c.cornerRadius = wire.cornerRadius;
    c.arrowStyle = wire.arrowStyle;
    c.isDashed = wire.isDashed;
    c.textPlate = wire.textPlate;
    c.mosaicMode = wire.mosaicMode;
    c.spotlightShape = wire.spotlightShape;
    c.fontChoice = std::move(wire.fontChoice);
    return c;
}

void AnnotationStyleChange::encodeJson(Writer& w) const {
    w.beginObject();
    writeIfPresent(w, "color", color);
    writeIfPresent(w, "stroke", stroke);
    writeIfPresent(w, "textBackground", textBackground);
    writeIfPresent(w, "redaction", redaction);
    writeEdit(w, "customColor", customColor);
    writeIfPresent(w, "fillMode", fillMode);
    writeIfPresent(w, "cornerStyle", cornerStyle);
    writeEdit(w, "cornerRadius", cornerRadius);
    writeIfPresent(w, "arrowStyle", arrowStyle);
    writeIfPresent(w, "isDashed", isDashed);
    writeIfPresent(w, "textPlate", textPlate);
    writeIfPresent(w, "mosaicMode", mosaicMode);
    writeIfPresent(w, "spotlightShape", spotlightShape);
    writeIfPresent(w, "fontChoice", fontChoice);
    w.endObject();
}

// --- annotation and document ---

Annotation Annotation::decodeJson(Value v, const Path& path) {
    auto wire = json::decodeValue<AnnotationWire>(v, path);
    Annotation a;
    if (wire.id) {
        auto id = uuid::Uuid::parse(*wire.id);
        if (!id) json::failAt(json::ErrorKind::dataCorrupted, path, "id", "Attempted to decode UUID from invalid UUID string.");
        a.id = *id;
    } else {
        a.id = uuid::Uuid::random();
    }
    a.shape = std::move(wire.shape);
    a.style = wire.style ? std::move(*wire.style) : AnnotationStyle{};
    return a;
}

void Annotation::encodeJson(Writer& w) const {
    w.beginObject();
    writeMember(w, "id", id.text());
    writeMember(w, "shape", shape);
    writeMember(w, "style", style);
    w.endObject();
}

AnnotationDocument AnnotationDocument::decodeJson(Value v, const Path& path) {
    auto wire = json::decodeValue<DocumentWire>(v, path);
    return AnnotationDocument(wire.annotations ? std::move(*wire.annotations) : std::vector<Annotation>{},
                              wire.spotlightDim.value_or(0.5), wire.stepFormat.value_or(AnnotationStepFormat::numbers),
                              wire.stepStartIndex.value_or(1));
}

void AnnotationDocument::encodeJson(Writer& w) const {
    w.beginObject();
    writeMember(w, "annotations", annotations_);
    writeMember(w, "spotlightDim", spotlightDim);
    writeMember(w, "stepFormat", stepFormat);
    writeMember(w, "stepStartIndex", stepStartIndex);
    w.endObject();
}

}  // namespace qel
