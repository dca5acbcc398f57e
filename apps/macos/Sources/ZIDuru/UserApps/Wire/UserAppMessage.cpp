#include "UserApps/Wire/UserAppMessage.h"

#include <array>

#include "platform/json/Keyed.h"

namespace qel {

template struct json::Codec<UserAppMessage>;

namespace {

constexpr std::array<std::string_view, 3> kKeys{"type", "method", "params"};

template <class Params>
Params params(const json::Keyed& c) {
    const json::Value v = c.require("params");
    const json::Path at(c.path(), "params");
    return json::decodeValue<Params>(v, at);
}

}  // namespace

std::string_view UserAppCall::name() const {
    static constexpr std::array<std::string_view, 4> names{"clipboard.write", "link.open", "files.pick", "files.save"};
    return names[value.index()];
}

std::string_view UserAppPost::name() const {
    static constexpr std::array<std::string_view, 3> names{"app.error", "window.dragRegions", "app.ready"};
    return names[value.index()];
}

UserAppMessage UserAppMessage::decodeJson(json::Value v, const json::Path& path) {
    const json::Keyed c = json::Keyed::strict(v, path, kKeys);
    const std::string method = c.string("method");
    const std::string type = c.string("type");
    auto unknownMethod = [&] { return c.corrupted("method", "Unknown method " + json::echoed(method) + "."); };
    if (type == "call") {
        if (method == "clipboard.write") return {UserAppCall{params<UserAppClipboardWriteParams>(c)}};
        if (method == "link.open") return {UserAppCall{params<UserAppLinkOpenParams>(c)}};
        if (method == "files.pick") return {UserAppCall{params<UserAppFilesPickParams>(c)}};
        if (method == "files.save") return {UserAppCall{params<UserAppFilesSaveParams>(c)}};
        throw unknownMethod();
    }
    if (type == "post") {
        if (method == "app.ready") return {UserAppPost{params<NativeEmpty>(c)}};
        if (method == "app.error") return {UserAppPost{params<UserAppAppErrorPost>(c)}};
        if (method == "window.dragRegions") return {UserAppPost{params<UserAppWindowDragRegionsPost>(c)}};
        throw unknownMethod();
    }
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
            std::visit([&](const auto& p) { json::encodeValue(p, w); }, kind.value);
        },
        value);
    w.endObject();
}

}  // namespace qel
