#pragma once
// The protocol's error codes (three retired names are still read), its error record and the grant
// reference under which an execution runs.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerWireLimits.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "Computer/Wire/RefusalReasons.h"

namespace qel {

enum class ComputerErrorCode {
    notQualified,
    targetUnavailable,
    targetChanged,
    staleObservation,
    ambiguous,
    notFound,
    noBackgroundRoute,
    needsPermission,
    needsConsent,
    locked,
    busy,
    targetInUse,
    inputInUse,
    cancelled,
    timeout,
    unsupported,
    engineFailed,
    hostUnavailable,
    modalBlocked,
    disturbed,
};

// Retired code names, no longer raw values, and the codes that replace them.
inline constexpr std::array<std::pair<std::string_view, ComputerErrorCode>, 3> kComputerErrorCodeRetired{{
    {"needsForeground", ComputerErrorCode::noBackgroundRoute},
    {"userTookOver", ComputerErrorCode::targetInUse},
    {"paused", ComputerErrorCode::cancelled},
}};

// A raw value, else a retired name, else nothing.
std::optional<ComputerErrorCode> readComputerErrorCode(std::string_view text);

template <>
struct RawValues<ComputerErrorCode> {
    static constexpr std::string_view name = "ComputerErrorCode";
    using E = ComputerErrorCode;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::notQualified, "notQualified"},
        {E::targetUnavailable, "targetUnavailable"},
        {E::targetChanged, "targetChanged"},
        {E::staleObservation, "staleObservation"},
        {E::ambiguous, "ambiguous"},
        {E::notFound, "notFound"},
        {E::noBackgroundRoute, "noBackgroundRoute"},
        {E::needsPermission, "needsPermission"},
        {E::needsConsent, "needsConsent"},
        {E::locked, "locked"},
        {E::busy, "busy"},
        {E::targetInUse, "targetInUse"},
        {E::inputInUse, "inputInUse"},
        {E::cancelled, "cancelled"},
        {E::timeout, "timeout"},
        {E::unsupported, "unsupported"},
        {E::engineFailed, "engineFailed"},
        {E::hostUnavailable, "hostUnavailable"},
        {E::modalBlocked, "modalBlocked"},
        {E::disturbed, "disturbed"},
    });
    // Reads retired names too; anything else fails with "Unknown computer error code <text>.".
    static ComputerErrorCode decodeJson(json::Value v, const json::Path& path);
};

struct ComputerErrorWire {
    ComputerErrorCode code = ComputerErrorCode::engineFailed;
    std::string message;
    std::optional<ComputerRefusalReason> reason;

    ComputerErrorWire() = default;
    // The message keeps its first 2000 scalars, so a built error always reads back.
    ComputerErrorWire(ComputerErrorCode code, std::string_view message,
                      std::optional<ComputerRefusalReason> reason = std::nullopt);

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerErrorWire;
        return table(field<&W::code>("code"), field<&W::message>("message", Text{0, ComputerWireLimits::maxErrorMessage}),
                     field<&W::reason>("reason"));
    }
};
extern template struct json::Codec<ComputerErrorWire>;

struct ComputerGrantRefWire {
    std::string grantId;
    std::int64_t version = 1;

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerGrantRefWire;
        return table(field<&W::grantId>("grantId", ComputerWireKind::identifier),
                     field<&W::version>("version", Int{1, json::kMaxInt}));
    }
};
extern template struct json::Codec<ComputerGrantRefWire>;

}  // namespace qel
