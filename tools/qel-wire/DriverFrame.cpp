// qel-wire driver-frame request|outgoing: reads one frame of the driver's streams from stdin and
// prints one line: the decode line of the body (a DriverRequestFrame or a DriverOutgoing, written back
// as the driver's coding writes it), or a failure line for the stream itself:
//   {"ok":false,"kind":"frameLength","length":0,"message":"..."}   the prefix; no body is read
//   {"ok":false,"kind":"truncated","message":"..."}                 the input ends before the frame does
//   {"ok":false,"kind":"trailingBytes","message":"..."}             bytes follow the frame
//   {"ok":false,"kind":"readError","message":"..."}
// Exit status 0 for any of these lines, 2 for a bad command line.

#include "DriverFrame.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "Frames/FrameDecoder.h"
#include "Frames/FrameFormat.h"
#include "Frames/FrameIO.h"
#include "Frames/FrameReader.h"
#include "Protocol/DriverEnvelopes.h"
#include "platform/json/Outcome.h"
#include "platform/json/Writer.h"

namespace qelwire {

namespace {

std::string streamFailure(std::string_view kind, std::string_view message, const std::uint32_t* length = nullptr) {
    qel::json::Writer w;
    w.beginObject();
    w.key("ok");
    w.boolean(false);
    w.key("kind");
    w.string(kind);
    if (length != nullptr) {
        w.key("length");
        w.int64(*length);
    }
    w.key("message");
    w.string(message);
    w.endObject();
    return w.take();
}

template <class T>
std::string decodeLine(std::string_view body) {
    try {
        return qel::json::successLine(qel::DriverCoding::encode(qel::DriverCoding::decode<T>(body)));
    } catch (const qel::json::DecodingError& e) {
        return qel::json::failureLine(e);
    } catch (const qel::json::EncodingError& e) {
        return qel::json::encodingFailureLine(e);
    }
}

std::string endLine(const qel::FrameReader::End& end) {
    using Why = qel::FrameReader::End::Why;
    switch (end.why) {
    case Why::badLength: {
        const std::string message = "The frame length " + std::to_string(end.length) + " is outside 1 to " +
                                    std::to_string(qel::FrameFormat::maxBodyLength) + "; no body was read.";
        return streamFailure("frameLength", message, &end.length);
    }
    case Why::readError:
        return streamFailure("readError", std::error_code(end.error, std::generic_category()).message());
    case Why::outOfMemory: {
        const std::string message = "The frame of " + std::to_string(end.length) + " bytes could not be stored.";
        return streamFailure("outOfMemory", message, &end.length);
    }
    case Why::input:
    case Why::truncated:
    case Why::badBody: break;
    }
    return streamFailure("truncated", "The input ends before the frame does.");
}

}  // namespace

int runDriverFrame(int argc, char** argv) {
    const std::string side = argc == 3 ? argv[2] : "";
    if (side != "request" && side != "outgoing") {
        std::cerr << "usage: qel-wire driver-frame request|outgoing < frame\n";
        return 2;
    }
    qel::DescriptorFrameIO in(STDIN_FILENO);
    qel::FrameReader reader(in);
    const auto body = reader.nextBody();
    if (!body) {
        std::cout << endLine(*reader.end()) << "\n";
        return 0;
    }
    // The body stays valid until the reader is asked for more, and atEndOfInput only reads when
    // nothing is buffered: keep a copy.
    const std::string frameBody(*body);
    if (!reader.atEndOfInput()) {
        std::cout << streamFailure("trailingBytes", "Bytes follow the frame.") << "\n";
        return 0;
    }
    std::cout << (side == "request" ? decodeLine<qel::DriverRequestFrame>(frameBody)
                                    : decodeLine<qel::DriverOutgoing>(frameBody))
              << "\n";
    return 0;
}

}  // namespace qelwire
