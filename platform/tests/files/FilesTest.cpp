/*
 * Exercises the file functions on a real directory under /tmp: atomic writes, directory creation,
 * path resolution, renames, locks, mappings, modification times, and opening paths where something
 * other than a plain file may stand. The fixture makes a fresh directory before each test and
 * removes it afterwards, so tests share no files. Functions that only succeed or fail return an
 * error that is empty on success, which is why steps that must work sit in ASSERT_FALSE; functions
 * that yield a value come back empty on failure. The last two tests run the same table of planted
 * things.
 */
#include "platform/files/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include "platform/tests/support/Waiting.h"

namespace qel::files {
namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/qel-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // Runs even when SetUp failed; dir_ is then still empty, and rm -rf '' removes nothing.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Gives an empty string for a file that cannot be opened, so an empty result alone does not
    // prove that the file exists.
    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }

    std::string dir_;
};

TEST_F(FilesTest, OsErrorTextCarriesTheSystemDescriptionAndNumber) {
    EXPECT_EQ(OsError::fromErrno(ENOENT).text(), "No such file or directory (os error 2)");
    // A custom error shows its message as given, without the number that fromErrno adds.
    EXPECT_EQ(OsError::custom(EINVAL, "Corrupted WAL").text(), "Corrupted WAL");
}

TEST_F(FilesTest, AtomicWriteReplacesTheTargetAndLeavesNoTemporaryFile) {
    std::string path = dir_ + "/state.json";
    ASSERT_FALSE(atomicWrite(path, "first"));
    ASSERT_FALSE(atomicWrite(path, "second", 0600));
    EXPECT_EQ(readAll(path), "second");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto entries = listDirectory(dir_);
    ASSERT_TRUE(entries);
    // A single entry shows that both writes left no temporary file beside the target.
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "state.json");
    EXPECT_TRUE((*entries)[0].isRegularFile);
}

TEST_F(FilesTest, AtomicWriteIntoAMissingDirectoryFails) {
    auto failure = atomicWrite(dir_ + "/missing/state.json", "x");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ENOENT);
}

TEST_F(FilesTest, CreateDirectoriesMakesParentsWithTheModeUnderTheUmask) {
    // The umask is fixed so that the expected mode does not depend on the environment: 0777 under
    // 022 leaves 0755. It belongs to the whole process, so it is restored before the first
    // assertion that could leave the test early.
    mode_t previous = ::umask(022);
    std::string path = dir_ + "/a/b/c";
    auto failure = createDirectories(path);
    ::umask(previous);
    ASSERT_FALSE(failure);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_FALSE(createDirectories(path)) << "an existing directory is fine";
    ASSERT_FALSE(atomicWrite(dir_ + "/file", "x"));
    auto onFile = createDirectories(dir_ + "/file");
    ASSERT_TRUE(onFile);
    EXPECT_EQ(onFile->code, EEXIST);
}

TEST_F(FilesTest, RealPathResolvesLinksAndReportsMissingPaths) {
    ASSERT_FALSE(createDirectories(dir_ + "/real"));
    ASSERT_EQ(::symlink((dir_ + "/real").c_str(), (dir_ + "/link").c_str()), 0);
    // The link is followed before ".." is applied: link leads to real, its parent is the test
    // directory, and "real" is then found there.
    auto resolved = realPath(dir_ + "/link/../real");
    ASSERT_TRUE(resolved);
    // Compared with another resolved path and not with dir_ itself, since /tmp may be a link too.
    auto expected = realPath(dir_ + "/real");
    ASSERT_TRUE(expected);
    EXPECT_EQ(*resolved, *expected);
    OsError error;
    EXPECT_FALSE(realPath(dir_ + "/nothing", &error));
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FilesTest, RenameNoReplaceRefusesAnExistingTarget) {
    ASSERT_FALSE(atomicWrite(dir_ + "/a", "a"));
    ASSERT_FALSE(atomicWrite(dir_ + "/b", "b"));
    auto failure = renameNoReplace(dir_ + "/a", dir_ + "/b");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, EEXIST);
    EXPECT_EQ(readAll(dir_ + "/b"), "b");
    ASSERT_FALSE(renameNoReplace(dir_ + "/a", dir_ + "/c"));
    EXPECT_EQ(readAll(dir_ + "/c"), "a");
    // Unlike renameNoReplace above, this rename takes the place of an existing target.
    ASSERT_FALSE(renameDurably(dir_ + "/c", dir_ + "/b"));
    EXPECT_EQ(readAll(dir_ + "/b"), "a");
}

TEST_F(FilesTest, ExclusiveLockIsRefusedToASecondOpenFile) {
    std::string path = dir_ + "/.lock";
    auto first = openFile(path, O_RDWR | O_CREAT, 0666, nullptr);
    // Opened a second time, not duplicated, so the two descriptors have separate open file
    // descriptions. The lock has to belong to the description: one owned by the process would not
    // conflict here.
    auto second = openFile(path, O_RDWR | O_CREAT, 0666, nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(tryLockExclusive(first->fd()));
    auto busy = tryLockExclusive(second->fd());
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, EWOULDBLOCK);
    first->close();
    EXPECT_FALSE(tryLockExclusive(second->fd())) << "the lock ends when its descriptor closes";
}

TEST_F(FilesTest, MappedFileSeesTheBytesAndEmptyFilesMapNothing) {
    ASSERT_FALSE(atomicWrite(dir_ + "/data", "hello"));
    ASSERT_FALSE(atomicWrite(dir_ + "/empty", ""));
    auto file = openFile(dir_ + "/data", O_RDONLY, 0, nullptr);
    ASSERT_TRUE(file);
    auto mapped = MappedFile::map(file->fd(), nullptr);
    // A mapping stays valid after its descriptor is closed, so the bytes are read only after this.
    file->close();
    ASSERT_TRUE(mapped);
    ASSERT_EQ(mapped->size(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->data()), mapped->size()), "hello");
    EXPECT_FALSE(mapped->advise(MappedFile::Advice::Random));
    EXPECT_FALSE(mapped->advise(MappedFile::Advice::WillNeed));

    auto empty = openFile(dir_ + "/empty", O_RDONLY, 0, nullptr);
    ASSERT_TRUE(empty);
    // mmap refuses a length of zero, so an empty file has to give a mapping object without data,
    // and not a failure.
    auto none = MappedFile::map(empty->fd(), nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(none->data(), nullptr);
}

TEST_F(FilesTest, ModificationTimeAndListing) {
    ASSERT_FALSE(atomicWrite(dir_ + "/f", "x"));
    // The first entry is the access time, the second the modification time. 123456789 ns becomes
    // 123456 µs: the last 789 ns are cut, not rounded.
    struct timespec times[2] = {{1000, 0}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ + "/f").c_str(), times, 0), 0);
    EXPECT_EQ(modificationTimeMicros(dir_ + "/f"), 1700000000123456LL);
    EXPECT_FALSE(modificationTimeMicros(dir_ + "/missing"));
    // Far in the future (as far as the file system keeps): saturates rather than overflowing.
    struct timespec far[2] = {{1000, 0}, {std::numeric_limits<time_t>::max() / 1000, 999999999}};
    // A file system may refuse this time or store a smaller one, so the expected value is worked
    // out from what stat reports. Kept in full, about 9.2e15 seconds is 9.2e21 µs, far beyond the
    // 64-bit limit of about 9.2e18; hence the 128-bit arithmetic.
    if (::utimensat(AT_FDCWD, (dir_ + "/f").c_str(), far, 0) == 0) {
        struct stat info {};
        ASSERT_EQ(::stat((dir_ + "/f").c_str(), &info), 0);
        __int128 exact = static_cast<__int128>(info.st_mtim.tv_sec) * 1000000 + info.st_mtim.tv_nsec / 1000;
        auto expected = static_cast<std::int64_t>(std::min<__int128>(exact, std::numeric_limits<std::int64_t>::max()));
        EXPECT_EQ(modificationTimeMicros(dir_ + "/f"), expected);
    }
    OsError error;
    EXPECT_FALSE(listDirectory(dir_ + "/missing", &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(parentDirectory("/a/b"), "/a");
    EXPECT_EQ(parentDirectory("b"), ".");
    EXPECT_EQ(parentDirectory("/b"), "/");
}

// What may stand at a path one means to own: each planted beside a file "other" outside the path.
enum class AtPath { Nothing, OwnFile, SecondName, Link, DanglingLink, Fifo, Folder };

struct Planted {
    AtPath what;
    const char* name;
};

constexpr Planted kPlanted[] = {
    {AtPath::Nothing, "nothing"},
    {AtPath::OwnFile, "a regular file of one name"},
    {AtPath::SecondName, "a second name of another file"},
    {AtPath::Link, "a link to another file"},
    {AtPath::DanglingLink, "a link to nothing"},
    {AtPath::Fifo, "a FIFO"},
    {AtPath::Folder, "a folder with a file inside"},
};

// Plants `what` at `path`; "other" beside it holds "other's bytes" and is what links point to.
void plant(AtPath what, const std::string& path, const std::string& other) {
    // Written first, because the hard link needs an existing file. A failed ASSERT below returns
    // from this function only, and the calling test goes on.
    std::ofstream(other, std::ios::binary) << "other's bytes";
    switch (what) {
    case AtPath::Nothing: return;
    case AtPath::OwnFile: std::ofstream(path, std::ios::binary) << "own bytes"; return;
    case AtPath::SecondName: ASSERT_EQ(::link(other.c_str(), path.c_str()), 0); return;
    case AtPath::Link: ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0); return;
    // Nothing creates the ".gone" target, but an open with O_CREAT that followed the link would.
    case AtPath::DanglingLink: ASSERT_EQ(::symlink((path + ".gone").c_str(), path.c_str()), 0); return;
    case AtPath::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); return;
    case AtPath::Folder:
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        std::ofstream(path + "/inside", std::ios::binary) << "x";
        return;
    }
}

// Only a regular file opens, whatever its number of names (a hard-link snapshot gives every file a
// second one), for reading or writing alike; a FIFO is never waited on, the file that opens blocks as
// usual, and nothing is ever cut through a name: a truncating open is refused, whatever stands there.
TEST_F(FilesTest, OpeningAFileOfOnesOwnRefusesAnythingElseWithoutWaitingOrCutting) {
    // Only the first set lacks O_CREAT, so it alone must fail with ENOENT where nothing stands;
    // the second is the truncating one.
    const int opens[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT, O_WRONLY | O_APPEND | O_CREAT};
    for (const Planted& planted : kPlanted) {
        for (int flags : opens) {
            SCOPED_TRACE(std::string(planted.name) + ", flags " + std::to_string(flags));
            const std::string path = dir_ + "/journal", other = dir_ + "/other";
            // All 28 rounds (7 things, 4 sets of flags) use the same two names, so whatever the
            // last round left has to go first.
            std::system(("rm -rf '" + path + "' '" + other + "'").c_str());
            plant(planted.what, path, other);
            OsError error;
            auto file = qel::testing::withoutWaitingOn({path}, [&] { return openOwnFile(path, flags, 0666, &error); });
            // Checked in each round before the outcomes part, since no open may change the outside
            // file, not even through its second name.
            EXPECT_EQ(readAll(other), "other's bytes");
            // The flags alone decide here: the error is EINVAL even where nothing stands or the
            // file would otherwise open.
            if ((flags & O_TRUNC) != 0) {
                ASSERT_FALSE(file);
                EXPECT_EQ(error.code, EINVAL) << error.text();
                if (planted.what == AtPath::OwnFile) { EXPECT_EQ(readAll(path), "own bytes"); }
                continue;
            }
            const bool creates = (flags & O_CREAT) != 0;
            const bool regular = planted.what == AtPath::OwnFile || planted.what == AtPath::SecondName;
            if (regular || (planted.what == AtPath::Nothing && creates)) {
                ASSERT_TRUE(file) << error.text();
                EXPECT_EQ(::fcntl(file->fd(), F_GETFL) & O_NONBLOCK, 0);
                if (planted.what == AtPath::OwnFile) { EXPECT_EQ(readAll(path), "own bytes"); }
                continue;
            }
            ASSERT_FALSE(file);
            // Nothing reaches this point only with the read-only flags. A dangling link gives
            // kNotOwnFile and not ENOENT, because the link itself stands at the path.
            EXPECT_EQ(error.code, planted.what == AtPath::Nothing ? ENOENT : kNotOwnFile) << error.text();
        }
    }
}

// A file of someone else's is read through a link or a second name, as its owner's tools read it; a
// FIFO, a folder or a link to nothing is no file, and is never waited on.
TEST_F(FilesTest, ReadingARegularFileFollowsLinksButNeverWaits) {
    for (const Planted& planted : kPlanted) {
        SCOPED_TRACE(planted.name);
        const std::string path = dir_ + "/.gitignore", other = dir_ + "/other";
        std::system(("rm -rf '" + path + "' '" + other + "'").c_str());
        plant(planted.what, path, other);
        // Opening a FIFO for reading normally blocks until a writer comes, and none ever does
        // here.
        auto text = qel::testing::withoutWaitingOn({path}, [&] { return readRegularFile(path); });
        switch (planted.what) {
        case AtPath::OwnFile: EXPECT_EQ(text, "own bytes"); break;
        case AtPath::SecondName:
        case AtPath::Link: EXPECT_EQ(text, "other's bytes"); break;
        // Covers nothing, a dangling link, a FIFO and a folder: each gives no text at all, which
        // differs from the empty text of an empty file.
        default: EXPECT_FALSE(text) << *text;
        }
    }
}

}  // namespace
}  // namespace qel::files
