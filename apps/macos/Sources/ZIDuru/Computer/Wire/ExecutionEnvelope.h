#pragma once
// One computer-use request as the agent service sends it: its identity (request, host, host generation,
// service epoch; flat in the request object), the execution envelope it runs under, and its operation.
//
// Requests are only read by the host. The encoders write the object a request was read from, so that a
// decoded request can be shown again as canonical text (qel-wire frame).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "Computer/Wire/HostOperations.h"
#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

struct HostIdentityWire {
    std::string requestId;
    std::string hostId;
    std::int64_t hostGeneration = 0;
    std::string serviceEpoch;

    // The four members stand flat in the request and the reply objects.
    static constexpr auto members() {
        using namespace json::decl;
        using I = HostIdentityWire;
        return table(field<&I::requestId>("requestId", ComputerWireKind::identifier),
                     field<&I::hostId>("hostId", ComputerWireKind::identifier),
                     field<&I::hostGeneration>("hostGeneration", Int{1, json::kMaxInt}),
                     field<&I::serviceEpoch>("serviceEpoch", ComputerWireKind::identifier));
    }
};
extern template struct json::Codec<HostIdentityWire>;

struct ExecutionEnvelopeWire {
    std::string taskId;
    std::string runId;
    std::string executionId;
    std::string toolCallId;
    std::string operationId;
    std::optional<ComputerGrantRefWire> grantRef;
    bool unattended = false;
    bool foregroundAllowed = false;
    std::string deadlineAt;  // kept as received; not checked as a date-time when read

    ExecutionEnvelopeWire() = default;
    // Stores the wire timestamp of `deadlineAt`; checks no bound.
    ExecutionEnvelopeWire(std::string taskId, std::string runId, std::string executionId, std::string toolCallId,
                          std::string operationId, std::optional<ComputerGrantRefWire> grantRef, bool unattended,
                          bool foregroundAllowed, time::Instant deadlineAt);

    // The deadline, or none when `deadlineAt` is not an ISO 8601 date-time.
    std::optional<time::Instant> deadline() const;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ExecutionEnvelopeWire::taskId>("taskId", ComputerWireKind::identifier),
                     field<&ExecutionEnvelopeWire::runId>("runId", ComputerWireKind::identifier),
                     field<&ExecutionEnvelopeWire::executionId>("executionId", Text{0, 256}),
                     field<&ExecutionEnvelopeWire::toolCallId>("toolCallId", Text{0, 256}),
                     field<&ExecutionEnvelopeWire::operationId>("operationId", ComputerWireKind::operationIdentifier),
                     field<&ExecutionEnvelopeWire::grantRef>("grantRef"),
                     field<&ExecutionEnvelopeWire::unattended>("unattended"),
                     field<&ExecutionEnvelopeWire::foregroundAllowed>("foregroundAllowed"),
                     field<&ExecutionEnvelopeWire::deadlineAt>("deadlineAt"));
    }
};
extern template struct json::Codec<ExecutionEnvelopeWire>;

struct HostRequestWire {
    HostIdentityWire identity;
    ExecutionEnvelopeWire envelope;
    HostOperationWire op;

    const std::string& requestId() const { return identity.requestId; }

    static constexpr auto members() {
        using namespace json::decl;
        return table(inlined<&HostRequestWire::identity>(), field<&HostRequestWire::envelope>("envelope"),
                     field<&HostRequestWire::op>("op"));
    }
};
extern template struct json::Codec<HostRequestWire>;

}  // namespace qel

// Canonically equivalent identities are equal (their table compares texts so), and hash alike.
template <>
struct std::hash<qel::HostIdentityWire> {
    std::size_t operator()(const qel::HostIdentityWire& identity) const noexcept;
};
