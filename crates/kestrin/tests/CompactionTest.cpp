// Compaction: the selection after a flush, the merge, postings remapping and tombstone clearing.

#include <fcntl.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "kestrin/Env.h"
#include "kestrin/SegmentedIndex.h"
#include "StoreCore.h"
#include "TestSupport.h"
#include "Tokenizer.h"
#include "Wal.h"

namespace qel::kestrin {
namespace {

class CompactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = std::make_shared<StoreCore>();
        core_->dir = dir_.path();
        core_->sequence = 1000000;
        auto list = std::make_shared<SegmentList>();
        list->lockFile = std::make_shared<LockFile>();
        core_->segments.store(list);
    }

    // Builds, commits and publishes a Segment holding `entries` (sorted here).
    std::shared_ptr<Segment> segment(std::vector<StoreEntry> entries, bool publish = true) {
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
        std::string base = core_->segmentBase(*core_->takeSeq());
        auto builder = SegmentBuilder::create(base + ".tmp", std::nullopt);
        EXPECT_TRUE(builder.isOk());
        for (const auto& e : entries) EXPECT_TRUE(builder.value()->add(e.key, e.value, e.meta, true).isOk());
        EXPECT_TRUE(builder.value()->finishEntries().isOk());
        EXPECT_TRUE(builder.value()->beginPostings().isOk());
        EXPECT_TRUE(builder.value()->writeAccumulatedPostings().isOk());
        EXPECT_TRUE(builder.value()->finish().isOk());
        EXPECT_FALSE(commitSegment(base + ".tmp", base, "test"));
        auto loaded = Segment::load(base);
        EXPECT_TRUE(loaded.isOk());
        if (publish) {
            EXPECT_FALSE(core_->publish({}, loaded.value()));
        }
        return loaded.value();
    }

    static StoreEntry E(std::string key, std::string value, std::uint64_t seq, bool deleted = false) {
        StoreEntry e = testing::entry(std::move(key), std::move(value), seq);
        if (deleted) {
            e.meta.seq |= kDeletedBit;
            e.value.clear();
        }
        return e;
    }

    std::vector<std::string> contents(const Segment& s) {
        std::vector<std::string> out;
        std::uint64_t cursor = s.firstRecordOffset();
        for (std::uint64_t i = 0; i < s.entryCount(); ++i) {
            auto e = s.entryData(cursor);
            EXPECT_TRUE(e);
            if (!e) break;
            out.push_back(e->key + "=" + e->value + (e->meta.deleted() ? "(deleted)" : "") + "@" +
                          std::to_string(e->meta.version()));
        }
        return out;
    }

    std::vector<std::shared_ptr<Segment>> published() { return core_->segments.load()->segments; }
    // Puts `list` in place of the published one, as an open that found it would.
    void setList(std::vector<std::shared_ptr<Segment>> list) {
        auto next = std::make_shared<SegmentList>();
        next->lockFile = core_->segments.load()->lockFile;
        next->segments = std::move(list);
        core_->segments.store(next);
    }

    // Ordinals in a Segment's postings for one token.
    static std::vector<std::uint32_t> postings(const Segment& s, const std::string& token) {
        return testing::postingOrdinals(s, token);
    }

    testing::ScratchDir dir_;
    std::shared_ptr<StoreCore> core_;
};

TEST_F(CompactionTest, SelectionTakesTheFirstFullTierOrTheSmallestBySize) {
    StoreOptions options;
    auto ofSize = [&](std::size_t n) {
        std::vector<StoreEntry> entries;
        for (std::size_t i = 0; i < n; ++i) entries.push_back(E("/e" + std::to_string(i), "", 1));
        return segment(entries, false);
    };
    // Tier 3 holds 4 to 15 entries, tier 5 64 to 255.
    std::vector<std::shared_ptr<Segment>> list;
    for (int i = 0; i < 8; ++i) list.push_back(ofSize(64));
    for (int i = 0; i < 9; ++i) list.push_back(ofSize(4 + i));
    EXPECT_EQ(sizeTier(list[0]->entryTableBytes()), 5u);
    EXPECT_EQ(sizeTier(list[8]->entryTableBytes()), 3u);
    bool clear = false;
    auto chosen = selectCompaction(list, 0, options, &clear);
    ASSERT_EQ(chosen.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(chosen[i], list[8 + i]) << "the first eight of the lowest full tier";

    // 25 Segments, at most seven per tier: the eight smallest, smallest first, ties in list order.
    std::vector<std::shared_ptr<Segment>> spread;
    const std::size_t sizes[] = {1, 4, 16, 64, 256};  // tiers 2, 3, 4, 5, 6
    for (int i = 0; i < 25; ++i) spread.push_back(ofSize(sizes[i % 5]));
    chosen = selectCompaction(spread, 0, options, &clear);
    ASSERT_EQ(chosen.size(), 8u);
    std::vector<std::shared_ptr<Segment>> expected;
    for (int i = 0; i < 25; i += 5) expected.push_back(spread[i]);       // five of one entry
    for (int i = 1; i < 25 && expected.size() < 8; i += 5) expected.push_back(spread[i]);  // then four entries
    EXPECT_EQ(chosen, expected);
    spread.pop_back();
    EXPECT_TRUE(selectCompaction(spread, 0, options, &clear).empty()) << "24 Segments select none";

    // Over the tombstone limit every Segment is taken; with none the tombstones are emptied.
    std::vector<std::shared_ptr<Segment>> three(list.begin(), list.begin() + 3);
    EXPECT_EQ(selectCompaction(three, 2500, options, &clear).size(), 0u);
    EXPECT_EQ(selectCompaction(three, 2501, options, &clear), three);
    EXPECT_FALSE(clear);
    EXPECT_TRUE(selectCompaction({}, 2501, options, &clear).empty());
    EXPECT_TRUE(clear);
}

TEST_F(CompactionTest, TheNewestVersionOfEachKeyIsKeptAndTiesGoToTheEarlierSource) {
    auto a = segment({E("/k", "a1", 10), E("/same", "from-a", 30), E("/only-a", "x", 5)});
    auto b = segment({E("/k", "b1", 20), E("/same", "from-b", 30)});
    runCompaction(core_, {a, b});
    ASSERT_EQ(published().size(), 1u);
    EXPECT_EQ(contents(*published()[0]), (std::vector<std::string>{"/k=b1@20", "/only-a=x@5", "/same=from-a@30"}));
    EXPECT_FALSE(testing::exists(a->base() + ".seg")) << "retired Segments go from disk";
    EXPECT_EQ(published()[0]->dictionary(), a->dictionary());
}

TEST_F(CompactionTest, RemovalsAreDroppedOnlyWhenEverySegmentTakesPart) {
    auto oldest = segment({E("/k", "old", 10), E("/m", "m", 11)});
    auto removal = segment({E("/k", "", 20, true)});
    auto other = segment({E("/z", "z", 21)});
    runCompaction(core_, {removal, other});
    auto list = published();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], oldest);
    EXPECT_EQ(contents(*list[1]), (std::vector<std::string>{"/k=(deleted)@20", "/z=z@21"}))
        << "the removal still hides /k in the Segment left out";
    runCompaction(core_, published());
    ASSERT_EQ(published().size(), 1u);
    // Its versions sat in two sources: a stop between their removals could bring the old one back,
    // so the removal stays once more and goes when it is alone.
    EXPECT_EQ(contents(*published()[0]), (std::vector<std::string>{"/k=(deleted)@20", "/m=m@11", "/z=z@21"}));
    runCompaction(core_, published());
    EXPECT_EQ(contents(*published()[0]), (std::vector<std::string>{"/m=m@11", "/z=z@21"}));
}

TEST_F(CompactionTest, NoRemovalIsDroppedWhileARecoveryIsOutstanding) {
    auto a = segment({E("/k", "", 20, true)});
    auto b = segment({E("/y", "y", 21)});
    core_->recoveryOutstanding = true;
    runCompaction(core_, {a, b});
    ASSERT_EQ(published().size(), 1u);
    EXPECT_EQ(contents(*published()[0]), (std::vector<std::string>{"/k=(deleted)@20", "/y=y@21"}));
}

TEST_F(CompactionTest, CoveredEntriesFollowTheReadersAndAppliedTombstonesAreCleared) {
    core_->tombstones->insert(PrefixTombstone{"/a", std::nullopt, 100});
    core_->tombstones->insert(PrefixTombstone{"/v", std::string("r1"), 100});
    auto a = segment({E("/a/x", "r", 50), E("/a/new", "r", 150), E("/v/k", "r2", 40)});
    // The newest version of /v/k is hidden by the scoped tombstone; the older one is not, but readers
    // show nothing for the key, and neither does the compacted Segment.
    auto b = segment({E("/v/k", "r1", 60)});
    runCompaction(core_, {a, b});
    ASSERT_EQ(published().size(), 1u);
    EXPECT_EQ(contents(*published()[0]), (std::vector<std::string>{"/a/new=r@150", "/v/k=(deleted)@60"}))
        << "the older /v/k lives in another source, so a removal keeps hiding it";
    EXPECT_TRUE(core_->tombstones->empty()) << "a compaction of everything forgets what it applied";
}

TEST_F(CompactionTest, TombstonesStayWhileSomethingOlderCouldStillReappear) {
    core_->tombstones->insert(PrefixTombstone{"/a", std::nullopt, 100});
    core_->tombstones->insert(PrefixTombstone{"/b", std::nullopt, 300});
    auto a = segment({E("/a/x", "r", 50), E("/b/x", "r", 60)});
    auto b = segment({E("/c", "r", 70)});
    // The memtable still holds an entry written before /b's tombstone (version 200 < 300).
    core_->mem.active.insert("/b/late", "r", EntryMeta{200});
    runCompaction(core_, {a, b});
    ASSERT_EQ(published().size(), 1u);
    ASSERT_EQ(core_->tombstones->size(), 1u);
    EXPECT_EQ(core_->tombstones->list()[0].prefix, "/b");
}

TEST_F(CompactionTest, APartialCompactionClearsNoTombstone) {
    core_->tombstones->insert(PrefixTombstone{"/a", std::nullopt, 100});
    auto outside = segment({E("/a/old", "r", 10)});
    auto a = segment({E("/a/x", "r", 50)});
    auto b = segment({E("/c", "r", 70)});
    runCompaction(core_, {a, b});
    EXPECT_EQ(published().size(), 2u);
    EXPECT_EQ(core_->tombstones->size(), 1u);
}

// A compaction that leaves Segments out still applies the tombstones: what they hide becomes a removal
// of the key, and a tombstone that no Segment can show anything of any more is forgotten.
TEST_F(CompactionTest, APartialCompactionAppliesTombstonesAndForgetsThoseNoSegmentNeeds) {
    core_->tombstones->insert(PrefixTombstone{"/a", std::nullopt, 100});
    core_->tombstones->insert(PrefixTombstone{"/b", std::nullopt, 300});
    // Written after /a's removal, as a flush of a memtable whose oldest entry is 150 would record.
    auto outside = segment({E("/a/late", "r", 150), E("/b/kept", "r", 160)}, false);
    outside->setRemovalCoverage({150, 0});
    setList({outside});
    auto a = segment({E("/a/x", "r", 50), E("/c", "r", 60)});
    auto b = segment({E("/a/y", "r", 70), E("/b/z", "r", 80)});
    runCompaction(core_, {a, b});
    auto list = published();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(contents(*list[1]),
              (std::vector<std::string>{"/a/x=(deleted)@50", "/a/y=(deleted)@70", "/b/z=(deleted)@80", "/c=r@60"}));
    ASSERT_EQ(core_->tombstones->size(), 1u) << "/a hides nothing left; /b may still hide /b/kept";
    EXPECT_EQ(core_->tombstones->list()[0].prefix, "/b");
}

TEST_F(CompactionTest, PostingsAreRemappedToTheNewOrdinals) {
    auto a = segment({E("/docs/a.txt", "", 10), E("/docs/b.md", "", 11), E("/gone/c.txt", "", 12)});
    auto b = segment({E("/docs/a.txt", "", 20), E("/pics/d.txt", "", 21), E("/gone/c.txt", "", 22, true)});
    auto c = segment({E("/zzz", "", 30)});
    auto outside = segment({E("/0", "", 1)});
    // Partial: the removal of /gone/c.txt stays, carrying the tokens of its Segment's version.
    runCompaction(core_, {a, b, c});
    auto merged = published().back();
    EXPECT_EQ(contents(*merged),
              (std::vector<std::string>{"/docs/a.txt=@20", "/docs/b.md=@11", "/gone/c.txt=(deleted)@22",
                                        "/pics/d.txt=@21", "/zzz=@30"}));
    EXPECT_EQ(postings(*merged, "txt"), (std::vector<std::uint32_t>{0, 2, 3}));
    EXPECT_EQ(postings(*merged, std::string(1, '\0') + "/docs/"), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(postings(*merged, "zzz"), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(postings(*merged, "a.txt"), (std::vector<std::uint32_t>{0}));
    // Full: the removal and its tokens are gone.
    runCompaction(core_, published());
    merged = published().back();
    EXPECT_EQ(contents(*merged).size(), 5u);
    EXPECT_FALSE(merged->tokenMap().get("gone")) << "a token left without ordinals is not written";
    EXPECT_EQ(postings(*merged, "0"), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(postings(*merged, "txt"), (std::vector<std::uint32_t>{1, 3}));
}

TEST_F(CompactionTest, ASourceWithoutPostingsHeaderMakesTheMergeRetokenize) {
    auto a = segment({E("/x/one.txt", "", 10)});
    auto b = segment({E("/y/two.txt", "", 11)});
    std::string post = b->base() + ".post";
    std::string bytes = testing::readFile(post);
    bytes[4] = 2;  // another version
    testing::writeFile(post, bytes);
    auto refused = Segment::load(b->base());
    ASSERT_FALSE(refused) << "the checksum file finds the change";
    EXPECT_EQ(refused.error().kind(), KestrinError::Kind::Corruption);
    // As if the damage were older than the checksum file:
    testing::resealSegment(b->base());
    auto reloaded = Segment::load(b->base());
    ASSERT_TRUE(reloaded);
    setList({a, reloaded.value()});
    runCompaction(core_, published());
    auto merged = published().back();
    EXPECT_EQ(postings(*merged, "txt"), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(postings(*merged, "two.txt"), (std::vector<std::uint32_t>{1}));
}

TEST_F(CompactionTest, DamagedPostingsFailTheCompactionAndKeepTheSources) {
    auto a = segment({E("/x/one.txt", "", 10)});
    auto b = segment({E("/y/two.txt", "", 11)});
    std::string post = b->base() + ".post";
    std::string bytes = testing::readFile(post);
    storeU32(reinterpret_cast<std::uint8_t*>(bytes.data()) + 12, 100000);  // the first list's byte length
    testing::writeFile(post, bytes);
    auto refused = Segment::load(b->base());
    ASSERT_FALSE(refused) << "the checksum file finds the change";
    EXPECT_EQ(refused.error().kind(), KestrinError::Kind::Corruption);
    // As if the damage were older than the checksum file:
    testing::resealSegment(b->base());
    auto reloaded = Segment::load(b->base());
    ASSERT_TRUE(reloaded);
    setList({a, reloaded.value()});
    testing::LogCapture logs;
    runCompaction(core_, published());
    EXPECT_TRUE(logs.contains("Compaction failed: postings out of bounds in a merge source"));
    EXPECT_EQ(published().size(), 2u);
    for (const auto& name : testing::listNames(dir_.path())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(CompactionTest, AnUnreadableSourceRecordFailsTheCompactionInsteadOfDroppingTheRest) {
    std::vector<StoreEntry> many;
    for (int i = 0; i < 20; ++i) many.push_back(E("/k" + std::to_string(100 + i), "v", 10 + i));
    auto a = segment(many);
    auto b = segment({E("/z", "v", 50)});
    std::string dat = a->base() + ".dat";
    std::string bytes = testing::readFile(dat);
    std::uint64_t tenth = a->recordOffset(10);
    bytes[tenth + 6] ^= 0x5A;  // inside the frame
    testing::writeFile(dat, bytes);
    auto refused = Segment::load(a->base());
    ASSERT_FALSE(refused) << "the checksum file finds the change";
    EXPECT_EQ(refused.error().kind(), KestrinError::Kind::Corruption);
    // As if the damage were older than the checksum file:
    testing::resealSegment(a->base());
    auto reloaded = Segment::load(a->base());
    ASSERT_TRUE(reloaded);
    setList({reloaded.value(), b});
    testing::LogCapture logs;
    runCompaction(core_, published());
    EXPECT_TRUE(logs.contains("Compaction failed"));
    EXPECT_EQ(published().size(), 2u);
}

TEST_F(CompactionTest, AStoreCompactsByItselfAfterFlushes) {
    StoreOptions options;
    options.mergeFanIn = 2;
    options.memtableEntryLimit = 1000;
    testing::ScratchDir scratch;
    auto opened = SegmentedIndex::open(scratch / "names", options);
    ASSERT_TRUE(opened);
    auto& store = *opened.value();
    ASSERT_TRUE(store.insertEntries({testing::entry("/a/1"), testing::entry("/a/2")}).isOk());
    ASSERT_TRUE(store.waitForFlush().isOk());
    ASSERT_TRUE(store.remove("/a/1").isOk());
    ASSERT_TRUE(store.removePrefix(std::nullopt, "/a/2").isOk());
    ASSERT_TRUE(store.insertEntries({testing::entry("/b/1")}).isOk());
    ASSERT_TRUE(store.waitForFlush().isOk());
    store.waitForCompaction();
    EXPECT_EQ(store.segmentCount().value(), 1u);
    auto listed = store.lookup("");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed.value().size(), 1u);
    EXPECT_EQ(listed.value()[0].key, "/b/1");
    EXPECT_TRUE(store.prefixTombstones().value().empty());
}

// Waiting for a compaction must not let a flush that ends meanwhile start a second one over the same
// Segments: the second could forget a removal the first still carries, and removed keys came back.
TEST_F(CompactionTest, OnlyOneCompactionRunsAlsoWhileSomeoneWaitsForIt) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0, most = 0, started = 0;
        bool waiterArrived = false, released = false;
    };
    auto gate = std::make_shared<Gate>();
    auto env = std::make_shared<FaultInjectionEnv>();
    env->setFailPointHook([gate](const char* name) {
        std::unique_lock lock(gate->mutex);
        if (std::string_view(name) == "compaction.started") {
            gate->most = std::max(gate->most, ++gate->running);
            // The first compaction holds on until the test has flushed twice more.
            if (++gate->started == 1) gate->changed.wait(lock, [&] { return gate->released; });
        } else if (std::string_view(name) == "compaction.finished") {
            --gate->running;
        } else if (std::string_view(name) == "compaction.wait") {
            gate->waiterArrived = true;
            gate->changed.notify_all();
        }
        return false;
    });
    StoreOptions options;
    options.mergeFanIn = 2;
    options.memtableEntryLimit = 1000;
    options.env = env;
    testing::ScratchDir scratch;
    auto opened = SegmentedIndex::open(scratch / "names", options);
    ASSERT_TRUE(opened);
    auto& store = *opened.value();
    auto flushBatch = [&](const std::string& dir) {
        ASSERT_TRUE(store.insertEntries({testing::entry(dir + "/1"), testing::entry(dir + "/2")}).isOk());
        ASSERT_TRUE(store.waitForFlush().isOk());
    };
    flushBatch("/a");
    ASSERT_TRUE(store.remove("/a/1").isOk());
    flushBatch("/b");  // two Segments of one tier: the first compaction starts and holds
    std::thread waiter([&] { store.waitForCompaction(); });
    {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->waiterArrived; });
    }
    flushBatch("/c");
    flushBatch("/d");
    {
        std::lock_guard lock(gate->mutex);
        gate->released = true;
    }
    gate->changed.notify_all();
    waiter.join();
    ASSERT_TRUE(store.waitForFlush().isOk());
    store.waitForCompaction();
    EXPECT_EQ(gate->most, 1) << "two compactions ran at once";
    auto listed = store.lookup("");
    ASSERT_TRUE(listed);
    std::vector<std::string> keys;
    for (const auto& e : listed.value()) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"/a/2", "/b/1", "/b/2", "/c/1", "/c/2", "/d/1", "/d/2"}));
}

// One folder removed from a large store must not make the next flush rewrite the store: the tombstone
// stays (journalled at each rotation, in force after a restart) until there are enough of them for a
// compaction of everything to be worth its cost.
TEST_F(CompactionTest, ARemovalRewritesTheStoreOnlyOnceRemovalsAddUp) {
    // Just under two removals' worth of entries: the first removal waits, the second one does not.
    const std::size_t bigCount = 2 * kEntriesPerPendingRemoval - 48;
    testing::ScratchDir scratch;
    std::string names = scratch / "names";
    auto segFiles = [&] {
        std::vector<std::string> out;
        for (const auto& name : testing::listNames(names)) {
            if (name.ends_with(".seg")) out.push_back(name);
        }
        return out;
    };
    auto stillThere = [&](const std::string& name) {
        std::vector<std::string> now = segFiles();
        return std::find(now.begin(), now.end(), name) != now.end();
    };
    auto keysUnder = [](SegmentedIndex& store, const std::string& prefix) {
        auto listed = store.lookup(prefix);
        EXPECT_TRUE(listed);
        return listed ? listed.value().size() : 0;
    };
    auto flushOne = [](SegmentedIndex& store, const std::string& key) {
        ASSERT_TRUE(store.insertEntries({testing::entry(key)}).isOk());
        ASSERT_TRUE(store.waitForFlush().isOk());
        store.waitForCompaction();
    };
    std::vector<std::string> bigSegment;
    {
        auto opened = SegmentedIndex::open(names, {});
        ASSERT_TRUE(opened);
        auto& store = *opened.value();
        std::vector<StoreEntry> entries;
        for (std::size_t i = 0; i < bigCount; ++i) {
            entries.push_back(testing::entry("/big/dir" + std::to_string(i % 20) + "/f" + std::to_string(i)));
        }
        ASSERT_TRUE(store.insertEntries(std::move(entries)).isOk());
        ASSERT_TRUE(store.waitForFlush().isOk());
        bigSegment = segFiles();
        ASSERT_EQ(bigSegment.size(), 1u);

        ASSERT_TRUE(store.removePrefix(std::nullopt, "/big/dir3").isOk());
        flushOne(store, "/new/1");
        EXPECT_TRUE(stillThere(bigSegment[0])) << "the big Segment was rewritten";
        EXPECT_EQ(store.segmentCount().value(), 2u);
        EXPECT_EQ(store.prefixTombstones().value().size(), 1u);
        EXPECT_EQ(keysUnder(store, "/big/dir3"), 0u);
        EXPECT_EQ(keysUnder(store, ""), bigCount - bigCount / 20 + 1);
    }
    auto reopened = SegmentedIndex::open(names, {});
    ASSERT_TRUE(reopened);
    auto& store = *reopened.value();
    store.waitForRecovery();
    EXPECT_EQ(keysUnder(store, "/big/dir3"), 0u) << "the removal holds after a restart";

    ASSERT_TRUE(store.removePrefix(std::nullopt, "/big/dir4").isOk());
    flushOne(store, "/new/2");
    EXPECT_FALSE(stillThere(bigSegment[0])) << "two removals are worth a rewrite";
    EXPECT_EQ(store.segmentCount().value(), 1u);
    EXPECT_TRUE(store.prefixTombstones().value().empty()) << "applied everywhere, so forgotten";
    EXPECT_EQ(keysUnder(store, "/big/dir3") + keysUnder(store, "/big/dir4"), 0u);
    EXPECT_EQ(keysUnder(store, ""), bigCount - 2 * (bigCount / 20) + 2);
}

// A flushed Segment that holds an entry written before a removal keeps the tombstone alive: a
// compaction of other Segments applies it there but must not let it go.
TEST_F(CompactionTest, ATombstoneOutlivesCompactionsThatLeaveOutASegmentItHides) {
    StoreOptions options;
    options.mergeFanIn = 2;
    testing::ScratchDir scratch;
    auto opened = SegmentedIndex::open(scratch / "names", options);
    ASSERT_TRUE(opened);
    auto& store = *opened.value();
    // More than one removal's worth of entries: no compaction of everything follows the removal.
    std::vector<StoreEntry> entries{testing::entry("/a/x")};
    for (std::size_t i = 0; i <= kEntriesPerPendingRemoval; ++i) entries.push_back(testing::entry("/keep/" + std::to_string(i)));
    ASSERT_TRUE(store.insertEntries(std::move(entries)).isOk());
    ASSERT_TRUE(store.removePrefix(std::nullopt, "/a").isOk());
    // Two one-entry Segments of one size tier, then compacted together.
    for (const char* key : {"/b/1", "/b/2"}) {
        ASSERT_TRUE(store.waitForFlush().isOk());
        store.waitForCompaction();
        ASSERT_TRUE(store.insertEntries({testing::entry(key)}).isOk());
    }
    ASSERT_TRUE(store.waitForFlush().isOk());
    store.waitForCompaction();
    EXPECT_EQ(store.segmentCount().value(), 2u) << "the big Segment and the compacted pair";
    EXPECT_EQ(store.prefixTombstones().value().size(), 1u);
    auto hidden = store.lookup("/a");
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden.value().empty());
}

// A prefix tombstone used to be journalled again at every rotation until a compaction happened to
// take every Segment; now the next flush after it starts one.
TEST_F(CompactionTest, ATombstoneIsAppliedAndForgottenAfterTheNextFlush) {
    StoreOptions options;  // fan-in 8: no size tier fills here
    testing::ScratchDir scratch;
    auto opened = SegmentedIndex::open(scratch / "names", options);
    ASSERT_TRUE(opened);
    auto& store = *opened.value();
    ASSERT_TRUE(store.insertEntries({testing::entry("/gone/1"), testing::entry("/kept/1")}).isOk());
    ASSERT_TRUE(store.waitForFlush().isOk());
    ASSERT_TRUE(store.removePrefix(std::nullopt, "/gone").isOk());
    ASSERT_TRUE(store.insertEntries({testing::entry("/kept/2")}).isOk());
    ASSERT_TRUE(store.waitForFlush().isOk());
    store.waitForCompaction();
    EXPECT_TRUE(store.prefixTombstones().value().empty());
    EXPECT_EQ(store.segmentCount().value(), 1u);
    ASSERT_TRUE(store.insertEntries({testing::entry("/kept/3")}).isOk());
    ASSERT_TRUE(store.rotateWal().isOk());
    WalContents journal = readWal(scratch / "names/journal.wal");
    EXPECT_TRUE(journal.tombstones.empty()) << "not journalled again";
    auto listed = store.lookup("");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed.value().size(), 3u);
}

}  // namespace
}  // namespace qel::kestrin
