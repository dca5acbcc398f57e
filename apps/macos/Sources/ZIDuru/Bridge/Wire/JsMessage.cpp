/*
 * Turns the page's JSON into a typed call or post, and back. Both `read` overloads and
 * `decodeJson` end in `decodeMessage`, which picks the branch by type, finds the method's case and
 * lets the catalogue decode the parameters for that case. Errors travel as exceptions inside;
 * `read` turns them into a Failure, while `decodeJson` lets them through.
 */
#include "Bridge/Wire/JsMessage.h"

#include <array>

namespace qel {

namespace {

constexpr std::array<std::string_view, 1> kDiscriminator{"type"};
// The full key set for each kind of message. As "id" is missing from the post's list, a post that
// carries one is refused as having an undeclared member.
constexpr std::array<std::string_view, 4> kCallKeys{"type", "id", "method", "params"};
constexpr std::array<std::string_view, 3> kPostKeys{"type", "method", "params"};

std::string readMethod(const json::Keyed& c) {
    return json::readString(c.require("method"), json::Path(c.path(), "method"));
}

// Case selects which catalogue is searched, so the same text can be known as a call and unknown as
// a post.
template <class Case>
Case lookUp(const json::Keyed& c, const std::string& method) {
    auto found = bridge_catalogue::caseOf<Case>(method);
    if (!found) throw c.corrupted("method", "Unknown method " + json::echoed(method) + ".");
    return *found;
}

template <class Case>
bridge_catalogue::Union<Case> readParams(const json::Keyed& c, Case kind) {
    // The member is required for every method; one that takes no parameters still has to send an
    // empty object.
    const json::Value params = c.require("params");
    return bridge_catalogue::decodeRecord(kind, params, json::Path(c.path(), "params"));
}

// The decoder proper; `id` is set as soon as a call's identifier has been read.
JsMessage decodeMessage(json::Value v, const json::Path& path, std::optional<std::int64_t>& id) {
    // This first opening serves only to read the type. The allowed keys depend on it, so the same
    // value is opened again below with the strict list.
    const json::Keyed envelope = json::Keyed::open(v, path, kDiscriminator);
    const std::string type = json::readString(envelope.require("type"), json::Path(path, "type"));
    if (type == "call") {
        const json::Keyed c = BridgeCoding::keyed(v, path, kCallKeys);
        const std::int64_t callId = c.integer("id", 1, json::kMaxInt);
        // Set before the method and parameters are judged, since either may throw. With id 7 and
        // an unknown method, the caller still gets 7; with id 0 the range check throws first and
        // the caller's id stays empty.
        id = callId;
        const NativeCallCase kind = lookUp<NativeCallCase>(c, readMethod(c));
        return JsMessage{JsMessage::Call{callId, readParams(c, kind)}};
    }
    if (type == "post") {
        const json::Keyed c = BridgeCoding::keyed(v, path, kPostKeys);
        const NativePostCase kind = lookUp<NativePostCase>(c, readMethod(c));
        return JsMessage{JsMessage::Post{readParams(c, kind)}};
    }
    throw envelope.corrupted("type", "Unknown message type.");
}

}  // namespace

JsMessage::Read JsMessage::read(json::Value v, const json::Path& path) {
    // Declared outside the try block so that its value outlives the exception. It stays empty for
    // a failed post.
    std::optional<std::int64_t> id;
    try {
        return decodeMessage(v, path, id);
    } catch (json::DecodingError& e) {
        return Failure{std::move(e), id};
    }
}

JsMessage::Read JsMessage::read(std::string_view text) {
    try {
        // The parser stays alive until the nested read has finished with the root value it
        // produced.
        json::PooledParser parser;
        const json::Value root = parser->parse(text);
        return read(root, json::Path());
    } catch (json::DecodingError& e) {
        // The nested read handles its own decoding errors, so what arrives here is chiefly text
        // that did not parse, where no id can be known.
        return Failure{std::move(e), std::nullopt};
    }
}

JsMessage JsMessage::decodeJson(json::Value v, const json::Path& path) {
    std::optional<std::int64_t> id;
    return decodeMessage(v, path, id);
}

void JsMessage::encodeJson(json::Writer& w) const {
    w.beginObject();
    if (const auto* call = std::get_if<Call>(&value)) {
        w.key("type");
        w.string("call");
        w.key("id");
        w.int64(call->id);
        w.key("method");
        w.string(call->call.name());
        w.key("params");
        bridge_catalogue::encodeRecord(call->call, w);
    } else {
        // Post is the only other alternative, so a plain get is enough here.
        const auto& post = std::get<Post>(value);
        w.key("type");
        w.string("post");
        w.key("method");
        w.string(post.post.name());
        w.key("params");
        bridge_catalogue::encodeRecord(post.post, w);
    }
    w.endObject();
}

template struct json::Codec<JsMessage>;

}  // namespace qel
