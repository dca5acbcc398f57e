// The native engine's frame decoder: chunks of any size, failures that stick, the frames a failing chunk
// still completed, bounds on the length, and work that stays linear in the bytes fed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frames/FrameDecoder.h"
#include "Frames/FrameFormat.h"
#include "Frames/FrameSamples.h"
#include "platform/text/Text.h"

namespace qel {
namespace {

using testing::ackResponse;
using testing::failureResponse;
using testing::readyEvent;

// Encodes a record and adds the length prefix, giving the bytes one complete frame has on the
// stream.
std::string frameOf(const DriverOutgoing& record) { return FrameFormat::frame(DriverCoding::encode(record)); }

TEST(FrameDecoder, ThreeFramesSplitAtEveryPoint) {
    const std::vector<DriverOutgoing> expected{readyEvent(), ackResponse(7), failureResponse(8)};
    std::string stream;
    // End offset of each frame in the stream, used below to work out which frames a given split
    // completes.
    std::vector<std::size_t> ends;
    for (const auto& record : expected) {
        stream += frameOf(record);
        ends.push_back(stream.size());
    }
    // Both ends are included, so an empty chunk is also fed, once before and once after the whole
    // stream.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        FrameDecoder decoder;
        const auto first = decoder.feed(std::string_view(stream).substr(0, split));
        const auto second = decoder.feed(std::string_view(stream).substr(split));
        ASSERT_FALSE(first.failure) << split;
        ASSERT_FALSE(second.failure) << split;
        // A frame whose last byte falls exactly at the split belongs to the first feed, hence the
        // <= in the count.
        std::size_t completedByFirst = 0;
        while (completedByFirst < ends.size() && ends[completedByFirst] <= split) ++completedByFirst;
        ASSERT_EQ(first.frames.size(), completedByFirst) << split;
        ASSERT_EQ(second.frames.size(), expected.size() - completedByFirst) << split;
        // Joining both results checks order and content as well as the counts.
        std::vector<DriverOutgoing> got = first.frames;
        got.insert(got.end(), second.frames.begin(), second.frames.end());
        EXPECT_EQ(got, expected) << split;
    }
}

TEST(FrameDecoder, OneByteAtATimeYieldsEachFrameWithItsLastByte) {
    const std::string stream = frameOf(readyEvent()) + frameOf(ackResponse(2));
    const std::size_t firstEnd = frameOf(readyEvent()).size();
    FrameDecoder decoder;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const auto out = decoder.feed(std::string_view(stream).substr(i, 1));
        ASSERT_FALSE(out.failure);
        // Output may appear only on a frame's final byte: i is an index, so i + 1 is the number of
        // bytes fed so far.
        const bool completes = i + 1 == firstEnd || i + 1 == stream.size();
        EXPECT_EQ(out.frames.size(), completes ? 1u : 0u) << i;
    }
    // Single-byte chunks leave nothing to read in place, so each byte, prefixes included, is
    // copied exactly once.
    EXPECT_EQ(decoder.bytesCopied(), stream.size());
}

TEST(FrameDecoder, TwoFramesAndTheStartOfAThird) {
    const std::string third = frameOf(ackResponse(3));
    FrameDecoder decoder;
    // The third frame stops two bytes into its four-byte prefix. The next feed completes the
    // prefix and adds three body bytes, still without a frame, and the last feed supplies the
    // rest.
    const auto out = decoder.feed(frameOf(readyEvent()) + frameOf(ackResponse(2)) + third.substr(0, 2));
    ASSERT_FALSE(out.failure);
    EXPECT_EQ(out.frames, (std::vector<DriverOutgoing>{readyEvent(), ackResponse(2)}));
    EXPECT_TRUE(decoder.feed(third.substr(2, 5)).frames.empty());
    EXPECT_EQ(decoder.feed(third.substr(7)).frames, std::vector<DriverOutgoing>{ackResponse(3)});
}

// One malformed frame and the failure it must produce; the name labels assertion messages.
struct FailureCase {
    const char* name;
    std::string badFrame;  // follows one good frame in the same chunk
    FrameFailure::Kind kind;
    std::uint32_t length;  // the announced length
};

TEST(FrameDecoder, AFailureComesWithTheFramesBeforeItAndSticks) {
    // The limit is 64 MiB, 67108864, so the second case is one byte over. For body failures the
    // length is the body's byte count: {"kind" has 7 bytes and {"kind":"Event"} has 16.
    const std::vector<FailureCase> cases{
        {"length 0", FrameFormat::prefix(0) + "{}", FrameFailure::Kind::length, 0},
        {"length one over the limit", FrameFormat::prefix(67108865) + "{}", FrameFailure::Kind::length, 67108865},
        {"largest prefix", FrameFormat::prefix(0xFFFFFFFF), FrameFailure::Kind::length, 0xFFFFFFFF},
        {"body not JSON", FrameFormat::frame("{\"kind\""), FrameFailure::Kind::body, 7},
        {"unknown kind", FrameFormat::frame(R"({"kind":"Event"})"), FrameFailure::Kind::body, 16},
    };
    for (const auto& c : cases) {
        FrameDecoder decoder;
        // Good frames stand on both sides of the bad one: the one before must be delivered and the
        // one after must not.
        const auto out = decoder.feed(frameOf(ackResponse(1)) + c.badFrame + frameOf(ackResponse(2)));
        EXPECT_EQ(out.frames, std::vector<DriverOutgoing>{ackResponse(1)}) << c.name;
        ASSERT_TRUE(out.failure) << c.name;
        EXPECT_EQ(out.failure->kind, c.kind) << c.name;
        EXPECT_EQ(out.failure->length, c.length) << c.name;
        // The stream is finished: good frames fed later are not read.
        const auto later = decoder.feed(frameOf(ackResponse(3)));
        EXPECT_TRUE(later.frames.empty()) << c.name;
        ASSERT_TRUE(later.failure) << c.name;
        // A later feed reports the original failure again rather than a new one.
        EXPECT_EQ(later.failure->message, out.failure->message) << c.name;
    }
}

TEST(FrameDecoder, ABadLengthFailsBeforeAnyBodyByteIsKept) {
    const std::string body(100000, 'x');
    for (const std::uint32_t length : {0u, 67108865u}) {
        // The prefix arrives in two pieces, the second with a long body behind it.
        FrameDecoder decoder;
        const std::string prefix = FrameFormat::prefix(length);
        // Half a prefix cannot be judged yet, so it must not fail even when the finished length
        // will be invalid.
        EXPECT_FALSE(decoder.feed(prefix.substr(0, 2)).failure);
        const auto out = decoder.feed(prefix.substr(2) + body);
        ASSERT_TRUE(out.failure);
        EXPECT_EQ(out.failure->kind, FrameFailure::Kind::length);
        EXPECT_EQ(out.failure->length, length);
        EXPECT_EQ(out.failure->message,
                  "The frame length " + std::to_string(length) + " is outside 1 to 67108864.");
        // Only the four prefix bytes were copied; the 100000 bytes behind them arrived in the same
        // chunk and were left alone.
        EXPECT_EQ(decoder.bytesCopied(), 4u);
    }
}

TEST(FrameDecoder, ABodyFailureKeepsAtMost300CharactersOfTheError) {
    // An unknown route quoted in the error makes it long; "e" with a combining accent is one character
    // of two scalars. The route itself is quoted up to 256 scalars, so the accented one (128 characters)
    // leaves the error under the frame's own bound.
    for (const std::string& unit : {std::string("r"), std::string("e\u0301")}) {
        std::string route;
        // A thousand units exceed the 256-scalar quote limit in both cases: 1000 scalars for "r"
        // and 2000 for the accented one.
        for (int i = 0; i < 1000; ++i) route += unit;
        const std::string body =
            R"({"kind":"response","response":{"id":1,"result":{"type":"perform","payload":{"receipt":{"route":")" +
            route + R"(","dispatched":true}}}}})";
        FrameDecoder decoder;
        const auto out = decoder.feed(FrameFormat::frame(body));
        ASSERT_TRUE(out.failure);
        EXPECT_EQ(out.failure->kind, FrameFailure::Kind::body);
        // The bound is in characters as a reader sees them, so counting bytes or scalars would
        // give the wrong total for the accented route.
        const std::size_t characters = text::graphemeCount(out.failure->message);
        if (unit == "r") {
            // The opening text checked below has 68 characters and the quoted route 256, which
            // already makes 324, so the message must be cut to exactly 300.
            EXPECT_EQ(characters, 300u);
        } else {
            EXPECT_LT(characters, 300u);
            // 128 accented characters are 256 scalars or 384 bytes; unit.size() is in bytes, so
            // the substring ends on a whole character, followed by the ellipsis.
            EXPECT_NE(out.failure->message.find(route.substr(0, 128 * unit.size()) + "\u2026"), std::string::npos);
        }
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the path of the offending field.
        EXPECT_EQ(out.failure->message.rfind("response.result.payload.receipt.route: Cannot initialize DriverRoute", 0), 0u)
            << out.failure->message;
    }
}

TEST(FrameDecoder, ABodyOfExactly64MiBIsRead) {
    // The largest permitted body, the accepted counterpart of the one-over length rejected above.
    const DriverOutgoing record = testing::captureResponseOfBodySize(FrameFormat::maxBodyLength);
    const std::string stream = frameOf(record);
    // Confirms that the sample really hits the limit; otherwise the test could pass without
    // reaching the boundary.
    ASSERT_EQ(stream.size(), FrameFormat::prefixSize + FrameFormat::maxBodyLength);
    FrameDecoder decoder;
    std::vector<DriverOutgoing> frames;
    // The stream makes 1024 full chunks of 65536 bytes plus a last one of prefixSize bytes, so the
    // frame completes only at the very end.
    for (std::size_t at = 0; at < stream.size(); at += 65536) {
        auto out = decoder.feed(std::string_view(stream).substr(at, 65536));
        ASSERT_FALSE(out.failure) << out.failure->message;
        for (auto& f : out.frames) frames.push_back(std::move(f));
    }
    ASSERT_EQ(frames.size(), 1u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two records of 64 MiB, as
    // EXPECT_EQ would try to do.
    EXPECT_TRUE(frames[0] == record);
}

TEST(FrameDecoder, ManyTinyFramesInOneChunkAreReadInPlace) {
    const std::string one = frameOf(ackResponse(1));
    constexpr std::size_t count = 100000;
    std::string stream;
    stream.reserve(one.size() * count + 3);
    for (std::size_t i = 0; i < count; ++i) stream += one;
    // Three bytes end inside the next frame's prefix, so the decoder has to hold them for a later
    // feed.
    stream += one.substr(0, 3);
    FrameDecoder decoder;
    const auto out = decoder.feed(stream);
    ASSERT_FALSE(out.failure);
    EXPECT_EQ(out.frames.size(), count);
    // Only the unfinished frame at the end was copied: no per-frame copying or erasing.
    EXPECT_EQ(decoder.bytesCopied(), 3u);
}

TEST(FrameDecoder, EveryByteIsCopiedAtMostOnceWhateverTheChunking) {
    const std::string one = frameOf(readyEvent()) + frameOf(ackResponse(1));
    std::string stream;
    for (int i = 0; i < 2000; ++i) stream += one;
    // The small sizes cut through prefixes and bodies at shifting places, while the large ones
    // carry many whole frames and usually end inside another.
    for (const std::size_t chunkSize : {1u, 3u, 7u, 64u, 1000u, 65536u}) {
        FrameDecoder decoder;
        std::size_t frames = 0;
        for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
            const auto out = decoder.feed(std::string_view(stream).substr(at, chunkSize));
            ASSERT_FALSE(out.failure);
            frames += out.frames.size();
        }
        // 2000 repetitions of two frames make 4000, whatever the chunk size.
        EXPECT_EQ(frames, 4000u) << chunkSize;
        // An upper bound rather than an exact count, because frames that lie whole within a chunk
        // can be read without copying. Repeatedly moving a partial body as it grows would exceed
        // it.
        EXPECT_LE(decoder.bytesCopied(), stream.size()) << chunkSize;
    }
}

}  // namespace
}  // namespace qel
