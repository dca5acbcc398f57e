#pragma once
// What the computer-wire tests share: a status request the replies and frames answer, and long texts.

#include <cstddef>
#include <string>

#include "Computer/Wire/ExecutionEnvelope.h"
#include "platform/json/Record.h"

namespace qel::wire_test {

inline const std::string kStatusRequest =
    R"({"requestId":"req-1","hostId":"host-a","hostGeneration":3,"serviceEpoch":"epoch-1","envelope":{)"
    R"("taskId":"task-1","runId":"run-1","executionId":"","toolCallId":"","operationId":"op-1","unattended":false,)"
    R"("foregroundAllowed":false,"deadlineAt":"soon"},"op":{"kind":"status","actionIds":[]}})";

inline HostRequestWire statusRequest() { return json::decode<HostRequestWire>(kStatusRequest); }

// `piece` written `n` times.
inline std::string repeated(const std::string& piece, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

}  // namespace qel::wire_test
