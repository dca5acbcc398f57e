// The memtable's sorted map against std::map: order, replacement in place and elsewhere, lookups,
// entries larger than a text block, and the byte count that bounds it.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "Memtable.h"

namespace qel::kestrin {
namespace {

// The reference copy of one entry: the value and metadata last written for a key, held in a
// std::map that defines the expected order and contents.
struct Model {
    std::string value;
    EntryMeta meta;
};

// Walks both maps in step, so a wrong order shows up as a key mismatch. A failed ASSERT here
// returns only from this helper; the calling test carries on.
void expectSame(const MemtableMap& map, const std::map<std::string, Model>& model) {
    ASSERT_EQ(map.size(), model.size());
    auto expected = model.begin();
    for (const auto& [key, item] : map) {
        // Stops before the reference iterator is dereferenced past its end, should iteration yield
        // more entries than size() reported.
        ASSERT_NE(expected, model.end());
        EXPECT_EQ(key, expected->first);
        EXPECT_EQ(item.value, expected->second.value);
        EXPECT_EQ(item.meta, expected->second.meta);
        ++expected;
    }
    EXPECT_EQ(expected, model.end());
}

TEST(MemtableMapTest, RandomWritesMatchAnOrderedMap) {
    std::mt19937_64 random(7);
    Memtable table;
    std::map<std::string, Model> model;
    for (std::uint64_t seq = 1; seq <= 20000; ++seq) {
        // Few distinct keys, so that most writes replace: with shorter, equal and longer values.
        std::string key = "/k/" + std::to_string(random() % 3000);
        // Lengths run from 0 to 39, so empty values occur too. The fill letter follows seq (1
        // gives 'b', 26 gives 'a'), which makes a stale value of the same length visible.
        std::string value(random() % 40, static_cast<char>('a' + seq % 26));
        EntryMeta meta{seq, static_cast<std::uint8_t>(seq % 3), seq * 10, 0, 0, 0};
        table.insert(key, value, meta);
        model[key] = Model{value, meta};
    }
    expectSame(table.entries(), model);
    // The probes cover both ends and the gaps. Keys compare as text, so "/k/15" sorts before
    // "/k/3", and "/k/9999" lies beyond every possible key, the greatest being "/k/999".
    for (const std::string probe : {"", "/k/", "/k/1", "/k/15", "/k/2999", "/k/3", "/k/9999", "/l", "~"}) {
        auto found = table.entries().find(probe);
        auto expected = model.find(probe);
        // Both maps must agree on absence before either iterator is dereferenced below.
        ASSERT_EQ(found == table.entries().end(), expected == model.end()) << probe;
        if (expected != model.end()) {
            EXPECT_EQ(found->second.value, expected->second.value);
        }
        auto lower = table.entries().lower_bound(probe);
        auto expectedLower = model.lower_bound(probe);
        ASSERT_EQ(lower == table.entries().end(), expectedLower == model.end()) << probe;
        if (expectedLower != model.end()) {
            EXPECT_EQ(lower->first, expectedLower->first) << probe;
        }
    }
}

TEST(MemtableMapTest, KeysInDescendingAndAscendingOrderSplitRunsCorrectly) {
    for (bool descending : {false, true}) {
        Memtable table;
        std::map<std::string, Model> model;
        for (int i = 0; i < 5000; ++i) {
            char key[16];
            // Zero padding makes text order equal numeric order: descending runs go from "005000"
            // to "000001", ascending ones from "000000" to "004999".
            std::snprintf(key, sizeof key, "%06d", descending ? 5000 - i : i);
            EntryMeta meta{static_cast<std::uint64_t>(i + 1), 0, 0, 0, 0, 0};
            table.insert(key, "v", meta);
            model[key] = Model{"v", meta};
        }
        expectSame(table.entries(), model);
    }
}

TEST(MemtableMapTest, EntriesLargerThanABlockAndEmptyTexts) {
    Memtable table;
    std::string large(300 * 1024, 'x');
    table.insert("/big", large, EntryMeta{1});
    table.insert("", "", EntryMeta{2});
    table.insert("/small", "s", EntryMeta{3});
    // One byte longer than the value it replaces, so the old room cannot hold it. Four inserts
    // over three keys leave a size of 3.
    table.insert("/big", large + "y", EntryMeta{4});
    ASSERT_EQ(table.size(), 3u);
    auto big = table.entries().find("/big");
    ASSERT_NE(big, table.entries().end());
    EXPECT_EQ(big->second.value, large + "y");
    EXPECT_EQ(big->second.meta.seq, 4u);
    EXPECT_EQ(table.entries().begin()->first, "");
    EXPECT_EQ(table.entries().find("/small")->second.value, "s");
}

TEST(MemtableMapTest, RewritingOneKeyDoesNotGrowAndLongerValuesAreCounted) {
    Memtable table;
    for (std::uint64_t seq = 1; seq <= 100000; ++seq) table.insert("/same", std::string(seq % 50, 'v'), EntryMeta{seq});
    EXPECT_EQ(table.size(), 1u);
    std::size_t settled = table.bytes();
    // The values written add up to about 2.4 MB, so this bound holds only if replacements reuse
    // room.
    EXPECT_LE(settled, std::size_t{256 * 1024});
    // Ever longer values cannot reuse the old room: the byte count shows it, so the store rotates.
    for (std::uint64_t seq = 1; seq <= 3000; ++seq) table.insert("/same", std::string(seq, 'v'), EntryMeta{seq});
    EXPECT_GT(table.bytes(), settled);
    EXPECT_EQ(table.entries().find("/same")->second.value.size(), 3000u);
}

TEST(MemtableMapTest, ReplayKeepsTheNewerVersionAndTakeEmpties) {
    Memtable table;
    table.insertIfNotOlder("/a", "new", EntryMeta{9});
    table.insertIfNotOlder("/a", "old", EntryMeta{5});
    table.insertIfNotOlder("/a", "same", EntryMeta{9});
    EXPECT_EQ(table.entries().find("/a")->second.value, "same");
    // The rejected write with version 5 must not lower the minimum.
    EXPECT_EQ(table.minVersion(), 9u);
    MemtableMap taken = table.take();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.bytes(), 0u);
    EXPECT_EQ(taken.size(), 1u);
    // Read after the table was emptied: the taken map must keep its texts readable by itself. An
    // equal version replaces, hence "same" rather than "new".
    EXPECT_EQ(taken.begin()->second.value, "same");
}

}  // namespace
}  // namespace qel::kestrin
