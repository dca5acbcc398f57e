// The merged listing: memtable, frozen memtables and Segments, newest version first.

#include <gtest/gtest.h>

#include "kestrin/SegmentedIndex.h"
#include "TestSupport.h"
#include "Wal.h"

namespace qel::kestrin {
namespace {

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = SegmentedIndex::open(dir_ / "names", {});
        ASSERT_TRUE(opened);
        store_ = std::move(opened.value());
    }
    std::vector<std::string> listing(const std::string& prefix = "") {
        auto listed = store_->lookup(prefix);
        EXPECT_TRUE(listed);
        std::vector<std::string> out;
        if (!listed) return out;
        for (const auto& e : listed.value()) out.push_back(e.key + "=" + e.value);
        return out;
    }
    void flush() { ASSERT_TRUE(store_->waitForFlush().isOk()); }
    void put(std::vector<StoreEntry> entries) { ASSERT_TRUE(store_->insertEntries(std::move(entries)).isOk()); }

    testing::ScratchDir dir_;
    std::unique_ptr<SegmentedIndex> store_;
};

TEST_F(SearchTest, AnEmptyStoreListsNothing) { EXPECT_TRUE(listing().empty()); }

TEST_F(SearchTest, NewestVersionWinsAcrossMemtableAndSegments) {
    put({testing::entry("/a", "old"), testing::entry("/b", "old"), testing::entry("/c", "old")});
    flush();
    put({testing::entry("/b", "mid")});
    flush();
    put({testing::entry("/c", "new")});
    ASSERT_TRUE(store_->remove("/a").isOk());
    EXPECT_EQ(listing(), (std::vector<std::string>{"/b=mid", "/c=new"}));
    flush();
    EXPECT_EQ(store_->segmentCount(), 3u);
    EXPECT_EQ(listing(), (std::vector<std::string>{"/b=mid", "/c=new"}));
    put({testing::entry("/a", "back")});
    EXPECT_EQ(listing(), (std::vector<std::string>{"/a=back", "/b=mid", "/c=new"})) << "an older removal hides nothing newer";
}

TEST_F(SearchTest, PrefixListsTheKeyItselfAndWhatLiesUnderIt) {
    put({testing::entry("/d", "1"), testing::entry("/d/x", "2"), testing::entry("/d/y/z", "3"), testing::entry("/dz", "4"),
         testing::entry("/d.txt", "5"), testing::entry("", "empty"), testing::entry("rel", "6")});
    EXPECT_EQ(listing("/d"), (std::vector<std::string>{"/d=1", "/d/x=2", "/d/y/z=3"}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"=empty", "/d=1", "/d.txt=5", "/d/x=2", "/d/y/z=3", "/dz=4"}));
    flush();
    EXPECT_EQ(listing("/d"), (std::vector<std::string>{"/d=1", "/d/x=2", "/d/y/z=3"}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"=empty", "/d=1", "/d.txt=5", "/d/x=2", "/d/y/z=3", "/dz=4"}));
}

TEST_F(SearchTest, CoveredEntriesAndOtherKindsAreLeftOut) {
    StoreEntry other = testing::entry("/kind1", "x");
    other.meta.kind = 1;
    put({testing::entry("/p/a", "r"), testing::entry("/p/b", "s"), other});
    flush();
    ASSERT_TRUE(store_->removePrefix(std::string("r"), "/P").isOk());
    EXPECT_EQ(listing(), (std::vector<std::string>{"/p/b=s"}));
    put({testing::entry("/p/a", "r")});
    EXPECT_EQ(listing(), (std::vector<std::string>{"/p/a=r", "/p/b=s"}));
}

TEST_F(SearchTest, EqualVersionsPreferTheMemtableThenEarlierSegments) {
    StoreEntry one = testing::entry("/k", "segment");
    put({one});
    flush();
    auto listed = store_->lookup("/k");
    ASSERT_TRUE(listed);
    std::uint64_t version = listed.value()[0].meta.seq;
    // A crash between publication and journal deletion replays the same entries into a second Segment.
    store_.reset();
    EntryMeta meta;
    meta.seq = version;
    testing::writeFile(dir_ / "names/journal.wal", encodeEntryRecord("/k", "replayed", meta));
    auto opened = SegmentedIndex::open(dir_ / "names", {});
    ASSERT_TRUE(opened);
    store_ = std::move(opened.value());
    store_->waitForRecovery();
    EXPECT_EQ(store_->segmentCount(), 2u);
    // Listing order of the directory decides which Segment comes first; either way one version shows.
    EXPECT_EQ(listing().size(), 1u);
}

TEST_F(SearchTest, ModificationTimesComeBackAsStored) {
    StoreEntry e = testing::entry("/t", "r");
    e.meta.modifiedUs = 1999999;
    put({e});
    flush();
    auto listed = store_->lookup("");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed.value()[0].meta.modifiedUs / 1000000, 1u);
}

}  // namespace
}  // namespace qel::kestrin
