// The index over a store that the previous version of the index (whose store keeps no manifest) had
// in between, and over a store with a stranger at its manifest's paths: every file is found, from the
// store or by a new walk, and nothing hangs or stops the index for good.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <chrono>
#include <future>
#include <functional>
#include <optional>
#include <string_view>

#include "TestTree.h"
#include "platform/tests/support/Waiting.h"
#include "kestrin/Env.h"
#include "kestrin/SegmentedIndex.h"
#include "varnel/Varnel.h"

namespace qel::varnel {
namespace {

using testing::FakeEventSource;
using testing::IndexWorld;
using testing::TempTree;

constexpr int kFirstFiles = 40;
constexpr char kManifestFile[] = "segments.manifest";

std::string filedName(int i) { return "d" + std::to_string(i % 4) + "/filed-" + std::to_string(i) + ".txt"; }

// Opens and starts the index, with a bounded wait: past it, a FIFO at `fifo` is opened from both
// sides, so an open it holds goes on, and the wait is a failure. A resumed index is told its history
// is done. Answers once it watches or failed; nothing when the open failed.
std::unique_ptr<IndexHandle> settledOver(const std::string& dir, const std::string& home, IndexWorld& world,
                                         const std::string& fifo, std::optional<VarnelError>* failed = nullptr) {
    auto opened = qel::testing::withoutWaitingOn(
        {fifo}, [&] { return openRoots(dir, IndexOptions{{{home, "", true}}, {"txt"}}, world.env()); }, std::chrono::seconds(30));
    if (auto* error = std::get_if<VarnelError>(&opened)) {
        if (failed) *failed = *error;
        return nullptr;
    }
    return testing::settled(std::move(std::get<std::unique_ptr<IndexHandle>>(opened)), home, world);
}

// An index over `dir` that came up watching whatever stands at `path` (its stderr set aside); nothing,
// and a failure, when it did not.
std::unique_ptr<IndexHandle> watchingOver(const std::string& dir, const std::string& home, IndexWorld& world,
                                          const std::string& path) {
    std::optional<VarnelError> failed;
    ::testing::internal::CaptureStderr();
    auto index = settledOver(dir, home, world, path, &failed);
    (void)::testing::internal::GetCapturedStderr();
    if (!index) {
        ADD_FAILURE() << (failed ? failed->text() : "the index did not start");
        return nullptr;
    }
    EXPECT_EQ(index->status().phase, Phase::Watching);
    return index;
}

std::size_t filedHits(const IndexHandle& index) { return index.query("filed", 1000).size(); }

// Opens and starts the index over `dir`, which must resume without a rebuild and find `files` filed
// files; answers it, or nothing when it did not open.
std::unique_ptr<IndexHandle> resumedOver(const std::string& dir, const std::string& home, IndexWorld& world,
                                         std::size_t files) {
    ::testing::internal::CaptureStderr();
    auto index = settledOver(dir, home, world, dir + "/names/journal.wal");
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (!index) {
        ADD_FAILURE() << "the index did not open: " << said;
        return nullptr;
    }
    EXPECT_TRUE(index->status().resumed) << "rebuilt: " << said;
    EXPECT_EQ(index->status().phase, Phase::Watching) << said;
    EXPECT_EQ(said.find("set aside"), std::string::npos) << said;
    EXPECT_EQ(filedHits(*index), files);
    return index;
}

std::size_t journalsIn(const std::string& names) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(names)) {
        n += entry.path().filename().string().starts_with("journal.") ? 1 : 0;
    }
    return n;
}

// A sound index of the first files, closed.
void buildFiledIndex(const std::string& dir, const TempTree& home) {
    for (int i = 0; i < kFirstFiles; ++i) home.file(filedName(i));
    IndexWorld world;
    auto index = settledOver(dir, home.path(), world, dir + "/names/" + kManifestFile);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->status().phase, Phase::Watching);
    ASSERT_EQ(filedHits(*index), static_cast<std::size_t>(kFirstFiles));
    ASSERT_FALSE(index->close());
}

// Adds files `from` up to `to` to the store directly, entries as every index writes them.
void addFiled(kestrin::SegmentedIndex& store, const TempTree& home, int from, int to) {
    auto listed = store.lookup("");
    ASSERT_TRUE(listed && !listed.value().empty());
    const kestrin::StoreEntry sample = listed.value().front();
    ASSERT_EQ(sample.key.front(), '/');
    std::vector<kestrin::StoreEntry> added;
    for (int i = from; i < to; ++i) {
        home.file(filedName(i));
        kestrin::StoreEntry entry = sample;
        entry.key = "/" + filedName(i);
        added.push_back(std::move(entry));
    }
    ASSERT_TRUE(store.insertEntries(std::move(added)).isOk());
}

// Adds files `from` up to `to` to the index's store directly, through a store opened with `options`;
// `flush` then writes them out, or fails to.
void addThroughTheStore(const std::string& names, const TempTree& home, int from, int to,
                        const kestrin::StoreOptions& options, const std::function<void(kestrin::SegmentedIndex&)>& flush) {
    auto store = kestrin::SegmentedIndex::open(names, options);
    ASSERT_TRUE(store) << store.error().text();
    store.value()->waitForRecovery();
    addFiled(*store.value(), home, from, to);
    if (::testing::Test::HasFatalFailure()) return;
    flush(*store.value());
}

// What the previous version of the index does while it runs over the index's store: files made
// meanwhile (`from` up to `to`) go into the store and are flushed. Its store keeps no manifest: it
// loads every Segment, and flushes and compacts through the same files and steps, but never reads or
// writes the manifest. Run as this store with the manifest out of sight (a fan-in of 2, so that two
// Segments of one size tier are compacted), then the manifest put back as it was.
void previousVersionAdds(const std::string& dir, const TempTree& home, int from, int to) {
    const std::string names = dir + "/names";
    const std::string manifest = names + "/" + kManifestFile;
    std::ifstream in(manifest, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(kept.empty());
    std::filesystem::remove(manifest);
    kestrin::StoreOptions options;
    options.mergeFanIn = 2;
    addThroughTheStore(names, home, from, to, options, [](kestrin::SegmentedIndex& store) {
        ASSERT_TRUE(store.waitForFlush().isOk());
        store.waitForCompaction();
    });
    std::filesystem::remove(manifest);
    std::ofstream(manifest, std::ios::binary) << kept;
}

// The previous version added files to the store, then this version resumes with no event telling it
// of them. A flush of the previous version is loaded, so the resumed index finds the files in its
// store; where the previous version compacted away a Segment the manifest names, the store is damaged:
// the index says so on its log, sets the store aside and walks its folders again, and finds them all.
TEST(StoreManifestTest, FilesAddedByThePreviousVersionAreFoundResumedOrByANewWalk) {
    const struct {
        const char* name;
        int added;          // 10 entries are of another size tier than the first 40, 20 of the same
        bool builtAgain;
    } cases[] = {{"the previous version flushed", 10, false}, {"the previous version compacted", 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree home, idx;
        buildFiledIndex(idx.path(), home);
        previousVersionAdds(idx.path(), home, kFirstFiles, kFirstFiles + c.added);
        IndexWorld world;
        ::testing::internal::CaptureStderr();
        auto index = settledOver(idx.path(), home.path(), world, idx / ("names/" + std::string(kManifestFile)));
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(index);
        EXPECT_EQ(index->status().phase, Phase::Watching);
        EXPECT_EQ(index->status().resumed, !c.builtAgain);
        EXPECT_EQ(filedHits(*index), static_cast<std::size_t>(kFirstFiles + c.added));
        EXPECT_EQ(log.find("set aside as " + idx / "names.damaged and built again") != std::string::npos, c.builtAgain)
            << log;
        EXPECT_FALSE(index->close());
    }
}

// A folder, a FIFO or a link at the store's manifest or its temporary: the index opens without
// waiting, finds every file (at the manifest's path the store is damaged and built again), and every
// close, which flushes the file each session adds, closes, so that journals do not pile up.
TEST(StoreManifestTest, NothingAtTheStoresManifestPathsStopsTheIndex) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> plant;
    } strangers[] = {
        {"a folder", [](const std::string& path) { std::filesystem::create_directories(path + "/inside"); }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
        {"a link", [](const std::string& path) { std::filesystem::create_symlink(path + ".elsewhere", path); }},
    };
    for (const bool atManifest : {false, true}) {
        for (const auto& stranger : strangers) {
            SCOPED_TRACE(std::string(stranger.name) + (atManifest ? " at the manifest" : " at its temporary"));
            TempTree home, idx;
            buildFiledIndex(idx.path(), home);
            const std::string path = idx / ("names/" + std::string(kManifestFile) + (atManifest ? "" : ".tmp"));
            if (atManifest) std::filesystem::remove(path);
            stranger.plant(path);
            for (int session = 0; session < 3; ++session) {
                SCOPED_TRACE("session " + std::to_string(session));
                IndexWorld world;
                auto index = watchingOver(idx.path(), home.path(), world, path);
                if (!index) break;
                // A file made while the index runs: its close has something to flush.
                const int added = kFirstFiles + session;
                home.file(filedName(added));
                world.events->current += 1000;
                world.events->send(
                    {{home / filedName(added), world.events->current, EventFlags::ItemIsFile | EventFlags::ItemCreated}});
                EXPECT_TRUE(testing::eventually([&] { return filedHits(*index) == static_cast<std::size_t>(added + 1); }));
                auto closed = index->close();
                EXPECT_FALSE(closed) << closed->text();
                EXPECT_LE(journalsIn(idx / "names"), 1u);
            }
        }
    }
}

// A store session in which the publication of a flush failed (a full disk at the manifest's rename)
// and the removal of its new Segment failed half-way left the store as it was left: the index
// resumes over it with every file it holds, neither refused nor taken for damage and built again.
TEST(StoreManifestTest, AStoreLeftByAFailedPublicationAndRemovalOpensWithEveryFile) {
    const struct {
        const char* name;
        std::vector<std::string> refusedRemovals;
        bool markerRename;  // refused too
        bool triedAgain;    // the flush published on its next try
    } cases[] = {
        {"the marker stays, the flush tried again", {".sum.dropped"}, false, true},
        {"the four files stay, the marker goes", {".seg", ".dat", ".post", ".meta"}, false, false},
        {"the four files stay, the flush tried again", {".seg", ".dat", ".post", ".meta"}, false, true},
        {"no marker, the seg file stays", {".seg"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree home, idx;
        buildFiledIndex(idx.path(), home);
        auto publication = std::make_shared<std::atomic<bool>>(true);
        auto env = std::make_shared<kestrin::FaultInjectionEnv>();
        env->setFileOperationHook([&c, publication](const char* operation, const std::string& path) -> std::optional<int> {
            const std::string_view op(operation);
            if (op == "rename" && publication->load() && path.ends_with("segments.manifest.tmp")) return ENOSPC;
            if (op == "rename" && c.markerRename && path.ends_with(".sum") && !path.ends_with(".tmp.sum")) return EIO;
            if (op != "remove") return std::nullopt;
            for (const std::string& ending : c.refusedRemovals) {
                if (path.ends_with(ending)) return EIO;
            }
            return std::nullopt;
        });
        kestrin::StoreOptions options;
        options.env = env;
        addThroughTheStore(idx / "names", home, kFirstFiles, kFirstFiles + 60, options, [&](kestrin::SegmentedIndex& store) {
            ASSERT_FALSE(store.waitForFlush().isOk());
            publication->store(false);
            if (c.triedAgain) {
                ASSERT_TRUE(store.waitForFlush().isOk());
            }
        });
        for (int session = 0; session < 2; ++session) {
            SCOPED_TRACE("session " + std::to_string(session));
            IndexWorld world;
            ::testing::internal::CaptureStderr();
            auto index = settledOver(idx.path(), home.path(), world, idx / "names/journal.wal");
            const std::string said = ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(index);
            EXPECT_EQ(said.find("set aside"), std::string::npos) << said;
            EXPECT_EQ(filedHits(*index), static_cast<std::size_t>(kFirstFiles + 60)) << "found in the store";
            EXPECT_FALSE(index->close());
        }
    }
}

// Whatever stands in place of a file the store or the index opens (the store's journal, lock file, a
// live Segment's file; the index's state file) holds nothing up: the index opens without waiting,
// takes it for damage or clears it, finds every file, and the file outside that a link or a second
// name reaches keeps its bytes.
TEST(StoreManifestTest, NothingInPlaceOfTheFilesTheIndexOpensStopsIt) {
    enum class Planted { Fifo, Link, SecondName };
    const struct {
        const char* name;
        std::string file;  // in the index's folder; "names/*.dat" is a live Segment's data file
        Planted planted;
    } cases[] = {
        {"a FIFO at the journal", "names/journal.wal", Planted::Fifo},
        {"a link at the journal", "names/journal.wal", Planted::Link},
        {"a FIFO at a Segment's data file", "names/*.dat", Planted::Fifo},
        {"a second name of a Segment's data file", "names/*.dat", Planted::SecondName},
        {"a link at the lock file", "names/.kestrin.lock", Planted::Link},
        {"a second name at the lock file", "names/.kestrin.lock", Planted::SecondName},
        {"a FIFO at the state file", "state.json", Planted::Fifo},
        {"a link at the state file", "state.json", Planted::Link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree home, idx, elsewhere;
        buildFiledIndex(idx.path(), home);
        std::string path = idx / c.file;
        if (c.file == "names/*.dat") {
            for (const auto& entry : std::filesystem::directory_iterator(idx / "names")) {
                if (entry.path().extension() == ".dat") path = entry.path().string();
            }
        }
        const std::string outside = elsewhere / "outside";
        if (std::filesystem::exists(path)) {
            std::filesystem::rename(path, outside);
        } else {
            elsewhere.file("outside", "not the index's");
        }
        if (std::filesystem::file_size(outside) == 0) std::ofstream(outside, std::ios::binary) << "not the index's";
        std::ifstream in(outside, std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(in)), {});
        switch (c.planted) {
        case Planted::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
        case Planted::Link: std::filesystem::create_symlink(outside, path); break;
        case Planted::SecondName: std::filesystem::create_hard_link(outside, path); break;
        }
        for (int session = 0; session < 2; ++session) {
            SCOPED_TRACE("session " + std::to_string(session));
            IndexWorld world;
            auto index = watchingOver(idx.path(), home.path(), world, path);
            if (!index) break;
            EXPECT_EQ(filedHits(*index), static_cast<std::size_t>(kFirstFiles));
            EXPECT_FALSE(index->close());
        }
        std::ifstream after(outside, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), kept) << "the file outside keeps its bytes";
    }
}

// A hard-link snapshot of the index's folder (`cp -al`, as a backup takes it) gives every file a
// second name: taken while the index runs or while it is closed, it costs no rebuild. The index
// resumes from its state file and its store, finds every file, and the snapshot, opened in turn,
// resumes as well.
TEST(StoreManifestTest, AHardLinkSnapshotOfTheIndexCostsNoRebuild) {
    for (bool whileOpen : {false, true}) {
        SCOPED_TRACE(whileOpen ? "taken while the index runs" : "taken while it is closed");
        TempTree home, idx, elsewhere;
        buildFiledIndex(idx.path(), home);
        const std::string snapshot = elsewhere / "snapshot";
        auto takeSnapshot = [&] {
            std::filesystem::copy(idx.path(), snapshot,
                                  std::filesystem::copy_options::create_hard_links | std::filesystem::copy_options::recursive);
        };
        if (!whileOpen) takeSnapshot();
        for (int session = 0; session < 2; ++session) {
            SCOPED_TRACE("session " + std::to_string(session));
            IndexWorld world;
            auto index = resumedOver(idx.path(), home.path(), world, kFirstFiles);
            ASSERT_TRUE(index);
            if (whileOpen && session == 0) takeSnapshot();
            EXPECT_FALSE(index->close());
        }
        IndexWorld world;
        auto copy = watchingOver(snapshot, home.path(), world, snapshot + "/names/journal.wal");
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->status().resumed) << "the snapshot rebuilt";
        EXPECT_EQ(filedHits(*copy), static_cast<std::size_t>(kFirstFiles));
        EXPECT_FALSE(copy->close());
    }
}

// A journal cut at any byte inside its last record, as a crash in the middle of a write leaves it,
// costs no rebuild: the index resumes over the records before the cut. The records' sequence numbers
// hold the byte of the journal's checksum tag (the clock says so), so that cuts leave it five bytes
// before the end, where it once read as the end of a whole record whose length was damaged.
TEST(StoreManifestTest, AJournalCutInsideItsLastRecordCostsNoRebuild) {
    TempTree home, idx, copies;
    buildFiledIndex(idx.path(), home);
    const std::string journal = idx / "names/journal.wal";
    std::uintmax_t lastStarts = 0;
    {
        auto env = std::make_shared<kestrin::FaultInjectionEnv>();
        env->setClock(0x0007020202020202ull);
        kestrin::StoreOptions options;
        options.env = env;
        addThroughTheStore(idx / "names", home, kFirstFiles, kFirstFiles + 2, options, [&](kestrin::SegmentedIndex& store) {
            ASSERT_TRUE(store.syncWal().isOk());
            lastStarts = std::filesystem::file_size(journal);
            addFiled(store, home, kFirstFiles + 2, kFirstFiles + 3);
        });
    }
    std::ifstream in(journal, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(lastStarts, 0u);
    ASSERT_GT(bytes.size(), lastStarts);
    std::size_t tagCuts = 0;
    for (std::size_t cut = lastStarts + 1; cut < bytes.size(); ++cut) {
        // Each cut that leaves the checksum tag's byte five bytes before the end, and a few others.
        const bool tagBefore = cut >= lastStarts + 6 && bytes[cut - 5] == '\x02';
        tagCuts += tagBefore ? 1 : 0;
        if (!tagBefore && cut % 16 != 0) continue;
        SCOPED_TRACE("cut " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
        const std::string copy = copies / std::to_string(cut);
        std::filesystem::copy(idx.path(), copy, std::filesystem::copy_options::recursive);
        std::filesystem::resize_file(copy + "/names/journal.wal", cut);
        IndexWorld world;
        auto index = resumedOver(copy, home.path(), world, kFirstFiles + 2);
        ASSERT_TRUE(index);
        EXPECT_FALSE(index->close());
        std::filesystem::remove_all(copy);
    }
    EXPECT_GE(tagCuts, 5u) << "the sequence numbers did not hold the tag's byte";
}

// A read of a Segment's checksum file, or the store's lock, that the system fails is neither damage
// nor another index. Failed once, the open tries again and resumes with every file, nothing set aside.
// Failed for good, it would keep the index out: the store is set aside whole, the line saying so names
// the file, and the index builds again and answers exactly.
TEST(StoreManifestTest, AReadOrALockTheSystemFailsAtOpenIsTriedAgainAndNeverKeepsTheIndexOut) {
    for (const bool lasting : {false, true}) {
        for (const auto& failing : {std::pair{"read", ".sum"}, {"lock", "/.kestrin.lock"}}) {
            const std::string operation = failing.first, ending = failing.second;
            SCOPED_TRACE(operation + (lasting ? ", for good" : ", once"));
            TempTree home, idx;
            buildFiledIndex(idx.path(), home);
            if (HasFatalFailure()) return;
            std::string target;
            for (const auto& entry : std::filesystem::directory_iterator(idx / "names")) {
                if (entry.path().string().ends_with(ending)) target = entry.path().string();
            }
            ASSERT_FALSE(target.empty()) << "no " << ending << " to fail";
            struct stat original {};
            ASSERT_EQ(::stat(target.c_str(), &original), 0);
            // The file itself fails, under whatever name it takes; a new store's files do not.
            std::atomic<int> faults{0};
            auto env = std::make_shared<kestrin::FaultInjectionEnv>();
            env->setFaultHook([&](const char* asked, const std::string& path) -> std::optional<int> {
                struct stat info {};
                if (asked != operation || ::stat(path.c_str(), &info) != 0) return std::nullopt;
                if (info.st_ino != original.st_ino || info.st_dev != original.st_dev) return std::nullopt;
                if (!lasting && faults.load() > 0) return std::nullopt;
                ++faults;
                return EIO;
            });
            IndexWorld world;
            world.storeFiles = env;
            ::testing::internal::CaptureStderr();
            std::optional<VarnelError> failed;
            auto index = settledOver(idx.path(), home.path(), world, idx / "names/journal.wal", &failed);
            const std::string said = ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(index) << (failed ? failed->detail : std::string()) << said;
            EXPECT_GT(faults.load(), 0) << "the fault was never met";
            EXPECT_EQ(said.find("another instance"), std::string::npos) << said;
            EXPECT_EQ(index->status().phase, Phase::Watching) << said;
            EXPECT_EQ(filedHits(*index), static_cast<std::size_t>(kFirstFiles)) << said;
            EXPECT_EQ(std::filesystem::exists(idx / "names.damaged"), lasting) << said;
            if (lasting) {
                EXPECT_NE(said.find(ending + ": "), std::string::npos) << "the file goes unnamed: " << said;
            } else {
                EXPECT_TRUE(index->status().resumed) << said;
                EXPECT_EQ(said.find("set aside"), std::string::npos) << said;
            }
            EXPECT_FALSE(index->close());
        }
    }
}

// Faults of the process, the folder and the disk that an open of the store meets, at one open or at two
// in a row, against what the index does. A store is set aside only when its own files are at fault (a
// fresh store beside it opens): a lock the system fails, descriptors run out, journals it may not open
// and a disk that lacks room keep the store as it is; the open fails naming the file and the fault,
// and the next open without the fault resumes. A fault met once, at the open or by the replay of the
// journals it found, is tried again at once, and the store once more after a fresh store beside it
// opened. A kept damaged copy is deleted only for lack of room.
TEST(StoreManifestTest, AFaultAtOpenSetsTheStoreAsideOnlyWhenItsOwnFilesAreAtFault) {
    enum class Outcome { ResumedAtOnce, KeptThenResumed, SetAside };
    struct Case {
        const char* name;
        // Asked by the fault Env before each operation; `names` is the store's folder with a slash, and
        // `setAside` tells whether the store was set aside yet.
        std::function<std::optional<int>(std::string_view operation, const std::string& path, const std::string& names,
                                         bool setAside, int& met)>
            fault;
        bool journalsToReplay;
        Outcome outcome;
        const char* named;  // in the failed open's text
        bool copyDropped;   // the kept damaged copy is deleted, for lack of room
    };
    auto base = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    auto replayedSegment = [](std::string_view operation, const std::string& path, const std::string& names) {
        return operation == "write" && path.starts_with(names) && path.find(".tmp.") != std::string::npos;
    };
    const Case cases[] = {
        {"ENOLCK on every lock",
         [](std::string_view operation, const std::string&, const std::string&, bool, int& met) -> std::optional<int> {
             if (operation != "lock") return std::nullopt;
             ++met;
             return ENOLCK;
         },
         false, Outcome::KeptThenResumed, "/.kestrin.lock: No locks available", false},
        {"EMFILE opening the lock file",
         [](std::string_view operation, const std::string& path, const std::string&, bool, int& met) -> std::optional<int> {
             if (operation != "open" || !path.ends_with("/.kestrin.lock")) return std::nullopt;
             ++met;
             return EMFILE;
         },
         false, Outcome::KeptThenResumed, "/.kestrin.lock: Too many open files", false},
        // A fault that passes after the second try: the fresh store beside opens, and so does the store,
        // tried once more after it.
        {"EMFILE opening the lock file, at the first two opens only",
         [](std::string_view operation, const std::string& path, const std::string&, bool, int& met) -> std::optional<int> {
             if (operation != "open" || !path.ends_with("/.kestrin.lock") || met >= 2) return std::nullopt;
             ++met;
             return EMFILE;
         },
         false, Outcome::ResumedAtOnce, nullptr, false},
        {"EACCES opening every journal",
         [base](std::string_view operation, const std::string& path, const std::string&, bool, int& met) -> std::optional<int> {
             if (operation != "open" || !base(path).starts_with("journal.")) return std::nullopt;
             ++met;
             return EACCES;
         },
         false, Outcome::KeptThenResumed, "/journal.wal", false},
        {"ENOSPC at every write of the store, its replay's included",
         [](std::string_view operation, const std::string& path, const std::string& names, bool, int& met) -> std::optional<int> {
             if (operation != "write" || !path.starts_with(names)) return std::nullopt;
             ++met;
             return ENOSPC;
         },
         true, Outcome::KeptThenResumed, "No space left on device", true},
        {"ENOSPC once, writing the replayed Segment",
         [replayedSegment](std::string_view operation, const std::string& path, const std::string& names, bool,
                           int& met) -> std::optional<int> {
             if (met > 0 || !replayedSegment(operation, path, names)) return std::nullopt;
             ++met;
             return ENOSPC;
         },
         true, Outcome::ResumedAtOnce, nullptr, true},
        {"EIO once, writing the replayed Segment",
         [replayedSegment](std::string_view operation, const std::string& path, const std::string& names, bool,
                           int& met) -> std::optional<int> {
             if (met > 0 || !replayedSegment(operation, path, names)) return std::nullopt;
             ++met;
             return EIO;
         },
         true, Outcome::ResumedAtOnce, nullptr, false},
        {"EIO at every write of the store's replayed Segment, until it is set aside",
         [replayedSegment](std::string_view operation, const std::string& path, const std::string& names, bool setAside,
                           int& met) -> std::optional<int> {
             if (setAside || !replayedSegment(operation, path, names)) return std::nullopt;
             ++met;
             return EIO;
         },
         true, Outcome::SetAside, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree home, idx;
        buildFiledIndex(idx.path(), home);
        if (HasFatalFailure()) return;
        std::size_t files = kFirstFiles;
        if (c.journalsToReplay) {
            // Files the journal holds: the open replays them into a Segment.
            addThroughTheStore(idx / "names", home, kFirstFiles, kFirstFiles + 2, {}, [](kestrin::SegmentedIndex&) {});
            files += 2;
        }
        idx.file("names.damaged/older/copy");
        const std::string stateBefore = [&] {
            std::ifstream in(idx / "state.json", std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), {});
        }();
        std::atomic<bool> setAside{false};
        std::mutex metMutex;
        int met = 0;
        auto env = std::make_shared<kestrin::FaultInjectionEnv>();
        const std::string names = idx / "names/";
        env->setFaultHook([&](const char* operation, const std::string& path) -> std::optional<int> {
            std::lock_guard lock(metMutex);
            return c.fault(operation, path, names, setAside.load(), met);
        });
        const int faultyOpens = c.outcome == Outcome::KeptThenResumed ? 2 : 1;
        std::string said;
        for (int open = 0; open < faultyOpens; ++open) {
            SCOPED_TRACE("open " + std::to_string(open + 1));
            IndexWorld world;
            world.storeFiles = env;
            world.step = [&](std::string_view step) {
                if (step == "damage.set_aside") setAside = true;
            };
            std::optional<VarnelError> failed;
            ::testing::internal::CaptureStderr();
            auto index = settledOver(idx.path(), home.path(), world, idx / "names/journal.wal", &failed);
            said += ::testing::internal::GetCapturedStderr();
            {
                std::lock_guard lock(metMutex);
                EXPECT_GT(met, 0) << "the fault was never met";
            }
            EXPECT_EQ(std::filesystem::exists(idx / "names.probe"), false) << "the fresh store stays";
            if (c.outcome == Outcome::KeptThenResumed) {
                ASSERT_FALSE(index) << "opened over the fault: " << said;
                ASSERT_TRUE(failed);
                EXPECT_EQ(failed->kind, VarnelError::Kind::Store);
                EXPECT_NE(failed->text().find(c.named), std::string::npos) << "the file or the fault goes unnamed: " << failed->text();
                EXPECT_EQ(said.find("set aside"), std::string::npos) << said;
                std::ifstream in(idx / "state.json", std::ios::binary);
                EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), stateBefore) << "the state changed";
                continue;
            }
            ASSERT_TRUE(index) << (failed ? failed->text() : std::string()) << said;
            EXPECT_EQ(index->status().phase, Phase::Watching) << said;
            EXPECT_EQ(filedHits(*index), files) << said;
            EXPECT_EQ(index->status().resumed, c.outcome == Outcome::ResumedAtOnce) << said;
            EXPECT_EQ(said.find("set aside") != std::string::npos, c.outcome == Outcome::SetAside) << said;
            EXPECT_FALSE(index->close());
        }
        EXPECT_EQ(std::filesystem::exists(idx / "names.damaged/older/copy"), !c.copyDropped && c.outcome != Outcome::SetAside)
            << said;
        if (c.copyDropped) {
            EXPECT_NE(said.find("is deleted: the disk lacks room"), std::string::npos) << said;
        }
        if (c.outcome == Outcome::KeptThenResumed) {
            env->setFaultHook(nullptr);
            IndexWorld world;
            world.storeFiles = env;
            auto index = resumedOver(idx.path(), home.path(), world, files);
            ASSERT_TRUE(index);
            EXPECT_FALSE(index->close());
        }
    }
}

// A write of the running index that fails deletes a kept damaged copy only for lack of room, and the
// line says so: an I/O error on a disk with room keeps it.
TEST(StoreManifestTest, AFailedWriteDeletesTheKeptCopyOnlyForLackOfRoom) {
    for (const int code : {EIO, ENOSPC}) {
        SCOPED_TRACE(code == EIO ? "EIO" : "ENOSPC");
        TempTree home, idx;
        buildFiledIndex(idx.path(), home);
        if (HasFatalFailure()) return;
        idx.file("names.damaged/older/copy");
        std::atomic<bool> failing{false};
        const std::string names = idx / "names/";
        auto env = std::make_shared<kestrin::FaultInjectionEnv>();
        env->setFaultHook([&](const char* operation, const std::string& path) -> std::optional<int> {
            if (!failing.load() || std::string_view(operation) != "write" || !path.starts_with(names)) return std::nullopt;
            return code;
        });
        IndexWorld world;
        world.storeFiles = env;
        ::testing::internal::CaptureStderr();
        auto index = settledOver(idx.path(), home.path(), world, idx / "names/journal.wal");
        ASSERT_TRUE(index && index->status().resumed) << ::testing::internal::GetCapturedStderr();
        failing = true;
        home.file(filedName(kFirstFiles));
        world.events->current = 1001;
        world.events->send({{home / filedName(kFirstFiles), 1001, EventFlags::ItemIsFile | EventFlags::ItemCreated}});
        const bool added = testing::eventually([&] { return filedHits(*index) == static_cast<std::size_t>(kFirstFiles + 1); });
        // Its write reaches the disk at the latest when the close flushes it.
        const bool closeFailed = index->close().has_value();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(added) << said;
        EXPECT_TRUE(closeFailed) << "the write never failed: " << said;
        EXPECT_EQ(std::filesystem::exists(idx / "names.damaged/older/copy"), code != ENOSPC) << said;
        EXPECT_EQ(said.find("is deleted: a write of the index failed for lack of room") != std::string::npos, code == ENOSPC)
            << said;
    }
}

// A stranger's file in the store's folder whose name starts with a number near the end of the store's
// range (a backup the user made there) neither uses the numbers up nor costs the store: the resumed
// index writes a new file's entry into the same store, and nothing is set aside.
TEST(StoreManifestTest, AStrangersFileInTheStoreFolderCostsNothing) {
    TempTree home, idx;
    buildFiledIndex(idx.path(), home);
    const std::string stray = idx / ("names/" + std::to_string((std::uint64_t{1} << 62) - 7904) + ".names-backup");
    std::ofstream(stray).flush();
    IndexWorld world;
    ::testing::internal::CaptureStderr();
    auto index = settledOver(idx.path(), home.path(), world, idx / "names/journal.wal");
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->status().resumed);
    home.file(filedName(kFirstFiles));
    world.events->current = 1001;
    world.events->send({{home / filedName(kFirstFiles), 1001, EventFlags::ItemIsFile | EventFlags::ItemCreated}});
    const bool added = testing::eventually([&] {
        return filedHits(*index) == static_cast<std::size_t>(kFirstFiles + 1) || index->status().phase == Phase::Failed;
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(added) << said;
    EXPECT_EQ(index->status().phase, Phase::Watching) << said;
    EXPECT_EQ(filedHits(*index), static_cast<std::size_t>(kFirstFiles + 1)) << said;
    EXPECT_EQ(said.find("set aside"), std::string::npos) << said;
    EXPECT_FALSE(index->close());
    EXPECT_TRUE(std::filesystem::exists(stray)) << "a stranger's file stays";
}

}  // namespace
}  // namespace qel::varnel
