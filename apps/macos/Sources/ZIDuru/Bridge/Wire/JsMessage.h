#pragma once
// A message from the page: a call {"type":"call","id","method","params"}, answered with the same id, or
// a post {"type":"post","method","params"}, never answered. Decoding judges "type" first, then refuses
// undeclared members, then reads the id (calls), the method (looked up among the calls or the posts
// only) and last the parameters, through the record the method names. The first failure ends it.
//
// A call that fails after its id was read would leave the page waiting forever for an answer, so
// `read` hands that id back with the failure: the shell answers it with an error.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "Bridge/Wire/BridgeCatalogue.h"
#include "platform/json/DecodingError.h"

namespace qel {

struct JsMessage {
    struct Call {
        std::int64_t id = 0;  // at least 1
        NativeCall call;
        friend bool operator==(const Call&, const Call&) = default;
    };
    struct Post {
        NativePost post;
        friend bool operator==(const Post&, const Post&) = default;
    };
    std::variant<Call, Post> value;

    // A failed read: what broke, and the call's id when it had been read.
    struct Failure {
        json::DecodingError error;
        std::optional<std::int64_t> id;
    };
    using Read = std::variant<JsMessage, Failure>;

    // One message as the page sent it (JSON text). Never throws a decoding error.
    static Read read(std::string_view text);
    static Read read(json::Value v, const json::Path& path);

    // The strict decoder (throws json::DecodingError; the id of a failed call is lost here).
    static JsMessage decodeJson(json::Value v, const json::Path& path);
    // Written back as the page writes it: type, id (calls), method, params (re-encoded by their record).
    void encodeJson(json::Writer& w) const;

    friend bool operator==(const JsMessage&, const JsMessage&) = default;
};
extern template struct json::Codec<JsMessage>;

}  // namespace qel
