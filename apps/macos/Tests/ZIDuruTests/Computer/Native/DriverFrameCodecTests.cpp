/*
 * Checks the framing of driver messages in both directions: a four-byte length followed by a JSON
 * body. Encoding yields either bytes or a failure. The decoder keeps state between appends, so
 * input may be cut anywhere and a failure ends its use.
 */
#include "Computer/Native/DriverFrameCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qel {
namespace {

DriverRequestFrame probeFrame(std::int64_t id) {
    return DriverRequestFrame{id, DriverRequest::probe(DriverProbeRequest{DriverTarget{501, 82}})};
}

TEST(DriverFrameCodec, EncodesABigEndianLengthThenTheCompactBody) {
    const auto encoded = DriverFrameCodec::encode(probeFrame(7));
    ASSERT_FALSE(encoded.failure);
    const std::string body = R"({"id":7,"request":{"type":"probe","payload":{"target":{"pid":501,"windowId":82}}}})";
    ASSERT_EQ(encoded.bytes.size(), 4 + body.size());
    // The body is 82 bytes, so the three high length bytes are zero. The explicit count of 3 is
    // needed because a string built from a plain literal would stop at the first zero byte.
    EXPECT_EQ(encoded.bytes.substr(0, 4), std::string("\0\0\0", 3) + static_cast<char>(body.size()));
    EXPECT_EQ(encoded.bytes.substr(4), body);
}

TEST(DriverFrameCodec, RefusesWhatCannotTravelBeforeAnyByteExists) {
    DriverPerformRequest perform;
    perform.target = DriverTarget{501, 82};
    // JSON has no form for NaN, so this request cannot be encoded.
    perform.primitive = DriverPrimitive::pointer(DriverPoint{std::nan(""), 1}, 1);
    const auto unencodable = DriverFrameCodec::encode(DriverRequestFrame{1, DriverRequest::perform(perform)});
    ASSERT_TRUE(unencodable.failure);
    EXPECT_EQ(unencodable.failure->kind, FrameWriteFailure::Kind::unencodable);
    EXPECT_TRUE(unencodable.bytes.empty());

    const auto body = DriverCoding::encode(probeFrame(7));
    // The limit applies to the body without its four-byte header and is inclusive: exactly
    // body.size() passes, one less fails.
    EXPECT_FALSE(DriverFrameCodec::encode(probeFrame(7), body.size()).failure);
    const auto tooLarge = DriverFrameCodec::encode(probeFrame(7), body.size() - 1);
    ASSERT_TRUE(tooLarge.failure);
    EXPECT_EQ(tooLarge.failure->kind, FrameWriteFailure::Kind::tooLarge);
    EXPECT_TRUE(tooLarge.bytes.empty());
}

TEST(DriverFrameCodec, DecoderReturnsGoodFramesBeforeAFailure) {
    const DriverOutgoing ack = DriverOutgoing::response(DriverResponseFrame{3, DriverResult::release(DriverAck{true})});
    const std::string good = FrameFormat::frame(DriverCoding::encode(ack));
    DriverFrameCodec::Decoder decoder;
    // Cut in the middle of the header: nothing yet.
    EXPECT_TRUE(decoder.append(good.substr(0, 2)).frames.empty());
    // This input completes the first frame, adds a second and ends with a header announcing zero
    // bytes, which is a length failure. Both good frames must still come out.
    const auto out = decoder.append(good.substr(2) + good + FrameFormat::prefix(0));
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_EQ(out.frames[0], ack);
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(out.failure->kind, FrameFailure::Kind::length);
    EXPECT_EQ(out.failure->length, 0u);
    // The failure sticks.
    const auto later = decoder.append(good);
    EXPECT_TRUE(later.frames.empty());
    EXPECT_TRUE(later.failure);
}

}  // namespace
}  // namespace qel
