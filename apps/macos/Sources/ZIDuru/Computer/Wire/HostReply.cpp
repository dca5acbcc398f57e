/*
 * Builds both kinds of reply by copying the request's identity and wrapping either a value or a
 * ComputerErrorWire in the outcome; the alternative held there decides whether "ok" is written
 * true or false.
 */
#include "Computer/Wire/HostReply.h"

namespace qel {

HostReplyWire HostReplyWire::ok(const HostRequestWire& request, HostReplyValueWire value) {
    return HostReplyWire{request.identity, Outcome{Outcome::Ok{std::move(value)}}};
}

HostReplyWire HostReplyWire::failed(const HostRequestWire& request, ComputerErrorCode code, std::string_view message,
                                    std::optional<ComputerRefusalReason> reason) {
    // The error is built in place from code, message and reason, so a failed reply carries no
    // value.
    return HostReplyWire{request.identity, Outcome{Outcome::Failed{ComputerErrorWire(code, message, reason)}}};
}

// The codecs of the records declared in the header, built here once.
template void json::Codec<HostReplyValueWire>::encode(const HostReplyValueWire&, json::Writer&);
template bool json::Codec<HostReplyValueWire>::equal(const HostReplyValueWire&, const HostReplyValueWire&);
template void json::Codec<HostReplyWire>::encode(const HostReplyWire&, json::Writer&);
template bool json::Codec<HostReplyWire>::equal(const HostReplyWire&, const HostReplyWire&);

}  // namespace qel
