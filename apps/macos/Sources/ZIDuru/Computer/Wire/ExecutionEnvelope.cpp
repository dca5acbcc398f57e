/*
 * Builds execution envelopes, reads their deadline back and hashes request identities. The
 * deadline is held as wire text: the constructor formats an instant into it, and deadline() parses
 * that text again on each call. The hash takes in the same four members as the identity's table,
 * so it stays in step with equality.
 */
#include "Computer/Wire/ExecutionEnvelope.h"

#include "Computer/Wire/ComputerWireCoding.h"

namespace qel {

ExecutionEnvelopeWire::ExecutionEnvelopeWire(std::string taskId_, std::string runId_, std::string executionId_,
                                             std::string toolCallId_, std::string operationId_,
                                             std::optional<ComputerGrantRefWire> grantRef_, bool unattended_,
                                             bool foregroundAllowed_, time::Instant deadlineAt_)
    : taskId(std::move(taskId_)),
      runId(std::move(runId_)),
      executionId(std::move(executionId_)),
      toolCallId(std::move(toolCallId_)),
      operationId(std::move(operationId_)),
      grantRef(std::move(grantRef_)),
      unattended(unattended_),
      foregroundAllowed(foregroundAllowed_),
      deadlineAt(ComputerWireCoding::timestamp(deadlineAt_)) {}

std::optional<time::Instant> ExecutionEnvelopeWire::deadline() const { return BridgeCoding::parseDateTime(deadlineAt); }

// The codecs of the records declared in the header, built here once.
template struct json::Codec<HostIdentityWire>;
template struct json::Codec<ExecutionEnvelopeWire>;
template struct json::Codec<HostRequestWire>;

}  // namespace qel

std::size_t std::hash<qel::HostIdentityWire>::operator()(const qel::HostIdentityWire& identity) const noexcept {
    // Canonically equivalent identities are equal, so they hash alike.
    std::size_t h = 0;
    // The shifts of the running hash make the order of the parts count; a plain XOR would cancel
    // two equal identifiers.
    const auto mix = [&h](std::size_t part) { h ^= part + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    // An accented letter written as one scalar or as letter plus combining mark has one NFC form,
    // so both spellings hash alike.
    mix(std::hash<std::string>{}(qel::canonicalIdentifier(identity.requestId)));
    mix(std::hash<std::string>{}(qel::canonicalIdentifier(identity.hostId)));
    mix(std::hash<std::int64_t>{}(identity.hostGeneration));
    mix(std::hash<std::string>{}(qel::canonicalIdentifier(identity.serviceEpoch)));
    return h;
}
