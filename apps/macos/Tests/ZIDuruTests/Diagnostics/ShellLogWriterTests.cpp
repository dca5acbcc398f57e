/*
 * Drives the shell log writer from enqueue to the bytes on disk, covering its bounded ring,
 * delayed drains, message clamping, file rotation, shutdown and recovery from file errors. Most
 * tests use a manual queue, where nothing is written until the test advances or runs it, and a
 * fixed clock, so whole lines can be compared exactly. Records must therefore be enqueued first,
 * the queue run next and the file read last. One test uses the writer's default queue to check
 * that flush really waits.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Diagnostics/ShellLogWriter.h"
#include "DiagnosticsTestSupport.h"
#include "platform/json/Json.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using testing_diag::readFile;
using testing_diag::TempDir;
using testing_diag::writeFile;
using Level = ShellLogWriter::Level;
namespace fs = std::filesystem;

// Splits at newlines without adding an empty entry for a final one: "a\n" gives one line, and so
// does "a". An unterminated tail is kept, so a record cut short still counts as a line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The log path is built from the temporary folder, so dir must stay declared before log. Tests
// create the writer after the fixture, so it is destroyed while the folder still exists.
struct Fixture {
    TempDir dir;
    std::shared_ptr<ManualShellLogQueue> queue = std::make_shared<ManualShellLogQueue>();
    // This instant is the 2026-03-01T08:05:09.042 seen in the expected lines. Advancing the queue
    // does not move it, so records drained a second later carry the same stamp.
    std::shared_ptr<time::FixedClock> clock = std::make_shared<time::FixedClock>(time::Instant{1772352309042});
    fs::path log = dir / "logs/shell.log";

    // The 1s passed on is the drain delay, which is why tests advance the queue by exactly that
    // much to get a write.
    std::unique_ptr<ShellLogWriter> make(std::int64_t capacity = 256, std::int64_t maxBytes = 2097152,
                                         std::int64_t maxFiles = 5) {
        return std::make_unique<ShellLogWriter>(log, capacity, maxBytes, maxFiles, 1s, queue, clock);
    }
};

TEST(ShellLogWriter, FullRingDropsAndReportsOneOverflowLine) {
    Fixture f;
    auto w = f.make();
    // The queue does not run during the loop, so the ring fills at 256 records. The newest are the
    // ones refused: m0 to m255 stay and 300 - 256 = 44 are dropped, reported in one extra line
    // after them.
    for (int i = 0; i < 300; ++i) w->enqueue(Level::info, "cat", "m" + std::to_string(i));
    f.queue->advance(1s);
    const auto got = lines(readFile(f.log));
    ASSERT_EQ(got.size(), 257u);
    EXPECT_EQ(got[0], R"({"ts":"2026-03-01T08:05:09.042","level":"info","cat":"cat","msg":"m0"})");
    EXPECT_EQ(got[255], R"({"ts":"2026-03-01T08:05:09.042","level":"info","cat":"cat","msg":"m255"})");
    EXPECT_EQ(got[256],
              R"({"ts":"2026-03-01T08:05:09.042","level":"warn","cat":"diagnostics","msg":"shell_log_ring_overflow","dropped":44})");
}

TEST(ShellLogWriter, SchedulingCoalescesUntilFaultOrThreshold) {
    Fixture f;
    auto w = f.make();
    w->enqueue(Level::info, "c", "first");
    w->enqueue(Level::info, "c", "second");
    EXPECT_EQ(f.queue->pending(), 1u) << "a second record rides along with the first delay";
    // runReady runs only blocks that are already due, so the delayed drain stays put and nothing
    // is written yet.
    EXPECT_EQ(f.queue->runReady(), 0);
    w->enqueue(Level::fault, "c", "boom");
    f.queue->runReady();
    EXPECT_EQ(lines(readFile(f.log)).size(), 3u) << "a fault is written without waiting";
    EXPECT_EQ(f.queue->advance(1s), 0) << "the cancelled delayed drain never runs";

    // The fault emptied the ring, so the count starts again from zero. 63 records still wait for
    // the delay; one more makes 64 and the file grows from 3 to 67 lines.
    for (int i = 0; i < 63; ++i) w->enqueue(Level::debug, "c", "x");
    f.queue->runReady();
    EXPECT_EQ(lines(readFile(f.log)).size(), 3u);
    w->enqueue(Level::debug, "c", "64th");
    f.queue->runReady();
    EXPECT_EQ(lines(readFile(f.log)).size(), 67u) << "the 64th pending record triggers the write";
}

TEST(ShellLogWriter, ClampsMessagesAndCategoriesAndEscapes) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string euro = "\xE2\x82\xAC";  // 3 bytes
    struct Case {
        const char* name;
        std::string category;
        std::string message;
        std::string expectedCat;
        std::string expectedMsg;
    };
    // The limit for a message is 384 bytes including the three-byte ellipsis, so 385 letters
    // become 381 plus the ellipsis. A euro sign starting at byte 380 would run past 381 and is
    // dropped whole, leaving 380 letters. Categories are cut at 63 bytes with no ellipsis, and an
    // invalid byte becomes the replacement character.
    const Case cases[] = {
        {"385 ASCII bytes", "c", std::string(385, 'a'), "c", std::string(381, 'a') + ellipsis},
        {"exactly 384 bytes", "c", std::string(384, 'a'), "c", std::string(384, 'a')},
        {"character over byte 381", "c", std::string(380, 'a') + euro + "tail", "c", std::string(380, 'a') + ellipsis},
        {"long category", std::string(70, 'k'), "m", std::string(63, 'k'), "m"},
        {"invalid bytes", "c", "a\xFF", "c", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto w = f.make();
        w->enqueue(Level::error, c.category, c.message);
        f.queue->advance(1s);
        const auto got = lines(readFile(f.log));
        ASSERT_EQ(got.size(), 1u) << c.name;
        // Parsing the line compares decoded values, so these cases check clamping independently of
        // how characters are escaped.
        json::Parser parser;
        const auto v = parser.parse(got[0]);
        EXPECT_EQ(std::string(v.find("cat").getString()), c.expectedCat) << c.name;
        EXPECT_EQ(std::string(v.find("msg").getString()), c.expectedMsg) << c.name;
    }
    Fixture f;
    auto w = f.make();
    // Here the raw bytes matter: the slash, quote and newline must each be escaped, and a literal
    // newline would split the record into two lines.
    w->enqueue(Level::warn, "c", "a/b\"c\nd");
    f.queue->advance(1s);
    EXPECT_EQ(readFile(f.log),
              "{\"ts\":\"2026-03-01T08:05:09.042\",\"level\":\"warn\",\"cat\":\"c\",\"msg\":\"a\\/b\\\"c\\nd\"}\n");
}

TEST(ShellLogWriter, ClosedWriterKeepsNothing) {
    Fixture f;
    auto w = f.make();
    w->enqueue(Level::info, "c", "before");
    // close waits for its block; run the queue from another thread meanwhile.
    std::thread runner([&] {
        while (f.queue->pending() == 0) std::this_thread::yield();
    });
    runner.join();
    f.queue->runReady();  // the delayed drain is not due yet
    // close blocks its caller until its block has run, so it needs a thread of its own while this
    // one drives the queue. Waiting for two pending blocks, the delayed drain and the one from
    // close, ensures that runReady finds the latter.
    std::thread closer([&] { w->close(5s); });
    while (f.queue->pending() < 2) std::this_thread::yield();
    f.queue->runReady();
    closer.join();
    EXPECT_EQ(lines(readFile(f.log)).size(), 1u);
    w->enqueue(Level::fault, "c", "after");
    // Even a fault, which normally drains at once, schedules nothing after close. The flush that
    // follows must succeed without waiting, since no thread is running the queue any more.
    EXPECT_EQ(f.queue->runReady(), 0);
    EXPECT_TRUE(w->flush(5s));
    w->close(5s);  // returns at once
    EXPECT_EQ(lines(readFile(f.log)).size(), 1u);
}

TEST(ShellLogWriter, FlushAndCloseOnTheQueueItselfDrainInline) {
    Fixture f;
    auto w = f.make();
    w->enqueue(Level::info, "c", "pending");
    bool flushed = false;
    // Inside a queue block, waiting for another block on the same queue would wait on itself. Both
    // calls must write directly: flush takes the first record, close the second.
    f.queue->async([&] {
        flushed = w->flush(5s);
        w->enqueue(Level::info, "c", "closing");
        w->close(5s);
    });
    f.queue->runReady();
    EXPECT_TRUE(flushed);
    EXPECT_EQ(lines(readFile(f.log)).size(), 2u);
}

TEST(ShellLogWriter, RealQueueFlushWaitsForTheWrite) {
    TempDir dir;
    // With a delay of an hour the timer cannot produce the line within the test, so its presence
    // after flush is due to flush itself.
    ShellLogWriter w(dir / "shell.log", 256, 2097152, 5, 1h);
    w.enqueue(Level::info, "c", "one");
    EXPECT_TRUE(w.flush(30s));
    EXPECT_EQ(lines(readFile(dir / "shell.log")).size(), 1u);
    w.close(30s);
}

TEST(ShellLogWriter, RotatesBeforeABatchThatWouldPassTheLimit) {
    Fixture f;
    auto w = f.make(256, 1024, 5);
    w->enqueue(Level::info, "c", std::string(300, 'a'));
    f.queue->advance(1s);
    const auto firstSize = fs::file_size(f.log);
    // Three messages of 384 bytes hold 1152 bytes before any JSON around them, so this batch
    // passes the 1024 limit on its own. The earlier file is moved aside first, and the batch then
    // goes whole into a new one.
    for (char c : {'b', 'c', 'd'}) w->enqueue(Level::info, "c", std::string(384, c));
    f.queue->advance(1s);
    EXPECT_EQ(fs::file_size(f.dir / "logs/shell.1.log"), firstSize);
    EXPECT_EQ(lines(readFile(f.log)).size(), 3u) << "a batch is never split, even past the limit into an empty file";
    EXPECT_GT(fs::file_size(f.log), 1024u);
    EXPECT_EQ(fs::status(f.log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ShellLogWriter, RotationShiftsNumberedFiles) {
    Fixture f;
    for (int k = 0; k < 5; ++k) {
        // Each file is 1001 bytes and ends in its own number, which later tells where it was
        // moved. Number 0 is the live log, with only 23 bytes left under the limit, too few for a
        // record.
        writeFile(ShellLogFileSink::numberedFile(f.log, k), std::string(1000, 'x') + std::to_string(k));
    }
    auto w = f.make(256, 1024, 5);
    w->enqueue(Level::info, "c", "new");
    f.queue->advance(1s);
    EXPECT_EQ(readFile(f.dir / "logs/shell.1.log").back(), '0');
    EXPECT_EQ(readFile(f.dir / "logs/shell.4.log").back(), '3');
    // The file limit of 5 includes the live log, so numbers stop at 4 and the old shell.4.log is
    // overwritten or removed by the shift.
    EXPECT_FALSE(fs::exists(f.dir / "logs/shell.5.log"));
    EXPECT_EQ(lines(readFile(f.log)).size(), 1u);
}

TEST(ShellLogWriter, DeletedFileIsReopened) {
    Fixture f;
    auto w = f.make();
    w->enqueue(Level::info, "c", "one");
    f.queue->advance(1s);
    // On POSIX systems a descriptor kept open across this removal would go on writing to the
    // unlinked file, so the second record appears at the path only if the file is opened anew.
    fs::remove(f.log);
    w->enqueue(Level::info, "c", "two");
    f.queue->advance(1s);
    const auto got = lines(readFile(f.log));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"two\""), std::string::npos);
}

TEST(ShellLogWriter, UnusableFolderLosesBatchesUntilItRecovers) {
    Fixture f;
    // A regular file occupying the folder's name makes it impossible to create the log. The batch
    // drained meanwhile is discarded rather than retried, so only "kept" is found after recovery.
    writeFile(f.dir / "logs", "a file where the folder should be");
    auto w = f.make();
    w->enqueue(Level::info, "c", "lost");
    f.queue->advance(1s);
    EXPECT_FALSE(fs::is_directory(f.dir / "logs"));
    fs::remove(f.dir / "logs");
    w->enqueue(Level::info, "c", "kept");
    f.queue->advance(1s);
    const auto got = lines(readFile(f.log));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("kept"), std::string::npos);
}

TEST(ShellLogWriter, DoesNotWriteThroughALinkAtTheLogName) {
    Fixture f;
    fs::create_directories(f.dir / "logs");
    writeFile(f.dir / "victim.txt", "precious");
    fs::create_symlink(f.dir / "victim.txt", f.log);
    auto w = f.make();
    w->enqueue(Level::info, "c", "x");
    f.queue->advance(1s);
    // Only the link's target is checked; what becomes of the record is left open.
    EXPECT_EQ(readFile(f.dir / "victim.txt"), "precious");
}

TEST(ShellLogWriter, BatchAfterAFailedWriteStartsOnAFreshLine) {
    Fixture f;
    auto w = f.make();
    w->enqueue(Level::info, "c", "one");
    f.queue->advance(1s);
    const auto before = fs::file_size(f.log);
    // The file may grow only 10 more bytes: the next batch is cut inside its line.
    struct sigaction ignore {};
    struct sigaction previous {};
    // Passing the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with an error the writer can handle.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // Only the soft limit is lowered, so the old value can be restored without privileges. It
    // applies to the whole process, which is why it is put back before any expectation is checked.
    tight.rlim_cur = before + 10;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    w->enqueue(Level::info, "c", "two");
    f.queue->advance(1s);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(fs::file_size(f.log), before + 10);
    w->enqueue(Level::info, "c", "three");
    f.queue->advance(1s);
    const auto got = lines(readFile(f.log));
    // The three lines are the first record, the 10-byte fragment and the last record. Without a
    // newline ahead of the last batch, the fragment and "three" would run together as one line.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].size(), 10u);
    EXPECT_NE(got[2].find("\"three\""), std::string::npos);
    EXPECT_EQ(got[2].front(), '{');
}

TEST(ShellLogWriter, RefusesBadLimitsAndNamesDefaultLocations) {
    TempDir dir;
    // 100 is refused although it is positive, so a capacity has to meet more than being above
    // zero.
    for (std::int64_t capacity : {100, 0, -4}) {
        EXPECT_THROW(ShellLogWriter(dir / "s.log", capacity, 2097152, 5, 1s), std::invalid_argument) << capacity;
    }
    // The smallest allowed sizes sit just above these values: 1024 bytes is accepted in the
    // rotation tests, and a single file would leave no numbered file to rotate into.
    EXPECT_THROW(ShellLogWriter(dir / "s.log", 256, 1023, 5, 1s), std::invalid_argument);
    EXPECT_THROW(ShellLogWriter(dir / "s.log", 256, 2097152, 1, 1s), std::invalid_argument);
    EXPECT_EQ(ShellLogWriter::defaultLogURL("/data", "/home/ann", true), fs::path("/data/logs/shell.log"));
    EXPECT_EQ(ShellLogWriter::defaultLogURL("/data", "/home/ann", false),
              fs::path("/home/ann/Library/Logs/AI/shell.log"));
}

}  // namespace
}  // namespace qel
