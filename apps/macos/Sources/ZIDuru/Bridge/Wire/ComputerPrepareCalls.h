/*
 * Declares the requests for two kinds of target and one template, Preparation, from which both
 * answers are made. An answer is a variant of Ok and NotOk told apart by the boolean under "ok".
 * The aliases near the end give the template two different tags, so each answer has its own nested
 * types, and these need their own RawValues and Codec lines. The tables in members() hold the keys
 * and limits, and the reason list is a macro shared by the enumeration and its raw texts.
 */
#pragma once
// Preparing a browser or a native application for computer use. Both answer the prepared binding
// (with what a probe of the target found) or a refusal, in two distinct types of the same shape.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_COMPUTER_PREPARE_REASON_CASES(X) \
    X(cancelled, "cancelled")                \
    X(unavailable, "unavailable")            \
    X(busy, "busy")                          \
    X(unsupported, "unsupported")            \
    X(notInstalled, "notInstalled")

namespace qel {

namespace computer_prepare_calls {

// Shared by both requests, so a label accepted for a browser is accepted for an application too.
inline constexpr json::decl::Text kLabel{1, 120};

// Tag is not used in the body; it serves to make the two results different types. Their Ok, NotOk
// and Reason differ as well, so a browser refusal cannot be assigned to an application result by
// mistake.
template <class Tag>
struct Preparation {
    struct Ok {
        struct Probe {
            std::int64_t windows;
            bool tree;
            bool screenshot;
            static constexpr auto members() {
                using namespace json::decl;
                return table(field<&Probe::windows>("windows", bridge_rules::kCount), field<&Probe::tree>("tree"),
                             field<&Probe::screenshot>("screenshot"));
            }
        };
        std::string bindingId;
        std::int64_t revision;
        // An Ok may come without a probe, so test this before reading windows, tree or screenshot.
        // The binding id and revision do not depend on it.
        std::optional<Probe> probe;
        static constexpr auto members() {
            using namespace json::decl;
            // A revision starts at 1, so 0 is not a valid one.
            return table(literal("ok", true), field<&Ok::bindingId>("bindingId", bridge_rules::kIdentifier),
                         field<&Ok::revision>("revision", Int{1, json::kMaxInt}), field<&Ok::probe>("probe"));
        }
    };
    struct NotOk {
        enum class Reason { QEL_COMPUTER_PREPARE_REASON_CASES(QEL_RAW_CASE) };
        Reason reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("ok", false), field<&NotOk::reason>("reason"));
        }
    };
    std::variant<Ok, NotOk> value;
    // This text does not depend on Tag, so both results give the name "Preparation", not the name
    // of their alias.
    static constexpr json::UnionInfo unionInfo() { return {"Preparation", "ok"}; }
};

}  // namespace computer_prepare_calls

struct ComputerPrepareBrowserParams {
    std::string label;
    std::string startUrl;
    std::vector<std::string> allowedOrigins;  // any texts; may repeat
    static constexpr auto members() {
        using namespace json::decl;
        using P = ComputerPrepareBrowserParams;
        return table(field<&P::label>("label", computer_prepare_calls::kLabel),
                     field<&P::startUrl>("startUrl", Text{1, 2048, "^https?://"}),
                     field<&P::allowedOrigins>("allowedOrigins", Items{1, 20}));
    }
};

struct ComputerPrepareApplicationParams {
    std::string label;
    std::string bundleId;
    static constexpr auto members() {
        using namespace json::decl;
        // The same limits as kBundleId in ComputerAppCalls.h, but written out separately, so a
        // change to one does not reach the other.
        return table(field<&ComputerPrepareApplicationParams::label>("label", computer_prepare_calls::kLabel),
                     field<&ComputerPrepareApplicationParams::bundleId>("bundleId", Text{1, 255}));
    }
};

using ComputerPrepareBrowserResult = computer_prepare_calls::Preparation<struct ComputerPrepareBrowserResultTag>;
using ComputerPrepareApplicationResult = computer_prepare_calls::Preparation<struct ComputerPrepareApplicationResultTag>;

}  // namespace qel

// Reason is a separate type under each tag, so each needs its own specialization. Both expand the
// same list and therefore have the same texts.
template <>
struct qel::RawValues<qel::ComputerPrepareBrowserResult::NotOk::Reason> {
    QEL_RAW_MEMBERS(qel::ComputerPrepareBrowserResult::NotOk::Reason, "Reason", QEL_COMPUTER_PREPARE_REASON_CASES)
};
template <>
struct qel::RawValues<qel::ComputerPrepareApplicationResult::NotOk::Reason> {
    QEL_RAW_MEMBERS(qel::ComputerPrepareApplicationResult::NotOk::Reason, "Reason", QEL_COMPUTER_PREPARE_REASON_CASES)
};

extern template struct qel::json::Codec<qel::ComputerPrepareBrowserParams>;
extern template struct qel::json::Codec<qel::ComputerPrepareApplicationParams>;
extern template struct qel::json::Codec<qel::ComputerPrepareBrowserResult>;
extern template struct qel::json::Codec<qel::ComputerPrepareBrowserResult::Ok>;
extern template struct qel::json::Codec<qel::ComputerPrepareBrowserResult::Ok::Probe>;
extern template struct qel::json::Codec<qel::ComputerPrepareBrowserResult::NotOk>;
extern template struct qel::json::Codec<qel::ComputerPrepareApplicationResult>;
extern template struct qel::json::Codec<qel::ComputerPrepareApplicationResult::Ok>;
extern template struct qel::json::Codec<qel::ComputerPrepareApplicationResult::Ok::Probe>;
extern template struct qel::json::Codec<qel::ComputerPrepareApplicationResult::NotOk>;
