/*
 * Pulls length-prefixed frames from a FrameIO and hands out their bodies or decoded requests.
 * nextBody() reads the prefix through readExactly(), then returns a view into buffer_ when the
 * whole body is already there, or has readLargeBody() gather it in body_. The reason for stopping
 * is stored in end_, and nextBody() returns nothing from then on. inFrame_ is true from the first
 * byte taken of a frame until its body is complete, which tells an end of input between frames
 * from one inside a frame.
 */
#include "Frames/FrameReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "Frames/FrameDecoder.h"
#include "Frames/FrameFormat.h"

namespace qel {

namespace {

// A body store grown past this is given back before the next frame.
constexpr std::size_t kKeptBodyCapacity = 16u << 20;
// The body store grows by at least this much, and at least doubles, as a large body's bytes arrive.
constexpr std::size_t kBodyGrowth = 1u << 20;

}  // namespace

void FrameReader::FreeBody::operator()(char* p) const { std::free(p); }

void FrameReader::releaseBody() {
    body_.reset();
    bodyCapacity_ = 0;
}

FrameReader::FrameReader(FrameIO& in, Reallocate reallocate)
    : in_(in), reallocate_(std::move(reallocate)), buffer_(new char[FrameFormat::readChunk]) {}

bool FrameReader::readLargeBody(std::uint32_t length) {
    std::size_t done = 0;
    while (done < length) {
        // done never exceeds bodyCapacity_, so equality means the store is full or not yet
        // allocated; a store kept from an earlier body is filled before it grows.
        if (bodyCapacity_ == done) {
            // Grown in place where the allocator can (realloc), so a large body is not held twice.
            const std::size_t wanted = std::min<std::size_t>(length, std::max(bodyCapacity_ * 2, kBodyGrowth));
            // For a 5 MiB body and an empty store, wanted runs 1, 2, 4 and then 5 MiB, the last
            // held down by length.
            char* grown = static_cast<char*>(reallocate_ ? reallocate_(body_.get(), wanted)
                                                         : std::realloc(body_.get(), wanted));
            if (!grown) {
                end_ = End{End::Why::outOfMemory, length, 0, {}};
                releaseBody();  // for the requests still to be answered
                return false;
            }
            (void)body_.release();
            // The reallocation has already taken over the old block, so body_ lets go of it first;
            // a plain reset would free it a second time.
            body_.reset(grown);
            bodyCapacity_ = wanted;
        }
        const std::size_t step = std::min(bodyCapacity_, std::size_t{length}) - done;
        if (!readExactly(body_.get() + done, step)) return false;
        done += step;
    }
    return true;
}

std::optional<std::string_view> FrameReader::nextBody() {
    if (end_) return std::nullopt;
    // Done here and not after the previous frame, because the caller may still have been reading
    // that body.
    if (bodyCapacity_ > kKeptBodyCapacity) releaseBody();
    char prefix[FrameFormat::prefixSize];
    if (!readExactly(prefix, sizeof prefix)) return std::nullopt;
    const std::uint32_t length = FrameFormat::readPrefix(prefix);
    if (!FrameFormat::isValidLength(length)) {
        end_ = End{End::Why::badLength, length, 0, {}};
        return std::nullopt;
    }
    lastLength_ = length;
    if (bufferEnd_ - begin_ >= length) {
        const std::string_view body(buffer_.get() + begin_, length);
        begin_ += length;
        inFrame_ = false;
        return body;
    }
    if (!readLargeBody(length)) return std::nullopt;
    inFrame_ = false;
    return std::string_view(body_.get(), length);
}

std::optional<DriverRequestFrame> FrameReader::nextRequest() {
    const auto body = nextBody();
    if (!body) return std::nullopt;
    try {
        return DriverCoding::decode<DriverRequestFrame>(*body);
    } catch (const json::DecodingError& e) {
        end_ = End{End::Why::badBody, static_cast<std::uint32_t>(body->size()), 0, frameBodyMessage(e)};
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        end_ = End{End::Why::outOfMemory, static_cast<std::uint32_t>(body->size()), 0, {}};
        releaseBody();
        return std::nullopt;
    }
}

bool FrameReader::atEndOfInput() {
    if (begin_ < bufferEnd_) return false;
    if (end_) return end_->why == End::Why::input || end_->why == End::Why::truncated;
    // fill() overwrites buffer_, so a view from nextBody() must be finished with before this call;
    // bytes it does read stay buffered for the next frame.
    return !fill() && end_ && end_->why == End::Why::input;
}

bool FrameReader::readExactly(char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        if (begin_ < bufferEnd_) {
            const std::size_t n = std::min(bufferEnd_ - begin_, size - done);
            std::memcpy(out + done, buffer_.get() + begin_, n);
            begin_ += n;
            done += n;
            inFrame_ = true;
            continue;
        }
        if (size - done < FrameFormat::readChunk) {
            // Small remainders go through the buffer, which may read ahead into the next frames.
            if (!fill()) return false;
            continue;
        }
        // At least readChunk bytes are still wanted here, so a full-size read cannot run past the
        // end of out or into the next frame.
        const FrameIO::Result r = in_.read(out + done, FrameFormat::readChunk);
        if (r.error == EINTR) continue;
        if (r.error != 0) {
            end_ = End{End::Why::readError, 0, r.error, {}};
            return false;
        }
        if (r.count == 0) {
            end_ = End{End::Why::truncated, 0, 0, {}};
            return false;
        }
        done += r.count;
        inFrame_ = true;
    }
    return true;
}

bool FrameReader::fill() {
    begin_ = bufferEnd_ = 0;
    for (;;) {
        const FrameIO::Result r = in_.read(buffer_.get(), FrameFormat::readChunk);
        if (r.error == EINTR) continue;
        if (r.error != 0) {
            end_ = End{End::Why::readError, 0, r.error, {}};
            return false;
        }
        if (r.count == 0) {
            // Two bytes of a prefix followed by the end give truncated; an end before any byte of
            // a frame gives input.
            end_ = End{inFrame_ ? End::Why::truncated : End::Why::input, 0, 0, {}};
            return false;
        }
        bufferEnd_ = std::min(r.count, FrameFormat::readChunk);
        return true;
    }
}

}  // namespace qel
