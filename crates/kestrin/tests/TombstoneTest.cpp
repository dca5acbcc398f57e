// Prefix tombstones: covering, insertion, the lookup index, normalisation and survival across rotation.

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <thread>
#include <atomic>

#include <gtest/gtest.h>

#include "kestrin/SegmentedIndex.h"
#include "TestSupport.h"
#include "StoreCore.h"
#include "Tombstones.h"
#include "Wal.h"

namespace qel::kestrin {
namespace {

// Takes the number before the value match, the other way round from the struct, so that the common
// case without a match stays short.
PrefixTombstone T(std::string prefix, std::uint64_t seq, std::optional<std::string> match = std::nullopt) {
    return PrefixTombstone{std::move(prefix), std::move(match), seq};
}

// One tombstone covers another when its number is at least as high, its prefix holds the other's
// at a slash boundary, and its value match is absent or the same. Only then does dropping the
// covered one change nothing.
TEST(TombstoneCoverTest, Rules) {
    struct Case {
        PrefixTombstone a, b;
        bool covers;
    };
    // The boundary is the byte right after the covering prefix. For "/a/" that is index 3: a 'b'
    // in "/a/b", so it does not cover, but a slash in "/a//b", so it does. Case is folded for
    // ASCII letters only, which is why "/É" and "/é" differ here; prefixes need to be normalised
    // beforehand to match beyond ASCII.
    const Case cases[] = {
        {T("/a", 5), T("/a/b", 4), true},
        {T("/a", 5), T("/A/B", 5), true},
        {T("/a", 4), T("/a/b", 5), false},
        {T("/a", 5), T("/ab", 4), false},
        {T("/a/", 5), T("/a/b", 4), false},
        {T("/a/", 5), T("/a//b", 4), true},
        {T("/a", 5, "/r"), T("/a", 4), false},
        {T("/a", 5), T("/a", 4, "/r"), true},
        {T("/a", 5, "/r"), T("/a/x", 4, "/r"), true},
        {T("/a", 5, "/r"), T("/a/x", 4, "/s"), false},
        {T("/É", 5), T("/é", 4), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tombstoneCovers(c.a, c.b), c.covers) << c.a.prefix << " over " << c.b.prefix;
    }
}

// Insertion works in both directions: a new tombstone throws out the ones it covers, and is itself
// dropped when one in the set covers it. The numbers decide: "/a" at 2 replaces "/A/B" at 1, while
// "/a/b" at 3 stays beside it.
TEST(TombstoneSetTest, InsertionKeepsNoCoveredTombstone) {
    PrefixTombstoneSet set;
    set.insert(T("/A/B", 1));
    set.insert(T("/a", 2));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.list()[0].prefix, "/a");
    set.insert(T("/a/b", 3));
    EXPECT_EQ(set.size(), 2u) << "the older /a does not cover a newer tombstone";
    set.insert(T("/a/b/c", 1));
    EXPECT_EQ(set.size(), 2u) << "an older covered tombstone is dropped";
}

// A tombstone hides an entry only when its number is strictly higher: against number 10, version 9
// is hidden while 10 and 11 stay visible. This differs from covering, where equal numbers are
// enough.
TEST(TombstoneIndexTest, HidesOnlyOlderEntriesAtSlashBoundaries) {
    PrefixTombstoneSet set;
    set.insert(T("/a/b", 10));
    set.insert(T("/ABC", 10));
    set.insert(T("/é", 10));
    set.insert(T("/v", 10, "/root1"));
    // Prefixes with capitals beyond ASCII go in normalised, since the index folds the key and
    // would not find a raw "/Äpfel". "/ABC" can go in as it is.
    set.insert(T(normalizeTombstonePrefix("/Äpfel"), 10));
    set.insert(T(normalizeTombstonePrefix("/Σ"), 10));
    set.insert(T(normalizeTombstonePrefix("/ΟΔΟΣ"), 10));
    auto index = set.index();
    struct Case {
        std::string key, value;
        std::uint64_t version;
        bool hidden;
    };
    // The names that merely begin like a prefix, such as "/a/bc", "/Äpfelx" and "/Σx/z", must stay
    // visible. For "/v" the value has to match as well.
    const Case cases[] = {
        {"/a/b", "", 9, true},          {"/a/b/c", "", 9, true},        {"/a/bc", "", 9, false},
        {"/a/b/c", "", 10, false},      {"/a/b/c", "", 11, false},      {"/abc/x", "", 1, true},
        {"/Abc/x", "", 1, true},        {"/É/x", "", 1, true},          {"/é/x", "", 1, true},
        {"/Äpfel/x", "", 1, true},      {"/äpfel/x", "", 1, true},      {"/Äpfelx", "", 1, false},
        {"/Σ/z", "", 1, true},          {"/σ/z", "", 1, true},          {"/ΟΔΟΣ/x", "", 1, true},
        {"/οδος/x", "", 1, true},       {"/Σx/z", "", 1, false},
        {"/v/x", "/root1", 1, true},    {"/v/x", "/root2", 1, false},   {"/other", "", 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index->entryTombstoned(c.value, c.key, c.version), c.hidden) << c.key << " v" << c.version;
    }
    // Compares the pointers, not the contents: an unchanged set hands out the same index again,
    // and an insertion makes it build another.
    EXPECT_EQ(index, set.index()) << "built once until the next change";
    set.insert(T("/z", 11));
    EXPECT_NE(index, set.index());
}

// The index looks an ASCII key up without folding a copy, and only at the lengths some prefix has: it
// must answer as the plain rule does, one tombstone at a time over the fully folded key.
TEST(TombstoneIndexTest, AgreesWithThePlainRuleOnGeneratedKeys) {
    // The slash is listed twice, so separators come up often enough for prefixes to match whole
    // folders. The other pieces mix both cases, a backslash and letters beyond ASCII, where
    // folding and boundaries can go wrong.
    const char* const pieces[] = {"/", "/", "a", "B", "b", "\\", "É", "é", "Σ", "x"};
    const char* const values[] = {"/r1", "/r2"};
    // A fixed start makes the generator repeat the same numbers on each run, so a failing round
    // can be reproduced. It must not be zero: shifts and exclusive-ors would keep it at zero for
    // good.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // Gives a number from 0 to below - 1; `below` must not be zero.
    auto next = [&](std::uint64_t below) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % below;
    };
    auto path = [&] {
        std::string out = "/";
        // Adds 0 to 5 pieces, so a bare "/" and runs of slashes occur too.
        for (std::uint64_t n = next(6); n > 0; --n) out += pieces[next(std::size(pieces))];
        return out;
    };
    // The reference answer, written without any index so that it shares no shortcut with the code
    // under test: it tries each tombstone against the whole folded key.
    auto plainlyHidden = [](const std::vector<PrefixTombstone>& list, const std::string& value, const std::string& key,
                            std::uint64_t version) {
        std::string folded = normalizeTombstonePrefix(key);
        return std::any_of(list.begin(), list.end(), [&](const PrefixTombstone& t) {
            // An equal number does not hide, and neither does a value match that differs. The size
            // check also keeps the loop below inside the folded key.
            if (t.seq <= version || (t.valueMatch && *t.valueMatch != value) || t.prefix.size() > folded.size()) return false;
            for (std::size_t i = 0; i < t.prefix.size(); ++i) {
                // The key is fully folded but the prefix may not be, so only ASCII case is
                // levelled here. A raw prefix "/B" finds the key "/b", while a raw "/É" finds
                // nothing.
                auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                if (lower(t.prefix[i]) != lower(folded[i])) return false;
            }
            // Only a slash ends a name; a backslash after the prefix means a longer name, which
            // stays visible.
            return t.prefix.size() == folded.size() || folded[t.prefix.size()] == '/';
        });
    };
    for (int round = 0; round < 200; ++round) {
        PrefixTombstoneSet set;
        // Between one and four go in, but the set may keep fewer, as covered ones are dropped. The
        // reference therefore reads set.list(), so both sides judge the same tombstones.
        for (std::uint64_t n = 1 + next(4); n > 0; --n) {
            std::optional<std::string> match;
            if (next(3) == 0) match = values[next(2)];
            std::string prefix = path();
            // Half of the prefixes stay raw, so the index also has to cope with ones that were not
            // normalised.
            set.insert(T(next(2) == 0 ? normalizeTombstonePrefix(prefix) : prefix, 1 + next(20), match));
        }
        auto index = set.index();
        for (int probe = 0; probe < 50; ++probe) {
            std::string key = path();
            std::string value = values[next(2)];
            // Versions run from 0 to 21 around tombstone numbers of 1 to 20, so both ends are met:
            // older than every tombstone and newer than every one.
            std::uint64_t version = next(22);
            ASSERT_EQ(index->entryTombstoned(value, key, version), plainlyHidden(set.list(), value, key, version))
                << key << " v" << version << " round " << round;
        }
    }
}

// The last capital sigma of a word becomes the final form, as in "/οδος". Keys are folded in the
// same way, or a removal would miss them.
TEST(TombstoneNormalisationTest, FullLowercaseAndBackslashesKept) {
    EXPECT_EQ(normalizeTombstonePrefix("C:\\Users\\Bob"), "c:\\users\\bob");
    EXPECT_EQ(normalizeTombstonePrefix("/ÜBER/ΟΔΟΣ"), "/über/οδος");
    EXPECT_EQ(normalizeTombstonePrefix("/É"), "/é");
}

// The store's sharing of its tombstone set: readers take the set under the shared lock and read it
// after letting go; writers edit it under the exclusive lock. Before, a writer edited the set in place
// once no reader held it any more, with nothing ordering the edit after the last reader's reads:
// ThreadSanitizer reports that race. Every set a reader sees is also whole: the numbers 1 to n.
TEST(TombstoneSetSharingTest, AWriterNeverEditsASetAReaderMayStillBeReading) {
    PoisonableRwLock lock;
    auto shared = std::make_shared<PrefixTombstoneSet>();
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> torn{0};
    std::thread reader([&] {
        while (!done) {
            // Declared outside the locked block so that the reference outlives the lock: the list
            // is then read with no lock held, which is the case under test.
            std::shared_ptr<PrefixTombstoneSet> set;
            {
                PoisonableRwLock::Shared guard(lock);
                set = shared;
            }
            // Starts again for each set taken. Since the numbers are inserted in rising order, a
            // whole set reads 1, 2, 3 and so on; a gap or a repeat counts as torn.
            std::uint64_t expected = 1;
            for (const PrefixTombstone& t : set->list()) {
                if (t.seq != expected++) ++torn;
            }
        }
    });
    constexpr std::uint64_t kWrites = 800;
    for (std::uint64_t i = 1; i <= kWrites; ++i) {
        PoisonableRwLock::Exclusive guard(lock);
        // Fetched anew in each round and used only while the exclusive lock is held. A reference
        // kept past the lock could lead to a set that a reader has taken meanwhile.
        PrefixTombstoneSet& set = exclusiveSet(shared);
        // No prefix covers another, since "/p1" is not followed by a slash in "/p10". All 800
        // therefore stay, which the size check at the end relies on.
        set.insert(T("/p" + std::to_string(i), i));
        // Now and then one is taken out again and put back, as forgetting and removing do.
        if (i % 7 == 0) {
            // Both steps happen under one lock, so no reader sees the set without this number. It
            // is the highest so far, and putting it back at the end keeps the list in order.
            set.removeIf([&](const PrefixTombstone& t) { return t.seq == i; });
            set.insert(T("/p" + std::to_string(i), i));
        }
    }
    // Has to come before the join, as the reader loops until it sees the flag.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0u);
    EXPECT_EQ(shared->size(), kWrites);
}

// Each test gets a directory of its own, removed when the fixture goes.
class StoreTombstoneTest : public ::testing::Test {
protected:
    testing::ScratchDir dir_;
};

// A backslash is part of a name, not a separator: removing folder "a" keeps its sibling "a\\b" and
// the other way round, here and after a restart.
TEST_F(StoreTombstoneTest, ABackslashNeverMergesTwoNames) {
    struct Case {
        const char* removed;
        const char* kept;
    };
    // In each case the kept name would fall under the removed one if a backslash counted as a
    // slash, or the other way round. The last one adds a difference in case.
    const Case cases[] = {{"/a", "/a\\b/f"}, {"/a\\b", "/a/b/f"}, {"/A", "/a\\b/g"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        // A fresh directory for each case, as the checks count every name in the store.
        testing::ScratchDir scratch;
        std::string names = scratch / "names";
        {
            auto opened = SegmentedIndex::open(names, {});
            ASSERT_TRUE(opened);
            // The second entry lies inside the removed folder. A listing of exactly one name then
            // shows both that the removal worked and that it went no further.
            ASSERT_TRUE(opened.value()->insertEntries({testing::entry(c.kept), testing::entry(std::string(c.removed) + "/x")}).isOk());
            ASSERT_TRUE(opened.value()->removePrefix(std::nullopt, c.removed).isOk());
            auto listed = opened.value()->lookup("");
            ASSERT_TRUE(listed);
            ASSERT_EQ(listed.value().size(), 1u);
            EXPECT_EQ(listed.value()[0].key, c.kept);
        }
        auto reopened = SegmentedIndex::open(names, {});
        ASSERT_TRUE(reopened);
        // The waits let replay, flush and compaction finish, so the listing also shows that
        // rewriting the data into Segments has not merged the two names.
        reopened.value()->waitForRecovery();
        ASSERT_TRUE(reopened.value()->waitForFlush().isOk());
        reopened.value()->waitForCompaction();
        auto listed = reopened.value()->lookup("");
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed.value().size(), 1u);
        EXPECT_EQ(listed.value()[0].key, c.kept);
    }
}

TEST_F(StoreTombstoneTest, ARemovalHidesItsSubtreeAndSurvivesRotationAndRestart) {
    StoreOptions options;
    // So low that the first insert alone brings the memtable to its limit, and rotations happen
    // within this short test.
    options.memtableEntryLimit = 3;
    {
        auto opened = SegmentedIndex::open(dir_ / "names", options);
        ASSERT_TRUE(opened);
        auto& store = *opened.value();
        ASSERT_TRUE(store.insertEntries({testing::entry("/Docs/a", "/r1"), testing::entry("/Docs/b", "/r2"),
                                         testing::entry("/Docsx/c", "/r1")})
                        .isOk());
        // The prefix matches in any case, but only entries with the value "/r1" go: "/Docs/b" has
        // another value, and "/Docsx/c" lies outside the folder.
        ASSERT_TRUE(store.removePrefix(std::string("/r1"), "/docs").isOk());
        auto listed = store.lookup("");
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed.value().size(), 2u);
        EXPECT_EQ(listed.value()[0].key, "/Docs/b");
        EXPECT_EQ(listed.value()[1].key, "/Docsx/c");
        // Written after the removal, so it has a higher number than the tombstone and must not be
        // hidden by it, even once both are flushed.
        ASSERT_TRUE(store.insertEntries({testing::entry("/Docs/a", "/r1")}).isOk());
        ASSERT_TRUE(store.waitForFlush().isOk());
        listed = store.lookup("/Docs");
        ASSERT_TRUE(listed);
        // The two are "/Docs/a" and "/Docs/b"; a lookup of a folder leaves out "/Docsx/c".
        EXPECT_EQ(listed.value().size(), 2u) << "a newer write under the prefix is visible again";
        // This write and its removal are not followed by a wait for the flush, so the reopened
        // store has to bring back their order by itself.
        ASSERT_TRUE(store.insertEntries({testing::entry("/Docs/z", "/r1")}).isOk());
        ASSERT_TRUE(store.removePrefix(std::string("/r1"), "/docs/z").isOk());
    }
    auto reopened = SegmentedIndex::open(dir_ / "names", options);
    ASSERT_TRUE(reopened);
    reopened.value()->waitForRecovery();
    auto listed = reopened.value()->lookup("");
    ASSERT_TRUE(listed);
    std::vector<std::string> keys;
    for (const auto& e : listed.value()) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"/Docs/a", "/Docs/b", "/Docsx/c"}));
}

// Removals, plain and value-scoped, among writes, flushes, compactions and reopens: the store always
// lists what a plain model of the operations holds, whether the compactions that run anyway let the
// tombstones go or they wait for a compaction of everything.
TEST_F(StoreTombstoneTest, RandomRemovalsMatchAModelThroughCompactionsAndReopens) {
    StoreOptions options;
    // A small memtable and a fan-in of two make flushes and compactions frequent within 500
    // operations.
    options.memtableEntryLimit = 40;
    options.mergeFanIn = 2;
    const char* const values[] = {"/r1", "/r2"};
    using Model = std::map<std::string, std::string>;
    // The removal rule as the model sees it: ASCII case is ignored and the prefix must end at the
    // end of the key or at a slash. That is enough for the ASCII keys made here.
    auto underPrefix = [](const std::string& key, const std::string& prefix) {
        if (key.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            // std::tolower is undefined for negative values, hence the casts.
            if (std::tolower(static_cast<unsigned char>(key[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
                return false;
            }
        }
        return key.size() == prefix.size() || key[prefix.size()] == '/';
    };
    struct Case {
        // Entries no operation touches: with none, a compaction that leaves Segments out can let a
        // tombstone go; with three removals' worth, every tombstone waits in the big Segment.
        std::size_t background;
        std::uint32_t seed;
    };
    const Case cases[] = {{0, 1}, {0, 2}, {3 * kEntriesPerPendingRemoval - 100, 3}, {3 * kEntriesPerPendingRemoval - 100, 4}};
    for (const auto& [background, seed] : cases) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        testing::ScratchDir scratch;
        std::string names = scratch / "names";
        // Returns null on failure instead of asserting, since ASSERT macros cannot be used in a
        // lambda that returns a value; the callers assert on the result.
        auto openStore = [&] {
            auto opened = SegmentedIndex::open(names, options);
            EXPECT_TRUE(opened);
            return opened ? std::move(opened.value()) : nullptr;
        };
        auto store = openStore();
        ASSERT_TRUE(store);
        std::vector<StoreEntry> bulk;
        // These keys lie outside "/d", so they add bulk to the Segments without showing up in the
        // comparison with the model.
        for (std::size_t i = 0; i < background; ++i) bulk.push_back(testing::entry("/bg/" + std::to_string(i)));
        ASSERT_TRUE(store->insertEntries(std::move(bulk)).isOk());
        Model model;
        std::mt19937 random(seed);
        // A failed ASSERT in here leaves only the lambda, which is why the loop asks
        // HasFatalFailure after each operation.
        auto check = [&](std::size_t op) {
            auto listed = store->lookup("/d");
            ASSERT_TRUE(listed);
            Model seen;
            for (const auto& e : listed.value()) seen[e.key] = e.value;
            ASSERT_EQ(seen, model) << "after operation " << op;
        };
        for (std::size_t op = 0; op < 500; ++op) {
            // Only 4 folders of 12 files, 48 keys in all, so operations keep hitting the same
            // names and old versions pile up beneath new ones.
            std::string dir = "/d/" + std::to_string(random() % 4);
            std::string key = dir + "/f" + std::to_string(random() % 12);
            std::uint32_t roll = random() % 100;
            // The roll gives 60 in 100 inserts, 10 removals of a key, 15 of a prefix, 10 flushes
            // with compaction and 5 reopens.
            if (roll < 60) {
                std::string value = values[random() % 2];
                ASSERT_TRUE(store->insertEntries({testing::entry(key, value)}).isOk());
                model[key] = value;
            } else if (roll < 70) {
                ASSERT_TRUE(store->remove(key).isOk());
                model.erase(key);
            } else if (roll < 85) {
                // A folder or a single file, in any case, for every value or one.
                std::string prefix = random() % 2 ? dir : key;
                // Turns "/d/2" into "/D/2", which must still remove the keys written in lowercase.
                if (random() % 2) prefix[1] = 'D';
                std::optional<std::string> match;
                if (random() % 3 == 0) match = values[random() % 2];
                ASSERT_TRUE(store->removePrefix(match, prefix).isOk());
                std::erase_if(model, [&](const auto& item) {
                    return underPrefix(item.first, prefix) && (!match || item.second == *match);
                });
            } else if (roll < 95) {
                ASSERT_TRUE(store->waitForFlush().isOk());
                store->waitForCompaction();
            } else {
                // The old store must be closed first. Assigning straight away would open the
                // directory a second time while the old store still has it open.
                store.reset();
                store = openStore();
                ASSERT_TRUE(store);
                store->waitForRecovery();
            }
            // Every flush and reopen is checked, as they move the data; between them every tenth
            // operation is enough, since a wrong entry mostly stays visible.
            if (roll >= 85 || op % 10 == 0) check(op);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(StoreTombstoneTest, TooManyTombstonesAskForARotation) {
    StoreOptions options;
    options.prefixTombstoneLimit = 2;
    auto opened = SegmentedIndex::open(dir_ / "names", options);
    ASSERT_TRUE(opened);
    auto& store = *opened.value();
    // Two tombstones just reach the limit and ask for nothing; only the third, which passes it,
    // does.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(store.removePrefix(std::nullopt, "/p" + std::to_string(i)).isOk());
    EXPECT_FALSE(store.memtableNeedsRotation().value());
    ASSERT_TRUE(store.removePrefix(std::nullopt, "/p2").isOk());
    EXPECT_TRUE(store.memtableNeedsRotation().value());
}

}  // namespace
}  // namespace qel::kestrin
