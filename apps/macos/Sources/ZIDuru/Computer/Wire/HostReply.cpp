#include "Computer/Wire/HostReply.h"

namespace qel {

HostReplyValueWire::Unavailable HostReplyValueWire::Unavailable::decodeJson(json::Value v, const json::Path& path) {
    json::Keyed c = json::Keyed::open(v, path, json::keysOf<Unavailable>());
    Unavailable out;
    json::readMembers(c, out);
    return out;
}

void HostReplyValueWire::encodeJson(json::Writer& w) const {
    std::visit([&](const auto& variant) { json::encodeValue(variant, w); }, value);
}

HostReplyWire HostReplyWire::ok(const HostRequestWire& request, HostReplyValueWire value) {
    return HostReplyWire{request.identity, Outcome{Outcome::Ok{std::move(value)}}};
}

HostReplyWire HostReplyWire::failed(const HostRequestWire& request, ComputerErrorCode code, std::string_view message,
                                    std::optional<ComputerRefusalReason> reason) {
    return HostReplyWire{request.identity, Outcome{Outcome::Failed{ComputerErrorWire(code, message, reason)}}};
}

void HostReplyWire::encodeJson(json::Writer& w) const {
    w.beginObject();
    json::writeMembers(identity, w);
    if (const auto* ok = std::get_if<Outcome::Ok>(&outcome.value)) {
        w.key("ok");
        w.boolean(true);
        w.key("value");
        json::encodeValue(ok->value, w);
    } else {
        w.key("ok");
        w.boolean(false);
        w.key("error");
        json::encodeValue(std::get<Outcome::Failed>(outcome.value).error, w);
    }
    w.endObject();
}

}  // namespace qel
