#pragma once
// The agent service's pending notices about its automations (a result delivered, attention needed, a
// failure, a pause), read strictly: unknown members refused, every rule with its own text, one bad
// notice fails the whole list. Only read, never written by the service's side of this code; the
// encoder exists for the wire tools.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/json/Record.h"

namespace qel {

struct AutomationNotice {
    enum class Kind { delivered, needsAttention, failed, paused };
    static constexpr std::int64_t maxPending = 50;

    std::string id;
    Kind kind{};
    std::string automationId;  // notifications of one automation are grouped by it
    std::string automationName;
    std::optional<std::string> taskId;
    std::optional<std::string> summary;
    std::optional<std::int64_t> declined;  // the attention notification's wording follows it
    std::string createdAt;                 // as the service wrote it, never parsed

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&AutomationNotice::id>("id", bridge_rules::kIdentifier),
                     field<&AutomationNotice::kind>("kind"),
                     field<&AutomationNotice::automationId>("automationId", bridge_rules::kIdentifier),
                     field<&AutomationNotice::automationName>("automationName", Text{1, 120}),
                     field<&AutomationNotice::taskId>("taskId", bridge_rules::kIdentifier),
                     field<&AutomationNotice::summary>("summary", Text{0, 500}),
                     field<&AutomationNotice::declined>("declined", Int{0, json::kMaxInt}),
                     field<&AutomationNotice::createdAt>("createdAt"));
    }
};
extern template struct json::Codec<AutomationNotice>;

struct AutomationNoticesResponse {
    std::vector<AutomationNotice> notices;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&AutomationNoticesResponse::notices>("notices", Items{0, AutomationNotice::maxPending}));
    }
};
extern template struct json::Codec<AutomationNoticesResponse>;

}  // namespace qel

template <>
struct qel::RawValues<qel::AutomationNotice::Kind> {
    using E = qel::AutomationNotice::Kind;
    static constexpr std::string_view name = "Kind";
    static constexpr auto entries = std::to_array<RawEntry<E>>(
        {{E::delivered, "delivered"}, {E::needsAttention, "needsAttention"}, {E::failed, "failed"}, {E::paused, "paused"}});
};
