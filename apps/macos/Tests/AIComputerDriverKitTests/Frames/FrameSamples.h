/*
 * Builds the driver records that the frame tests encode, write and read back. Small samples have
 * fixed fields and take an id, so that a test can tell them apart in a stream. The two sized
 * builders first encode a record with an empty text field, measure it, and then pad that field
 * until the encoded body has the requested length.
 */
#pragma once
// Records and bodies the frame tests send.

#include <cstdint>
#include <string>

#include "Protocol/DriverEnvelopes.h"

namespace qel::testing {

inline DriverHello sampleHello() {
    return DriverHello{driverProtocolVersion, 3, "com.example.qel",
                       {{"accessibility", true, std::nullopt}, {"windowEvents", false, "missing private symbols"}}};
}

inline DriverOutgoing readyEvent() { return DriverOutgoing::event(DriverEvent::ready(sampleHello())); }

inline DriverOutgoing ackResponse(std::int64_t id) {
    return DriverOutgoing::response(DriverResponseFrame(id, DriverResult::cancel(DriverAck{true})));
}

inline DriverOutgoing failureResponse(std::int64_t id) {
    return DriverOutgoing::response(
        DriverResponseFrame(id, DriverFailure(DriverRefusalCode::targetGone, std::nullopt, false)));
}

inline DriverRequestFrame performRequest(std::int64_t id, std::string text) {
    return DriverRequestFrame{id, DriverRequest::perform(DriverPerformRequest{
                                      {501, 82}, DriverPrimitive::text(std::move(text)), {DriverRoute::text}, 1500, false})};
}

// A capture response whose body is exactly `bodySize` bytes (large enough for the record around it).
inline DriverOutgoing captureResponseOfBodySize(std::size_t bodySize, std::int64_t id = 1) {
    DriverCaptureResult capture{"", 640, 480, 2};
    DriverOutgoing out = DriverOutgoing::response(DriverResponseFrame(id, DriverResult::capture(capture)));
    // The size is measured with the caller's id, so its digits are already counted. Each 'A' then
    // adds one byte, because JSON does not escape it.
    const std::size_t empty = DriverCoding::encode(out).size();
    capture.jpegBase64.assign(bodySize - empty, 'A');
    return DriverOutgoing::response(DriverResponseFrame(id, DriverResult::capture(std::move(capture))));
}

// A perform request whose body is exactly `bodySize` bytes.
inline DriverRequestFrame performRequestOfBodySize(std::size_t bodySize) {
    // The requested size must be at least that of the empty record, since the unsigned subtraction
    // below would otherwise wrap to a huge length.
    const std::size_t empty = DriverCoding::encode(performRequest(1, "")).size();
    return performRequest(1, std::string(bodySize - empty, 'x'));
}

}  // namespace qel::testing
