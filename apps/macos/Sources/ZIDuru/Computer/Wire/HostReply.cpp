#include "Computer/Wire/HostReply.h"

namespace qel {

HostReplyWire HostReplyWire::ok(const HostRequestWire& request, HostReplyValueWire value) {
    return HostReplyWire{request.identity, Outcome{Outcome::Ok{std::move(value)}}};
}

HostReplyWire HostReplyWire::failed(const HostRequestWire& request, ComputerErrorCode code, std::string_view message,
                                    std::optional<ComputerRefusalReason> reason) {
    return HostReplyWire{request.identity, Outcome{Outcome::Failed{ComputerErrorWire(code, message, reason)}}};
}

}  // namespace qel
