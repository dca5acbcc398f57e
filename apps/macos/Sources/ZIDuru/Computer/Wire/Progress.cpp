#include "Computer/Wire/Progress.h"

#include <cmath>

#include "Computer/Wire/ComputerWireCoding.h"
#include "Computer/Wire/WireReadBack.h"

namespace qel {

namespace {

constexpr std::array<std::string_view, 1> kKindKey{"kind"};

// What a size member may carry on the wire: a finite number of at least 0.
double wireSize(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

void writeSize(json::Writer& w, std::string_view key, double width, double height) {
    w.key(key);
    w.beginObject();
    w.key("width");
    w.number(wireSize(width));
    w.key("height");
    w.number(wireSize(height));
    w.endObject();
}

ComputerGeometrySize readSize(const json::Keyed& c, std::string_view key) {
    json::Path at(c.path(), key);
    return json::decodeValue<ComputerGeometrySize>(c.require(key), at);
}

}  // namespace

ComputerGeometryViewport ComputerGeometryViewport::decodeJson(json::Value v, const json::Path& path) {
    json::Keyed c = json::Keyed::strict(v, path, keys);
    ComputerGeometryViewport out;
    const ComputerGeometrySize size = readSize(c, "viewport");
    out.width = size.width;
    out.height = size.height;
    json::readMember(c, out, "pageId");
    json::readMember(c, out, "rect");
    return out;
}

void ComputerGeometryViewport::encodeJson(json::Writer& w) const {
    w.beginObject();
    w.key("kind");
    w.string("viewport");
    w.key("pageId");
    w.string(pageId);
    w.key("rect");
    json::encodeValue(rect, w);
    writeSize(w, "viewport", width, height);
    w.endObject();
}

ComputerGeometryImage ComputerGeometryImage::decodeJson(json::Value v, const json::Path& path) {
    json::Keyed c = json::Keyed::strict(v, path, keys);
    ComputerGeometryImage out;
    const ComputerGeometrySize size = readSize(c, "size");
    out.width = size.width;
    out.height = size.height;
    json::readMember(c, out, "resourceId");
    json::readMember(c, out, "rect");
    return out;
}

void ComputerGeometryImage::encodeJson(json::Writer& w) const {
    w.beginObject();
    w.key("kind");
    w.string("image");
    if (resourceId) {
        w.key("resourceId");
        w.string(*resourceId);
    }
    w.key("rect");
    json::encodeValue(rect, w);
    writeSize(w, "size", width, height);
    w.endObject();
}

ComputerGeometryWire ComputerGeometryWire::decodeJson(json::Value v, const json::Path& path) {
    std::string kind;
    {
        json::Keyed c = json::Keyed::open(v, path, kKindKey);
        json::Path at(path, "kind");
        kind = json::readString(c.require("kind"), at);
    }
    ComputerGeometryWire out;
    if (kind == "screen") {
        out.value = json::decodeValue<Screen>(v, path);
    } else if (kind == "viewport") {
        out.value = json::decodeValue<Viewport>(v, path);
    } else if (kind == "image") {
        out.value = json::decodeValue<Image>(v, path);
    } else if (kind == "unavailable") {
        out.value = json::decodeValue<Unavailable>(v, path);
    } else {
        json::fail(json::ErrorKind::dataCorrupted, path, "Unknown geometry " + kind + ".");
    }
    return out;
}

std::optional<ComputerProgressWire> ComputerProgressWire::make(
    std::string taskId, std::string runId, std::string operationId, std::string actionId, std::int64_t hostGeneration,
    std::int64_t seq, ComputerProgressPhase phase, std::optional<std::string> observationRefId,
    time::Instant validUntil, std::optional<ComputerStepKind> label, ComputerGeometryWire geometry) {
    ComputerProgressWire p;
    p.taskId = std::move(taskId);
    p.runId = std::move(runId);
    p.operationId = std::move(operationId);
    p.actionId = std::move(actionId);
    p.hostGeneration = hostGeneration;
    p.seq = seq;
    p.phase = phase;
    p.observationRefId = std::move(observationRefId);
    p.validUntil = ComputerWireCoding::timestamp(validUntil);
    p.label = label;
    p.geometry = std::move(geometry);
    if (!readsBack(p)) return std::nullopt;
    return p;
}

bool ComputerProgressWire::supersedes(const std::optional<ComputerProgressWire>& previous) const {
    if (!previous) return true;
    if (hostGeneration != previous->hostGeneration) return hostGeneration > previous->hostGeneration;
    return seq > previous->seq;
}

}  // namespace qel
