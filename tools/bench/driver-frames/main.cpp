// Driver frames through a real pipe, the writer on one thread and the reader on another, beside a
// plain copy of the same bytes through the same kind of pipe in the same run:
//   perform: 200-byte perform request frames, FrameWriter -> FrameReader with decoding
//   capture: responses holding a 10 MB jpegBase64, FrameWriter -> 64 KiB reads fed to FrameDecoder
// Each framed run reports frames/s, bytes/s and "ofCopy", its bytes/s over the copy's (64 KiB writes).
// PerformCopyPerFrame writes the same bytes one frame per write(2): the floor that one write per
// frame sets, whatever the framing costs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Frames/FrameDecoder.h"
#include "Frames/FrameFormat.h"
#include "Frames/FrameIO.h"
#include "Frames/FrameReader.h"
#include "Frames/FrameWriter.h"
#include "Protocol/DriverEnvelopes.h"

namespace {

using namespace qel;

// At roughly 200 bytes a frame, one pass moves about 100,000 × 200 = 20 MB, so the cost per frame
// outweighs starting a thread and opening a pipe.
constexpr std::size_t kPerformFrames = 100000;
constexpr std::size_t kCaptureFrames = 8;
// Characters of base64 text, not image bytes. Eight such responses put a little over 80 MB through
// the pipe in each pass.
constexpr std::size_t kCaptureBase64 = 10 * 1000 * 1000;

// Owns both ends of one pipe. An end set to -1 is already closed, and the destructor skips it.
// Both threads use the same object, so it has to outlive the writer thread: each run joins that
// thread before the Pipe leaves scope.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    // Gives the reader its end of input. Without this call the reading loops would block for good
    // once the pipe is empty, since the write end would stay open until the destructor. Setting -1
    // keeps the destructor from closing the same number twice, which could by then belong to
    // another open file.
    void closeWrite() {
        ::close(write);
        write = -1;
    }
};

// Only the id differs between requests, so the frames are nearly equal in size.
DriverRequestFrame performRequest(std::int64_t id) {
    // About 200 bytes of body.
    return DriverRequestFrame{
        id, DriverRequest::perform(DriverPerformRequest{
                {501, 82},
                DriverPrimitive::axInsertText("w82s3.e14", "the quick brown fox jumps over the lazy dog",
                                              DriverTextRange{0, 12}),
                {DriverRoute::axText, DriverRoute::text},
                1500,
                false})};
}

DriverOutgoing captureResponse(std::int64_t id) {
    DriverCaptureResult capture{std::string(kCaptureBase64, 'Q'), 1280, 800, 2};
    // Puts a slash at positions 0, 61, 122 and so on, 163,935 in all, so the text is not one
    // repeated character. The length stays the same.
    for (std::size_t i = 0; i < capture.jpegBase64.size(); i += 61) capture.jpegBase64[i] = '/';
    // The move hands over the 10 MB string instead of copying it.
    return DriverOutgoing::response(DriverResponseFrame(id, DriverResult::capture(std::move(capture))));
}

// The byte streams the framed runs write, for the copies.
const std::string& performStream() {
    // Built on the first call and kept until the process ends. Callers fetch it before they start
    // their clock, so encoding 100,000 requests is not timed.
    static const std::string s = [] {
        std::string out;
        for (std::size_t i = 0; i < kPerformFrames; ++i) {
            out += FrameFormat::frame(DriverCoding::encode(performRequest(static_cast<std::int64_t>(i))));
        }
        return out;
    }();
    return s;
}

// The same objects feed captureStream and the framed run, so the copy and the frames carry the
// same messages.
const std::vector<DriverOutgoing>& captureResponses() {
    static const std::vector<DriverOutgoing> v = [] {
        std::vector<DriverOutgoing> out;
        for (std::size_t i = 0; i < kCaptureFrames; ++i) out.push_back(captureResponse(static_cast<std::int64_t>(i)));
        return out;
    }();
    return v;
}

const std::string& captureStream() {
    static const std::string s = [] {
        std::string out;
        for (const auto& r : captureResponses()) out += FrameFormat::frame(DriverCoding::encode(r));
        return out;
    }();
    return s;
}

// Returns only once every byte is in the pipe. It blocks while the pipe is full, so it must run
// beside a reader: a stream larger than the pipe's capacity would otherwise never finish.
void writeAll(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min<std::size_t>(65536, bytes.size() - at);
        const ssize_t w = ::write(fd, bytes.data() + at, n);
        if (w <= 0) std::abort();
        // A write may take fewer bytes than asked, so the position moves by what was accepted.
        at += static_cast<std::size_t>(w);
    }
}

// A plain copy: 64 KiB writes on one thread, 64 KiB reads on the other.
std::size_t copyThroughPipe(const std::string& bytes) {
    Pipe pipe;
    std::thread writer([&] {
        writeAll(pipe.write, bytes);
        pipe.closeWrite();
    });
    std::vector<char> buffer(65536);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(pipe.read, buffer.data(), buffer.size());
        // End of input and a read error both stop the loop. The caller tells them apart by
        // comparing the total with the stream's size.
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
        benchmark::DoNotOptimize(buffer.data());
    }
    writer.join();
    return total;
}

// Bytes per second of the latest copy runs, left here for the framed runs that follow. Zero means
// that the copy has not run, and the ratio is then left out.
double gPerformCopyRate = 0;
double gCaptureCopyRate = 0;

void PerformCopy(benchmark::State& state) {
    const std::string& bytes = performStream();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (copyThroughPipe(bytes) != bytes.size()) state.SkipWithError("short copy");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Each iteration moves the whole stream once: 3 iterations of 20 MB in 0.1 s give 600 MB/s.
    gPerformCopyRate = static_cast<double>(state.iterations() * bytes.size()) / seconds;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPerformFrames));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void PerformFrames(benchmark::State& state) {
    // The stream serves only for its size here. The writer starts from the request objects, so
    // encoding them is part of the measured time.
    const std::size_t bytes = performStream().size();
    std::vector<DriverRequestFrame> frames;
    for (std::size_t i = 0; i < kPerformFrames; ++i) frames.push_back(performRequest(static_cast<std::int64_t>(i)));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Pipe pipe;
        std::thread writing([&] {
            DescriptorFrameIO out(pipe.write);
            FrameWriter writer(out);
            for (const auto& f : frames) {
                // A true result from write counts as a failure.
                if (writer.write(f)) std::abort();
            }
            pipe.closeWrite();
        });
        DescriptorFrameIO in(pipe.read);
        FrameReader reader(in);
        std::size_t read = 0;
        // Stops at the first empty result. The count checked after the join shows whether every
        // frame arrived.
        while (auto frame = reader.nextRequest()) {
            benchmark::DoNotOptimize(frame->id);
            ++read;
        }
        writing.join();
        if (read != kPerformFrames) state.SkipWithError("frames lost");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPerformFrames));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    if (gPerformCopyRate > 0) {
        // Framed rate over copy rate: 300 MB/s beside a copy at 600 MB/s reports 0.5.
        state.counters["ofCopy"] = static_cast<double>(state.iterations() * bytes) / seconds / gPerformCopyRate;
    }
}

// The same bytes with one plain write per frame: what the pipe costs at this frame size, framing aside.
void PerformCopyPerFrame(benchmark::State& state) {
    const std::string& bytes = performStream();
    // The mean frame length, rounded down, so pieces need not fall on real frame boundaries. The
    // last one is cut to what remains.
    const std::size_t frame = bytes.size() / kPerformFrames;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Pipe pipe;
        std::thread writer([&] {
            for (std::size_t at = 0; at < bytes.size(); at += frame) {
                // The position moves on by a whole piece without looking at the count: a blocking
                // pipe takes a write this small, below PIPE_BUF, entirely or not at all.
                if (::write(pipe.write, bytes.data() + at, std::min(frame, bytes.size() - at)) <= 0) std::abort();
            }
            pipe.closeWrite();
        });
        std::vector<char> buffer(65536);
        while (::read(pipe.read, buffer.data(), buffer.size()) > 0) {
        }
        writer.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPerformFrames));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    if (gPerformCopyRate > 0) {
        state.counters["ofCopy"] = static_cast<double>(state.iterations() * bytes.size()) / seconds / gPerformCopyRate;
    }
}

void CaptureCopy(benchmark::State& state) {
    const std::string& bytes = captureStream();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (copyThroughPipe(bytes) != bytes.size()) state.SkipWithError("short copy");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gCaptureCopyRate = static_cast<double>(state.iterations() * bytes.size()) / seconds;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCaptureFrames));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void CaptureFrames(benchmark::State& state) {
    const std::size_t bytes = captureStream().size();
    const auto& responses = captureResponses();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Pipe pipe;
        std::thread writing([&] {
            DescriptorFrameIO out(pipe.write);
            FrameWriter writer(out);
            for (const auto& r : responses) {
                if (writer.write(r)) std::abort();
            }
            pipe.closeWrite();
        });
        // One decoder serves the whole pass, because a frame spans many reads: 10 MB in 64 KiB
        // pieces takes at least 153 of them.
        FrameDecoder decoder;
        std::vector<char> buffer(65536);
        std::size_t read = 0;
        for (;;) {
            const ssize_t n = ::read(pipe.read, buffer.data(), buffer.size());
            if (n <= 0) break;
            auto out = decoder.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            // Reading goes on after a failure, so the writer can empty its stream and the join
            // below returns.
            if (out.failure) state.SkipWithError(out.failure->message.c_str());
            // Most reads complete no frame and add zero.
            read += out.frames.size();
        }
        writing.join();
        if (read != kCaptureFrames) state.SkipWithError("frames lost");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCaptureFrames));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    if (gCaptureCopyRate > 0) {
        state.counters["ofCopy"] = static_cast<double>(state.iterations() * bytes) / seconds / gCaptureCopyRate;
    }
}

// Copies first: the framed runs compare themselves with them.
BENCHMARK(PerformCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// Wall time is what counts, as the work is split over two threads and the main thread's CPU time
// would miss the writer's share.
BENCHMARK(PerformFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(PerformCopyPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(CaptureCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(CaptureFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

// Benchmarks run in the order registered above. A filter that leaves out a copy also drops the
// ofCopy counter from the runs that depend on it.
BENCHMARK_MAIN();
