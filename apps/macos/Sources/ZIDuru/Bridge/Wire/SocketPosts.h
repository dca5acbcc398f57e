#pragma once
// Parameters of the posts that open, feed and close a relay socket to the agent service's stream.

#include <cstdint>
#include <string>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

// Only the control stream can be opened through the bridge.
struct SocketOpenPost {
    std::string socketId;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SocketOpenPost::socketId>("socketId", bridge_rules::kSocketId),
                     literal("path", "/v1/stream"));
    }
};
extern template struct json::Codec<SocketOpenPost>;

struct SocketSendPost {
    std::string socketId;
    std::string data;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SocketSendPost::socketId>("socketId", bridge_rules::kSocketId),
                     field<&SocketSendPost::data>("data"));
    }
};
extern template struct json::Codec<SocketSendPost>;

// The reason is counted in characters, not in the bytes a WebSocket close frame counts.
struct SocketClosePost {
    std::string socketId;
    std::int64_t code = 0;
    std::string reason;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SocketClosePost::socketId>("socketId", bridge_rules::kSocketId),
                     field<&SocketClosePost::code>("code", bridge_rules::kCloseCode),
                     field<&SocketClosePost::reason>("reason", Text{0, 123}));
    }
};
extern template struct json::Codec<SocketClosePost>;

}  // namespace qel
