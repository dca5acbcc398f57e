#include "Computer/Wire/ScreenSharing.h"

#include "Computer/Wire/ComputerWireCoding.h"

namespace qel {

namespace {

constexpr std::array<std::string_view, 1> kModeKey{"mode"};

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

ScreenShareOperationWire ScreenShareOperationWire::decodeJson(json::Value v, const json::Path& path) {
    // The mode alone chooses; the object is checked strictly only afterwards, by the chosen variant.
    std::string mode;
    {
        json::Keyed c = json::Keyed::open(v, path, kModeKey);
        json::Path at(path, "mode");
        mode = json::readString(c.require("mode"), at);
    }
    ScreenShareOperationWire out;
    if (mode == "start") {
        out.value = json::decodeValue<Start>(v, path);
    } else if (mode == "stop") {
        out.value = json::decodeValue<Stop>(v, path);
    } else if (mode == "read") {
        out.value = json::decodeValue<Read>(v, path);
    } else {
        json::fail(json::ErrorKind::dataCorrupted, path, "Unknown screen sharing mode.");
    }
    return out;
}

std::optional<json::Failure> ScreenContextOperationWire::checkTargetRefIds(const std::vector<std::string>& ids) {
    return ComputerWireKind::everyItem(ids, ComputerWireKind::reference, json::messageFailure("Invalid visual target ref."));
}

ComputerVisualSourceWire::ComputerVisualSourceWire(std::string sourceId, std::string label, std::int64_t sequence,
                                                   time::Instant checkedAt, Content content)
    : sourceId(std::move(sourceId)),
      label(std::move(label)),
      sequence(sequence),
      checkedAt(checkedAt),
      content(std::move(content)) {}

void ComputerVisualSourceWire::encodeJson(json::Writer& w) const {
    w.beginObject();
    w.key("sourceId");
    w.string(sourceId);
    w.key("label");
    w.string(label);
    w.key("sequence");
    w.int64(sequence);
    w.key("checkedAt");
    w.string(ComputerWireCoding::timestamp(checkedAt));
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            w.key("state");
            if constexpr (std::is_same_v<C, Frame>) {
                w.string("frame");
                w.key("capturedAt");
                w.string(ComputerWireCoding::timestamp(c.capturedAt));
                w.key("width");
                w.int64(c.width);
                w.key("height");
                w.int64(c.height);
                w.key("mime");
                w.string("image/jpeg");
                w.key("base64");
                w.string(base64(c.data));
            } else if constexpr (std::is_same_v<C, Unavailable>) {
                w.string("unavailable");
                w.key("reason");
                w.string(rawValue(c.reason));
            } else {
                w.string("unchanged");
            }
        },
        content);
    w.endObject();
}

bool operator==(const ComputerVisualSourceWire& a, const ComputerVisualSourceWire& b) {
    return json::equalValue(a.sourceId, b.sourceId) && json::equalValue(a.label, b.label) &&
           a.sequence == b.sequence && a.checkedAt == b.checkedAt && a.content == b.content;
}

}  // namespace qel
