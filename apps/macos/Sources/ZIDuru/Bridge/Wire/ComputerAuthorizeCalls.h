/*
 * Declares the records of two calls as plain fields plus a constexpr members() table of keys and
 * limits. The automation answer is a variant whose alternatives carry the same key, "approved",
 * with opposite literals, and unionInfo() names that key as the one that tells them apart. The
 * refusal reasons come from one macro list that feeds both the enumeration and its RawValues,
 * which keeps the two in step.
 */
#pragma once
// Opening a binding's browser profile, and authorizing an automation for computer use at the
// revision the page expects; the answer is a grant or a refusal.

#include <cstdint>
#include <string>
#include <variant>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_AUTHORIZE_NOT_APPROVED_REASON_CASES(X) \
    X(cancelled, "cancelled")                      \
    X(changed, "changed")                          \
    X(notQualified, "notQualified")                \
    X(unavailable, "unavailable")                  \
    X(busy, "busy")

namespace qel {

struct ComputerOpenProfileParams {
    std::string bindingId;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ComputerOpenProfileParams::bindingId>("bindingId", bridge_rules::kIdentifier));
    }
};

struct ComputerAuthorizeAutomationParams {
    std::string automationId;
    // Starts at 0, below the accepted range of 1 to json::kMaxInt, so a caller has to put a real
    // revision here.
    std::int64_t expectedRevision = 0;
    static constexpr auto members() {
        using namespace json::decl;
        using P = ComputerAuthorizeAutomationParams;
        return table(field<&P::automationId>("automationId", bridge_rules::kIdentifier),
                     field<&P::expectedRevision>("expectedRevision", Int{1, json::kMaxInt}));
    }
};

struct ComputerAuthorizeAutomationResult {
    struct Approved {
        std::string grantId;
        std::int64_t version;
        static constexpr auto members() {
            using namespace json::decl;
            // The literal has no C++ field behind it: holding this alternative is what says
            // approved, so a flag and the type cannot disagree.
            return table(literal("approved", true), field<&Approved::grantId>("grantId", bridge_rules::kIdentifier),
                         field<&Approved::version>("version", Int{1, json::kMaxInt}));
        }
    };
    struct NotApproved {
        enum class Reason { QEL_AUTHORIZE_NOT_APPROVED_REASON_CASES(QEL_RAW_CASE) };
        Reason reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("approved", false), field<&NotApproved::reason>("reason"));
        }
    };
    std::variant<Approved, NotApproved> value;
    // The key must be the one both alternatives declare as a literal, so renaming it means
    // changing all three places.
    static constexpr json::UnionInfo unionInfo() { return {"ComputerAuthorizeAutomationResult", "approved"}; }
};

}  // namespace qel

// C++ wants this specialization declared before anything instantiates RawValues for Reason, so it
// follows the type directly.
template <>
struct qel::RawValues<qel::ComputerAuthorizeAutomationResult::NotApproved::Reason> {
    QEL_RAW_MEMBERS(qel::ComputerAuthorizeAutomationResult::NotApproved::Reason, "Reason",
                    QEL_AUTHORIZE_NOT_APPROVED_REASON_CASES)
};

extern template struct qel::json::Codec<qel::ComputerOpenProfileParams>;
extern template struct qel::json::Codec<qel::ComputerAuthorizeAutomationParams>;
extern template struct qel::json::Codec<qel::ComputerAuthorizeAutomationResult>;
extern template struct qel::json::Codec<qel::ComputerAuthorizeAutomationResult::Approved>;
extern template struct qel::json::Codec<qel::ComputerAuthorizeAutomationResult::NotApproved>;
