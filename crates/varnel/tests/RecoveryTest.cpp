// Recovery of the index: a kill at each step of setting a damaged store aside or of starting afresh,
// a state file that cannot be trusted, a folder where nothing can be renamed, and a disk that has
// room for one build only. After each, the next open must find every file on the disk.

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sched.h>

#include "IndexShared.h"
#include "kestrin/Env.h"
#include "TestTree.h"
#include "varnel/Varnel.h"

namespace qel::varnel {
namespace {

using testing::FakeEventSource;
using testing::IndexWorld;
using testing::TempTree;

constexpr int kRecoveryFiles = 40;
// The exit code of a child that never reached the step it was to be killed at.
constexpr int kStepNotReached = 3;

void plantKeptFiles(const TempTree& home, int count) {
    for (int i = 0; i < count; ++i) home.file("d" + std::to_string(i % 4) + "/kept-" + std::to_string(i) + ".txt");
}

std::variant<std::unique_ptr<IndexHandle>, VarnelError> openOver(const std::string& dir, const std::string& home,
                                                                 const IndexWorld& world,
                                                                 std::vector<std::string> extensions = {"txt"}) {
    return openRoots(dir, IndexOptions{{{home, "", true}}, std::move(extensions)}, world.env());
}

// Opens and starts; a resumed index is told its history is done. Answers once it watches or failed.
std::unique_ptr<IndexHandle> settledIndex(const std::string& dir, const std::string& home, IndexWorld& world,
                                          std::vector<std::string> extensions = {"txt"}) {
    auto opened = openOver(dir, home, world, std::move(extensions));
    if (!std::holds_alternative<std::unique_ptr<IndexHandle>>(opened)) return nullptr;
    return testing::settled(std::move(std::get<std::unique_ptr<IndexHandle>>(opened)), home, world);
}

std::size_t keptHits(const IndexHandle& index) { return index.query("kept", 1000).size(); }

void buildCompleteIndex(const std::string& dir, const std::string& home) {
    IndexWorld world;
    auto index = settledIndex(dir, home, world);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->status().phase, Phase::Watching);
    ASSERT_FALSE(index->close());
}

// A journal that starts with a record no writer made: found when the store opens.
void damageJournal(const std::string& dir) { std::ofstream(dir + "/names/journal.wal") << std::string("\x07\x01\x02\x03\x04\x05\x06\x07\x08", 9); }

// A sound index over `home` in `dir`, closed, then its journal damaged; false when the build failed.
bool buildThenDamage(const std::string& dir, const std::string& home) {
    {
        IndexWorld world;
        auto index = settledIndex(dir, home, world);
        if (!index || index->status().phase != Phase::Watching || index->close()) return false;
    }
    damageJournal(dir);
    return true;
}

// The damage is found by the running index: the journal is replaced under it, then a file comes.
void damageWhileRunning(const std::string& dir, const TempTree& home, IndexWorld& world) {
    std::filesystem::remove(dir + "/names/journal.wal");
    home.file("d0/kept-new.txt");
    world.events->current = 1001;
    world.events->send({{home / "d0/kept-new.txt", 1001, EventFlags::ItemIsFile | EventFlags::ItemCreated}});
}

struct KillCase {
    const char* step;
    enum { DamagedAtRest, DamagedAtRestBesideACopy, DamagedWhileRunning, OtherExtensions } how;
    std::size_t expected;
    // False where the kill comes before anything changed: the next open may resume what is intact.
    bool walks = true;
};

// Runs the case in a child killed at its step; answers the child's wait status.
int runKilledAtStep(const KillCase& c, const std::string& dir, const TempTree& home) {
    pid_t child = ::fork();
    if (child != 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }
    IndexWorld world;
    std::string target = c.step;
    world.step = [target](std::string_view step) {
        if (step == target) ::kill(::getpid(), SIGKILL);
    };
    std::vector<std::string> extensions = c.how == KillCase::OtherExtensions ? std::vector<std::string>{"txt", "md"}
                                                                             : std::vector<std::string>{"txt"};
    auto index = settledIndex(dir, home.path(), world, extensions);
    if (index && c.how == KillCase::DamagedWhileRunning) {
        damageWhileRunning(dir, home, world);
        (void)testing::eventually([&] { return index->status().phase == Phase::Failed; });
    }
    ::_exit(kStepNotReached);
}

TEST(IndexRecoveryTest, AKillAtEachStepOfRecoveryLeadsToAFullWalk) {
    const KillCase cases[] = {
        {"damage.found", KillCase::DamagedAtRest, kRecoveryFiles, false},
        {"damage.state_saved", KillCase::DamagedAtRest, kRecoveryFiles},
        {"damage.set_aside", KillCase::DamagedAtRest, kRecoveryFiles},
        {"damage.state_saved", KillCase::DamagedWhileRunning, kRecoveryFiles + 1},
        {"damage.set_aside", KillCase::DamagedWhileRunning, kRecoveryFiles + 1},
        {"fresh.state_saved", KillCase::OtherExtensions, kRecoveryFiles},
        {"fresh.store_removed", KillCase::OtherExtensions, kRecoveryFiles},
        // The copy an earlier recovery kept is deleted to make way for this one's.
        {"damage.copy_deleting", KillCase::DamagedAtRestBesideACopy, kRecoveryFiles},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(static_cast<int>(c.how)));
        TempTree home;
        TempTree idx;
        plantKeptFiles(home, kRecoveryFiles);
        buildCompleteIndex(idx.path(), home.path());
        if (c.how == KillCase::DamagedAtRest || c.how == KillCase::DamagedAtRestBesideACopy) damageJournal(idx.path());
        if (c.how == KillCase::DamagedAtRestBesideACopy) idx.file("names.damaged/older/copy");
        int status = runKilledAtStep(c, idx.path(), home);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the step was not reached: " << status;

        IndexWorld world;
        world.events->current = 1001;
        std::vector<std::string> extensions = c.how == KillCase::OtherExtensions ? std::vector<std::string>{"txt", "md"}
                                                                                 : std::vector<std::string>{"txt"};
        auto index = settledIndex(idx.path(), home.path(), world, extensions);
        ASSERT_TRUE(index);
        EXPECT_EQ(index->status().phase, Phase::Watching) << index->status().error.value_or("");
        if (c.walks) {
            EXPECT_FALSE(index->status().resumed);
        }
        EXPECT_EQ(keptHits(*index), c.expected);
        EXPECT_FALSE(std::filesystem::exists(idx / "names.damaged.deleting"));
    }
}

// What state.json says is checked against what can be: an event the service has not given yet, a
// folder in its place, or a store that is not there makes the open walk everything.
// A store whose journal the index may read but not write (another user's, left by a run under sudo)
// is replayed in place; one whose journal cannot be read, for good, is set aside and built again from
// the disk, at once: a fault that lasts on one file never keeps the index out.
TEST(IndexRecoveryTest, AJournalThatCannotBeWrittenOrReadNeverKeepsTheIndexOut) {
    enum class Fault { ReadOnly, Unreadable };
    for (Fault fault : {Fault::ReadOnly, Fault::Unreadable}) {
        SCOPED_TRACE(fault == Fault::ReadOnly ? "a journal that cannot be written" : "a journal that cannot be read");
        TempTree home, indexDir;
        plantKeptFiles(home, kRecoveryFiles);
        buildCompleteIndex(indexDir.path(), home.path());
        if (HasFatalFailure()) return;
        const std::string journal = indexDir / "names/journal.wal";
        struct stat original {};
        ASSERT_EQ(::stat(journal.c_str(), &original), 0);
        auto files = std::make_shared<kestrin::FaultInjectionEnv>();
        if (fault == Fault::ReadOnly) {
            files->setReadOnly([&](const std::string& path) { return path.find("/names/journal.") != std::string::npos; });
        } else {
            // The file itself fails, under whatever name it takes; a new journal in its place does not.
            files->setFaultHook([&](const char* operation, const std::string& path) -> std::optional<int> {
                struct stat info {};
                if (std::string_view(operation) == "open" && ::stat(path.c_str(), &info) == 0 &&
                    info.st_ino == original.st_ino && info.st_dev == original.st_dev) {
                    return EIO;
                }
                return std::nullopt;
            });
        }
        for (int open = 0; open < 2; ++open) {
            SCOPED_TRACE("open " + std::to_string(open));
            IndexWorld world;
            world.storeFiles = files;
            auto index = settledIndex(indexDir.path(), home.path(), world);
            ASSERT_TRUE(index) << "the index stays out";
            EXPECT_EQ(index->status().phase, Phase::Watching);
            EXPECT_EQ(keptHits(*index), static_cast<std::size_t>(kRecoveryFiles));
            EXPECT_EQ(std::filesystem::exists(indexDir / "names.damaged"), fault == Fault::Unreadable)
                << "only a store that cannot be replayed is set aside";
            ASSERT_FALSE(index->close());
        }
    }
}

TEST(IndexRecoveryTest, AStateThatCannotBeTrueMeansAFullWalk) {
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> tamper;
    } cases[] = {
        {"an event from the future",
         [](const std::string& dir) {
             SavedState state = *loadState(dir + "/state.json");
             state.lastEventId = 1000000000000000ull;
             ASSERT_FALSE(saveState(dir + "/state.json", state));
         }},
        {"the store moved away", [](const std::string& dir) { std::filesystem::rename(dir + "/names", dir + "/names.damaged"); }},
        {"the store removed", [](const std::string& dir) { std::filesystem::remove_all(dir + "/names"); }},
        {"a folder for state.json",
         [](const std::string& dir) {
             std::filesystem::remove(dir + "/state.json");
             std::filesystem::create_directories(dir + "/state.json/inside");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree home;
        TempTree idx;
        plantKeptFiles(home, kRecoveryFiles);
        buildCompleteIndex(idx.path(), home.path());
        home.file("d1/kept-while-closed.txt");
        c.tamper(idx.path());
        IndexWorld world;
        auto index = settledIndex(idx.path(), home.path(), world);
        ASSERT_TRUE(index);
        EXPECT_EQ(index->status().phase, Phase::Watching) << index->status().error.value_or("");
        EXPECT_FALSE(index->status().resumed);
        EXPECT_EQ(keptHits(*index), kRecoveryFiles + 1u);
        EXPECT_TRUE(loadState(idx / "state.json")->scanComplete);
    }
}

// A folder in which no entry can be made, removed or renamed: immutable for root (who passes every
// permission check), read-only for anyone else. Answers false when neither can be set.
class UnchangeableFolder {
public:
    explicit UnchangeableFolder(std::string path) : path_(std::move(path)) {
        if (::geteuid() != 0) {
            set_ = ::chmod(path_.c_str(), 0555) == 0;
            return;
        }
        set_ = setImmutable(true);
    }
    ~UnchangeableFolder() {
        if (!set_) return;
        if (::geteuid() == 0) {
            (void)setImmutable(false);
        } else {
            ::chmod(path_.c_str(), 0755);
        }
    }
    bool set() const { return set_; }

private:
    bool setImmutable(bool on) {
        int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    std::string path_;
    bool set_ = false;
};

std::vector<std::string> storeFileNames(const std::string& names) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(names, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The log says what happened: a store that cannot be set aside is deleted and the line says so;
// an open that cannot record the rebuild fails without deleting the damaged store.
TEST(IndexRecoveryTest, TheLogSaysWhatHappenedToTheDamagedStore) {
    TempTree home;
    plantKeptFiles(home, kRecoveryFiles);
    {
        SCOPED_TRACE("an older copy that cannot be replaced");
        TempTree idx;
        buildCompleteIndex(idx.path(), home.path());
        damageJournal(idx.path());
        idx.file("names.damaged/kept/old");
        UnchangeableFolder keep(idx / "names.damaged/kept");
        if (!keep.set()) GTEST_SKIP() << "no folder can be made unchangeable here";
        IndexWorld world;
        ::testing::internal::CaptureStderr();
        auto index = settledIndex(idx.path(), home.path(), world);
        std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(index);
        EXPECT_EQ(keptHits(*index), static_cast<std::size_t>(kRecoveryFiles));
        EXPECT_EQ(log.find("set aside as " + idx / "names.damaged and"), std::string::npos) << log;
        EXPECT_NE(log.find("cannot be set aside as " + idx / "names.damaged"), std::string::npos) << log;
        EXPECT_NE(log.find("so it is deleted and built again"), std::string::npos) << log;
        EXPECT_TRUE(std::filesystem::exists(idx / "names.damaged/kept/old"));
    }
    {
        SCOPED_TRACE("a read-only index folder");
        TempTree idx;
        buildCompleteIndex(idx.path(), home.path());
        damageJournal(idx.path());
        std::vector<std::string> segmentFiles;
        for (const std::string& name : storeFileNames(idx / "names")) {
            if (name.find("journal") == std::string::npos) segmentFiles.push_back(name);
        }
        ASSERT_GT(segmentFiles.size(), 1u);
        std::optional<VarnelError> failed;
        ::testing::internal::CaptureStderr();
        {
            UnchangeableFolder readOnly(idx.path());
            ASSERT_TRUE(readOnly.set());
            IndexWorld world;
            auto opened = openOver(idx.path(), home.path(), world);
            if (auto* e = std::get_if<VarnelError>(&opened)) failed = *e;
        }
        std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->kind, VarnelError::Kind::Io);
        // The engine's own open and recovery handle the journal; the store's Segments stay.
        for (const std::string& name : segmentFiles) EXPECT_TRUE(std::filesystem::exists(idx / "names/" + name)) << name;
        EXPECT_EQ(log.find("set aside as"), std::string::npos) << log;
        EXPECT_EQ(log.find("deleted"), std::string::npos) << log;
    }
}

std::string stateFileOf(const std::string& dir) {
    std::ifstream in(dir + "/state.json", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A store folder in which nothing can be made, moved or removed, between restarts: the store can be
// neither opened nor set aside, so each open fails and changes nothing of the index's state (nor the
// store's files); once the folder can be changed again, the next open resumes the store, no walk.
TEST(IndexRecoveryTest, AStoreFolderThatCanBeNeitherOpenedNorSetAsideChangesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder that cannot be moved within a writable one takes root here";
    TempTree home, idx;
    plantKeptFiles(home, kRecoveryFiles);
    buildCompleteIndex(idx.path(), home.path());
    if (HasFatalFailure()) return;
    const std::string stateBefore = stateFileOf(idx.path());
    const std::vector<std::string> storeBefore = storeFileNames(idx / "names");
    {
        UnchangeableFolder readOnly(idx / "names");
        if (!readOnly.set()) GTEST_SKIP() << "no folder can be made unchangeable here";
        for (int open = 0; open < 2; ++open) {
            SCOPED_TRACE("restart " + std::to_string(open + 1) + " over the unchangeable folder");
            IndexWorld world;
            ::testing::internal::CaptureStderr();
            auto opened = openOver(idx.path(), home.path(), world);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_TRUE(std::holds_alternative<VarnelError>(opened)) << said;
            EXPECT_EQ(stateFileOf(idx.path()), stateBefore) << "the state changed: " << said;
            EXPECT_EQ(storeFileNames(idx / "names"), storeBefore) << said;
            EXPECT_FALSE(std::filesystem::exists(idx / "names.damaged")) << said;
            EXPECT_FALSE(std::filesystem::exists(idx / "names.probe")) << said;
        }
    }
    IndexWorld world;
    auto index = settledIndex(idx.path(), home.path(), world);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status().phase, Phase::Watching) << index->status().error.value_or("");
    EXPECT_TRUE(index->status().resumed) << "the store was given up: a walk";
    EXPECT_EQ(keptHits(*index), static_cast<std::size_t>(kRecoveryFiles));
    EXPECT_FALSE(index->close());
}

// Runs `body` in a child with a private tmpfs of `megabytes` mounted at `mountPoint`; answers the
// body's complaint (empty: none), or nothing when this machine lets no test mount.
std::optional<std::string> inSmallDisk(const std::string& mountPoint, int megabytes,
                                       const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string out = "skip";
        std::string size = "size=" + std::to_string(megabytes) + "m";
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, size.c_str()) == 0) {
            out = "ran:" + body();
        }
        (void)!::write(pipeEnds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (out == "skip") return std::nullopt;
    if (out.rfind("ran:", 0) != 0) return "the child ended without a word: " + std::to_string(status);
    return out.substr(4);
}

std::uint64_t bytesUsedUnder(const std::string& dir) {
    std::uint64_t total = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat st;
        if (::lstat(e.path().c_str(), &st) == 0) total += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
    return total;
}

std::uint64_t bytesFree(const std::string& dir) {
    struct statvfs fs;
    return ::statvfs(dir.c_str(), &fs) == 0 ? static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize : 0;
}

// Takes all but `left` bytes of the disk's free room.
void fillDiskLeaving(const std::string& dir, std::uint64_t left) {
    std::uint64_t free = bytesFree(dir);
    if (free <= left) return;
    int fd = ::open((dir + "/ballast").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    (void)::posix_fallocate(fd, 0, static_cast<off_t>(free - left));
    ::close(fd);
}

// A disk with room for one build: the damaged copy must not take the room its rebuild needs.
TEST(IndexRecoveryTest, ADiskWithRoomForOneBuildRebuildsADamagedStore) {
    constexpr int kFiles = 3000;
    TempTree home;
    TempTree disk;
    plantKeptFiles(home, kFiles);
    auto complaint = inSmallDisk(disk.path(), 64, [&]() -> std::string {
        std::string dir = disk / "idx";
        if (!buildThenDamage(dir, home.path())) return "the first build failed";
        std::uint64_t store = bytesUsedUnder(dir + "/names");
        // Room for the rebuild's peak once the damaged store is gone, but not beside it.
        fillDiskLeaving(disk.path(), store * 3 / 2);
        IndexWorld world;
        auto index = settledIndex(dir, home.path(), world);
        if (!index) return "the open failed";
        IndexStatus s = index->status();
        if (s.phase != Phase::Watching) return "the rebuild failed: " + s.error.value_or("");
        if (s.scannedFiles != static_cast<std::uint64_t>(kFiles)) return "scanned " + std::to_string(s.scannedFiles);
        if (std::filesystem::exists(dir + "/names.damaged")) return "the copy was kept";
        return "";
    });
    if (!complaint) GTEST_SKIP() << "this machine lets no test mount a small disk";
    EXPECT_EQ(*complaint, "");
}

// Later, with the copy kept beside a sound index: a write that fails on the full disk gives the
// index the copy's room.
TEST(IndexRecoveryTest, AWriteThatFailsOnAFullDiskDropsTheKeptCopy) {
    constexpr int kFiles = 300;
    TempTree home;
    TempTree disk;
    plantKeptFiles(home, kFiles);
    auto complaint = inSmallDisk(disk.path(), 64, [&]() -> std::string {
        std::string dir = disk / "idx";
        if (!buildThenDamage(dir, home.path())) return "the first build failed";
        IndexWorld world;
        auto index = settledIndex(dir, home.path(), world);
        if (!index || index->status().phase != Phase::Watching) return "the rebuild failed";
        if (!std::filesystem::exists(dir + "/names.damaged")) return "the copy was not kept while there was room";
        fillDiskLeaving(disk.path(), 0);
        home.file("d0/kept-late.txt");
        world.events->current = 1001;
        world.events->send({{home / "d0/kept-late.txt", 1001, EventFlags::ItemIsFile | EventFlags::ItemCreated}});
        if (!testing::eventually([&] { return index->status().scannedFiles == kFiles + 1u; })) return "the late file never came";
        // Its write reaches the disk at the latest when the close flushes it.
        if (!index->close()) return "the close found room on a full disk";
        if (std::filesystem::exists(dir + "/names.damaged")) return "the copy was kept on a full disk";
        return "";
    });
    if (!complaint) GTEST_SKIP() << "this machine lets no test mount a small disk";
    EXPECT_EQ(*complaint, "");
}

// A kill while that write drops the copy: the state still says the scan is complete, so the next open
// resumes, on a disk that is still full. It must give back the room the cut-short deletion holds.
TEST(IndexRecoveryTest, AKillWhileAFullDiskDropsTheCopyLeavesAnIndexThatOpens) {
    constexpr int kFiles = 300;
    TempTree home;
    TempTree disk;
    plantKeptFiles(home, kFiles);
    auto complaint = inSmallDisk(disk.path(), 64, [&]() -> std::string {
        std::string dir = disk / "idx";
        if (!buildThenDamage(dir, home.path())) return "the first build failed";
        {
            IndexWorld world;
            auto index = settledIndex(dir, home.path(), world);
            if (!index || index->status().phase != Phase::Watching || index->close()) return "the rebuild failed";
        }
        if (!std::filesystem::exists(dir + "/names.damaged")) return "the copy was not kept while there was room";
        pid_t child = ::fork();
        if (child == 0) {
            IndexWorld world;
            world.step = [](std::string_view step) {
                if (step == "damage.copy_deleting") ::kill(::getpid(), SIGKILL);
            };
            auto index = settledIndex(dir, home.path(), world);
            if (index && index->status().phase == Phase::Watching) {
                fillDiskLeaving(disk.path(), 0);
                home.file("d0/kept-late.txt");
                world.events->current = 2001;
                world.events->send({{home / "d0/kept-late.txt", 2001, EventFlags::ItemIsFile | EventFlags::ItemCreated}});
                (void)testing::eventually([&] { return index->status().scannedFiles == 1; });
                (void)index->close();
            }
            ::_exit(kStepNotReached);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return "the copy was never dropped: " + std::to_string(status);
        IndexWorld world;
        world.events->current = 3001;
        auto index = settledIndex(dir, home.path(), world);
        if (!index) return "the open failed on the full disk";
        IndexStatus s = index->status();
        if (s.phase != Phase::Watching) return "the open failed on the full disk: " + s.error.value_or("");
        for (const char* name : {"kept-0.txt", "kept-123.txt", "kept-299.txt"}) {
            auto hits = index->query(name, 1);
            if (hits.empty() || hits[0].name != name) return std::string("not found: ") + name;
        }
        if (std::filesystem::exists(dir + "/names.damaged") || std::filesystem::exists(dir + "/names.damaged.deleting")) {
            return "a part of the copy is left";
        }
        return "";
    });
    if (!complaint) GTEST_SKIP() << "this machine lets no test mount a small disk";
    EXPECT_EQ(*complaint, "");
}

}  // namespace
}  // namespace qel::varnel
