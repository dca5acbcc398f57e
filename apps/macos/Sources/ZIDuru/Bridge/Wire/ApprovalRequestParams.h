#pragma once
// Asking the person to approve an MCP server, named by its server identifier: a plain identifier, or
// a name after an optional lower-case prefix and a colon (64 + 1 + 128 characters at the most).

#include <string>

#include "platform/json/Record.h"

namespace qel {

struct ApprovalRequestParams {
    std::string serverId;
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("kind", "mcpServer"),
                     field<&ApprovalRequestParams::serverId>(
                         "serverId", Text{1, 193,
                                          "^(?:[a-zA-Z0-9_-]{1,128}|(?:[a-z0-9](?:[a-z0-9.-]{0,62}[a-z0-9])?:)?"
                                          "[A-Za-z0-9][A-Za-z0-9_-]{0,127})$"}));
    }
};

}  // namespace qel

extern template struct qel::json::Codec<qel::ApprovalRequestParams>;
