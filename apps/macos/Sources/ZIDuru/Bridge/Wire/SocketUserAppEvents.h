#pragma once
// A batch of relay-socket frames for the page, and whether one user app is open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "Bridge/Wire/SocketFrame.h"

namespace qel::bridge_rules {
// A user app's identifier: only the pattern bounds it.
inline constexpr Text kUserAppId{0, json::kMaxInt, "^app-[a-z0-9]{10}$"};
}  // namespace qel::bridge_rules

namespace qel {

struct SocketFramesEvent {
    std::vector<SocketFrame> frames;  // at least one
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SocketFramesEvent::frames>("frames", Items{1, json::kMaxInt}));
    }
};

struct UserAppStateEvent {
    std::string appId;
    bool open = false;
    std::optional<std::int64_t> version;  // null: no version known
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&UserAppStateEvent::appId>("appId", bridge_rules::kUserAppId),
                     field<&UserAppStateEvent::open>("open"),
                     nullable<&UserAppStateEvent::version>("version", Int{1, json::kMaxInt}));
    }
};

}  // namespace qel

extern template struct qel::json::Codec<qel::SocketFramesEvent>;
extern template struct qel::json::Codec<qel::UserAppStateEvent>;
