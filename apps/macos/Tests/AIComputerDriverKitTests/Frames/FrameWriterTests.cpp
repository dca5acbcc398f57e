// The frame writer: whole frames through interrupted and partial writes, refusals before any byte,
// a stream cut by an error, and frames from two threads that never interleave.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Frames/FakeFrameIO.h"
#include "Frames/FrameDecoder.h"
#include "Frames/FrameFormat.h"
#include "Frames/FrameSamples.h"
#include "Frames/FrameWriter.h"

namespace qel {
namespace {

using testing::ackResponse;
using testing::FakeFrameIO;
using testing::Step;

// The script decides how many bytes a write call accepts or which errno value it fails with, given
// the call number and the bytes written so far.
struct WriteCase {
    const char* name;
    testing::Script writes;
};

TEST(FrameWriter, WritesWholeFramesWhateverTheWritesDo) {
    const std::vector<DriverOutgoing> frames{testing::readyEvent(), ackResponse(2),
                                             testing::captureResponseOfBodySize(300000)};
    std::string expected;
    for (const auto& f : frames) expected += FrameFormat::frame(DriverCoding::encode(f));
    // In the last case calls 0, 3 and 6 are interrupted, while call 1 accepts up to 2 bytes and
    // call 2 up to 3. The cap grows with the call number and never passes 5000.
    const std::vector<WriteCase> cases{
        {"whole writes", testing::anyAmount},
        {"one byte per write", [](std::size_t, std::size_t) { return Step{0, 1}; }},
        {"every other write interrupted",
         [](std::size_t call, std::size_t) { return call % 2 == 0 ? Step{EINTR} : Step{}; }},
        {"interrupted, then partial",
         [](std::size_t call, std::size_t) { return call % 3 == 0 ? Step{EINTR} : Step{0, 1 + call % 5000}; }},
    };
    for (const auto& c : cases) {
        FakeFrameIO io({}, testing::anyAmount, c.writes);
        FrameWriter writer(io);
        // write answers an optional failure, so an empty result means that the whole frame went
        // out.
        for (const auto& f : frames) EXPECT_FALSE(writer.write(f)) << c.name;
        // Comparing the joined bytes also catches a part sent twice after an interruption or
        // skipped after a short write.
        EXPECT_EQ(io.output(), expected) << c.name;
    }
}

TEST(FrameWriter, RefusesBeforeWritingAnyByte) {
    FakeFrameIO io;
    FrameWriter writer(io);
    // The record starts out valid and only its deadline is spoiled, so the refusal can come from
    // nothing else.
    DriverRequestFrame nan = testing::performRequest(1, "a");
    std::get<DriverRequest::Perform>(nan.request.value).payload.deadlineMilliseconds =
        std::numeric_limits<double>::quiet_NaN();
    const auto unencodable = writer.write(nan);
    ASSERT_TRUE(unencodable);
    EXPECT_EQ(unencodable->kind, FrameWriteFailure::Kind::unencodable);

    const auto infinite = writer.write(DriverOutgoing::response(DriverResponseFrame(
        1, DriverResult::capture(DriverCaptureResult{"", 1, 1, std::numeric_limits<double>::infinity()}))));
    ASSERT_TRUE(infinite);
    EXPECT_EQ(infinite->kind, FrameWriteFailure::Kind::unencodable);

    // writeBody takes a finished body and skips the encoding, which lets the length check be
    // reached with plain spaces. The body is one byte over 67108864.
    const auto tooLarge = writer.writeBody(std::string(FrameFormat::maxBodyLength + 1, ' '));
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->kind, FrameWriteFailure::Kind::tooLarge);
    EXPECT_EQ(tooLarge->message, "A frame body of 67108865 bytes is outside 1 to 67108864.");
    // An empty body is refused as well, because length 0 lies below the range. The reader would
    // treat such a prefix as a bad length.
    EXPECT_TRUE(writer.writeBody(""));
    EXPECT_TRUE(io.output().empty());

    // Refusals leave the stream whole.
    EXPECT_FALSE(writer.write(ackResponse(1)));
    // The output equals this single frame, so none of the four refusals left even a prefix behind.
    EXPECT_EQ(io.output(), FrameFormat::frame(DriverCoding::encode(ackResponse(1))));
}

TEST(FrameWriter, AcceptsABodyOfExactly64MiB) {
    FakeFrameIO io;
    FrameWriter writer(io);
    // The limit is inclusive: 67108864 bytes pass here, while one byte more is refused in the test
    // above.
    EXPECT_FALSE(writer.writeBody(std::string(FrameFormat::maxBodyLength, ' ')));
    EXPECT_EQ(io.output().size(), FrameFormat::prefixSize + FrameFormat::maxBodyLength);
}

TEST(FrameWriter, AnErrorInsideAFrameCutsTheStream) {
    const std::string first = FrameFormat::frame(DriverCoding::encode(ackResponse(1)));
    // The second frame fails after a few of its bytes went out.
    FakeFrameIO io({}, testing::anyAmount, [&](std::size_t, std::size_t written) {
        // Writes move at most 3 bytes until the first frame and at least 3 bytes of the second are
        // out, and from then on they fail. The reader's side is left with a frame that can no
        // longer be completed.
        return written >= first.size() + 3 ? Step{EPIPE} : Step{0, 3};
    });
    FrameWriter writer(io);
    EXPECT_FALSE(writer.write(ackResponse(1)));
    const auto cut = writer.write(ackResponse(2));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->kind, FrameWriteFailure::Kind::io);
    EXPECT_EQ(cut->error, EPIPE);
    const std::size_t written = io.output().size();
    // Once a frame is cut, its missing bytes would be taken from whatever follows. The writer
    // therefore repeats the stored EPIPE and sends nothing more, which the unchanged output size
    // confirms.
    const auto later = writer.write(ackResponse(3));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->error, EPIPE);
    EXPECT_EQ(io.output().size(), written);
}

TEST(FrameWriter, AnErrorBeforeAFrameStartsLeavesTheStreamWhole) {
    // Call 0 fails before any byte is accepted, so the stream still stands at a frame boundary.
    // Unlike an error in mid-frame, this one is not remembered, and the next record goes out
    // normally.
    FakeFrameIO io({}, testing::anyAmount, [](std::size_t call, std::size_t) { return call == 0 ? Step{EAGAIN} : Step{}; });
    FrameWriter writer(io);
    const auto failed = writer.write(ackResponse(1));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error, EAGAIN);
    EXPECT_FALSE(writer.write(ackResponse(2)));
    EXPECT_EQ(io.output(), FrameFormat::frame(DriverCoding::encode(ackResponse(2))));
}

TEST(FrameWriter, ASmallBodyFromTheStackGoesOutWholeOrCutsTheStream) {
    const std::string body = DriverCoding::encode(ackResponse(7));
    // Interrupted and partial writes are carried on; a body over the limit is refused before any byte.
    FakeFrameIO io({}, testing::anyAmount,
                   [](std::size_t call, std::size_t) { return call % 2 == 0 ? Step{EINTR} : Step{0, 2}; });
    FrameWriter writer(io);
    // writeSmallBody answers true for success, the reverse of write and writeBody, where a set
    // result means failure.
    EXPECT_TRUE(writer.writeSmallBody(body));
    EXPECT_FALSE(writer.writeSmallBody(std::string(FrameWriter::smallBodyLimit + 1, ' ')));
    EXPECT_FALSE(writer.writeSmallBody(""));
    EXPECT_EQ(io.output(), FrameFormat::frame(body));

    // Three bytes go out and then the descriptor fails, which leaves an unfinished frame.
    FakeFrameIO failing({}, testing::anyAmount, [](std::size_t call, std::size_t) {
        return call == 0 ? Step{0, 3} : Step{EPIPE};
    });
    FrameWriter cut(failing);
    EXPECT_FALSE(cut.writeSmallBody(body));
    // The bool from writeSmallBody carries no reason. The error it met shows up in the next write,
    // so both paths share the same record of a cut stream.
    const auto later = cut.write(ackResponse(8));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->error, EPIPE);
    EXPECT_EQ(failing.output().size(), 3u);
}

TEST(FrameWriter, FramesFromTwoThreadsNeverInterleave) {
    // Short writes that yield between calls give the other thread every chance to cut in.
    FakeFrameIO io({}, testing::anyAmount, [](std::size_t call, std::size_t) {
        std::this_thread::yield();
        // Every third call, starting with call 0, accepts 1 to 13 bytes and the others 1 to 4096,
        // so a large frame takes many calls to go out.
        return Step{0, call % 3 == 0 ? 1 + call % 13 : 1 + call % 4096};
    });
    FrameWriter writer(io);
    constexpr std::int64_t perThread = 300;
    // The first id also selects the kind of record. Small acks use ids 0 to 299 and large captures
    // 1000000 to 1000299, so the reading side can sort them by id. The capture bodies grow from
    // 66000 to 66299 bytes.
    auto run = [&](std::int64_t firstId) {
        for (std::int64_t i = 0; i < perThread; ++i) {
            // Different sizes: one side writes large joined frames, the other prefix and body apart.
            const auto record =
                firstId == 0 ? ackResponse(i) : testing::captureResponseOfBodySize(66000 + static_cast<std::size_t>(i), firstId + i);
            EXPECT_FALSE(writer.write(record));
        }
    };
    std::thread a(run, 0);
    std::thread b(run, 1000000);
    a.join();
    b.join();

    FrameDecoder decoder;
    // A frame broken into by the other thread would put foreign bytes where a prefix or body
    // belongs, and the decoder would fail or deliver a different set of frames.
    const auto out = decoder.feed(io.output());
    ASSERT_FALSE(out.failure) << out.failure->message;
    ASSERT_EQ(out.frames.size(), 2u * perThread);
    std::int64_t nextSmall = 0, bigSeen = 0;
    for (const auto& f : out.frames) {
        const auto& response = std::get<DriverOutgoing::Response>(f.value).payload;
        if (response.id < 1000000) {
            // One thread writes the acks one after another, so they must appear in id order even
            // with captures between them. For the captures only the number is checked.
            EXPECT_EQ(response.id, nextSmall++);
        } else {
            ++bigSeen;
        }
    }
    EXPECT_EQ(nextSmall, perThread);
    EXPECT_EQ(bigSeen, perThread);
}

}  // namespace
}  // namespace qel
