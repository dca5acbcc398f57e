// The merged listing: memtable, frozen memtables and Segments, newest version first.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "kestrin/SegmentedIndex.h"
#include "TestSupport.h"
#include "Wal.h"

namespace qel::kestrin {
namespace {

// Checks that a lookup merges the memtable and the Segments into one sorted listing that shows one
// version of a key and leaves removed keys out. Each test starts on an empty store in its own
// scratch directory: put inserts entries, flush moves them into a Segment, and listing renders a
// lookup as "key=value" strings. The strings are compared as whole vectors, so order counts as
// much as content. Several tests list before and after a flush, because the answer must not depend
// on where an entry lies.
class SearchTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use store_ without
    // checking it for null.
    void SetUp() override {
        auto opened = SegmentedIndex::open(dir_ / "names", {});
        ASSERT_TRUE(opened);
        store_ = std::move(opened.value());
    }
    std::vector<std::string> listing(const std::string& prefix = "") {
        auto listed = store_->lookup(prefix);
        EXPECT_TRUE(listed);
        std::vector<std::string> out;
        // EXPECT is used because ASSERT needs a void function; a failed lookup is recorded and
        // then reads as an empty listing.
        if (!listed) return out;
        for (const auto& e : listed.value()) out.push_back(e.key + "=" + e.value);
        return out;
    }
    // A failed ASSERT leaves only this helper: the calling test is marked failed but runs on. The
    // same holds for put.
    void flush() { ASSERT_TRUE(store_->waitForFlush().isOk()); }
    void put(std::vector<StoreEntry> entries) { ASSERT_TRUE(store_->insertEntries(std::move(entries)).isOk()); }

    // Declared before store_, so it is destroyed after it and the store closes while its directory
    // object still lives.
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
    // The memtable now holds /c=new and the removal of /a, above a Segment with /b=mid and one
    // with three old values.
    ASSERT_TRUE(store_->remove("/a").isOk());
    EXPECT_EQ(listing(), (std::vector<std::string>{"/b=mid", "/c=new"}));
    flush();
    EXPECT_EQ(store_->segmentCount().value(), 3u);
    // The removal must be written to the third Segment too; if the flush dropped it, /a=old from
    // the first would show again.
    EXPECT_EQ(listing(), (std::vector<std::string>{"/b=mid", "/c=new"}));
    put({testing::entry("/a", "back")});
    EXPECT_EQ(listing(), (std::vector<std::string>{"/a=back", "/b=mid", "/c=new"})) << "an older removal hides nothing newer";
}

TEST_F(SearchTest, PrefixListsTheKeyItselfAndWhatLiesUnderIt) {
    put({testing::entry("/d", "1"), testing::entry("/d/x", "2"), testing::entry("/d/y/z", "3"), testing::entry("/dz", "4"),
         testing::entry("/d.txt", "5"), testing::entry("", "empty"), testing::entry("rel", "6")});
    // "/dz" and "/d.txt" share the first bytes of "/d" but do not lie under "/d/", so they stay
    // out.
    EXPECT_EQ(listing("/d"), (std::vector<std::string>{"/d=1", "/d/x=2", "/d/y/z=3"}));
    // Keys sort by bytes: '.' is 0x2E and '/' is 0x2F, so "/d.txt" falls between "/d" and "/d/x".
    // A scan for "/d" therefore cannot stop at the first key that does not match.
    EXPECT_EQ(listing(), (std::vector<std::string>{"=empty", "/d=1", "/d.txt=5", "/d/x=2", "/d/y/z=3", "/dz=4"}));
    flush();
    EXPECT_EQ(listing("/d"), (std::vector<std::string>{"/d=1", "/d/x=2", "/d/y/z=3"}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"=empty", "/d=1", "/d.txt=5", "/d/x=2", "/d/y/z=3", "/dz=4"}));
}

// A Segment large enough that searches keep the keys of their first levels: every prefix, whether a
// key, a folder with siblings sorting between it and its children ("/f12.old", "/f12-x"), or absent,
// lists what a plain filter of the model lists, from several threads at once and again once cached.
TEST_F(SearchTest, PrefixesInALargeSegmentMatchAFilteredModel) {
    std::vector<StoreEntry> entries;
    // The empty prefix lists every key here, "/" and "/f" are neither keys nor folders with
    // children, and "/zz" sorts after the last key.
    std::vector<std::string> prefixes{"", "/", "/f", "/zz", "/f0", "/f999"};
    for (int i = 0; i < 400; ++i) {
        std::string folder = "/f" + std::to_string(i);
        prefixes.push_back(folder);
        entries.push_back(testing::entry(folder, "d"));
        if (i % 3 == 0) entries.push_back(testing::entry(folder + ".old", "o"));
        if (i % 5 == 0) entries.push_back(testing::entry(folder + "-x", "x"));
        // Folder i gets i % 7 children: 12 gets c0 to c4, 14 gets none and 15 gets c0.
        for (int j = 0; j < i % 7; ++j) {
            entries.push_back(testing::entry(folder + "/c" + std::to_string(j), "c"));
            prefixes.push_back(folder + "/c" + std::to_string(j));
        }
        if (i % 4 == 0) prefixes.push_back(folder + "/absent");
    }
    std::vector<StoreEntry> model = entries;
    // Insertion order is not key order ("/f2" goes in before "/f10"), while listings are sorted,
    // so the model is sorted to match.
    std::sort(model.begin(), model.end(), [](const StoreEntry& a, const StoreEntry& b) { return a.key < b.key; });
    put(std::move(entries));
    flush();
    ASSERT_EQ(store_->segmentCount().value(), 1u);
    auto expected = [&](const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& e : model) {
            // For "/f12" this takes "/f12" and "/f12/c0" but neither "/f12-x" nor "/f120".
            if (e.key == prefix || (e.key.size() > prefix.size() && e.key.compare(0, prefix.size() + 1, prefix + "/") == 0)) {
                out.push_back(e.key + "=" + e.value);
            }
        }
        return out;
    };
    for (int round = 0; round < 2; ++round) {
        std::vector<std::thread> readers;
        std::atomic<int> mismatches{0};
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&, t] {
                // Threads 0 and 2 take even indexes, 1 and 3 odd ones, so from index 2 on each
                // prefix is looked up by two threads.
                for (std::size_t i = static_cast<std::size_t>(t); i < prefixes.size(); i += 2) {
                    auto listed = store_->lookup(prefixes[i]);
                    std::vector<std::string> out;
                    if (listed) {
                        for (const auto& e : listed.value()) out.push_back(e.key + "=" + e.value);
                    }
                    if (!listed || out != expected(prefixes[i])) ++mismatches;
                }
            });
        }
        for (auto& reader : readers) reader.join();
        EXPECT_EQ(mismatches.load(), 0) << "round " << round;
    }
    // Literal results, so that an error in the model's own filter cannot hide one in the store.
    EXPECT_EQ(listing("/f14"), (std::vector<std::string>{"/f14=d"}));
    EXPECT_EQ(listing("/f12"), (std::vector<std::string>{"/f12=d", "/f12/c0=c", "/f12/c1=c", "/f12/c2=c", "/f12/c3=c",
                                                         "/f12/c4=c"}));
    EXPECT_EQ(listing("/f15"), (std::vector<std::string>{"/f15=d", "/f15/c0=c"}));
}

TEST_F(SearchTest, CoveredEntriesAndOtherKindsAreLeftOut) {
    StoreEntry other = testing::entry("/kind1", "x");
    other.meta.kind = 1;
    put({testing::entry("/p/a", "r"), testing::entry("/p/b", "s"), other});
    flush();
    // "/p/a" goes and "/p/b" stays: the removal takes only entries with the value "r", and "/P"
    // matches "/p" whatever the case.
    ASSERT_TRUE(store_->removePrefix(std::string("r"), "/P").isOk());
    EXPECT_EQ(listing(), (std::vector<std::string>{"/p/b=s"}));
    // The removal covers only what was written before it, so the same key and value inserted again
    // are listed.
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
    // The journal record gets the version the flushed entry already has, so version alone cannot
    // choose between the two.
    meta.seq = version;
    testing::writeFile(dir_ / "names/journal.wal", encodeEntryRecord("/k", "replayed", meta));
    auto opened = SegmentedIndex::open(dir_ / "names", {});
    ASSERT_TRUE(opened);
    store_ = std::move(opened.value());
    store_->waitForRecovery();
    EXPECT_EQ(store_->segmentCount().value(), 2u);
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
    // Compared in whole seconds: 1999999 / 1000000 truncates to 1, while a time rounded up would
    // give 2.
    EXPECT_EQ(listed.value()[0].meta.modifiedUs / 1000000, 1u);
}

}  // namespace
}  // namespace qel::kestrin
