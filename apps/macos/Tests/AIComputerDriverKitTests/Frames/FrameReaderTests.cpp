// The driver's blocking frame reader over descriptors that interrupt, shorten and fail reads.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "Frames/FakeFrameIO.h"
#include "Frames/FrameFormat.h"
#include "Frames/FrameReader.h"
#include "Frames/FrameSamples.h"
#include "Frames/FrameWriter.h"

namespace qel {
namespace {

using testing::FakeFrameIO;
using testing::performRequest;
using testing::Step;
using Why = FrameReader::End::Why;

// The record goes through the same encoding and prefixing that the writer tests expect on the
// wire, so a stream built here is simply several of these strings joined end to end.
std::string frameOf(const DriverRequestFrame& record) { return FrameFormat::frame(DriverCoding::encode(record)); }

// Reads requests until the reading ends.
std::vector<DriverRequestFrame> readAll(FrameReader& reader) {
    // The loop stops at the first empty optional, which stands for a clean end as well as a
    // failure. Callers therefore look at reader.end() afterwards to learn which of the two it was.
    std::vector<DriverRequestFrame> out;
    while (auto frame = reader.nextRequest()) out.push_back(std::move(*frame));
    return out;
}

// The script receives the number of the call, counted from 0, and the bytes moved so far. It
// answers a Step holding an errno value and the most bytes that call may move.
struct ReadCase {
    const char* name;
    testing::Script reads;
};

TEST(FrameReader, ReadsEveryFrameWhateverTheReadsDo) {
    // The middle text is 200000 characters long. Even the largest step of the "odd sizes" case,
    // 70000 bytes, cannot carry it in one read, so its body has to be put together from several.
    const std::vector<DriverRequestFrame> expected{performRequest(1, "a"), performRequest(2, std::string(200000, 'b')),
                                                   performRequest(3, "c")};
    std::string stream;
    for (const auto& f : expected) stream += frameOf(f);
    // The odd sizes follow 1 + (call * 7919) % 70000, which stays within 1 to 70000. Call 0 may
    // move 1 byte, call 1 moves 7920, and call 9 wraps round to 1272. The added 1 keeps a step
    // from asking for zero bytes.
    const std::vector<ReadCase> cases{
        {"whole reads", testing::anyAmount},
        {"one byte per read", [](std::size_t, std::size_t) { return Step{0, 1}; }},
        {"every other read interrupted",
         [](std::size_t call, std::size_t) { return call % 2 == 0 ? Step{EINTR} : Step{}; }},
        {"interrupted, then one byte",
         [](std::size_t call, std::size_t) { return call % 2 == 0 ? Step{EINTR} : Step{0, 1}; }},
        {"odd sizes", [](std::size_t call, std::size_t) { return Step{0, 1 + call * 7919 % 70000}; }},
    };
    for (const auto& c : cases) {
        FakeFrameIO io(stream, c.reads);
        FrameReader reader(io);
        EXPECT_EQ(readAll(reader), expected) << c.name;
        ASSERT_TRUE(reader.end()) << c.name;
        EXPECT_EQ(reader.end()->why, Why::input) << c.name;
        // A long body must not turn into one huge read: the largest request stays within readChunk
        // whatever length the prefix announced.
        EXPECT_LE(io.largestReadAsked(), FrameFormat::readChunk) << c.name;
    }
}

struct EndCase {
    const char* name;
    std::string stream;  // after one good frame
    testing::Script reads;
    Why why;
};

TEST(FrameReader, TheReadingEndsForGood) {
    const std::string good = frameOf(performRequest(1, "a"));
    const std::string next = frameOf(performRequest(2, "b"));
    // The moved count runs over the whole stream, so the size of the good frame is added. The
    // error then arrives once six bytes of the second frame have been handed out.
    const std::size_t failAt = good.size() + 6;
    const std::vector<EndCase> cases{
        {"end inside a prefix", next.substr(0, 3), testing::anyAmount, Why::truncated},
        {"end inside a body", next.substr(0, 9), testing::anyAmount, Why::truncated},
        {"read error", next,
         [failAt](std::size_t, std::size_t moved) { return moved >= failAt ? Step{EIO} : Step{0, 1}; }, Why::readError},
        {"length 0", FrameFormat::prefix(0) + next, testing::anyAmount, Why::badLength},
        {"unreadable body", FrameFormat::frame(R"({"id":2,"request":{"type":"Perform","payload":{}}})") + next,
         testing::anyAmount, Why::badBody},
    };
    for (const auto& c : cases) {
        // The good frame in front shows that a later failure does not take back a request already
        // received.
        FakeFrameIO io(good + c.stream, c.reads);
        FrameReader reader(io);
        // In the "length 0" and "unreadable body" cases an intact frame follows the bad one. A
        // count of 1 proves that the reader does not skip ahead and resume there.
        EXPECT_EQ(readAll(reader).size(), 1u) << c.name;
        ASSERT_TRUE(reader.end()) << c.name;
        EXPECT_EQ(reader.end()->why, c.why) << c.name;
        // The count is taken after the end was reached. nextBody must then answer from the stored
        // end, also when it was nextRequest that ran into it.
        const std::size_t calls = io.readCalls();
        EXPECT_FALSE(reader.nextBody()) << c.name;
        EXPECT_EQ(io.readCalls(), calls) << c.name << ": no read after the end";
    }
}

TEST(FrameReader, ABadLengthIsRefusedWithoutReadingABody) {
    // The two lengths lie just outside the accepted range: 0 below it, and 67108865, which is 64 *
    // 1024 * 1024 + 1, above it.
    for (const std::uint32_t length : {0u, 67108865u}) {
        // The descriptor hands out the prefix; any further read fails the test.
        FakeFrameIO io(FrameFormat::prefix(length) + std::string(1000, 'x'), [](std::size_t call, std::size_t) {
            EXPECT_EQ(call, 0u) << "a read after the prefix";
            return Step{0, FrameFormat::prefixSize};
        });
        FrameReader reader(io);
        EXPECT_FALSE(reader.nextBody());
        ASSERT_TRUE(reader.end());
        EXPECT_EQ(reader.end()->why, Why::badLength);
        // The refused length is kept in the end record, so a caller can report the number that was
        // announced.
        EXPECT_EQ(reader.end()->length, length);
        EXPECT_EQ(io.bytesRead(), FrameFormat::prefixSize);
    }
}

TEST(FrameReader, ABodyOfExactly64MiBIsRead) {
    const DriverRequestFrame record = testing::performRequestOfBodySize(FrameFormat::maxBodyLength);
    const std::string stream = frameOf(record);
    // Without this check a sample of the wrong size could pass while the limit itself went
    // untested.
    ASSERT_EQ(stream.size(), FrameFormat::prefixSize + FrameFormat::maxBodyLength);
    FakeFrameIO io(stream);
    FrameReader reader(io);
    const auto got = reader.nextRequest();
    ASSERT_TRUE(got) << (reader.end() ? reader.end()->message : "");
    EXPECT_TRUE(*got == record);
    EXPECT_LE(io.largestReadAsked(), FrameFormat::readChunk);
}

TEST(FrameReader, AtEndOfInputTellsTrailingBytes) {
    const std::string one = frameOf(performRequest(1, "a"));
    {
        FakeFrameIO io(one);
        FrameReader reader(io);
        ASSERT_TRUE(reader.nextBody());
        EXPECT_TRUE(reader.atEndOfInput());
    }
    {
        // The first read ends with the frame, so the byte after it is not buffered yet.
        const std::size_t frameSize = one.size();
        // Call 0 is capped at the size of the frame, and later calls are unlimited.
        FakeFrameIO io(one + "x", [frameSize](std::size_t call, std::size_t) {
            return call == 0 ? Step{0, frameSize} : Step{};
        });
        FrameReader reader(io);
        ASSERT_TRUE(reader.nextBody());
        // The extra byte is still in the descriptor, so atEndOfInput has to try a read. Looking at
        // the buffer alone would wrongly report the end.
        EXPECT_FALSE(reader.atEndOfInput());
    }
}

// Through a real pipe, the writer on one thread and the reader on another.
TEST(FrameReader, ReadsWhatTheWriterWritesThroughAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The second text is 3 << 20, or 3145728, bytes and does not fit into a pipe's buffer. The
    // writer blocks until the reader drains it, which is why the two need separate threads.
    const std::vector<DriverRequestFrame> frames{performRequest(1, "a"), performRequest(2, std::string(3 << 20, 'z')),
                                                 performRequest(3, "c")};
    // Closing the write end is what gives the reader its end of input; with it left open, readAll
    // would block forever after the third frame.
    std::thread writing([&] {
        DescriptorFrameIO out(fds[1]);
        FrameWriter writer(out);
        for (const auto& f : frames) EXPECT_FALSE(writer.write(f));
        ::close(fds[1]);
    });
    DescriptorFrameIO in(fds[0]);
    FrameReader reader(in);
    EXPECT_EQ(readAll(reader), frames);
    // The thread uses fds and frames by reference, so it has to finish before this scope ends.
    writing.join();
    ::close(fds[0]);
    ASSERT_TRUE(reader.end());
    EXPECT_EQ(reader.end()->why, Why::input);
}

}  // namespace
}  // namespace qel
