// Scans and walks whose helper threads the system refuses: the thread that asked does their share,
// and the answer is the one every thread would have given.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>

#include "Search.h"
#include "TestTree.h"
#include "Walk.h"
#include "platform/concurrency/Thread.h"

namespace qel::varnel {
namespace {

using testing::TempTree;

// Which thread starts to refuse, counted from 1 over the starter's life.
struct RefusalPlan {
    const char* name;
    std::set<int> refused;
    bool refuseAll = false;
};

const RefusalPlan kRefusalPlans[] = {
    {"first refused", {1}}, {"second refused", {2}}, {"third refused", {3}}, {"every one refused", {}, true}};

// A starter following a plan; `starts` counts what it was asked.
struct RefusingStarter {
    std::shared_ptr<std::atomic<int>> starts = std::make_shared<std::atomic<int>>(0);
    ThreadStarter starter(const RefusalPlan& plan) const {
        return [plan, starts = starts](std::string name, std::function<void()> body) -> std::optional<concurrency::ThreadHandle> {
            const int n = ++*starts;
            if (plan.refuseAll || plan.refused.count(n) != 0) return std::nullopt;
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

TEST(ThreadStartTest, IndexScansEveryFileWhenStartsAreRefused) {
    TempTree home;
    TempTree idx;
    for (int f = 0; f < 40; ++f) home.file("d" + std::to_string(f % 5) + "/note" + std::to_string(f) + ".txt");
    auto events = std::make_shared<testing::FakeEventSource>();
    IndexEnv env;
    env.events = events;
    env.volumes = std::make_shared<testing::LocalVolumes>();
    env.now = [] { return std::pair<std::uint64_t, std::uint32_t>{1800000000, 0}; };
    RefusingStarter starter;
    env.startThread = starter.starter(kRefusalPlans[3]);
    auto opened = openRoots(idx.path(), IndexOptions{{{home.path(), "", true}}, {"txt"}}, env);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<IndexHandle>>(opened));
    auto& index = std::get<std::unique_ptr<IndexHandle>>(opened);
    ASSERT_FALSE(index->start());
    ASSERT_TRUE(testing::eventually([&] { return index->status().phase == Phase::Watching; }));
    EXPECT_EQ(index->status().scannedFiles, 40u);
    EXPECT_EQ(index->query("note", 100).size(), 40u);
    EXPECT_GE(starter.starts->load(), 3);
}

}  // namespace
}  // namespace qel::varnel
