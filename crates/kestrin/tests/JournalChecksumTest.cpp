// The journal's checksum records: a changed byte is damage when a whole record follows it, and the
// torn tail of an unfinished write when nothing whole does; journals without checksums still read.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Wal.h"

namespace qel::kestrin {
namespace {

using testing::readFile;
using testing::writeFile;

EntryMeta metaWith(std::uint64_t seq) {
    EntryMeta meta;
    meta.seq = seq;
    meta.modifiedUs = 1700000000000000ull;
    return meta;
}

// Three entries and a tombstone as the writer writes them; each piece is a record and its checksum.
std::vector<std::string> writtenPieces() {
    std::vector<std::string> pieces;
    for (int i = 0; i < 3; ++i) {
        std::string piece;
        appendJournalEntry(piece, "/k" + std::to_string(i), "value" + std::to_string(i), metaWith(10 + i));
        pieces.push_back(piece);
    }
    std::string tombstone = encodePrefixTombstoneRecord(std::string("/nomatch"), "/zzz", 11);
    appendChecksumRecord(tombstone, 0);
    pieces.insert(pieces.begin() + 1, tombstone);
    return pieces;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const auto& p : pieces) all += p;
    return all;
}

class JournalChecksumTest : public ::testing::Test {
protected:
    WalContents read(const std::string& bytes) {
        std::string path = scratch_ / "journal.wal";
        writeFile(path, bytes);
        return readWal(path);
    }
    testing::ScratchDir scratch_;
};

TEST_F(JournalChecksumTest, TheWriterAppendsAChecksumRecordAfterEachRecord) {
    std::string path = scratch_ / "written.wal";
    {
        auto writer = WalWriter::open(defaultEnv(), path, nullptr);
        ASSERT_TRUE(writer);
        ASSERT_FALSE(writer->appendEntry("a/b", "c", metaWith(5)));
        ASSERT_FALSE(writer->appendPrefixTombstone(std::nullopt, "/x", 6));
        ASSERT_FALSE(writer->flush());
    }
    std::string bytes = readFile(path);
    std::string entry = encodeEntryRecord("a/b", "c", metaWith(5));
    std::string tombstone = encodePrefixTombstoneRecord(std::nullopt, "/x", 6);
    ASSERT_EQ(bytes.size(), entry.size() + tombstone.size() + 2 * kChecksumRecordSize);
    // The records keep their layout; each is followed by tag 2 and the CRC-32C of its bytes.
    EXPECT_EQ(bytes.substr(0, entry.size()), entry);
    EXPECT_EQ(bytes[entry.size()], '\x02');
    EXPECT_EQ(loadU32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + entry.size() + 1),
              crc32c(0, reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()));
    EXPECT_EQ(bytes.substr(entry.size() + kChecksumRecordSize, tombstone.size()), tombstone);
    WalContents contents = readWal(path);
    ASSERT_EQ(contents.entries.size(), 1u);
    EXPECT_EQ(contents.entries[0].key, "a/b");
    ASSERT_EQ(contents.tombstones.size(), 1u);
    EXPECT_FALSE(contents.tornTail || contents.damage);
}

TEST_F(JournalChecksumTest, EveryCutKeepsTheWholeRecordsBeforeIt) {
    auto pieces = writtenPieces();
    std::string all = joined(pieces);
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        WalContents contents = read(all.substr(0, cut));
        std::size_t whole = 0, offset = 0;
        while (whole < pieces.size() && offset + pieces[whole].size() <= cut) offset += pieces[whole++].size();
        // A lone first record without anything after it reads like a journal from before checksums:
        // its bytes are all there, so it is replayed.
        if (cut == pieces[0].size() - kChecksumRecordSize) {
            whole = 1;
            offset = cut;
        }
        EXPECT_EQ(contents.entries.size() + contents.tombstones.size(), whole) << "cut " << cut;
        EXPECT_EQ(contents.tornTail, cut != offset) << "cut " << cut;
        EXPECT_FALSE(contents.damage) << "cut " << cut;
    }
}

// Before, a flipped bit in a key, a value or a number was replayed as if it had been written.
TEST_F(JournalChecksumTest, AChangedByteIsDamageBeforeTheLastRecordAndATornTailInIt) {
    auto pieces = writtenPieces();
    std::string all = joined(pieces);
    std::size_t last = all.size() - pieces.back().size();
    for (std::size_t at = 0; at < all.size(); ++at) {
        for (std::uint8_t mask : {0x01, 0x02, 0x80}) {
            std::string bytes = all;
            bytes[at] = static_cast<char>(bytes[at] ^ mask);
            WalContents contents = read(bytes);
            SCOPED_TRACE("byte " + std::to_string(at) + " mask " + std::to_string(mask));
            if (at < last) {
                EXPECT_TRUE(contents.damage) << "a changed record must not be replayed as written";
            } else {
                EXPECT_TRUE(contents.damage || contents.tornTail);
                EXPECT_EQ(contents.entries.size() + contents.tombstones.size(), pieces.size() - 1);
            }
            // Whatever was delivered is exactly what was written.
            for (const StoreEntry& e : contents.entries) {
                EXPECT_EQ(e.value, "value" + e.key.substr(2)) << e.key;
            }
        }
    }
}

TEST_F(JournalChecksumTest, ZerosAfterTheLastRecordAreATornTailAndDamageBeforeAWholeOne) {
    auto pieces = writtenPieces();
    std::string zeros(300, '\0');
    WalContents tail = read(joined(pieces) + zeros);
    EXPECT_TRUE(tail.tornTail);
    EXPECT_FALSE(tail.damage);
    EXPECT_EQ(tail.entries.size(), 3u);

    WalContents middle = read(pieces[0] + zeros + pieces[1]);
    EXPECT_TRUE(middle.damage);
    EXPECT_EQ(middle.entries.size(), 1u);

    // A record written without its checksum among checksummed ones.
    std::string bare = encodeEntryRecord("/bare", "v", metaWith(20));
    WalContents mixed = read(pieces[0] + bare + pieces[2]);
    EXPECT_TRUE(mixed.damage);
    EXPECT_EQ(mixed.entries.size(), 1u);
    // ... and a checksum record in a journal written without them.
    std::string checksummed;
    appendJournalEntry(checksummed, "/sum", "v", metaWith(21));
    WalContents plainThenSummed = read(bare + checksummed);
    EXPECT_TRUE(plainThenSummed.damage);
}

TEST_F(JournalChecksumTest, AJournalWithoutChecksumsStillReplays) {
    std::string plain = encodeEntryRecord("/a", "1", metaWith(1)) +
                        encodePrefixTombstoneRecord(std::nullopt, "/b", 2) + encodeEntryRecord("/c", "3", metaWith(3));
    WalContents contents = read(plain);
    EXPECT_EQ(contents.entries.size(), 2u);
    EXPECT_EQ(contents.tombstones.size(), 1u);
    EXPECT_FALSE(contents.damage || contents.tornTail);
}

}  // namespace
}  // namespace qel::kestrin
