#include "Frames/FrameWriter.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "Frames/FrameFormat.h"

namespace qel {

namespace {

// Bodies up to this size are copied behind their prefix and written with one call.
constexpr std::size_t kJoinedFrameLimit = 65536;

template <class T>
std::optional<FrameWriteFailure> encodeAndWrite(FrameWriter& writer, const T& record) {
    std::string body;
    try {
        body = DriverCoding::encode(record);
    } catch (const json::EncodingError& e) {
        return FrameWriteFailure{FrameWriteFailure::Kind::unencodable, "The record cannot be written: " + e.message(), 0};
    }
    return writer.writeBody(body);
}

}  // namespace

std::optional<FrameWriteFailure> FrameWriter::write(const DriverRequestFrame& frame) {
    return encodeAndWrite(*this, frame);
}

std::optional<FrameWriteFailure> FrameWriter::write(const DriverOutgoing& frame) {
    return encodeAndWrite(*this, frame);
}

std::optional<FrameWriteFailure> FrameWriter::writeBody(std::string_view body) {
    if (!FrameFormat::isValidLength(body.size())) {
        return FrameWriteFailure{FrameWriteFailure::Kind::tooLarge,
                                 "A frame body of " + std::to_string(body.size()) +
                                     " bytes is outside 1 to " + std::to_string(FrameFormat::maxBodyLength) + ".",
                                 0};
    }
    const auto length = static_cast<std::uint32_t>(body.size());
    std::lock_guard<std::mutex> hold(lock_);
    if (broken_) return broken_;
    if (body.size() <= kJoinedFrameLimit) {
        scratch_.resize(FrameFormat::prefixSize + body.size());
        FrameFormat::writePrefix(length, scratch_.data());
        std::memcpy(scratch_.data() + FrameFormat::prefixSize, body.data(), body.size());
        return writeFrame(scratch_, {});
    }
    char prefix[FrameFormat::prefixSize];
    FrameFormat::writePrefix(length, prefix);
    return writeFrame(std::string_view(prefix, sizeof prefix), body);
}

std::optional<FrameWriteFailure> FrameWriter::writeFrame(std::string_view head, std::string_view tail) {
    std::size_t written = 0;
    for (const std::string_view part : {head, tail}) {
        std::size_t done = 0;
        while (done < part.size()) {
            const FrameIO::Result r = out_.write(part.data() + done, part.size() - done);
            if (r.error == EINTR) continue;
            if (r.error != 0 || r.count == 0) {
                const int error = r.error != 0 ? r.error : EIO;
                FrameWriteFailure failure{FrameWriteFailure::Kind::io,
                                          "The frame could not be written: " +
                                              std::error_code(error, std::generic_category()).message(),
                                          error};
                // Nothing of this frame went out: the stream is still whole.
                if (written + done > 0) broken_ = failure;
                return failure;
            }
            done += r.count;
        }
        written += done;
    }
    return std::nullopt;
}

}  // namespace qel
