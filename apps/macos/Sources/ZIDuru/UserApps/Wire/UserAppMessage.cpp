#include "UserApps/Wire/UserAppMessage.h"

#include <array>

#include "Bridge/Wire/CatalogueDefinitions.h"
#include "platform/json/Keyed.h"

QEL_CATALOGUE_INSTANTIATE(qel::UserAppCallCase)
QEL_CATALOGUE_INSTANTIATE(qel::UserAppPostCase)

namespace qel {

template struct json::Codec<UserAppMessage>;

namespace {

constexpr std::array<std::string_view, 3> kKeys{"type", "method", "params"};

// The params of the row `method` names in the table of `Case`, or "Unknown method".
template <class Case>
bridge_catalogue::Union<Case> read(const json::Keyed& c, const std::string& method) {
    const auto kind = bridge_catalogue::caseOf<Case>(method);
    if (!kind) throw c.corrupted("method", "Unknown method " + json::echoed(method) + ".");
    const json::Value v = c.require("params");
    return bridge_catalogue::decodeRecord(*kind, v, json::Path(c.path(), "params"));
}

}  // namespace

UserAppMessage UserAppMessage::decodeJson(json::Value v, const json::Path& path) {
    const json::Keyed c = json::Keyed::strict(v, path, kKeys);
    const std::string method = c.string("method");
    const std::string type = c.string("type");
    if (type == "call") return {read<UserAppCallCase>(c, method)};
    if (type == "post") return {read<UserAppPostCase>(c, method)};
    throw c.corrupted("type", "Unknown message type.");
}

void UserAppMessage::encodeJson(json::Writer& w) const {
    w.beginObject();
    w.key("type");
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            w.string(std::is_same_v<K, UserAppCall> ? "call" : "post");
            w.key("method");
            w.string(kind.name());
            w.key("params");
            bridge_catalogue::encodeRecord(kind, w);
        },
        value);
    w.endObject();
}

}  // namespace qel
