#pragma once
// What happens on a relay socket, as the shell reports it to the page: opened, a text message, closed.
// Frames take any socket identifier: the bounds belong to the post that opens the socket.

#include <cstdint>
#include <string>
#include <variant>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

struct SocketFrame {
    struct Open {
        std::string socketId;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Open::socketId>("socketId"), literal("kind", "open"));
        }
    };
    struct Message {
        std::string socketId;
        std::string data;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Message::socketId>("socketId"), literal("kind", "message"),
                         field<&Message::data>("data"));
        }
    };
    struct Close {
        std::string socketId;
        std::int64_t code = 0;
        std::string reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Close::socketId>("socketId"), literal("kind", "close"),
                         field<&Close::code>("code", bridge_rules::kCloseCode), field<&Close::reason>("reason"));
        }
    };
    std::variant<Open, Message, Close> value;
    static constexpr json::UnionInfo unionInfo() { return {"SocketFrame", "kind"}; }
};
extern template struct json::Codec<SocketFrame>;

}  // namespace qel
