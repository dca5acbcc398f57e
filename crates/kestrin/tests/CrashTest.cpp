// Crashes: a child process runs a workload and is killed with SIGKILL, either at a named step of
// rotation, flush, commit, recovery or compaction, or at a random moment. The store must then open
// cleanly with everything made durable before the kill, in its newest version, and nothing that was
// removed before that point.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "kestrin/Env.h"
#include "kestrin/SegmentedIndex.h"
#include "TestSupport.h"
#include "Wal.h"
#include "segmented_index/Segment.h"

// Re-executes its own binary as the child, hands it its settings through environment variables,
// and afterwards judges the directory it left. The child picks a workload by mode and appends a
// line to an acknowledgement file once the store has reported a durable point. The parent counts
// or parses those lines, reopens the store with the same options and compares its listing with
// states built in memory. Workload and model are written separately or generated from one seed, so
// a change to one needs the same change in the other. An acknowledgement may only follow the sync
// or flush it stands for.
extern char** environ;

namespace qel::kestrin {
namespace {

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// The line goes out in one unbuffered write on an append descriptor. Bytes the kernel has accepted
// outlive a SIGKILL of the process, so no fsync is needed, whereas a buffered stream could lose an
// acknowledgement already given. A failed or short write aborts the child, which the parent can
// tell from the intended kill.
void appendAck(const std::string& path, const std::string& line) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    ::close(fd);
}

// A missing file yields no lines, so a child killed before its first acknowledgement reads as zero
// acknowledged phases.
std::vector<std::string> ackLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs this test binary's child workload with the given environment; answers the wait status.
int runChild(const std::vector<std::string>& settings, std::chrono::milliseconds killAfter = std::chrono::milliseconds(0)) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    for (const auto& s : settings) environment.push_back(s);
    // The pointers lead into the strings of `environment`, so that vector must be complete before
    // the first one is taken: a later push_back could move the strings and leave them dangling.
    // The null pointer at the end closes the array, as posix_spawn expects.
    std::vector<char*> envp;
    for (auto& s : environment) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    // The child suite carries the DISABLED_ prefix, so an ordinary test run passes over it. The
    // child needs both this filter and the flag that admits disabled tests; with the filter alone
    // it would run nothing and exit normally.
    std::string filter = "--gtest_filter=DISABLED_CrashChild.Workload";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string quiet = "--gtest_brief=1";
    std::vector<char*> argv{self.data(), filter.data(), disabled.data(), quiet.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // As a wait status, -1 reads neither as a normal exit nor as a death by SIGKILL, so a failed
    // spawn fails the assertion in each calling test.
    if (spawned != 0) return -1;
    // With a delay of zero the child runs until it ends or kills itself at its fail point.
    // Otherwise the kill may come after it has already exited; it then stays a zombie until
    // waitpid, so the pid cannot have passed to another process.
    if (killAfter.count() > 0) {
        std::this_thread::sleep_for(killAfter);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The exact signal matters: the workloads call abort when a store call fails, and that SIGABRT
// must not pass for the planned kill.
bool killedBySigkill(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// ---- The named-step workload ----

using State = std::map<std::string, std::string>;

// Batches of ten against a limit of 12 entries, and a fan-in of 2, let a workload of about a
// hundred entries reach rotation, flush and compaction. The child and the parent's reopening share
// these options.
StoreOptions matrixOptions() {
    StoreOptions options;
    options.memtableEntryLimit = 12;
    options.mergeFanIn = 2;
    return options;
}

std::string fileKey(int dir, int file) { return "/d" + std::to_string(dir) + "/f" + std::to_string(file); }

// The state after each acknowledged phase of the workload.
std::vector<State> matrixStates() {
    // states[n] is what the store holds once n + 1 lines are acknowledged. The key counts are 50
    // after A, 35 after B, 41 after C, and 40 after D and after E.
    std::vector<State> states;
    State s;
    for (int d = 0; d < 5; ++d) {
        for (int f = 0; f < 10; ++f) s[fileKey(d, f)] = "v1";
    }
    states.push_back(s);  // A
    for (int f = 0; f < 5; ++f) s.erase(fileKey(0, f));
    // The workload removes this directory as "/D1", while the keys are spelled "/d1/...". The
    // model erases all ten, so the test also demands that prefix removal ignores case.
    for (int f = 0; f < 10; ++f) s.erase(fileKey(1, f));
    states.push_back(s);  // B
    for (int f = 0; f < 10; ++f) s[fileKey(0, f)] = s[fileKey(2, f)] = "v2";
    // This key returns after its whole directory was removed. A store that let the older prefix
    // removal hide the newer entry would lose it here.
    s[fileKey(1, 0)] = "v2";
    states.push_back(s);  // C
    s.erase(fileKey(3, 0));
    for (int f = 0; f < 10; ++f) s[fileKey(4, f)] = "v3";
    states.push_back(s);  // D
    for (int f = 0; f < 10; ++f) s[fileKey(5, f)] = "v4";
    for (int f = 0; f < 10; ++f) s.erase(fileKey(2, f));
    states.push_back(s);  // E
    return states;
}

void matrixWorkload(SegmentedIndex& store, const std::string& ack) {
    auto put = [&](int dir, const char* value) {
        std::vector<StoreEntry> batch;
        for (int f = 0; f < 10; ++f) batch.push_back(testing::entry(fileKey(dir, f), value));
        if (!store.insertEntries(batch).isOk()) std::abort();
    };
    for (int d = 0; d < 5; ++d) put(d, "v1");
    if (!store.syncWal().isOk()) std::abort();
    appendAck(ack, "A");
    for (int f = 0; f < 5; ++f) {
        if (!store.remove(fileKey(0, f)).isOk()) std::abort();
    }
    if (!store.removePrefix(std::nullopt, "/D1").isOk()) std::abort();
    if (!store.syncWal().isOk()) std::abort();
    appendAck(ack, "B");
    put(0, "v2");
    put(2, "v2");
    if (!store.insertEntries({testing::entry(fileKey(1, 0), "v2")}).isOk()) std::abort();
    // Phase C is acknowledged on waitForFlush alone, without syncWal, so the test holds a
    // completed flush to be a durable point in its own right.
    if (!store.waitForFlush().isOk()) std::abort();
    appendAck(ack, "C");
    if (!store.remove(fileKey(3, 0)).isOk()) std::abort();
    put(4, "v3");
    if (!store.syncWal().isOk() || !store.waitForFlush().isOk()) std::abort();
    store.waitForCompaction();
    appendAck(ack, "D");
    put(5, "v4");
    if (!store.removePrefix(std::nullopt, "/d2").isOk()) std::abort();
    // Phase E syncs but waits for no flush. The recovery test relies on this: its second child
    // must still find journal records to replay, or the recovery steps might not be reached.
    if (!store.syncWal().isOk()) std::abort();
    appendAck(ack, "E");
}

// ---- A removal met by a compaction before it is synced ----

// Called at every fail point of the child besides the kill; the workload below sets it.
std::function<void(const char*)>& onFailPoint() {
    // The hook stays empty until removalWorkload assigns it, and an empty std::function tests
    // false, so the child's fail point handler skips it in the other modes.
    static std::function<void(const char*)> hook;
    return hook;
}

// /a and /c are synced; /b/1 and the removal of /a are issued, not synced, while the compaction of
// both Segments starts, which applies the removal. The kill follows the compaction.
void removalWorkload(SegmentedIndex& store, const std::string& ack) {
    auto put = [&](const std::string& dir) {
        std::vector<StoreEntry> batch;
        for (int f = 0; f < 10; ++f) batch.push_back(testing::entry(dir + "/f" + std::to_string(f), "v1"));
        if (!store.insertEntries(batch).isOk()) std::abort();
    };
    put("/a");
    if (!store.syncWal().isOk() || !store.waitForFlush().isOk()) std::abort();
    // These ten entries stay below the limit of 12, so they wait in memory as the second half of a
    // fan-in of 2. The hook has to be in place before waitForFlush turns them into a Segment, or
    // the compaction could start with nothing issued.
    put("/c");
    if (!store.syncWal().isOk()) std::abort();
    appendAck(ack, "A");
    // Every thread that passes a fail point reads it.
    std::atomic<bool> issued{false};
    // The hook calls back into the store from whichever thread reached the step. The name test
    // ignores steps those calls may pass themselves, and the exchange lets just one caller
    // through. It refers to locals of this function, which remain alive because the function ends
    // in abort and does not return.
    onFailPoint() = [&](const char* name) {
        if (std::string(name) != "compaction.started" || issued.exchange(true)) return;
        // The insert comes before the removal and neither is synced. If the crash keeps the
        // removal, it must therefore keep "/b/1" as well; swapping the two calls would make
        // removalStates wrong.
        if (!store.insertEntries({testing::entry("/b/1", "v1")}).isOk()) std::abort();
        if (!store.removePrefix(std::nullopt, "/a").isOk()) std::abort();
    };
    if (!store.waitForFlush().isOk()) std::abort();
    store.waitForCompaction();
    std::abort();  // the kill comes first
}

// The states a removal workload may leave: what was acknowledged, then each issued call in turn.
std::vector<State> removalStates() {
    State s;
    for (const char* dir : {"/a", "/c"}) {
        for (int f = 0; f < 10; ++f) s[std::string(dir) + "/f" + std::to_string(f)] = "v1";
    }
    // The permitted states have 20 keys, then 21 with "/b/1", then 11 once the ten under "/a" are
    // gone. Ten keys, the removal without the insert, is absent from the list and is the outcome
    // the test is there to catch.
    std::vector<State> states{s};
    s["/b/1"] = "v1";
    states.push_back(s);
    std::erase_if(s, [](const auto& item) { return item.first.rfind("/a/", 0) == 0; });
    states.push_back(s);
    return states;
}

// ---- The random workload ----

struct Op {
    // The kind has no default, and randomOps sets it on each branch before storing the operation.
    // The key is filled in for each kind, though Sync, Flush, Rotate and Compact do not use it;
    // the value belongs to Insert alone.
    enum Kind { Insert, Remove, RemovePrefix, Sync, Flush, Rotate, Compact } kind;
    std::string key;
    std::string value;
};

// The same seed and count give the same list in both processes, which is how the parent knows what
// the child did without being told. Adding, dropping or reordering a draw changes the operations
// after it, but for both sides alike.
std::vector<Op> randomOps(std::uint32_t seed, std::size_t count) {
    std::mt19937 random(seed);
    std::vector<Op> ops;
    for (std::size_t i = 0; i < count; ++i) {
        // Six directories of 30 files make 180 keys, so some 2600 inserts in a run of 4000
        // operations overwrite and revive the same keys many times.
        int dir = static_cast<int>(random() % 6), file = static_cast<int>(random() % 30);
        std::uint32_t roll = random() % 100;
        Op op;
        op.key = fileKey(dir, file);
        if (roll < 66) {
            op.kind = Op::Insert;
            // The value names its seed and position, as in "s1003-17", so no two inserts write the
            // same one. An old version that resurfaces, even from an earlier round, is thus told
            // apart from the newest.
            op.value = "s" + std::to_string(seed) + "-" + std::to_string(i);
        } else if (roll < 80) {
            op.kind = Op::Remove;
        } else if (roll < 84) {
            op.kind = Op::RemovePrefix;
            // Any case: the removal folds prefix and keys alike.
            op.key = (random() % 2 ? "/D" : "/d") + std::to_string(dir);
        } else if (roll < 95) {
            op.kind = Op::Sync;
        } else if (roll < 97) {
            op.kind = Op::Flush;
        } else if (roll < 98) {
            op.kind = Op::Rotate;
        } else {
            op.kind = Op::Compact;
        }
        ops.push_back(op);
    }
    return ops;
}

StoreOptions randomOptions() {
    StoreOptions options;
    options.memtableEntryLimit = 40;
    options.mergeFanIn = 2;
    options.prefixTombstoneLimit = 4;
    return options;
}

// The kinds not handled here, Sync, Flush, Rotate and Compact, must leave the contents as they
// are, so the model passes over them.
void applyOp(State& state, const Op& op) {
    if (op.kind == Op::Insert) {
        state[op.key] = op.value;
    } else if (op.kind == Op::Remove) {
        state.erase(op.key);
    } else if (op.kind == Op::RemovePrefix) {
        // Model keys are lower case, so "/D3" is rebuilt as "/d3" from its third character on. The
        // slash added in the comparison limits the removal to keys below that directory.
        std::string prefix = "/d" + op.key.substr(2);
        std::erase_if(state, [&](const auto& item) { return item.first.rfind(prefix + "/", 0) == 0; });
    }
}

void randomWorkload(SegmentedIndex& store, std::uint32_t seed, const std::string& ack) {
    // The count has to equal the one the parent passes to randomOps, since an acknowledged number
    // is an index into that same list.
    std::vector<Op> ops = randomOps(seed, 4000);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        bool ok = true;
        switch (op.kind) {
            case Op::Insert: ok = store.insertEntries({testing::entry(op.key, op.value)}).isOk(); break;
            case Op::Remove: ok = store.remove(op.key).isOk(); break;
            case Op::RemovePrefix: ok = store.removePrefix(std::nullopt, op.key).isOk(); break;
            case Op::Sync: ok = store.syncWal().isOk(); break;
            case Op::Flush: ok = store.syncWal().isOk() && store.waitForFlush().isOk(); break;
            case Op::Rotate: ok = store.rotateWal().isOk(); break;
            case Op::Compact: store.waitForCompaction(); break;
        }
        if (!ok) std::abort();
        // Everything before this operation is durable now.
        if (op.kind == Op::Sync || op.kind == Op::Flush) appendAck(ack, std::to_string(i + 1));
    }
}

State listing(SegmentedIndex& store) {
    auto listed = store.lookup("");
    EXPECT_TRUE(listed.isOk());
    State state;
    if (!listed) return state;
    for (const auto& e : listed.value()) state[e.key] = e.value;
    return state;
}

std::unique_ptr<SegmentedIndex> reopen(const std::string& dir, StoreOptions options) {
    auto opened = SegmentedIndex::open(dir, options);
    EXPECT_TRUE(opened.isOk()) << (opened ? "" : opened.error().text());
    if (!opened) return nullptr;
    // Recovery is awaited before the store is handed out, so a listing is not taken halfway
    // through the replay. A failed opening gives null.
    opened.value()->waitForRecovery();
    return std::move(opened.value());
}

// ---- The child ----

// Lists every version of the keys named in KESTRIN_DUMP_KEYS found in the Segments and journals of
// KESTRIN_CHILD_DIR: a tool for looking into a failed crash round.
TEST(DISABLED_CrashChild, Dump) {
    std::string dir = env("KESTRIN_CHILD_DIR");
    // Each wanted key needs a comma after it, the last one too, as in "/d1/f1,/d2/f3,". The comma
    // keeps "/d1/f1" from matching inside "/d1/f10,".
    std::string wanted = env("KESTRIN_DUMP_KEYS");
    for (const auto& name : testing::listNames(dir)) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".seg") {
            auto segment = Segment::load(dir + "/" + name.substr(0, name.size() - 4));
            if (!segment) continue;
            std::uint64_t cursor = segment.value()->firstRecordOffset();
            for (std::uint64_t i = 0; i < segment.value()->entryCount(); ++i) {
                auto e = segment.value()->entryData(cursor);
                if (e && wanted.find(e->key + ",") != std::string::npos) {
                    std::printf("%s: %s=%s seq %llu%s\n", name.c_str(), e->key.c_str(), e->value.c_str(),
                                static_cast<unsigned long long>(e->meta.version()), e->meta.deleted() ? " deleted" : "");
                }
            }
        }
        if (name.find("journal") != std::string::npos) {
            WalContents contents = readWal(dir + "/" + name);
            for (const auto& e : contents.entries) {
                if (wanted.find(e.key + ",") != std::string::npos) {
                    std::printf("%s: %s=%s seq %llu%s\n", name.c_str(), e.key.c_str(), e.value.c_str(),
                                static_cast<unsigned long long>(e.meta.version()), e.meta.deleted() ? " deleted" : "");
                }
            }
            // Tombstones are printed without the key filter, because a prefix can cover a wanted
            // key without being equal to it.
            for (const auto& t : contents.tombstones) {
                std::printf("%s: tombstone %s seq %llu\n", name.c_str(), t.prefix.c_str(), static_cast<unsigned long long>(t.seq));
            }
        }
    }
}

TEST(DISABLED_CrashChild, Workload) {
    std::string dir = env("KESTRIN_CHILD_DIR");
    if (dir.empty()) GTEST_SKIP();
    static std::string failpoint;
    // Several threads may pass fail points at once, hence the atomic counter. It defaults to 1, a
    // kill at the first hit.
    static std::atomic<int> hitsLeft{1};
    failpoint = env("KESTRIN_CHILD_FAILPOINT");
    if (const char* hits = std::getenv("KESTRIN_CHILD_HITS")) hitsLeft = std::atoi(hits);
    auto faults = std::make_shared<FaultInjectionEnv>();
    faults->setFailPointHook([](const char* name) -> bool {
        // The counter falls only when the name matches. With two hits asked for, the first leaves
        // 1 and the second reaches 0 and kills. SIGKILL cannot be caught, so no destructor runs
        // and no buffer is flushed on the way out.
        if (failpoint == name && --hitsLeft == 0) ::raise(SIGKILL);
        if (onFailPoint()) onFailPoint()(name);
        return false;
    });
    std::string mode = env("KESTRIN_CHILD_MODE");
    std::string ack = env("KESTRIN_CHILD_ACK");
    if (const char* trace = std::getenv("KESTRIN_CHILD_TRACE")) {
        std::string path = trace;
        // The sink keeps its own copy of the path because it outlives this block. Log lines take
        // the same unbuffered route as acknowledgements, so those written before the kill are
        // still there to read.
        log::setSink(std::make_shared<const log::Sink>([path](log::Level, std::string_view, std::string_view message) {
            appendAck(path, std::string(message));
        }));
    }
    StoreOptions options = mode == "random" ? randomOptions() : matrixOptions();
    options.env = faults;
    auto opened = SegmentedIndex::open(dir, options);
    if (!opened) std::abort();
    opened.value()->waitForRecovery();
    if (mode == "matrix") matrixWorkload(*opened.value(), ack);
    if (mode == "removal") removalWorkload(*opened.value(), ack);
    if (mode == "random") randomWorkload(*opened.value(), static_cast<std::uint32_t>(std::atoi(env("KESTRIN_CHILD_SEED"))), ack);
    // "recover" only opens and replays.
}

// ---- The checks ----

class CrashTest : public ::testing::Test {
protected:
    testing::ScratchDir scratch_;
};

// A crash at each step leaves a store that opens with the last acknowledged phase, or the one in
// progress, key by key.
TEST_F(CrashTest, AKillAtEachStepLosesNothingAcknowledged) {
    // Each pair is a step and which arrival at it kills. The second "compaction.source_removed"
    // falls between the removal of one source and the end of the cleanup, a state the first does
    // not produce.
    const std::vector<std::pair<std::string, int>> points = {
        {"rotate.synced", 1},          {"rotate.renamed", 1},          {"rotate.new_journal", 2},
        {"build.created_dat", 1},      {"build.data_written", 1},      {"build.finished", 2},
        {"flush.built", 1},            {"flush.commit.dat", 1},        {"flush.commit.post", 2},
        {"flush.commit.meta", 1},      {"flush.commit.seg", 3},        {"flush.committed", 1},
        {"flush.published", 2},        {"flush.journal_removed", 1},   {"compaction.built", 1},
        {"compaction.commit.post", 1}, {"compaction.commit.seg", 1},   {"compaction.published", 1},
        {"compaction.source_removed", 1}, {"compaction.source_removed", 2}, {"compaction.commit.dat", 1}, {"compaction.commit.meta", 1},
    };
    const auto states = matrixStates();
    for (const auto& [point, hits] : points) {
        SCOPED_TRACE(point + " #" + std::to_string(hits));
        testing::ScratchDir scratch;
        std::string dir = scratch / "names", ack = scratch / "ack";
        int status = runChild({"KESTRIN_CHILD_MODE=matrix", "KESTRIN_CHILD_DIR=" + dir, "KESTRIN_CHILD_ACK=" + ack,
                               "KESTRIN_CHILD_FAILPOINT=" + point, "KESTRIN_CHILD_HITS=" + std::to_string(hits)});
        ASSERT_TRUE(killedBySigkill(status)) << "the step was not reached (status " << status << ")";
        std::size_t acked = ackLines(ack).size();
        auto store = reopen(dir, matrixOptions());
        ASSERT_TRUE(store);
        State seen = listing(*store);
        // With two lines acknowledged, `before` is states[1], phase B, and `after` is states[2],
        // phase C, which the kill may have interrupted. With none there is no earlier state, and
        // with all five no later one.
        const State* before = acked == 0 ? nullptr : &states[acked - 1];
        const State* after = acked < states.size() ? &states[acked] : nullptr;
        std::set<std::string> keys;
        // The keys of the listing itself join the set, so a key that belongs to neither state is
        // examined too and not overlooked.
        for (const State* s : std::initializer_list<const State*>{before, after, &seen}) {
            if (s != nullptr) {
                for (const auto& item : *s) keys.insert(item.first);
            }
        }
        for (const std::string& key : keys) {
            // Absence becomes nullopt and compares like a value, so a removed key counts as
            // correct when either neighbouring state lacks it. The check goes key by key because
            // an interrupted phase may have been applied in part.
            auto valueIn = [&](const State* s) -> std::optional<std::string> {
                if (s == nullptr) return std::nullopt;
                auto found = s->find(key);
                return found == s->end() ? std::nullopt : std::optional<std::string>(found->second);
            };
            auto actual = valueIn(&seen);
            bool allowed = (before != nullptr && actual == valueIn(before)) || (after != nullptr && actual == valueIn(after)) ||
                           (before == nullptr && after == nullptr);
            // Before the first acknowledgement nothing has been promised, so a key may be absent.
            // One that is present must still carry its phase A value.
            if (acked == 0 && !actual) allowed = true;
            EXPECT_TRUE(allowed) << key << " after " << acked << " acknowledged phases: "
                                 << (actual ? *actual : "(absent)");
        }
        // Nothing left half-done once the store has settled.
        ASSERT_TRUE(store->waitForFlush().isOk());
        store->waitForCompaction();
        // Settling may rearrange the files but must not change the answer; a difference would mean
        // that leftovers of the crash had come back or taken entries with them.
        EXPECT_EQ(listing(*store), seen);
    }
}

TEST_F(CrashTest, AKillDuringRecoveryIsRecoveredAtTheNextOpen) {
    const auto states = matrixStates();
    for (const std::string point : {"recovery.tombstones", "recovery.built", "recovery.commit.meta",
                                    "recovery.commit.seg", "recovery.published"}) {
        SCOPED_TRACE(point);
        testing::ScratchDir scratch;
        std::string dir = scratch / "names", ack = scratch / "ack";
        // The whole workload, ending with records only in the journal.
        int status = runChild({"KESTRIN_CHILD_MODE=matrix", "KESTRIN_CHILD_DIR=" + dir, "KESTRIN_CHILD_ACK=" + ack});
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        status = runChild({"KESTRIN_CHILD_MODE=recover", "KESTRIN_CHILD_DIR=" + dir, "KESTRIN_CHILD_ACK=" + ack,
                           "KESTRIN_CHILD_FAILPOINT=" + point});
        ASSERT_TRUE(killedBySigkill(status)) << "the step was not reached (status " << status << ")";
        auto store = reopen(dir, matrixOptions());
        ASSERT_TRUE(store);
        // Phase E was synced and acknowledged before the second child started, so exactly one
        // state is right here and no key may lag behind.
        EXPECT_EQ(listing(*store), states.back());
        // The first store is closed before the directory is opened again; assigning straight away
        // would open the second while the first was still alive.
        store.reset();
        store = reopen(dir, matrixOptions());
        EXPECT_EQ(listing(*store), states.back()) << "and again after one more restart";
    }
}

// A compaction applies only removals that outlive a crash: the store after it holds the acknowledged
// calls plus a prefix of the issued ones, never a removal without the insert issued before it.
TEST_F(CrashTest, ACompactionAppliesNoRemovalThatACrashCanTakeBack) {
    std::string dir = scratch_ / "names", ack = scratch_ / "ack";
    int status = runChild({"KESTRIN_CHILD_MODE=removal", "KESTRIN_CHILD_DIR=" + dir, "KESTRIN_CHILD_ACK=" + ack,
                           "KESTRIN_CHILD_FAILPOINT=compaction.finished"});
    ASSERT_TRUE(killedBySigkill(status)) << "the step was not reached (status " << status << ")";
    ASSERT_EQ(ackLines(ack).size(), 1u);
    auto store = reopen(dir, matrixOptions());
    ASSERT_TRUE(store);
    State seen = listing(*store);
    const auto states = removalStates();
    // Whole states are compared, not single keys: each key of a removal without its insert would
    // look right on its own, and only the combination is wrong.
    EXPECT_NE(std::find(states.begin(), states.end(), seen), states.end())
        << seen.size() << " keys, /b/1 " << (seen.count("/b/1") ? "present" : "absent") << ", /a/f0 "
        << (seen.count("/a/f0") ? "present" : "absent");
}

// Random kills of a random workload, continued on the same store: after each kill the store holds
// exactly the effect of some prefix of the operations that is at least as long as the acknowledged one.
TEST_F(CrashTest, RandomKillsKeepEveryAcknowledgedOperation) {
    std::string dir = scratch_ / "names";
    State state;
    std::mt19937 random(20240611);
    const int rounds = 14;
    for (int round = 0; round < rounds; ++round) {
        std::uint32_t seed = 1000 + static_cast<std::uint32_t>(round);
        std::string ack = scratch_ / ("ack" + std::to_string(round));
        // The delay runs from 5 to 124 ms. The fixed seed repeats the delays from run to run, but
        // where in the workload the kill lands still depends on timing.
        auto delay = std::chrono::milliseconds(5 + random() % 120);
        int status = runChild({"KESTRIN_CHILD_MODE=random", "KESTRIN_CHILD_DIR=" + dir, "KESTRIN_CHILD_ACK=" + ack,
                               "KESTRIN_CHILD_SEED=" + std::to_string(seed), "KESTRIN_CHILD_TRACE=" + scratch_ / "trace"},
                              delay);
        // A child that finishes all its operations before the kill is a valid round as well. An
        // abort is not, as it means that a store call failed.
        ASSERT_TRUE(killedBySigkill(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        auto lines = ackLines(ack);
        std::size_t durable = lines.empty() ? 0 : std::stoul(lines.back());
        std::vector<Op> ops = randomOps(seed, 4000);

        auto store = reopen(dir, randomOptions());
        ASSERT_TRUE(store);
        State seen = listing(*store);
        State model = state;
        for (std::size_t i = 0; i < durable; ++i) applyOp(model, ops[i]);
        std::optional<std::size_t> matched;
        // Here i is the number of operations applied to the model. With 120 durable, the model is
        // compared at 120, then 121, and so on up to the full list. Starting at the durable count
        // is what makes the loss of an acknowledged operation a failure.
        for (std::size_t i = durable; i <= ops.size(); ++i) {
            if (model == seen) {
                matched = i;
                break;
            }
            if (i < ops.size()) applyOp(model, ops[i]);
        }
        if (!matched) {
            // Show how the store differs from the acknowledged state.
            State expected = state;
            // The expected state is built afresh because the search has already carried `model` to
            // the end of the list.
            for (std::size_t i = 0; i < durable; ++i) applyOp(expected, ops[i]);
            std::string differences;
            for (const auto& [key, value] : expected) {
                auto found = seen.find(key);
                if (found == seen.end()) differences += " missing " + key + "=" + value;
                else if (found->second != value) differences += " " + key + "=" + found->second + " not " + value;
            }
            for (const auto& [key, value] : seen) {
                if (!expected.count(key)) differences += " extra " + key + "=" + value;
            }
            FAIL() << dir << " round " << round << ": no prefix of at least " << durable
                   << " operations gives what the store holds;" << differences;
        }
        // The next round starts from what was found, not from the acknowledged state, since
        // operations that survived beyond the last acknowledgement are now part of the store.
        state = seen;
    }
}

}  // namespace
}  // namespace qel::kestrin
