/*
 * Builds frames in frame_ and pushes them to the descriptor under lock_. Records pass through
 * encodeAndWrite() and ready bodies through writeBody(); both normally end in sendFrame(), which
 * fills in the prefix and calls writeAll(). sendParts() and writeSmallBody() are the routes for
 * when memory is short. A failure after some bytes of a frame have gone out is stored in broken_,
 * which the public methods check before writing, since the peer could no longer tell where the
 * next frame starts.
 */
#include "Frames/FrameWriter.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "Frames/FrameFormat.h"

namespace qel {

namespace {

FrameWriteFailure tooLarge(std::size_t bodySize) {
    return {FrameWriteFailure::Kind::tooLarge,
            "A frame body of " + std::to_string(bodySize) + " bytes is outside 1 to " +
                std::to_string(FrameFormat::maxBodyLength) + ".",
            0};
}

}  // namespace

// encodeAndWrite() is defined only in this file, so a new record type needs its own write overload
// here.
std::optional<FrameWriteFailure> FrameWriter::write(const DriverRequestFrame& frame) { return encodeAndWrite(frame); }

std::optional<FrameWriteFailure> FrameWriter::write(const DriverOutgoing& frame) { return encodeAndWrite(frame); }

template <class T>
std::optional<FrameWriteFailure> FrameWriter::encodeAndWrite(const T& record) {
    std::lock_guard<std::mutex> hold(lock_);
    if (broken_) return broken_;
    // Holds the prefix's place; the length is known only once the body has been encoded behind it.
    frame_.assign(FrameFormat::prefixSize, '\0');
    try {
        json::Writer w(DriverCoding::kWriterOptions, std::move(frame_));
        DriverCoding::write(record, w);
        frame_ = w.take();
    } catch (const json::EncodingError& e) {
        // frame_ was moved into the writer, so it is cleared to put it back in a known state.
        frame_.clear();
        return FrameWriteFailure{FrameWriteFailure::Kind::unencodable, "The record cannot be written: " + e.message(), 0};
    }
    return sendFrame();
}

std::optional<FrameWriteFailure> FrameWriter::writeBody(std::string_view body) {
    if (!FrameFormat::isValidLength(body.size())) return tooLarge(body.size());
    std::lock_guard<std::mutex> hold(lock_);
    if (broken_) return broken_;
    try {
        frame_.assign(FrameFormat::prefixSize, '\0');
        frame_.append(body);
    } catch (const std::bad_alloc&) {
        // No memory to grow the buffer for a body larger than any before: the prefix goes out from the
        // stack and the body from where it stands, in two writes rather than none.
        std::string().swap(frame_);
        return sendParts(body);
    }
    return sendFrame();
}

std::optional<FrameWriteFailure> FrameWriter::sendParts(std::string_view body) {
    char prefix[FrameFormat::prefixSize];
    FrameFormat::writePrefix(static_cast<std::uint32_t>(body.size()), prefix);
    std::size_t prefixWritten = 0;
    std::size_t bodyWritten = 0;
    auto failure = writeAll(std::string_view(prefix, sizeof prefix), prefixWritten);
    if (!failure) failure = writeAll(body, bodyWritten);
    // Counts both parts: a prefix written whole and a body that fails at its first byte give 4 +
    // 0, which already cuts the stream.
    if (failure && prefixWritten + bodyWritten > 0) markBroken(*failure);
    return failure;
}

bool FrameWriter::writeSmallBody(std::string_view body) noexcept {
    // False covers a refused size as well as a broken stream or a failed write; the limit also
    // keeps the copy inside the stack array.
    if (!FrameFormat::isValidLength(body.size()) || body.size() > smallBodyLimit) return false;
    char frame[FrameFormat::prefixSize + smallBodyLimit];
    FrameFormat::writePrefix(static_cast<std::uint32_t>(body.size()), frame);
    std::memcpy(frame + FrameFormat::prefixSize, body.data(), body.size());
    const std::size_t size = FrameFormat::prefixSize + body.size();
    std::lock_guard<std::mutex> hold(lock_);
    if (broken_) return false;
    std::size_t written = 0;
    while (written < size) {
        const FrameIO::Result r = out_.write(frame + written, size - written);
        if (r.error == EINTR) continue;
        if (r.error != 0 || r.count == 0) {
            // No message: that would take memory. A cut frame leaves the stream cut.
            if (written > 0) broken_ = FrameWriteFailure{FrameWriteFailure::Kind::io, {}, r.error != 0 ? r.error : EIO};
            return false;
        }
        written += r.count;
    }
    return true;
}

std::optional<FrameWriteFailure> FrameWriter::sendFrame() {
    const std::size_t bodySize = frame_.size() - FrameFormat::prefixSize;
    std::optional<FrameWriteFailure> failure;
    if (!FrameFormat::isValidLength(bodySize)) {
        failure = tooLarge(bodySize);
    } else {
        // A 258-byte body makes frame_ 262 bytes long and the prefix bytes 0, 0, 1, 2.
        FrameFormat::writePrefix(static_cast<std::uint32_t>(bodySize), frame_.data());
        std::size_t written = 0;
        failure = writeAll(frame_, written);
        // Nothing of this frame went out: the stream is still whole.
        if (failure && written > 0) markBroken(*failure);
    }
    if (frame_.capacity() > FrameFormat::keptCapacity) std::string().swap(frame_);
    return failure;
}

void FrameWriter::markBroken(const FrameWriteFailure& failure) noexcept {
    try {
        broken_ = failure;
    } catch (const std::bad_alloc&) {
        // Copying the message may need memory while an empty one does not, and an exception
        // leaving this noexcept function would end the process.
        broken_ = FrameWriteFailure{failure.kind, {}, failure.error};
    }
}

std::optional<FrameWriteFailure> FrameWriter::writeAll(std::string_view bytes, std::size_t& written) {
    while (written < bytes.size()) {
        const FrameIO::Result r = out_.write(bytes.data() + written, bytes.size() - written);
        if (r.error == EINTR) continue;
        // A write of 0 bytes without an error counts as EIO, since retrying it could loop forever.
        if (r.error != 0 || r.count == 0) {
            const int error = r.error != 0 ? r.error : EIO;
            try {
                return FrameWriteFailure{FrameWriteFailure::Kind::io,
                                         "The frame could not be written: " +
                                             std::error_code(error, std::generic_category()).message(),
                                         error};
            } catch (const std::bad_alloc&) {
                // The failure is told all the same, without its text.
                return FrameWriteFailure{FrameWriteFailure::Kind::io, {}, error};
            }
        }
        // The count lives in the caller's variable, so after a failure it still tells an untouched
        // stream from a cut frame.
        written += r.count;
    }
    return std::nullopt;
}

}  // namespace qel
