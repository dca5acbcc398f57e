/*
 * Exercises the steps that gather log tails for a diagnostics export, from cutting one file to
 * packing the result. Slices of single files are taken first, then joined and capped, then
 * combined by collectors for the shell, service, driver and browser worker logs. The remaining
 * tests cover JSON extraction, private file writing and the external archiver. Across the
 * collectors, nullopt means there is nothing to report, which is kept apart from an empty string.
 * Each test works on real files in its own TempDir, and the archiver test also reads /proc.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "Diagnostics/DiagnosticsBundleBuilder.h"
#include "Diagnostics/DiagnosticsLogTailReader.h"
#include "DiagnosticsTestSupport.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
namespace R = DiagnosticsLogTailReader;
using B = DiagnosticsBundleBuilder;
using testing_diag::readFile;
using testing_diag::TempDir;
using testing_diag::writeFile;

TEST(DiagnosticsTailSlice, ReadsTheEndFromALineStart) {
    TempDir dir;
    // The file is 40 + 1 + 59 = 100 bytes. With a budget of 99 the window opens inside the a's, so
    // everything up to the line feed is dropped and the 59 b's remain.
    const std::string hundred = std::string(40, 'a') + "\n" + std::string(59, 'b');
    writeFile(dir / "100.log", hundred);
    writeFile(dir / "empty.log", "");
    // These are 12 bytes, so a budget of 11 cuts mid-line. The next line would start after the
    // final line feed, which leaves an empty string, not nullopt.
    writeFile(dir / "lf-last.log", "xx" + std::string(9, 'y') + "\n");
    // Bytes of the form 0x80 continue a UTF-8 character. A window without a line feed may open in
    // the middle of one, and since a character has at most three such bytes, a fourth is kept as
    // data.
    const std::string cont3 = "\x80\x80\x80" + std::string(4997, 'c');
    writeFile(dir / "cont3.log", "z" + cont3);
    writeFile(dir / "cont4.log", "z\x80" + cont3);
    const std::nullopt_t noData = std::nullopt;
    struct Case {
        const char* name;
        fs::path file;
        std::int64_t max;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"no budget", dir / "100.log", 0, std::nullopt},
        {"missing file", dir / "none.log", 10, std::nullopt},
        {"empty file", dir / "empty.log", 10, std::string()},
        {"whole file", dir / "100.log", 100, hundred},
        {"cut to the next line", dir / "100.log", 99, std::string(59, 'b')},
        {"only line feed is last", dir / "lf-last.log", 11, std::string()},
        {"three continuation bytes skipped", dir / "cont3.log", 5000, std::string(4997, 'c')},
        {"at most three skipped", dir / "cont4.log", 5001, "\x80" + std::string(4997, 'c')},
    };
    for (const auto& c : cases) EXPECT_EQ(B::readTailSlice(c.file, c.max, noData), c.expected) << c.name;

    writeFile(dir / "home/Documents/x.log", "private\n");
    EXPECT_EQ(B::readTailSlice(dir / "data/memory/x.log", 10, dir / "data"), std::nullopt);
    ::mkfifo((dir / "pipe.log").c_str(), 0600);
    // Nothing opens the pipe for writing, so a plain blocking open for reading would wait forever
    // and hang the test.
    EXPECT_EQ(B::readTailSlice(dir / "pipe.log", 10, noData), std::nullopt) << "a pipe never stalls the export";
}

TEST(DiagnosticsTailJoin, JoinsWithOneLineFeedAndCapsFromTheEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        std::int64_t max;
        std::string expected;
    };
    // The cap counts bytes of the joined text. "abc\ndefg" is 8 bytes, so a cap of 7 leaves
    // "bc\ndefg", and the broken first line is dropped to give "defg". In the long case the window
    // holds 4999 y's before its line feed and is kept whole, so the search for a line start covers
    // just a limited stretch. When the line feed is the last byte the text also stays, unlike in
    // readTailSlice, which returns an empty string there.
    const Case cases[] = {
        {"line feed added between", {"a", "b"}, 100, "a\nb"},
        {"none added after one", {"a\n", "b"}, 100, "a\nb"},
        {"empty parts add nothing", {"", "a", "", "b\n"}, 100, "a\nb\n"},
        {"exactly the cap", {"abc\ndef"}, 7, "abc\ndef"},
        {"one over: first byte and the line dropped", {"abc\ndefg"}, 7, "defg"},
        {"no line feed in the window", {"x" + std::string(5000, 'y') + "\nz"}, 5001, std::string(4999, 'y') + "\nz"},
        {"only line feed is the last byte", {"xabc\n"}, 4, "abc\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(R::joinAndCapTail(c.parts, c.max), c.expected) << c.name;
}

TEST(DiagnosticsTailCollectors, ShellAndServiceTails) {
    TempDir dir;
    // The rotated file is older and must come first. It lacks a final line feed, so the join has
    // to add one or old2 and new1 would run together.
    writeFile(dir / "logs/shell.1.log", "old1\nold2");
    writeFile(dir / "logs/shell.log", "new1\n");
    EXPECT_EQ(R::collectShellTail(dir / "logs/shell.log", std::nullopt), "old1\nold2\nnew1\n");
    EXPECT_EQ(R::collectShellTail(dir / "nothing/shell.log", std::nullopt), std::nullopt);
    EXPECT_EQ(R::collectShellTail(dir / "data/memory/shell.log", dir / "data"), std::nullopt);

    writeFile(dir / "svc/service.2.log", "s2\n");
    writeFile(dir / "svc/service.log", "s0\nshared\n");
    // File text comes before the ring lines. The ring's "shared" is already in the file, the empty
    // line is skipped and the repeated "ring" appears once. The gap at service.1.log does not stop
    // the older service.2.log from being read.
    EXPECT_EQ(R::collectServiceTail(dir / "svc", {"shared", "", "ring", "ring"}, std::nullopt, std::nullopt),
              "s2\ns0\nshared\nring\n");
    EXPECT_EQ(R::collectServiceTail(std::nullopt, {"a", "b"}, std::nullopt, std::nullopt), "a\nb\n");
    // The snapshot supplies the lines when there are neither files nor live ring lines. One entry
    // that is not a string makes the whole list unusable, so "x" is not returned alone.
    const std::string snapshot = R"({"boundedLogRing":{"lines":["x","y"]}})";
    EXPECT_EQ(R::collectServiceTail(std::nullopt, {}, snapshot, std::nullopt), "x\ny\n");
    EXPECT_EQ(R::collectServiceTail(std::nullopt, {}, std::string(R"({"boundedLogRing":{"lines":["x",3]}})"), std::nullopt),
              std::nullopt);
    EXPECT_EQ(R::collectServiceTail(std::nullopt, {}, std::string(R"({"boundedLogRing":{}})"), std::nullopt), std::nullopt);
    EXPECT_EQ(R::collectServiceTail(std::nullopt, {}, std::string("not json"), std::nullopt), std::nullopt);
}

TEST(DiagnosticsTailCollectors, DriverAndBrowserWorkers) {
    TempDir dir;
    EXPECT_EQ(R::collectComputerDriverTail(std::nullopt), std::nullopt);
    writeFile(dir / "computer/qel-computer-driver.log", "");
    EXPECT_EQ(R::collectComputerDriverTail(dir.path()), std::string()) << "present but empty stays empty";

    const auto workers = dir / "computer/browser-workers";
    writeFile(workers / "a.log", "ten");
    writeFile(workers / "b.log", "eleven\n");
    writeFile(workers / "c.log", "twelve");
    writeFile(workers / "d.txt", "other");
    writeFile(workers / "e.log.1", "other");
    writeFile(workers / ".hidden.log", "hidden");
    // Times are set by hand because files written in quick succession can share one. The hidden
    // file gets the latest time, so it would show up in the result if it were considered. The
    // output runs from older to newer, and a.log, the oldest, is left out.
    const auto base = fs::file_time_type::clock::now();
    fs::last_write_time(workers / "a.log", base - std::chrono::hours(2));
    fs::last_write_time(workers / "b.log", base - std::chrono::hours(1));
    fs::last_write_time(workers / "c.log", base);
    fs::last_write_time(workers / ".hidden.log", base + std::chrono::hours(1));
    const auto got = R::collectBrowserWorkersTail(dir.path());
    ASSERT_TRUE(got.has_value());
    // SHA-256("b") and SHA-256("c") begin 3e23e816 and 2e7d2c03.
    EXPECT_EQ(*got, "=== profile-3e23e816 ===\neleven\n=== profile-2e7d2c03 ===\ntwelve\n");

    TempDir only;
    // An empty worker log adds no section, and without sections the result is nullopt, while the
    // empty driver log above gives an empty string.
    writeFile(only / "computer/browser-workers/empty.log", "");
    EXPECT_EQ(R::collectBrowserWorkersTail(only.path()), std::nullopt);
}

TEST(DiagnosticsTailCollectors, SubobjectIsReencodedSortedAndCompact) {
    // The large number is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold
    // exactly, so it shows that numbers survive re-encoding. Keys are sorted and the slash is
    // escaped. Objects and arrays are accepted, but a bare number such as "n" is not.
    const std::string doc = R"({"ring": {"z": 1, "b": "a/b", "big": 18446744073709551615}, "n": 3, "arr": [1, 2]})";
    EXPECT_EQ(R::extractSubobjectJSON(doc, "ring"), R"({"b":"a\/b","big":18446744073709551615,"z":1})");
    EXPECT_EQ(R::extractSubobjectJSON(doc, "arr"), "[1,2]");
    EXPECT_EQ(R::extractSubobjectJSON(doc, "n"), std::nullopt);
    EXPECT_EQ(R::extractSubobjectJSON(doc, "missing"), std::nullopt);
    EXPECT_EQ(R::extractSubobjectJSON(std::string("[1]"), "ring"), std::nullopt);
    EXPECT_EQ(R::extractSubobjectJSON(std::string("{"), "ring"), std::nullopt);
    EXPECT_EQ(R::extractSubobjectJSON(std::nullopt, "ring"), std::nullopt);
}

TEST(DiagnosticsChunkedWrite, WritesTruncatesAndKeepsPermissionsPrivate) {
    TempDir dir;
    const auto file = dir / "a/b/c.json";
    // One byte more than 64 KiB forces a second chunk. The missing folders a and b are created on
    // the way, and the later short write must leave none of the old bytes behind.
    R::writeChunked64KiB(std::string(65537, 'x'), file);
    EXPECT_EQ(fs::file_size(file), 65537u);
    R::writeChunked64KiB("short", file);
    EXPECT_EQ(readFile(file), "short");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir / "a").permissions() & fs::perms::all, fs::perms::owner_all);
}

// Children of this process that still exist (running or not yet reaped).
std::set<std::string> livingChildren() {
    std::set<std::string> out;
    // The kernel lists children under the thread that created them, so each thread's file has to
    // be read.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::istringstream in(readFile(task.path() / "children"));
        std::string pid;
        while (in >> pid) out.insert(pid);
    }
    return out;
}

TEST(DiagnosticsArchiver, TimeoutIsKilledAndReapedAndFailureIsReported) {
    TempDir dir;
    // The sets are compared before and after, so children that already existed do not disturb the
    // check.
    const auto before = livingChildren();
    fs::create_directories(dir / "src");
    // After "-c", the word "sh" becomes $0, and arguments added behind it become positional
    // parameters that the script ignores. The command therefore sleeps 30 seconds whatever paths
    // it is given, far past the 200 ms limit.
    const DiagnosticsArchiver sleeping{"/bin/sh", {"-c", "sleep 30", "sh"}, std::chrono::milliseconds(200)};
    try {
        R::runArchiver(dir / "src", dir / "out.zip", sleeping);
        FAIL() << "a sleeping archiver must time out";
    } catch (const ScrubberAbort& e) {
        EXPECT_EQ(e.reason(), ScrubberAbortReason::cpuBudgetExceeded);
    }
    EXPECT_EQ(livingChildren(), before) << "the timed-out archiver is killed and reaped";

    const DiagnosticsArchiver failing{"/bin/sh", {"-c", "exit 1", "sh"}, std::chrono::milliseconds(5000)};
    try {
        R::runArchiver(dir / "src", dir / "out.zip", failing);
        FAIL() << "a failing archiver must fail the step";
    } catch (const ScrubberAbort& e) {
        EXPECT_EQ(e.reason(), ScrubberAbortReason::scrubberException);
    }
    // A program that cannot be started surfaces as a system_error, separate from the ScrubberAbort
    // used for a timeout or a non-zero exit.
    EXPECT_THROW(R::runArchiver(dir / "src", dir / "out.zip", {"/nonexistent/archiver", {}, std::chrono::milliseconds(100)}),
                 std::system_error);
}

}  // namespace
}  // namespace qel
