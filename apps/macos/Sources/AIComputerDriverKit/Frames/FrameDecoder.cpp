/*
 * Cuts a byte stream into length-prefixed frames and decodes each body. feed() first lets
 * complete() finish a frame left over from earlier chunks, then readFrames() decodes whole frames
 * straight from the chunk, and the rest goes to partial_. Between calls partial_ is either empty
 * or starts at a frame's first byte, which is why its prefix can be read from offset 0. Once
 * failure_ is set it stays set and no further bytes are decoded.
 */
#include "Frames/FrameDecoder.h"

#include <algorithm>

#include "Frames/FrameFormat.h"
#include "platform/text/Characters.h"

namespace qel {

namespace {

std::string lengthMessage(std::uint32_t length) {
    return "The frame length " + std::to_string(length) + " is outside 1 to " +
           std::to_string(FrameFormat::maxBodyLength) + ".";
}

}  // namespace

std::string frameBodyMessage(const json::DecodingError& e) {
    std::string text = e.path().empty() ? e.message() : e.pathText() + ": " + e.message();
    return text::clipGraphemes(text, FrameDecoder::maxMessageCharacters);
}

FrameDecoder::Output FrameDecoder::feed(std::string_view chunk) {
    Output out;
    // If this leaves partial_ non-empty without a failure, the whole chunk was used up, so the
    // test below skips no bytes.
    if (!failure_ && !partial_.empty()) chunk.remove_prefix(complete(chunk, out));
    if (!failure_ && partial_.empty()) {
        // With a 9-byte chunk whose prefix says 3, the frame takes 4 + 3 = 7 bytes, used is 7 and
        // the last 2 bytes are kept for the next call.
        const std::size_t used = readFrames(chunk, out);
        if (!failure_ && used < chunk.size()) {
            const std::string_view tail = chunk.substr(used);
            // Room for the whole frame at once when its length is known (readFrames accepted it).
            if (tail.size() >= FrameFormat::prefixSize) {
                partial_.reserve(FrameFormat::prefixSize + FrameFormat::readPrefix(tail.data()));
            }
            keep(tail);
        }
    }
    if (failure_) {
        out.failure = failure_;
        std::string().swap(partial_);
    }
    return out;
}

std::size_t FrameDecoder::complete(std::string_view chunk, Output& out) {
    std::size_t used = 0;
    if (partial_.size() < FrameFormat::prefixSize) {
        // The prefix first, so that a bad length fails before any of its body is kept.
        used = std::min(FrameFormat::prefixSize - partial_.size(), chunk.size());
        keep(chunk.substr(0, used));
        if (partial_.size() < FrameFormat::prefixSize) return used;
        if (!acceptLength(FrameFormat::readPrefix(partial_.data()))) return used;
        partial_.reserve(FrameFormat::prefixSize + FrameFormat::readPrefix(partial_.data()));
    }
    // The amount taken stops at the frame's end, so bytes of the next frame stay in the chunk for
    // readFrames().
    const std::size_t frameSize = FrameFormat::prefixSize + FrameFormat::readPrefix(partial_.data());
    const std::size_t take = std::min(frameSize - partial_.size(), chunk.size() - used);
    keep(chunk.substr(used, take));
    used += take;
    if (partial_.size() == frameSize) {
        decodeBody(std::string_view(partial_).substr(FrameFormat::prefixSize), out);
        // The body view points into partial_, so clearing has to follow the decoding.
        partial_.clear();
        if (partial_.capacity() > FrameFormat::keptCapacity) std::string().swap(partial_);
    }
    return used;
}

std::size_t FrameDecoder::readFrames(std::string_view bytes, Output& out) {
    std::size_t at = 0;
    // The offset never passes bytes.size(), so the unsigned subtraction cannot wrap.
    while (bytes.size() - at >= FrameFormat::prefixSize) {
        const std::uint32_t length = FrameFormat::readPrefix(bytes.data() + at);
        if (!acceptLength(length)) return at;
        const std::size_t frameSize = FrameFormat::prefixSize + length;
        if (bytes.size() - at < frameSize) break;
        decodeBody(bytes.substr(at + FrameFormat::prefixSize, length), out);
        if (failure_) return at;
        at += frameSize;
    }
    return at;
}

bool FrameDecoder::acceptLength(std::uint32_t length) {
    if (FrameFormat::isValidLength(length)) return true;
    failure_ = FrameFailure{FrameFailure::Kind::length, length, lengthMessage(length)};
    return false;
}

void FrameDecoder::decodeBody(std::string_view body, Output& out) {
    try {
        out.frames.push_back(DriverCoding::decode<DriverOutgoing>(body));
    } catch (const json::DecodingError& e) {
        // The failure goes into failure_ and leaves the frames already in out untouched; other
        // exceptions pass through to feed()'s caller.
        failure_ = FrameFailure{FrameFailure::Kind::body, static_cast<std::uint32_t>(body.size()), frameBodyMessage(e)};
    }
}

void FrameDecoder::keep(std::string_view bytes) {
    partial_.append(bytes);
    bytesCopied_ += bytes.size();
}

}  // namespace qel
