/*
 * Turns a request into framed bytes: the record is serialised to a body, the body's size is
 * checked, and only then is the frame built, so a failure comes back with empty bytes. The short
 * overload passes the format's own maximum as the limit.
 */
#include "Computer/Native/DriverFrameCodec.h"

#include "platform/json/DecodingError.h"

namespace qel::DriverFrameCodec {

Encoded encode(const DriverRequestFrame& frame) { return encode(frame, maxFrameBytes); }

Encoded encode(const DriverRequestFrame& frame, std::uint64_t maxBodyBytes) {
    std::string body;
    try {
        body = DriverCoding::encode(frame);
    } catch (const json::EncodingError& error) {
        return {{}, FrameWriteFailure{FrameWriteFailure::Kind::unencodable, error.what(), 0}};
    }
    // A caller's limit can lower the format's maximum but not raise it; a body exactly at the
    // limit passes.
    if (body.size() > maxBodyBytes || body.size() > maxFrameBytes) {
        return {{},
                FrameWriteFailure{FrameWriteFailure::Kind::tooLarge,
                                  "The request body has " + std::to_string(body.size()) + " bytes; at most " +
                                      std::to_string(maxBodyBytes) + " fit in a frame.",
                                  0}};
    }
    return {FrameFormat::frame(body), std::nullopt};
}

}  // namespace qel::DriverFrameCodec
