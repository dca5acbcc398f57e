#pragma once
// The computer frames of the control stream. The service sends "computer.request" (one host request)
// and "computer.cancel" (a run or one operation of it); the host sends "computer.hello",
// "computer.reply" and "computer.progress", each written as canonical wire text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Computer/Wire/CapabilityProfiles.h"
#include "Computer/Wire/ComputerEnums.h"
#include "Computer/Wire/ComputerWireCoding.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "Computer/Wire/ExecutionEnvelope.h"
#include "Computer/Wire/HostReply.h"
#include "Computer/Wire/Progress.h"
#include "platform/json/Record.h"

namespace qel {

struct ComputerCancelWire {
    std::string runId;
    std::optional<std::string> operationId;  // none: the whole run
    ComputerCancelReason reason = ComputerCancelReason::stopped;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ComputerCancelWire::runId>("runId", ComputerWireKind::identifier),
                     field<&ComputerCancelWire::operationId>("operationId", ComputerWireKind::operationIdentifier),
                     field<&ComputerCancelWire::reason>("reason"));
    }
};
extern template struct json::Codec<ComputerCancelWire>;

namespace ComputerServiceFrames {

// {"type":"computer.request","request":{...}}
struct Request {
    HostRequestWire request;

    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("type", "computer.request"), field<&Request::request>("request"));
    }
};

// {"type":"computer.cancel","runId":...,"operationId":...,"reason":...}: the cancel stands in the frame.
struct Cancel {
    ComputerCancelWire cancel;

    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("type", "computer.cancel"), inlined<&Cancel::cancel>());
    }
};

}  // namespace ComputerServiceFrames
extern template struct json::Codec<ComputerServiceFrames::Cancel>;
extern template struct json::Codec<ComputerServiceFrames::Request>;

// Who the host is and what it can do. Written only.
struct ComputerHelloWire {
    std::int64_t protocolVersion = ComputerWireLimits::protocolVersion;
    std::string hostId;
    std::int64_t hostGeneration = 1;
    bool lockHeld = false;
    std::vector<CapabilityProfileWire> profiles;
    std::vector<std::string> unsettled;

    // Sets the protocol version; a generation below 1 becomes 1; keeps the first 4 profiles and the first
    // 100 unsettled action identifiers.
    ComputerHelloWire(std::string hostId, std::int64_t hostGeneration, bool lockHeld,
                      std::vector<CapabilityProfileWire> profiles, std::vector<std::string> unsettled);

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ComputerHelloWire::protocolVersion>("protocol"),
                     field<&ComputerHelloWire::hostId>("hostId"),
                     field<&ComputerHelloWire::hostGeneration>("hostGeneration"),
                     field<&ComputerHelloWire::lockHeld>("lockHeld"),
                     field<&ComputerHelloWire::profiles>("profiles"),
                     field<&ComputerHelloWire::unsettled>("unsettled"));
    }
};
// Written only: its encoder and equality are built once; it has no decoder.
extern template void json::Codec<ComputerHelloWire>::encode(const ComputerHelloWire&, json::Writer&);
extern template bool json::Codec<ComputerHelloWire>::equal(const ComputerHelloWire&, const ComputerHelloWire&);

// The writers of the host's frames: compact JSON, keys sorted at every depth, "/" bare. They fail only
// with the writer's json::EncodingError (a number JSON cannot hold).
namespace ComputerFrames {

std::string hello(const ComputerHelloWire& host);
std::string reply(const HostReplyWire& reply);
std::string progress(const ComputerProgressWire& progress);

}  // namespace ComputerFrames

}  // namespace qel
