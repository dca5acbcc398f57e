// A listing keeps what it reads alive while compactions replace the Segments under it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "kestrin/Env.h"
#include "kestrin/SegmentedIndex.h"
#include "TestSupport.h"

namespace qel::kestrin {
namespace {

// Long enough for any machine; a wait that runs out fails the test instead of hanging it.
constexpr auto kListingWaitLimit = std::chrono::seconds(60);

// A gate a background thread waits at, at one fail point, until the test opens it.
class FailPointGate {
public:
    explicit FailPointGate(std::string point) : point_(std::move(point)) {}
    bool onFailPoint(const char* name) {
        if (name != point_) return false;
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, kListingWaitLimit, [&] { return open_; });
        return false;
    }
    bool waitUntilReached() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kListingWaitLimit, [&] { return reached_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::string point_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

std::vector<StoreEntry> batchOf(int from, int count) {
    std::vector<StoreEntry> batch;
    for (int i = from; i < from + count; ++i) batch.push_back(testing::entry("/k/" + std::to_string(100000 + i)));
    return batch;
}

// Before, the listing's snapshot went before its cursors: when a compaction had replaced the Segments
// meanwhile, the snapshot freed them and each cursor then gave back pages of a freed Segment.
TEST(ListingLifetimeTest, AListingOutlivesTheCompactionThatReplacedItsSegments) {
    testing::ScratchDir scratch;
    auto env = std::make_shared<FaultInjectionEnv>();
    auto gate = std::make_shared<FailPointGate>("compaction.started");
    env->setFailPointHook([gate](const char* name) { return gate->onFailPoint(name); });
    StoreOptions options;
    options.mergeFanIn = 2;
    options.env = env;
    auto opened = SegmentedIndex::open(scratch / "names", options);
    ASSERT_TRUE(opened);
    auto& store = *opened.value();
    ASSERT_TRUE(store.insertEntries(batchOf(0, 300)).isOk());
    ASSERT_TRUE(store.waitForFlush().isOk());
    ASSERT_TRUE(store.insertEntries(batchOf(300, 300)).isOk());
    ASSERT_TRUE(store.waitForFlush().isOk());
    ASSERT_TRUE(gate->waitUntilReached()) << "the second flush starts a compaction of both Segments";
    ASSERT_EQ(store.segmentCount().value(), 2u);

    std::size_t listed = 0;
    Status status = store.forEach("/k", [&](StoreEntry&&) {
        if (listed++ == 0) {
            // The compaction publishes its Segment and lets go of both sources before the listing ends.
            gate->open();
            store.waitForCompaction();
        }
    });
    ASSERT_TRUE(status.isOk()) << status.error().text();
    EXPECT_EQ(listed, 600u);
    EXPECT_EQ(store.segmentCount().value(), 1u);
    auto again = store.lookup("/k");
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value().size(), 600u);
}

// The same for a frozen memtable that its flush publishes and lets go of during the listing.
TEST(ListingLifetimeTest, AListingOutlivesTheFlushThatDroppedItsFrozenMemtable) {
    testing::ScratchDir scratch;
    auto env = std::make_shared<FaultInjectionEnv>();
    auto gate = std::make_shared<FailPointGate>("flush.built");
    env->setFailPointHook([gate](const char* name) { return gate->onFailPoint(name); });
    StoreOptions options;
    options.env = env;
    auto opened = SegmentedIndex::open(scratch / "names", options);
    ASSERT_TRUE(opened);
    auto& store = *opened.value();
    ASSERT_TRUE(store.insertEntries(batchOf(0, 300)).isOk());
    ASSERT_TRUE(store.rotateWal().isOk());
    ASSERT_TRUE(gate->waitUntilReached());
    ASSERT_TRUE(store.insertEntries(batchOf(300, 10)).isOk());

    std::size_t listed = 0;
    Status status = store.forEach("/k", [&](StoreEntry&&) {
        if (listed++ == 0) {
            gate->open();
            ASSERT_TRUE(store.waitForFlush().isOk());
        }
    });
    ASSERT_TRUE(status.isOk()) << status.error().text();
    EXPECT_EQ(listed, 310u);
}

// One writer flushes a Segment after every batch, so that a compaction of two runs after every
// other flush, while one lister lists the whole store over and over. Each listing holds at least
// every entry written before it began.
TEST(ListingLifetimeTest, ListingsRacingFlushesAndCompactionsStayWhole) {
    testing::ScratchDir scratch;
    StoreOptions options;
    options.mergeFanIn = 2;
    auto opened = SegmentedIndex::open(scratch / "names", options);
    ASSERT_TRUE(opened);
    auto& store = *opened.value();
    constexpr int kBatches = 40;
    constexpr int kBatchSize = 200;
    std::atomic<int> written{0};
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        for (int b = 0; b < kBatches; ++b) {
            if (!store.insertEntries(batchOf(b * kBatchSize, kBatchSize)).isOk()) break;
            written = (b + 1) * kBatchSize;
            if (!store.waitForFlush().isOk()) break;
        }
        writerDone = true;
    });
    int listings = 0;
    bool whole = true;
    while (whole && (!writerDone || listings == 0)) {
        int before = written.load();
        auto listed = store.lookup("/k");
        whole = listed && listed.value().size() >= static_cast<std::size_t>(before);
        ++listings;
    }
    writer.join();
    EXPECT_TRUE(whole) << "listing " << listings << " lost entries or failed";
    EXPECT_EQ(written.load(), kBatches * kBatchSize);
    store.waitForCompaction();
    auto all = store.lookup("/k");
    ASSERT_TRUE(all);
    EXPECT_EQ(all.value().size(), static_cast<std::size_t>(kBatches * kBatchSize));
}

}  // namespace
}  // namespace qel::kestrin

namespace qel::kestrin {
namespace {

// Before, open returned while the journals it found were still being replayed, and a listing made
// then showed the entries they remove and missed those they add. The replay is held at its last step
// before publishing; the listing must not end before it is let go, and then shows the journal's state.
TEST(ListingLifetimeTest, AListingRightAfterOpenWaitsForTheJournalReplay) {
    testing::ScratchDir scratch;
    std::string dir = scratch / "names";
    {
        auto store = SegmentedIndex::open(dir, {});
        ASSERT_TRUE(store);
        ASSERT_TRUE(store.value()->insertEntries({testing::entry("/seg/x"), testing::entry("/seg/y")}).isOk());
        ASSERT_TRUE(store.value()->waitForFlush().isOk());
        // Only in the journal from here.
        ASSERT_TRUE(store.value()->remove("/seg/x").isOk());
        ASSERT_TRUE(store.value()->insertEntries({testing::entry("/new")}).isOk());
    }
    auto env = std::make_shared<FaultInjectionEnv>();
    auto gate = std::make_shared<FailPointGate>("recovery.tombstones");
    env->setFailPointHook([gate](const char* name) { return gate->onFailPoint(name); });
    StoreOptions options;
    options.env = env;
    auto store = SegmentedIndex::open(dir, options);
    ASSERT_TRUE(store);
    ASSERT_TRUE(gate->waitUntilReached());
    std::atomic<bool> listed{false};
    std::vector<std::string> keys;
    std::thread lister([&] {
        auto all = store.value()->lookup("");
        EXPECT_TRUE(all);
        if (all) {
            for (const auto& e : all.value()) keys.push_back(e.key);
        }
        listed = true;
    });
    // Time for a listing that does not wait to end; one that waits cannot end before the gate opens.
    for (int i = 0; i < 50 && !listed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(listed) << "the listing ended while the replay was held";
    gate->open();
    lister.join();
    EXPECT_EQ(keys, (std::vector<std::string>{"/new", "/seg/y"}));
}

}  // namespace
}  // namespace qel::kestrin
