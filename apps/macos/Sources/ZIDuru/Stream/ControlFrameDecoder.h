#pragma once
// The frames the agent service sends on the control stream, and their decoder. Decoding never throws:
// every text is a frame, ignored (not a frame at all, or a type this side does not handle) or
// malformed (a handled type whose content breaks its format). Bodies are read leniently, except the
// two computer frames, which are read strictly by the computer wire.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Computer/Wire/ComputerFrames.h"
#include "Stream/CapabilityRequest.h"
#include "TaskActivity/Wire/TaskActivitySnapshotWire.h"

namespace qel {

namespace ControlFrames {

struct Status {
    std::int64_t running = 0;
    std::int64_t attention = 0;
    friend bool operator==(const Status&, const Status&) = default;
};
struct TaskActivity {
    TaskActivitySnapshotWire snapshot;
    friend bool operator==(const TaskActivity& a, const TaskActivity& b) { return a.snapshot == b.snapshot; }
};
struct CapabilityRequested {
    CapabilityRequest request;
    friend bool operator==(const CapabilityRequested& a, const CapabilityRequested& b) {
        return a.request == b.request;
    }
};
struct CapabilityRegistered {
    std::string clientId;
    friend bool operator==(const CapabilityRegistered&, const CapabilityRegistered&) = default;
};
struct CapabilityAck {
    std::string requestId;
    bool ok = false;
    std::optional<std::string> error;
    friend bool operator==(const CapabilityAck&, const CapabilityAck&) = default;
};
struct Error {
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
};
struct ComputerRequest {
    HostRequestWire request;
    friend bool operator==(const ComputerRequest& a, const ComputerRequest& b) { return a.request == b.request; }
};
struct ComputerCancel {
    ComputerCancelWire cancel;
    friend bool operator==(const ComputerCancel& a, const ComputerCancel& b) { return a.cancel == b.cancel; }
};
struct Pong {
    friend bool operator==(const Pong&, const Pong&) = default;
};
enum class Invalidated { widgets, automations, taskNotices, addons };

}  // namespace ControlFrames

// One inbound frame; the alternatives in the order status, taskActivity, capabilityRequest,
// capabilityRegistered, capabilityAck, error, computerRequest, computerCancel, pong, and the four
// invalidations (widgetsInvalidated, automationsInvalidated, taskNoticesInvalidated, addonsInvalidated).
struct ControlFrame {
    std::variant<ControlFrames::Status, ControlFrames::TaskActivity, ControlFrames::CapabilityRequested,
                 ControlFrames::CapabilityRegistered, ControlFrames::CapabilityAck, ControlFrames::Error,
                 ControlFrames::ComputerRequest, ControlFrames::ComputerCancel, ControlFrames::Pong,
                 ControlFrames::Invalidated>
        value;
    friend bool operator==(const ControlFrame&, const ControlFrame&) = default;
};

struct ControlFrameDecoding {
    struct Frame {
        ControlFrame frame;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    // Absent type: not a JSON object with a string "type". Else a type not handled here, or an
    // "invalidate" frame without a known scope.
    struct Ignored {
        std::optional<std::string> type;
        friend bool operator==(const Ignored&, const Ignored&) = default;
    };
    struct Malformed {
        std::string type;
        friend bool operator==(const Malformed&, const Malformed&) = default;
    };
    std::variant<Frame, Ignored, Malformed> value;
    friend bool operator==(const ControlFrameDecoding&, const ControlFrameDecoding&) = default;
};

namespace ControlFrameDecoder {

ControlFrameDecoding decode(std::string_view text);

}  // namespace ControlFrameDecoder

}  // namespace qel
