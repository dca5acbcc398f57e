#pragma once
// The frame bodies of the driver conversation. The native engine sends DriverRequestFrame; the driver
// sends DriverOutgoing: the ready event first, then exactly one response per request it can read,
// carrying the request's id (responses may come in any order).
//
//   {"id":7,"request":{"type":"probe","payload":{"target":{"pid":501,"windowId":82}}}}
//   {"kind":"response","response":{"id":7,"result":{"type":"probe","payload":{...}}}}
//   {"kind":"event","event":{"type":"ready","payload":{...DriverHello...}}}
//
// Unions name their case with a discriminator ("type", or "kind" for DriverOutgoing) matched exactly;
// the payload member must be present and not null; other members, a "response" beside an event
// included, are ignored.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Coding/DriverCoding.h"
#include "Protocol/DriverFailure.h"
#include "Protocol/DriverHandshake.h"
#include "Protocol/DriverRequests.h"
#include "Protocol/DriverResults.h"

namespace qel {

// A member name usable as a template argument.
template <std::size_t N>
struct DriverName {
    char text[N]{};
    constexpr DriverName(const char (&s)[N]) { std::copy_n(s, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// One case of an envelope union: the discriminator with the case's name, then the payload member.
template <DriverName Discriminator, DriverName Case, DriverName PayloadKey, class Payload>
struct DriverEnvelopeCase {
    Payload payload;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(literal(Discriminator.view(), Case.view()), member<&DriverEnvelopeCase::payload>(PayloadKey.view()));
    }
};

template <DriverName Case, class Payload>
using DriverTypedCase = DriverEnvelopeCase<"type", Case, "payload", Payload>;

// The eight operations, named alike in a request and in its answer: a case each, with the payload
// types of the side.
template <class Self, class HelloP, class ProbeP, class PrepareP, class ReleaseP, class SnapshotP, class PerformP,
          class CaptureP, class CancelP>
struct DriverOperations {
    using Hello = DriverTypedCase<"hello", HelloP>;
    using Probe = DriverTypedCase<"probe", ProbeP>;
    using Prepare = DriverTypedCase<"prepare", PrepareP>;
    using Release = DriverTypedCase<"release", ReleaseP>;
    using Snapshot = DriverTypedCase<"snapshot", SnapshotP>;
    using Perform = DriverTypedCase<"perform", PerformP>;
    using Capture = DriverTypedCase<"capture", CaptureP>;
    using Cancel = DriverTypedCase<"cancel", CancelP>;

    std::variant<Hello, Probe, Prepare, Release, Snapshot, Perform, Capture, Cancel> value;

    static Self hello(HelloP p) { return of<Hello>(std::move(p)); }
    static Self probe(ProbeP p) { return of<Probe>(std::move(p)); }
    static Self prepare(PrepareP p) { return of<Prepare>(std::move(p)); }
    static Self release(ReleaseP p) { return of<Release>(std::move(p)); }
    static Self snapshot(SnapshotP p) { return of<Snapshot>(std::move(p)); }
    static Self perform(PerformP p) { return of<Perform>(std::move(p)); }
    static Self capture(CaptureP p) { return of<Capture>(std::move(p)); }
    static Self cancel(CancelP p) { return of<Cancel>(std::move(p)); }

private:
    template <class Case, class P>
    static Self of(P payload) {
        Self out;
        out.value = Case{std::move(payload)};
        return out;
    }
};

struct DriverRequest
    : DriverOperations<DriverRequest, DriverHelloRequest, DriverProbeRequest, DriverPrepareRequest, DriverReleaseRequest,
                       DriverSnapshotRequest, DriverPerformRequest, DriverCaptureRequest, DriverCancelRequest> {
    static constexpr json::UnionInfo unionInfo() { return {"DriverRequest", "type"}; }
};

// The answer of a request that succeeded, named like the request. release and cancel share DriverAck.
struct DriverResult : DriverOperations<DriverResult, DriverHello, DriverProbeResult, DriverPrepareResult, DriverAck,
                                       DriverSnapshotResult, DriverPerformResult, DriverCaptureResult, DriverAck> {
    static constexpr json::UnionInfo unionInfo() { return {"DriverResult", "type"}; }
};

// Events carry no id; the only one is the ready event, the driver's first frame.
struct DriverEvent {
    using Ready = DriverTypedCase<"ready", DriverHello>;

    std::variant<Ready> value;

    static DriverEvent ready(DriverHello p) { return {Ready{std::move(p)}}; }

    static constexpr json::UnionInfo unionInfo() { return {"DriverEvent", "type"}; }
};

struct DriverRequestFrame {
    std::int64_t id = 0;  // chosen by the native engine, copied into the response
    DriverRequest request;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverRequestFrame::id>("id"), member<&DriverRequestFrame::request>("request"));
    }
};

// Built with one of its two constructors it holds exactly one of result and failure; reading does not
// enforce that (neither or both read as they stand), and the fields stay writable.
struct DriverResponseFrame {
    std::int64_t id = 0;
    std::optional<DriverResult> result;
    std::optional<DriverFailure> failure;

    DriverResponseFrame() = default;  // the decoder's starting value
    DriverResponseFrame(std::int64_t id, DriverResult result) : id(id), result(std::move(result)) {}
    DriverResponseFrame(std::int64_t id, DriverFailure failure) : id(id), failure(std::move(failure)) {}

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverResponseFrame::id>("id"), member<&DriverResponseFrame::result>("result"),
                     member<&DriverResponseFrame::failure>("failure"));
    }
};

// What the driver writes: a response or an event, under the member named like the case.
struct DriverOutgoing {
    using Response = DriverEnvelopeCase<"kind", "response", "response", DriverResponseFrame>;
    using Event = DriverEnvelopeCase<"kind", "event", "event", DriverEvent>;

    std::variant<Response, Event> value;

    static DriverOutgoing response(DriverResponseFrame p) { return {Response{std::move(p)}}; }
    static DriverOutgoing event(DriverEvent p) { return {Event{std::move(p)}}; }

    static constexpr json::UnionInfo unionInfo() { return {"DriverOutgoing", "kind"}; }
};

}  // namespace qel

namespace qel::DriverCoding {
// Instantiated once, in DriverEnvelopes.cpp.
extern template std::string encode<DriverRequestFrame>(const DriverRequestFrame&);
extern template std::string encode<DriverOutgoing>(const DriverOutgoing&);
extern template DriverRequestFrame decode<DriverRequestFrame>(std::string_view);
extern template DriverOutgoing decode<DriverOutgoing>(std::string_view);
extern template void write<DriverRequestFrame>(const DriverRequestFrame&, json::Writer&);
extern template void write<DriverOutgoing>(const DriverOutgoing&, json::Writer&);
}  // namespace qel::DriverCoding
