/*
 * Covers lookups of a process's start, parent and executable, and the questions built on them:
 * whether one process descends from another, and whether an executable lies inside a folder. Most
 * tests use a TableProcessFacts filled by hand, so the answers do not depend on what is running.
 * The last one leaves that argument out and compares the results with what the system says about
 * the test process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Diagnostics/ProcessIdentity.h"
#include "DiagnosticsTestSupport.h"

namespace qel {
namespace {

namespace PI = ProcessIdentity;
using testing_diag::TempDir;
using testing_diag::writeFile;

TableProcessFacts family() {
    // 1 <- 100 <- 200 <- 300, and a loop 500 <-> 501.
    TableProcessFacts f;
    // The second value is the parent. Process 1 has parent 0, which is not a valid id and ends the
    // chain.
    f.infos[1] = {1, 0};
    f.infos[100] = {2, 1};
    f.infos[200] = {3, 100};
    f.infos[300] = {4, 200};
    f.infos[500] = {5, 501};
    f.infos[501] = {6, 500};
    return f;
}

TEST(ProcessIdentity, InvalidIdsAskNothing) {
    TableProcessFacts f = family();
    EXPECT_EQ(PI::start(0, f), std::nullopt);
    EXPECT_EQ(PI::parentPid(-5, f), std::nullopt);
    EXPECT_EQ(PI::executablePath(0, f), std::nullopt);
    // The read count shows that bad ids are turned away before the table is consulted.
    EXPECT_EQ(f.reads, 0);
}

TEST(ProcessIdentity, Ancestry) {
    const TableProcessFacts f = family();
    struct Case {
        std::int32_t pid, ancestor;
        std::int64_t depth;
        bool expected;
    };
    // Depth counts parent steps: 300 reaches 100 through 200, so depth 1 fails and depth 2
    // succeeds. A process matches itself without a lookup, as 42 is not in the table, but still
    // needs a depth of at least 1. The limit is also what ends the walk around the loop of 500 and
    // 501.
    const Case cases[] = {
        {42, 42, 1, true},   {42, 42, 0, false}, {300, 200, 1, true}, {300, 100, 1, false},
        {300, 100, 2, true}, {300, 1, 10, false}, {1, 1, 10, true},   {500, 42, 10, false},
        {999, 1, 10, false}, {300, -1, 10, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PI::isDescendant(c.pid, c.ancestor, c.depth, f), c.expected)
            << c.pid << " of " << c.ancestor << " depth " << c.depth;
    }
}

TEST(ProcessIdentity, InsideTestOnNormalizedPaths) {
    TempDir dir;
    writeFile(dir / "viewer/bin/run", "x");
    // This name begins with "viewer", so a bare string prefix test would wrongly place it inside.
    writeFile(dir / "viewer-old/run", "x");
    std::filesystem::create_symlink(dir / "viewer", dir / "alias");
    const std::string run = (dir / "viewer/bin/run").string();
    EXPECT_TRUE(PI::isExecutable(run, dir / "viewer"));
    EXPECT_TRUE(PI::isExecutable(run, (dir / "viewer").string() + "/"));
    EXPECT_TRUE(PI::isExecutable(run, dir / "alias"));
    EXPECT_TRUE(PI::isExecutable((dir / "viewer").string(), dir / "viewer"));
    EXPECT_FALSE(PI::isExecutable((dir / "viewer-old/run").string(), dir / "viewer"));
    EXPECT_FALSE(PI::isExecutable(std::nullopt, dir / "viewer"));
    EXPECT_FALSE(PI::isExecutable(std::string(), dir / "viewer"));
    EXPECT_TRUE(PI::isExecutable(run, "/"));
    // The path does not exist, so normalizing must work without the file.
    EXPECT_EQ(PI::normalizedFilePath((dir / "a/b/../c/").string()), (dir / "a/c").string());
    EXPECT_EQ(PI::normalizedFilePath(""), "");

    TableProcessFacts f;
    f.paths[7] = run;
    EXPECT_TRUE(PI::isProcess(7, dir / "viewer", f));
    EXPECT_FALSE(PI::isProcess(8, dir / "viewer", f));
}

TEST(ProcessIdentity, ReadsThisProcessFromProc) {
    const auto self = static_cast<std::int32_t>(::getpid());
    const auto parent = PI::parentPid(self);
    ASSERT_TRUE(parent.has_value());
    EXPECT_EQ(*parent, static_cast<std::int32_t>(::getppid()));
    const auto started = PI::start(self);
    ASSERT_TRUE(started.has_value());
    // The start time is in microseconds since 1970. A value in seconds, or counted from boot,
    // would fall far below this bound.
    EXPECT_GT(*started, 1500000000ULL * 1000000ULL);
    const auto exe = PI::executablePath(self);
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(*exe, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_TRUE(PI::isDescendant(self, static_cast<std::int32_t>(::getppid()), 1));
}

}  // namespace
}  // namespace qel
