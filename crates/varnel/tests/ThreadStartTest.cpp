// Scans and walks whose helper threads the system refuses: the thread that asked does their share,
// and the answer is the one every thread would have given.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "Search.h"
#include "State.h"
#include "TestTree.h"
#include "Walk.h"
#include "platform/concurrency/Thread.h"

namespace qel::varnel {
namespace {

using testing::TempTree;

// Which thread starts to refuse: counted from 1 over the starter's life, or by the thread's name.
struct RefusalPlan {
    const char* name;
    std::set<int> refused;
    bool refuseAll = false;
    std::set<std::string> refusedNames = {};
    bool throws = false;  // refuses by throwing, as a starter out of resources does
};

const RefusalPlan kRefusalPlans[] = {
    {"first refused", {1}}, {"second refused", {2}}, {"third refused", {3}}, {"every one refused", {}, true}};

// A starter following a plan; `starts` counts what it was asked.
struct RefusingStarter {
    std::shared_ptr<std::atomic<int>> starts = std::make_shared<std::atomic<int>>(0);
    ThreadStarter starter(const RefusalPlan& plan) const {
        return [plan, starts = starts](std::string name, std::function<void()> body) -> std::optional<concurrency::ThreadHandle> {
            const int n = ++*starts;
            if (plan.refuseAll || plan.refused.count(n) != 0 || plan.refusedNames.count(name) != 0) {
                if (plan.throws) throw std::system_error(EAGAIN, std::generic_category(), "no thread");
                return std::nullopt;
            }
            return concurrency::ThreadHandle::spawn(std::move(name), std::move(body));
        };
    }
};

TEST(ThreadStartTest, QueryAnswersTheSameHitsWhenStartsAreRefused) {
    NamesTable table;
    const char* words[] = {"report", "budget", "notes", "draft", "plan", "r\xC3\xA9sum\xC3\xA9", "photo", "docs"};
    std::uint64_t seed = 5;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>(seed >> 33);
    };
    constexpr std::uint64_t kScanNow = 1800000000;
    for (int i = 0; i < 4000; ++i) {
        std::string display = std::string("/") + words[next() % 8] + std::to_string(next() % 30) + "/" + words[next() % 8] +
                              "-" + words[next() % 8] + ".pdf";
        buildNameEntries(table, {"/r", display, kScanNow - next() % (40 * 86400)});
    }
    const std::vector<RootLabel> roots = {{"/r", ""}};
    for (const char* text : {"", "r", "report", "rprt", "docs/", "r\xC3\xA9sum\xC3\xA9", "notes/plan"}) {
        const SearchRequest request = makeSearchRequest(text, clampLimit(30), QueryTime{kScanNow, 0}, roots);
        const std::vector<QueryHit> want = runQuery(request, table, 1);
        for (const RefusalPlan& plan : kRefusalPlans) {
            SCOPED_TRACE(std::string(text) + ", " + plan.name);
            RefusingStarter starter;
            const std::vector<QueryHit> got = runQuery(request, table, 4, starter.starter(plan));
            EXPECT_EQ(starter.starts->load(), 3);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].path, want[i].path);
                EXPECT_EQ(got[i].score, want[i].score);
                EXPECT_EQ(got[i].matches, want[i].matches);
            }
        }
    }
}

std::set<std::string> walkedPaths(const IndexScope& scope, const ThreadStarter& startThread) {
    std::mutex mutex;
    std::set<std::string> out;
    std::atomic<bool> stop{false};
    walkRoot(scope, 0, WalkTarget::full(), stop, [&](std::vector<WalkedFile> batch) {
        std::lock_guard lock(mutex);
        for (auto& f : batch) out.insert(f.displayPath);
    }, startThread);
    return out;
}

TEST(ThreadStartTest, WalkFindsEveryFileWhenStartsAreRefused) {
    TempTree t;
    std::set<std::string> expected;
    for (int d = 0; d < 30; ++d) {
        for (int f = 0; f < 5; ++f) {
            const std::string rel = "d" + std::to_string(d % 6) + "/e" + std::to_string(d) + "/f" + std::to_string(f) + ".txt";
            t.file(rel);
            expected.insert("/" + rel);
        }
    }
    const IndexScope scope = testing::scopeFor({{t.path(), "", true}}, {"txt"});
    for (const RefusalPlan& plan : kRefusalPlans) {
        SCOPED_TRACE(plan.name);
        RefusingStarter starter;
        EXPECT_EQ(walkedPaths(scope, starter.starter(plan)), expected);
        EXPECT_EQ(starter.starts->load(), 3);
    }
}

// A share that throws: the others still run to their end (a walk's workers do not wait for the
// one that failed), then the caller gets the exception.
TEST(ThreadStartTest, ShareFailuresReachTheCaller) {
    for (const RefusalPlan& plan : kRefusalPlans) {
        SCOPED_TRACE(plan.name);
        std::atomic<int> ran[4] = {0, 0, 0, 0};
        RefusingStarter starter;
        auto share = [&](std::size_t i) {
            ++ran[i];
            if (i == 2) throw std::runtime_error("share 2");
        };
        EXPECT_THROW(concurrency::runShares(starter.starter(plan), "test-share", 4, share), std::runtime_error);
        for (const auto& count : ran) EXPECT_EQ(count.load(), 1);
    }

    // One folder of more files than a batch holds: its worker hands a batch over (and fails) while
    // the others wait for the folders it may still find.
    TempTree t;
    for (std::size_t f = 0; f < kWalkBatchSize + 100; ++f) t.file("d/f" + std::to_string(f) + ".txt");
    const IndexScope scope = testing::scopeFor({{t.path(), "", true}}, {"txt"});
    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    auto failingSink = [&](std::vector<WalkedFile>) {
        if (++batches == 1) throw std::runtime_error("store gone");
    };
    EXPECT_THROW(walkRoot(scope, 0, WalkTarget::full(), stop, failingSink, {}), std::runtime_error);
}

// The threads that only share work (the walk's, a query's, the final flush's) refused every time:
// their work is done by the thread that asked, and the index scans everything.
TEST(ThreadStartTest, IndexScansEveryFileWhenShareStartsAreRefused) {
    TempTree home;
    TempTree idx;
    for (int f = 0; f < 40; ++f) home.file("d" + std::to_string(f % 5) + "/note" + std::to_string(f) + ".txt");
    auto events = std::make_shared<testing::FakeEventSource>();
    IndexEnv env;
    env.events = events;
    env.volumes = std::make_shared<testing::LocalVolumes>();
    env.now = [] { return std::pair<std::uint64_t, std::uint32_t>{1800000000, 0}; };
    RefusingStarter starter;
    env.startThread = starter.starter({"shares refused", {}, false, {"varnel-walk", "varnel-query", "varnel-flush"}});
    auto opened = openRoots(idx.path(), IndexOptions{{{home.path(), "", true}}, {"txt"}}, env);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<IndexHandle>>(opened));
    auto& index = std::get<std::unique_ptr<IndexHandle>>(opened);
    ASSERT_FALSE(index->start());
    ASSERT_TRUE(testing::eventually([&] { return index->status().phase == Phase::Watching; }));
    EXPECT_EQ(index->status().scannedFiles, 40u);
    EXPECT_EQ(index->query("note", 100).size(), 40u);
    EXPECT_GE(starter.starts->load(), 3);
}

// Each of the index's own threads refused, over the real event service: the index either does the
// work without the thread (and then follows the disk) or fails with the refusal and says so. It is
// never watching while blind nor scanning or replaying for good, and close always closes.
TEST(ThreadStartTest, ARefusedIndexThreadLeavesAStatusThatTellsTheTruth) {
    enum class Outcome { StaysIdle, Fails, Follows };
    struct Case {
        const char* refused;
        bool resumed;
        Outcome outcome;
        bool throws = false;
    };
    const Case cases[] = {
        {"varnel-events", false, Outcome::StaysIdle},
        {"varnel-events", true, Outcome::StaysIdle},
        {"varnel-sync", false, Outcome::Fails},
        {"varnel-sync", true, Outcome::Fails},
        {"varnel-scan", false, Outcome::Fails},
        // A resumed index starts no scan.
        {"varnel-scan", true, Outcome::Follows},
        {"varnel-watch", false, Outcome::Follows},
        {"varnel-flush", false, Outcome::Follows},
        // The store's own: a flush runs on the thread that asked, a compaction waits for a later one.
        {"kestrin-flush", false, Outcome::Follows},
        {"kestrin-compactor", false, Outcome::Follows},
        // A starter that throws refuses as well.
        {"kestrin-flush", false, Outcome::Follows, true},
        {"kestrin-compactor", false, Outcome::Follows, true},
        {"varnel-flush", false, Outcome::Follows, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.refused) + (c.resumed ? ", resumed" : ", fresh") + (c.throws ? ", throwing" : ""));
        TempTree home;
        TempTree idx;
        for (int f = 0; f < 12; ++f) home.file("d" + std::to_string(f % 3) + "/note" + std::to_string(f) + ".txt");
        IndexEnv env = IndexEnv::system();
        env.volumes = std::make_shared<testing::LocalVolumes>();
        const IndexOptions options{{{home.path(), "", true}}, {"txt"}};
        if (c.resumed) {
            auto built = openRoots(idx.path(), options, env);
            ASSERT_TRUE(std::holds_alternative<std::unique_ptr<IndexHandle>>(built));
            auto& first = std::get<std::unique_ptr<IndexHandle>>(built);
            ASSERT_FALSE(first->start());
            ASSERT_TRUE(testing::eventually([&] { return first->status().phase == Phase::Watching; }));
            ASSERT_FALSE(first->close());
        }
        RefusingStarter starter;
        env.startThread = starter.starter({c.refused, {}, false, {c.refused}, c.throws});
        auto opened = openRoots(idx.path(), options, env);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<IndexHandle>>(opened));
        auto& index = std::get<std::unique_ptr<IndexHandle>>(opened);
        const VarnelStatus started = index->start();
        EXPECT_EQ(index->status().resumed, c.resumed && c.outcome != Outcome::StaysIdle);
        // Settled: no longer on its way to watching.
        const auto settled = [&] {
            const Phase phase = index->status().phase;
            return phase != Phase::Scanning && phase != Phase::Replaying;
        };
        switch (c.outcome) {
        case Outcome::StaysIdle:
            ASSERT_TRUE(started);
            EXPECT_EQ(started->kind, VarnelError::Kind::Events);
            EXPECT_EQ(index->status().phase, Phase::Idle);
            EXPECT_FALSE(index->status().error);
            break;
        case Outcome::Fails: {
            ASSERT_TRUE(started);
            EXPECT_EQ(started->kind, VarnelError::Kind::Io);
            EXPECT_TRUE(testing::eventually(settled)) << "still " << static_cast<int>(index->status().phase);
            const IndexStatus s = index->status();
            EXPECT_EQ(s.phase, Phase::Failed);
            EXPECT_EQ(s.error, started->text());
            const VarnelStatus again = index->start();
            ASSERT_TRUE(again);
            EXPECT_EQ(again->text(), started->text());
            EXPECT_FALSE(loadState(idx / "state.json")->scanComplete);
            break;
        }
        case Outcome::Follows: {
            ASSERT_FALSE(started) << started->text();
            ASSERT_TRUE(testing::eventually(settled));
            EXPECT_EQ(index->status().phase, Phase::Watching) << index->status().error.value_or("");
            EXPECT_EQ(index->query("note", 100).size(), 12u);
            home.file("d1/late-note.txt");
            EXPECT_TRUE(testing::eventually([&] { return index->query("late-note", 10).size() == 1; }));
            break;
        }
        }
        EXPECT_FALSE(index->close());
        EXPECT_EQ(index->status().phase, Phase::Stopped);
    }
}

}  // namespace
}  // namespace qel::varnel
