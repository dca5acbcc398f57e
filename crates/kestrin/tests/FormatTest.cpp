// Byte-exact forms of the journal records, the EntryMeta block, entry descriptors, postings and the
// token map.

#include <fcntl.h>

#include <cstring>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Wal.h"
#include "segmented_index/Segment.h"
#include "segmented_index/TokenMap.h"

namespace qel::kestrin {
namespace {

using testing::hex;

TEST(EntryMetaTest, FortyLittleEndianBytesWithReservedZeros) {
    // The bytes of the three wide values all differ, so a swapped field or a wrong byte order
    // would show in the dump. The used part is 8 + 1 + 8 + 8 + 1 + 1 = 27 bytes, and 13 zeros fill
    // the block to 40.
    EntryMeta meta{0x0102030405060708ull, 2, 0x1112131415161718ull, 0x2122232425262728ull, 0xAB, 3};
    std::uint8_t block[kEntryMetaSize];
    encodeEntryMeta(meta, block);
    std::string bytes(reinterpret_cast<const char*>(block), sizeof block);
    EXPECT_EQ(hex(bytes),
              "08 07 06 05 04 03 02 01 02 18 17 16 15 14 13 12 11 28 27 26 25 24 23 22 21 AB 03 "
              "00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(decodeEntryMeta(block), meta);
    // Byte 26 is the last used byte and holds auxLevel. Decoding clamps it instead of failing, so
    // a stored 9 comes back as 3.
    block[26] = 9;
    EXPECT_EQ(decodeEntryMeta(block).auxLevel, 3) << "levels above 3 read as 3";
}

TEST(WalRecordTest, EntryRecordForKeyABValueCSeq5) {
    EntryMeta meta;
    meta.seq = 5;
    std::string record = encodeEntryRecord("a/b", "c", meta);
    // 1 tag byte, 4 for the key length, 3 of key, 4 for the value length, 1 of value and the 40 of
    // the meta block make 53.
    ASSERT_EQ(record.size(), 53u);
    EXPECT_EQ(hex(record.substr(0, 21)), "00 03 00 00 00 61 2F 62 01 00 00 00 63 05 00 00 00 00 00 00 00");
    // The first 21 bytes end with seq, the meta block's first field. The other 32 are zero because
    // a default EntryMeta leaves the remaining fields at zero.
    EXPECT_EQ(record.substr(21), std::string(32, '\0'));
}

TEST(WalRecordTest, RemovalAndPrefixTombstoneRecords) {
    EntryMeta removal;
    // A key removal is an ordinary entry record with an empty value. The deleted flag is the top
    // bit of seq, so in little-endian order it shows as the 80 in the eighth seq byte while the 7
    // stays in the first.
    removal.seq = 7 | kDeletedBit;
    std::string record = encodeEntryRecord("k", "", removal);
    EXPECT_EQ(hex(record.substr(0, 18)), "00 01 00 00 00 6B 00 00 00 00 07 00 00 00 00 00 00 80");

    // Unlike an entry, a tombstone puts seq right after the tag. The byte after seq says whether a
    // value match follows; here it is 0 and the prefix length comes next.
    std::string plain = encodePrefixTombstoneRecord(std::nullopt, "/a/b", 9);
    EXPECT_EQ(plain.size(), 1u + 8 + 1 + 4 + 4);
    EXPECT_EQ(hex(plain), "01 09 00 00 00 00 00 00 00 00 04 00 00 00 2F 61 2F 62");
    // With a match the flag is 1, and the match, with its own length, stands before the prefix.
    std::string scoped = encodePrefixTombstoneRecord(std::string("/r"), "/a", 1);
    EXPECT_EQ(hex(scoped), "01 01 00 00 00 00 00 00 00 01 02 00 00 00 2F 72 02 00 00 00 2F 61");
}

TEST(DescriptorTest, PacksOffsetTimesDepthKindAndAux) {
    EntryMeta meta;
    // These are the largest seconds that fit, and the 999999 left-over microseconds must be cut
    // off, not rounded up into a 35th bit.
    meta.modifiedUs = 0x3FFFFFFFFull * 1000000 + 999999;  // 34 bits of seconds
    meta.auxTimeUs = 5 * 1000000;
    meta.kind = 1;
    meta.auxByte = 0xFF;
    meta.auxLevel = 3;
    std::uint8_t out[16];
    encodeDescriptor(5008, "/a/b/c", meta, out);
    // The 34 bits of modified seconds straddle both words: the low 24 sit above the 40-bit offset
    // in word0, the high 10 at the bottom of word1. Above them word1 holds 34 bits of aux seconds,
    // 8 of depth, 1 of kind, 8 of auxByte and then auxLevel.
    std::uint64_t word0 = loadU64(out), word1 = loadU64(out + 8);
    EXPECT_EQ(word0 & 0xFFFFFFFFFFull, 5008u);
    EXPECT_EQ(word0 >> 40, 0xFFFFFFu);
    EXPECT_EQ(word1 & 0x3FF, 0x3FFu);
    EXPECT_EQ((word1 >> 10) & 0x3FFFFFFFFull, 5u);
    // Depth is the number of slashes: 3 for "/a/b/c", 0 for "name" below. It stops at 255, so 300
    // slashes cannot run into the kind bit.
    EXPECT_EQ((word1 >> 44) & 0xFF, 3u);
    EXPECT_EQ((word1 >> 52) & 1, 1u);
    EXPECT_EQ((word1 >> 53) & 0xFF, 0xFFu);
    EXPECT_EQ(word1 >> 61, 3u);

    std::string deep(300, '/');
    encodeDescriptor(0, deep, EntryMeta{}, out);
    EXPECT_EQ((loadU64(out + 8) >> 44) & 0xFF, 255u) << "depth saturates";
    encodeDescriptor(0, "name", EntryMeta{}, out);
    EXPECT_EQ((loadU64(out + 8) >> 44) & 0xFF, 0u);
    encodeDescriptor(std::uint64_t{1} << 41, "x", EntryMeta{}, out);
    EXPECT_EQ(loadU64(out) & 0xFFFFFFFFFFull, 0u) << "offset bits above 39 are dropped";
}

TEST(PostingsTest, Leb128DifferencesOfTheExamples) {
    // Each ordinal is written as its distance from the one before, starting from 0. The
    // subtraction is unsigned, so the ordinals must not fall; a repeated one gives 00.
    auto encode = [](std::initializer_list<std::uint32_t> ordinals) {
        std::string out;
        std::uint32_t last = 0;
        for (auto o : ordinals) {
            appendLeb128(out, o - last);
            last = o;
        }
        return hex(out);
    };
    EXPECT_EQ(encode({3, 4, 130}), "03 01 7E");
    // 200 - 3 = 197 needs two groups of seven bits: the low 69 (0x45) with the continuation bit
    // gives C5, then 01 for the remaining 128.
    EXPECT_EQ(encode({3, 200}), "03 C5 01");
    EXPECT_EQ(encode({5, 5}), "05 00");
}

TEST(Crc32cTest, CheckValueAndMask) {
    const char* text = "123456789";
    std::uint32_t crc = crc32c(0, reinterpret_cast<const std::uint8_t*>(text), 9);
    EXPECT_EQ(crc, 0xE3069283u);
    // The mask rotates the checksum right by 15 bits and adds a constant, wrapping at 32 bits.
    EXPECT_EQ(maskedCrc32c(crc), ((crc >> 15) | (crc << 17)) + 0xA282EAD8u);
    // The first argument is the checksum so far, so 4 bytes and then the other 5 must give the
    // same result as all 9 at once.
    EXPECT_EQ(crc32c(crc32c(0, reinterpret_cast<const std::uint8_t*>(text), 4),
                     reinterpret_cast<const std::uint8_t*>(text) + 4, 5),
              crc) << "the checksum can be computed piecewise";
}

class TokenMapTest : public ::testing::Test {
protected:
    // Writes the items, which must come in ascending key order, through the real file writer and
    // returns the finished file's bytes. A test may call it several times: O_TRUNC empties the
    // shared path, and strings returned earlier keep their own bytes.
    std::string build(const std::vector<std::pair<std::string, std::uint64_t>>& items) {
        std::string path = dir_ / "map";
        auto file = files::openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, nullptr);
        EXPECT_TRUE(file);
        {
            BufferedWriter out(std::move(*file), 64);
            TokenMapBuilder builder(out);
            for (const auto& [k, v] : items) EXPECT_TRUE(builder.insert(k, v).isOk());
            // The builder has to finish before the writer does, since it still writes through it.
            // Success reads differently in the two calls: the builder returns a Status that is ok,
            // the writer returns nothing that tests true.
            EXPECT_TRUE(builder.finish().isOk());
            EXPECT_FALSE(out.finish());
        }
        return testing::readFile(path);
    }
    testing::ScratchDir dir_;
};

TEST_F(TokenMapTest, EmptyMapIsThirtySixBytes) {
    std::string bytes = build({});
    // 16 header bytes that begin with the version 3, then the item count (8), the root (8) and the
    // checksum (4). Without items nothing stands between header and count, and the root is 0.
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(hex(bytes.substr(0, 32)),
              "03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(loadU32(data + 32), maskedCrc32c(crc32c(0, data, 32)));
    auto map = TokenMap::open(data, bytes.size());
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 0u);
    EXPECT_FALSE(map->get(""));
}

TEST_F(TokenMapTest, KeysAreFoundByHalvingAndTheChecksumCoversEverything) {
    std::vector<std::pair<std::string, std::uint64_t>> items;
    // The zero byte in front of each key shows that keys are taken by length and not ended at a
    // NUL. Four-digit numbers keep the keys ascending, from 1000 to 1199, with values from 8 to
    // 605.
    for (int i = 0; i < 200; ++i) items.emplace_back(std::string(1, '\0') + "k" + std::to_string(1000 + i), 8 + i * 3);
    std::string bytes = build(items);
    auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t L = bytes.size();
    EXPECT_EQ(loadU64(data), 3u);
    EXPECT_EQ(loadU64(data + 8), 0u);
    // The trailer is found from the end of the file: count at L - 20, root at L - 12, checksum
    // over everything before it at L - 4.
    EXPECT_EQ(loadU64(data + L - 20), 200u);
    EXPECT_NE(loadU64(data + L - 12), 0u);
    EXPECT_EQ(loadU32(data + L - 4), maskedCrc32c(crc32c(0, data, L - 4)));
    auto map = TokenMap::open(data, L);
    ASSERT_TRUE(map);
    for (const auto& [k, v] : items) EXPECT_EQ(map->get(k), v) << k;
    TokenMap::Cursor walk(*map);
    std::string key;
    std::uint64_t value = 0;
    std::size_t walked = 0;
    while (walk.next(key, value)) {
        ASSERT_LT(walked, items.size());
        EXPECT_EQ(key, items[walked].first);
        EXPECT_EQ(value, items[walked].second);
        ++walked;
    }
    EXPECT_EQ(walked, items.size());
    // next() returns false at the end and also when it cannot go on, so a finished walk counts as
    // complete only together with failed() being false.
    EXPECT_FALSE(walk.failed());
    // The misses lie outside the stored range: this key lacks the leading zero byte and so sorts
    // after all of them, the empty key sorts before them, and k1199x and k0999 fall just past the
    // last and just before the first.
    EXPECT_FALSE(map->get("k1000"));
    EXPECT_FALSE(map->get(""));
    EXPECT_FALSE(map->get(std::string(1, '\0') + "k1199x"));
    EXPECT_FALSE(map->get("\xFF"));
    EXPECT_FALSE(map->get(std::string(1, '\0') + "k0999"));
}

TEST_F(TokenMapTest, UnsortedKeysAreAMapError) {
    std::string path = dir_ / "bad";
    auto file = files::openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, nullptr);
    ASSERT_TRUE(file);
    BufferedWriter out(std::move(*file), 64);
    TokenMapBuilder builder(out);
    ASSERT_TRUE(builder.insert("b", 1).isOk());
    // "a" sorts below the "b" already inserted. The builder refuses it at the insert itself rather
    // than at finish().
    Status status = builder.insert("a", 2);
    ASSERT_FALSE(status.isOk());
    EXPECT_EQ(status.error().text(), "FST error");
    EXPECT_FALSE(builder.insert("b", 3).isOk()) << "equal keys are not ascending either";
}

TEST_F(TokenMapTest, RejectsWhatIsNotAMap) {
    std::string good = build({{"a", 1}, {"b", 2}});
    auto open = [](std::string bytes) {
        return TokenMap::open(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()).has_value();
    };
    EXPECT_TRUE(open(good));
    // One byte less than the smallest map, the empty one of 36 bytes.
    EXPECT_FALSE(open(good.substr(0, 35)));
    std::string version4 = good;
    version4[0] = 4;
    EXPECT_FALSE(open(version4));
    std::string empty = build({});
    // Four bytes put between header and trailer make a 40-byte file that still has root 0 and
    // count 0.
    std::string longerEmpty = empty.substr(0, 16) + std::string(4, 'x') + empty.substr(16);
    EXPECT_FALSE(open(longerEmpty)) << "a root of 0 only in a 36-byte file";
    std::string badRoot = good;
    // The root is an offset into the file, and 9999 lies far past the end of this small map.
    storeU64(reinterpret_cast<std::uint8_t*>(badRoot.data()) + badRoot.size() - 12, 9999);
    EXPECT_FALSE(open(badRoot));
    std::string badChecksum = good;
    // XOR with a value other than zero changes the byte whatever it was, so the stored checksum is
    // sure to differ.
    badChecksum.back() ^= 0x55;
    EXPECT_FALSE(open(badChecksum)) << "a damaged map is not served";
}

TEST_F(TokenMapTest, UnionYieldsEachKeyOnceWithItsHolders) {
    std::string a = build({{"apple", 1}, {"kiwi", 2}, {"pear", 3}});
    std::string b = build({{"banana", 10}, {"kiwi", 20}});
    auto ma = TokenMap::open(reinterpret_cast<const std::uint8_t*>(a.data()), a.size());
    auto mb = TokenMap::open(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
    ASSERT_TRUE(ma && mb);
    // The position in this list is the index reported with each holder: ma is 0 and mb is 1.
    // "kiwi" is in both and comes out once, as 0=2 1=20.
    TokenMapUnion all({&*ma, &*mb});
    std::string key;
    std::vector<std::pair<std::size_t, std::uint64_t>> holders;
    std::vector<std::string> seen;
    while (all.next(key, holders)) {
        std::string line = key + ":";
        for (auto [i, v] : holders) line += " " + std::to_string(i) + "=" + std::to_string(v);
        seen.push_back(line);
    }
    EXPECT_FALSE(all.failed());
    EXPECT_EQ(seen, (std::vector<std::string>{"apple: 0=1", "banana: 1=10", "kiwi: 0=2 1=20", "pear: 0=3"}));
}

}  // namespace
}  // namespace qel::kestrin

namespace qel::kestrin {
namespace {

// Values are stored as differences within a block (any order, also falling ones); maps written
// before, with every value whole, must still read as written.
TEST_F(TokenMapTest, ValuesReadBackWhetherStoredWholeOrAsDifferences) {
    std::vector<std::pair<std::string, std::uint64_t>> items;
    for (int i = 0; i < 40; ++i) {
        // Mostly powers of two that grow with i, broken by a 5 at i = 3, 10, 17 and so on, which
        // makes the next difference negative: 512 at i = 9 is followed by 5. The all-ones value at
        // i = 20 covers the full 64 bits, and the value after it falls again.
        std::uint64_t value = i % 7 == 3 ? std::uint64_t{5} : std::uint64_t{1} << (i % 64);
        if (i == 20) value = ~std::uint64_t{0};
        items.emplace_back("t" + std::to_string(100 + i), value);
    }
    std::string relative = build(items);
    // The same map as it was written before: whole values and plain root words.
    std::string whole(16, '\0');
    whole[0] = 3;
    std::vector<std::uint64_t> blocks;
    std::string last;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::size_t shared = 0;
        // Every 16th item starts a block and keeps shared at 0, so its key is written in full and
        // the block can be read without the one before. The 40 items give blocks at 0, 16 and 32.
        if (i % 16 == 0) {
            blocks.push_back(whole.size());
        } else {
            while (shared < last.size() && items[i].first[shared] == last[shared]) ++shared;
        }
        // Within a block a key is the length shared with the key before, the length of the rest,
        // and the rest: t101 after t100 is 3, 1, "1".
        appendLeb128(whole, shared);
        appendLeb128(whole, items[i].first.size() - shared);
        whole += items[i].first.substr(shared);
        appendLeb128(whole, items[i].second);
        last = items[i].first;
    }
    // The root is where the table of block offsets begins, so it is taken before the offsets are
    // appended.
    std::uint64_t root = whole.size();
    for (std::uint64_t b : blocks) putU64(whole, b);
    putU64(whole, items.size());
    putU64(whole, root);
    // The checksum goes in last and covers all bytes so far, header and trailer included. It is
    // computed before putU32 lengthens the string.
    putU32(whole, maskedCrc32c(crc32c(0, reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size())));
    // Both forms carry version 3, so the reader has to tell them apart by their content and give
    // the same values through get() and the cursor.
    for (const std::string* bytes : {&relative, &whole}) {
        auto map = TokenMap::open(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        ASSERT_TRUE(map);
        for (const auto& [k, v] : items) EXPECT_EQ(map->get(k), v) << k;
        TokenMap::Cursor walk(*map);
        std::string key;
        std::uint64_t value = 0;
        for (const auto& [k, v] : items) {
            ASSERT_TRUE(walk.next(key, value));
            EXPECT_EQ(key, k);
            EXPECT_EQ(value, v) << k;
        }
        EXPECT_FALSE(walk.next(key, value));
    }
}

}  // namespace
}  // namespace qel::kestrin
