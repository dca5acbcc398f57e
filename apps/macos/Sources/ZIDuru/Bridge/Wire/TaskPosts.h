#pragma once
// Parameters of the post that tells the shell which task the page shows.

#include <optional>
#include <string>

#include "Bridge/Wire/BridgeRules.h"

namespace qel {

struct TaskShownPost {
    std::optional<std::string> taskId;  // none: no task shown
    static constexpr auto members() {
        using namespace json::decl;
        return table(nullable<&TaskShownPost::taskId>("taskId", bridge_rules::kIdentifier));
    }
};
extern template struct json::Codec<TaskShownPost>;

}  // namespace qel
