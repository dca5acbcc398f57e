// The journal's header, length and checksum records: damage anywhere is reported, a record or length
// record from another place or journal included, only a record cut short by the end of the file is a
// torn tail, and journals of the earlier layouts (checksums bound to no place, without length records,
// without a header or without checksums) still read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <random>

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

// One record as the writer takes it, and what reading it back must give.
struct JournalRecord {
    std::optional<StoreEntry> entry;
    std::optional<PrefixTombstone> tombstone;
};

JournalRecord insertRecord(const std::string& key, const std::string& value, std::uint64_t seq) {
    return {StoreEntry{key, value, metaWith(seq)}, std::nullopt};
}
JournalRecord keyRemovalRecord(const std::string& key, std::uint64_t seq) {
    EntryMeta meta;
    meta.seq = seq | kDeletedBit;
    return {StoreEntry{key, "", meta}, std::nullopt};
}
JournalRecord prefixRemovalRecord(std::optional<std::string> valueMatch, const std::string& prefix, std::uint64_t seq) {
    return {std::nullopt, PrefixTombstone{prefix, std::move(valueMatch), seq}};
}

std::string recordOf(const JournalRecord& r) {
    return r.entry ? encodeEntryRecord(r.entry->key, r.entry->value, r.entry->meta)
                   : encodePrefixTombstoneRecord(r.tombstone->valueMatch, r.tombstone->prefix, r.tombstone->seq);
}

// The bytes of one record and its checksum record, as the previous writer put them after its header.
std::string pieceOf(const JournalRecord& r) {
    std::string piece = recordOf(r);
    appendChecksumRecord(piece, 0);
    return piece;
}

// A journal of the layout without length records: its header, then each record with its checksum record.
std::string unframedJournal(const std::vector<JournalRecord>& records) {
    if (records.empty()) return "";
    std::string bytes(kUnframedJournalMagic, kJournalMagicSize);
    for (const auto& r : records) bytes += pieceOf(r);
    return bytes;
}

// A journal of the previous layout: its header, then each record between its length and checksum
// records, bound to no place.
std::string unboundJournal(const std::vector<JournalRecord>& records) {
    if (records.empty()) return "";
    std::string bytes(kUnboundJournalMagic, kJournalMagicSize);
    for (const auto& r : records) appendFramedRecord(bytes, JournalPlace{}, recordOf(r));
    return bytes;
}

// Where both CRCs of a record of `journal` whose length record is at `offset` begin.
std::uint32_t placeCrc(std::uint64_t journal, std::uint64_t offset) {
    std::string place;
    putU64(place, journal);
    putU64(place, offset);
    return crc32c(0, reinterpret_cast<const std::uint8_t*>(place.data()), place.size());
}

// Three entries and a tombstone.
std::vector<JournalRecord> mixedRecords() {
    return {insertRecord("/k0", "value0", 10), prefixRemovalRecord(std::string("/nomatch"), "/zzz", 11),
            insertRecord("/k1", "value1", 12), keyRemovalRecord("/k2", 13)};
}

// Whether `contents` is what the first `count` of `records` give, nothing more and nothing changed.
bool holdsExactly(const WalContents& contents, const std::vector<JournalRecord>& records, std::size_t count) {
    std::vector<StoreEntry> entries;
    std::vector<PrefixTombstone> tombstones;
    for (std::size_t i = 0; i < count; ++i) {
        if (records[i].entry) entries.push_back(*records[i].entry);
        if (records[i].tombstone) tombstones.push_back(*records[i].tombstone);
    }
    return contents.entries == entries && contents.tombstones == tombstones;
}

// Runs from `from`: short ones, and those that end at the end of the record, at each of the last bytes
// of the file, or at the end.
std::vector<std::size_t> zeroRunLengths(std::size_t from, std::size_t recordEnd, std::size_t fileSize) {
    constexpr std::size_t kShortRuns = 16;
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= kShortRuns && from + n <= fileSize; ++n) lengths.push_back(n);
    for (std::size_t end : {recordEnd, recordEnd + kChecksumRecordSize}) {
        if (end > from && end <= fileSize) lengths.push_back(end - from);
    }
    for (std::size_t back = 0; back <= kChecksumRecordSize + 1 && back < fileSize - from; ++back) {
        lengths.push_back(fileSize - back - from);
    }
    return lengths;
}

// Text of path pieces: plain and multi-byte characters, and the bytes that read as record tags.
std::string generatedText(std::mt19937_64& random, std::size_t maxPieces) {
    static const char* const kPieces[] = {"/Users", "/ann", "/b", "/Caf\xC3\xA9", "/\xE6\x97\xA5\xE8\xA8\x98",
                                          "/\xF0\x9F\x93\x81", "\x02", "\x01", "/x\x02y", " ", "/.git"};
    std::string text;
    std::size_t pieces = random() % (maxPieces + 1);
    for (std::size_t i = 0; i < pieces; ++i) text += kPieces[random() % std::size(kPieces)];
    return text;
}

// A number near `base` whose bytes often read as the checksum tag.
std::uint64_t generatedNumber(std::mt19937_64& random, std::uint64_t base) {
    std::uint64_t value = base + random() % 1000000000000ull;
    if (random() % 2 == 0) {
        int at = static_cast<int>(random() % 6);
        value = (value & ~(std::uint64_t{0xFF} << (8 * at))) | (std::uint64_t{kChecksumRecordTag} << (8 * at));
    }
    return value;
}

// One to six records of every kind: inserts with any metadata a caller may give, key removals, and
// prefix removals with and without a value match.
std::vector<JournalRecord> generatedJournal(std::mt19937_64& random) {
    std::vector<JournalRecord> records;
    std::size_t count = 1 + random() % 6;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t seq = generatedNumber(random, 1700000000000000ull);
        switch (random() % 4) {
        case 0:
        case 1: {
            JournalRecord r = insertRecord(generatedText(random, 6), generatedText(random, 3), seq);
            r.entry->meta.kind = static_cast<std::uint8_t>(random() % 3);
            r.entry->meta.modifiedUs = random() % 2 == 0 ? 0 : generatedNumber(random, 1600000000000000ull);
            r.entry->meta.auxTimeUs = random() % 2 == 0 ? 0 : generatedNumber(random, 1600000000000000ull);
            r.entry->meta.auxByte = static_cast<std::uint8_t>(random() % 4);
            r.entry->meta.auxLevel = static_cast<std::uint8_t>(random() % 4);
            records.push_back(std::move(r));
            break;
        }
        case 2: records.push_back(keyRemovalRecord(generatedText(random, 6), seq)); break;
        default: {
            std::optional<std::string> match;
            if (random() % 2 == 0) match = generatedText(random, 3);
            records.push_back(prefixRemovalRecord(std::move(match), generatedText(random, 6), seq));
        }
        }
    }
    return records;
}

bool zerosFromARecordToTheEnd(const std::string& bytes, const std::vector<JournalRecord>& records, std::size_t at) {
    for (const auto& r : records) {
        if (std::all_of(bytes.begin() + at, bytes.end(), [](char c) { return c == '\0'; })) return true;
        at += pieceOf(r).size();
    }
    return false;
}

class JournalChecksumTest : public ::testing::Test {
protected:
    WalContents read(const std::string& bytes) {
        std::string path = scratch_ / "journal.wal";
        // A new file each time: a file cut to nothing and written again is flushed at its close.
        std::remove(path.c_str());
        writeFile(path, bytes);
        return readWal(path);
    }
    // The file the journal writer makes of `records`.
    std::string written(const std::vector<JournalRecord>& records) {
        std::string path = scratch_ / "written.wal";
        std::remove(path.c_str());
        {
            auto writer = WalWriter::open(defaultEnv(), path, nullptr);
            EXPECT_TRUE(writer);
            for (const JournalRecord& r : records) {
                if (r.entry) {
                    EXPECT_FALSE(writer->appendEntry(r.entry->key, r.entry->value, r.entry->meta));
                } else {
                    EXPECT_FALSE(writer->appendPrefixTombstone(r.tombstone->valueMatch, r.tombstone->prefix, r.tombstone->seq));
                }
            }
            EXPECT_FALSE(writer->flush());
        }
        return readFile(path);
    }
    // Reading the changed bytes reports damage, or gives exactly what was written.
    void expectDamageOrExact(const std::string& bytes, const std::vector<JournalRecord>& records, const std::string& what) {
        WalContents contents = read(bytes);
        EXPECT_TRUE(contents.damage || holdsExactly(contents, records, records.size()))
            << what << ": " << contents.entries.size() << " entries, " << contents.tombstones.size()
            << " tombstones" << (contents.tornTail ? ", torn" : "");
    }
    testing::ScratchDir scratch_;
};

TEST_F(JournalChecksumTest, TheWriterWritesTheHeaderThenEachRecordBetweenItsLengthAndItsChecksum) {
    auto records = mixedRecords();
    std::string bytes = written(records);
    ASSERT_GT(bytes.size(), kJournalHeaderSize);
    const std::uint64_t journal = loadU64(reinterpret_cast<const std::uint8_t*>(bytes.data()) + kJournalIdentityAt);
    std::string expected = journalHeader(journal);
    for (const auto& r : records) appendFramedRecord(expected, JournalPlace{journal, 0}, recordOf(r));
    ASSERT_EQ(bytes, expected);
    EXPECT_EQ(bytes.substr(0, kJournalMagicSize), std::string(kJournalMagic, kJournalMagicSize));
    EXPECT_NE(journal >> 56, 0u) << "the identity's last byte is never zero";
    // Each record keeps its layout; before it tag 3, its size and the CRC-32C of those five bytes,
    // after it tag 2 and the CRC-32C of its bytes, both going on from the CRC-32C of the journal's
    // identity and the length record's offset.
    std::string entry = encodeEntryRecord("/k0", "value0", metaWith(10));
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + kJournalHeaderSize;
    const std::uint32_t place = placeCrc(journal, kJournalHeaderSize);
    EXPECT_EQ(p[0], kLengthRecordTag);
    EXPECT_EQ(loadU32(p + 1), entry.size());
    EXPECT_EQ(loadU32(p + 5), crc32c(place, p, 5));
    EXPECT_EQ(bytes.substr(kJournalHeaderSize + kLengthRecordSize, entry.size()), entry);
    EXPECT_EQ(p[kLengthRecordSize + entry.size()], kChecksumRecordTag);
    EXPECT_EQ(loadU32(p + kLengthRecordSize + entry.size() + 1),
              crc32c(place, reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()));
    WalContents contents = read(bytes);
    EXPECT_TRUE(holdsExactly(contents, records, records.size()));
    EXPECT_FALSE(contents.tornTail || contents.damage);
    // Another journal has another identity.
    EXPECT_NE(written(records).substr(0, kJournalHeaderSize), bytes.substr(0, kJournalHeaderSize));
    // A writer that wrote nothing leaves an empty file.
    EXPECT_EQ(written({}), "");
    // The earlier layouts' journals read as before, each by its own rule.
    for (const std::string& earlier : {unboundJournal(records), unframedJournal(records)}) {
        WalContents contents = read(earlier);
        EXPECT_TRUE(holdsExactly(contents, records, records.size()));
        EXPECT_FALSE(contents.tornTail || contents.damage);
    }
}

TEST_F(JournalChecksumTest, EveryCutKeepsTheWholeRecordsBeforeIt) {
    auto records = mixedRecords();
    std::vector<std::string> pieces;
    for (const auto& r : records) pieces.push_back(pieceOf(r));
    for (bool headed : {true, false}) {
        std::string all = headed ? unframedJournal(records) : "";
        if (!headed) {
            for (const auto& p : pieces) all += p;
        }
        std::size_t start = headed ? kJournalMagicSize : 0;
        for (std::size_t cut = 0; cut <= all.size(); ++cut) {
            SCOPED_TRACE((headed ? "with header, cut " : "without header, cut ") + std::to_string(cut));
            WalContents contents = read(all.substr(0, cut));
            std::size_t whole = 0, offset = start;
            while (whole < pieces.size() && offset + pieces[whole].size() <= cut) offset += pieces[whole++].size();
            // Without the header, a lone first record without anything after it reads like a journal
            // from before checksums: its bytes are all there, so it is replayed.
            if (!headed && cut == pieces[0].size() - kChecksumRecordSize) {
                whole = 1;
                offset = cut;
            }
            EXPECT_TRUE(holdsExactly(contents, records, whole));
            EXPECT_EQ(contents.tornTail, cut != offset && cut != 0);
            EXPECT_FALSE(contents.damage);
        }
    }
}

// Before, damage confined to the last record read as a torn write and the record was dropped: an
// acknowledged insert lost, or removed entries back. Over every bit of a journal of one record, of
// each kind.
TEST_F(JournalChecksumTest, EveryFlippedBitOfAOneRecordJournalIsDamageOrChangesNothing) {
    std::vector<std::vector<JournalRecord>> journals = {
        {insertRecord("/Users/ann/notes.txt", "/Users/ann", 1700000000000001ull)},
        {keyRemovalRecord("/Users/ann/notes.txt", 1700000000000002ull)},
        {prefixRemovalRecord(std::nullopt, "/Users/ann/build", 1700000000000003ull)},
        {prefixRemovalRecord(std::string("/Users/ann"), "/Users/ann/tmp", 1700000000000004ull)},
    };
    for (const auto& records : journals) {
        std::string bytes = unframedJournal(records);
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                std::string changed = bytes;
                changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
                expectDamageOrExact(changed, records, "byte " + std::to_string(at) + " bit " + std::to_string(bit));
            }
        }
    }
}

// Before, damage to a first record with nothing whole after it read the journal as one without
// checksums ("remove everything" from a zeroed removal), and a middle record whose damaged length
// reached the end of the file swallowed the records after it. Runs over the header too: a journal
// that lost it is read by what its records say. Journals written before the header (checksum records
// from the first byte) get the same runs: zeros that wipe the first record's checksum are damage too,
// never a record read unchecked.
TEST_F(JournalChecksumTest, ZeroRunsAndFlipsOverFirstAndMiddleRecordsAreDamage) {
    auto records = mixedRecords();
    std::vector<std::vector<JournalRecord>> journals = {records, {records[1]}, {records[0]}, {records[3]},
                                                        {prefixRemovalRecord(std::nullopt, "/Users/ann/build", 14)}};
    for (bool headed : {true, false}) {
        for (const auto& journal : journals) {
            std::string bytes;
            if (headed) {
                bytes = unframedJournal(journal);
            } else {
                for (const auto& r : journal) bytes += pieceOf(r);
            }
            const std::size_t first = headed ? kJournalMagicSize : 0;
            std::size_t start = first;
            for (std::size_t i = 0; i + 1 < journal.size() || i == 0; ++i) {
                std::size_t size = pieceOf(journal[i]).size();
                // The first record's runs may begin in the header.
                for (std::size_t from = i == 0 ? 0 : start; from < start + size; ++from) {
                    std::string where = std::string(headed ? "" : "without header, ") + "at " + std::to_string(from);
                    for (std::size_t length : zeroRunLengths(from, start + size, bytes.size())) {
                        std::string changed = bytes;
                        std::fill(changed.begin() + from, changed.begin() + from + length, '\0');
                        // Zeros from a record's start to the end are the space a file system gave the file
                        // before the data came: a torn tail, whatever was there.
                        if (changed == bytes || zerosFromARecordToTheEnd(changed, journal, first)) continue;
                        expectDamageOrExact(changed, journal, "zeros " + where + " for " + std::to_string(length));
                    }
                    for (int bit = 0; bit < 8; ++bit) {
                        std::string changed = bytes;
                        changed[from] = static_cast<char>(changed[from] ^ (1 << bit));
                        expectDamageOrExact(changed, journal, "flip " + where + " bit " + std::to_string(bit));
                    }
                }
                start += size;
            }
        }
    }
}

TEST_F(JournalChecksumTest, AMiddleLengthReachingTheEndIsDamage) {
    auto records = mixedRecords();
    std::string bytes = unframedJournal(records);
    std::size_t second = kJournalMagicSize + pieceOf(records[0]).size() + pieceOf(records[1]).size();
    // The value length of the third record, set to end the record at the end of the file, and at the
    // place where the last checksum record starts.
    std::size_t valueLengthAt = second + kEntryKeyAt + records[2].entry->key.size();
    std::size_t metaAt = valueLengthAt + kLengthSize;
    for (std::size_t end : {bytes.size(), bytes.size() - kChecksumRecordSize}) {
        std::string changed = bytes;
        std::uint32_t length = static_cast<std::uint32_t>(end - metaAt - kEntryMetaSize);
        std::string encoded;
        putU32(encoded, length);
        changed.replace(valueLengthAt, kLengthSize, encoded);
        WalContents contents = read(changed);
        EXPECT_TRUE(contents.damage) << "end " << end;
        EXPECT_EQ(contents.entries.size(), 1u);
    }
}

TEST_F(JournalChecksumTest, ZerosAfterTheLastRecordAreATornTailAndDamageBeforeAWholeOne) {
    auto records = mixedRecords();
    std::string bytes = unframedJournal(records);
    std::string zeros(300, '\0');
    WalContents tail = read(bytes + zeros);
    EXPECT_TRUE(tail.tornTail);
    EXPECT_FALSE(tail.damage);
    EXPECT_TRUE(holdsExactly(tail, records, records.size()));

    std::string first = pieceOf(records[0]);
    WalContents middle = read(first + zeros + pieceOf(records[2]));
    EXPECT_TRUE(middle.damage);
    EXPECT_EQ(middle.entries.size(), 1u);

    // A record written without its checksum among checksummed ones.
    std::string bare = encodeEntryRecord("/bare", "v", metaWith(20));
    WalContents mixed = read(first + bare + pieceOf(records[2]));
    EXPECT_TRUE(mixed.damage);
    EXPECT_EQ(mixed.entries.size(), 1u);
    // ... and a checksum record in a journal written without them.
    std::string checksummed;
    appendJournalEntry(checksummed, JournalPlace{}, "/sum", "v", metaWith(21));
    WalContents plainThenSummed = read(bare + checksummed);
    EXPECT_TRUE(plainThenSummed.damage);
}

TEST_F(JournalChecksumTest, JournalsWithoutHeaderOrWithoutChecksumsStillReplay) {
    auto records = mixedRecords();
    std::string headerless;
    for (const auto& r : records) headerless += pieceOf(r);
    WalContents checked = read(headerless);
    EXPECT_TRUE(holdsExactly(checked, records, records.size()));
    EXPECT_FALSE(checked.damage || checked.tornTail);

    std::string plain = encodeEntryRecord("/a", "1", metaWith(1)) +
                        encodePrefixTombstoneRecord(std::nullopt, "/b", 2) + encodeEntryRecord("/c", "3", metaWith(3));
    WalContents contents = read(plain);
    EXPECT_EQ(contents.entries.size(), 2u);
    EXPECT_EQ(contents.tombstones.size(), 1u);
    EXPECT_FALSE(contents.damage || contents.tornTail);
}

// A journal of the previous writer cut at any byte is read to its last whole record, as a torn tail
// when the cut falls after it, never as damage, but for one cut it cannot tell from zeros (below; the
// writer's own journals hold every cut, EveryCutReadsAsTheEndAndEveryDamageIsReportedOrExact): over
// generated journals of every record kind, whose texts and numbers hold the
// checksum tag's byte where a cut can leave it five bytes before the end. Journals written before the
// header (checksum records from the first byte) read the same, but for the one cut that leaves a lone
// first record without its checksum record: that reads as a journal from before checksums.
TEST_F(JournalChecksumTest, GeneratedJournalsCutAtEveryByteReadToTheirLastWholeRecord) {
    std::mt19937_64 random(82);
    for (int journal = 0; journal < 50; ++journal) {
        auto records = generatedJournal(random);
        for (bool headed : {true, false}) {
            std::string all = headed ? unframedJournal(records) : "";
            std::vector<std::size_t> ends = {headed ? kJournalMagicSize : 0};
            for (const auto& r : records) {
                if (!headed) all += pieceOf(r);
                ends.push_back(ends.back() + pieceOf(r).size());
            }
            ASSERT_EQ(ends.back(), all.size());
            for (std::size_t cut = 0; cut <= all.size(); ++cut) {
                std::string where = "journal " + std::to_string(journal) + (headed ? "" : " without header") + ", cut " +
                                    std::to_string(cut) + " of " + std::to_string(all.size());
                WalContents contents = read(all.substr(0, cut));
                std::size_t whole = 0;
                while (whole + 1 < ends.size() && ends[whole + 1] <= cut) ++whole;
                bool atEnd = cut == 0 || ends[whole] == cut;
                // The one cut the reader cannot tell from zeros written over a record's start: inside a
                // record that begins with an empty key, the checksum tag's byte five bytes before the
                // end. It reads as damage (the store is set aside and built again), never as an end.
                const bool emptyKey = whole < records.size() && pieceOf(records[whole]).starts_with(std::string(kEntryKeyAt, '\0'));
                if (!atEnd && emptyKey && cut >= ends[whole] + kChecksumRecordSize && all[cut - kChecksumRecordSize] == '\x02') continue;
                if (!headed && cut == ends[1] - kChecksumRecordSize) {
                    whole = 1;
                    atEnd = true;
                }
                EXPECT_FALSE(contents.damage) << where << ": " << *contents.damage << "\n" << testing::hex(all);
                EXPECT_TRUE(holdsExactly(contents, records, whole)) << where;
                EXPECT_EQ(contents.tornTail, !atEnd) << where;
            }
        }
    }
}

// Any bit of a generated journal flipped, in any record, the last one included, is damage or changes
// nothing: a flip never makes a whole record read as a torn tail.
TEST_F(JournalChecksumTest, GeneratedJournalsWithAFlippedBitAreDamageOrExact) {
    std::mt19937_64 random(8202);
    for (int journal = 0; journal < 16; ++journal) {
        auto records = generatedJournal(random);
        std::string bytes = unframedJournal(records);
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            std::string changed = bytes;
            int bit = static_cast<int>(random() % 8);
            changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
            expectDamageOrExact(changed, records, "journal " + std::to_string(journal) + ", byte " + std::to_string(at) +
                                                      " bit " + std::to_string(bit));
        }
    }
}

// A journal cut short by a write that failed half-way (or by a crash) is a torn tail, wherever the cut
// falls; sequence numbers are wall-clock microseconds, so any of their bytes may read as the checksum
// tag, five bytes before the end. Before, such a cut read as damage ("a record length runs past the
// records that follow it"): the tag alone was taken to close a whole record.
TEST_F(JournalChecksumTest, ACutWhereARecordHoldsTheChecksumTagIsATornTail) {
    std::vector<JournalRecord> records = {insertRecord("/k0", "value0", 0x0002020202020202ull),
                                          insertRecord("/k1", "v", 0x0002020202020203ull)};
    std::string all = unframedJournal(records);
    for (std::size_t cut = kJournalMagicSize; cut <= all.size(); ++cut) {
        WalContents contents = read(all.substr(0, cut));
        EXPECT_FALSE(contents.damage) << "cut " << cut << ": " << *contents.damage;
    }
}

// Zeros written from the start of the file, or from a record's start, into the record, any length
// short of the end: damage, never a torn tail that drops the records without a word.
TEST_F(JournalChecksumTest, ZerosOverTheHeaderOrARecordsStartAreDamage) {
    const std::vector<std::vector<JournalRecord>> journals = {
        {prefixRemovalRecord(std::nullopt, "/u", 0x0006020200000007ull)},
        {insertRecord("/Users/ann/a.txt", "/Users/ann", 0x0006020202020202ull)},
        {insertRecord("/k0", "value0", 0x0006020202020201ull), prefixRemovalRecord(std::string("/k"), "/k", 0x0006020202020202ull)}};
    for (const auto& records : journals) {
        const std::string bytes = unframedJournal(records);
        std::vector<std::size_t> starts = {0, kJournalMagicSize};
        for (const auto& r : records) starts.push_back(starts.back() + pieceOf(r).size());
        starts.pop_back();
        for (std::size_t from : starts) {
            for (std::size_t length = 1; from + length < bytes.size(); ++length) {
                std::string changed = bytes;
                std::fill_n(changed.begin() + static_cast<std::ptrdiff_t>(from), length, '\0');
                if (changed.find_first_not_of('\0', from) == std::string::npos) continue;
                WalContents contents = read(changed);
                EXPECT_TRUE(contents.damage || holdsExactly(contents, records, records.size()))
                    << records.size() << " records, " << length << " zeros from " << from << ": read as "
                    << (contents.tornTail ? "a torn tail" : "whole");
            }
        }
    }
}

// The last record whole, with its checksum record, and its kind damaged (the tag, or a prefix
// removal's "present" byte, with a flipped bit) so that it reads as a record that runs past the end:
// damage, never a torn tail that drops it without a word.
TEST_F(JournalChecksumTest, ALastRecordReadAsAnotherKindIsDamage) {
    // Sequence numbers whose low bytes, read as another kind's first length, are short (a key length
    // of `low`), so the record read otherwise runs on past its checksum record.
    for (std::uint64_t low = 0; low < 48; ++low) {
        const std::uint64_t seq = 0x0006020200000000ull + low;
        const std::vector<JournalRecord> lasts = {insertRecord("/Users/ann/a.txt", "/Users/ann", seq),
                                                  prefixRemovalRecord(std::nullopt, "/Users/ann/build", seq),
                                                  prefixRemovalRecord(std::nullopt, "/u/ann/b", seq),
                                                  prefixRemovalRecord(std::string("/Users/ann"), "/Users/ann/tmp", seq)};
        for (bool alone : {true, false}) {
            for (const JournalRecord& last : lasts) {
                std::vector<JournalRecord> records;
                if (!alone) records.push_back(insertRecord("/k0", "value0", 0x0006020202020201ull));
                records.push_back(last);
                const std::string bytes = unframedJournal(records);
                const std::size_t start = bytes.size() - pieceOf(last).size();
                const auto tag = static_cast<std::uint8_t>(bytes[start]);
                for (std::size_t field : {std::size_t{0}, kTombstonePresentAt}) {
                    if (field != 0 && tag != kPrefixTombstoneRecordTag) continue;
                    std::string changed = bytes;
                    changed[start + field] = static_cast<char>(changed[start + field] ^ 1);
                    WalContents contents = read(changed);
                    EXPECT_TRUE(contents.damage || holdsExactly(contents, records, records.size()))
                        << (alone ? "alone" : "after another") << ", tag " << int(tag) << ", low " << low << ", byte "
                        << field << " flipped: records dropped without a word";
                }
            }
        }
    }
}

// The last record whole, with its checksum record, and one of its framing fields damaged so that it
// reads longer than the file: damage, not a torn tail that drops it. Each field set to each length
// that runs past the end, by a little and by much.
TEST_F(JournalChecksumTest, ALastRecordWhoseLengthRunsPastItsChecksumIsDamage) {
    const std::vector<JournalRecord> lasts = {insertRecord("/Users/ann/a.txt", "/Users/ann", 0x0006020202020202ull),
                                              prefixRemovalRecord(std::nullopt, "/Users/ann/build", 0x0006020202020203ull),
                                              prefixRemovalRecord(std::string("/Users/ann"), "/Users/ann/tmp", 0x0006020202020204ull)};
    for (const JournalRecord& last : lasts) {
        std::vector<JournalRecord> records = {insertRecord("/k0", "value0", 0x0006020202020201ull), last};
        std::string bytes = unframedJournal(records);
        std::size_t start = bytes.size() - pieceOf(last).size();
        // The framing fields of the last record: where each length is and what it holds.
        std::vector<std::size_t> lengthsAt;
        if (last.entry) {
            lengthsAt = {start + kEntryKeyLengthAt, start + kEntryKeyAt + last.entry->key.size()};
        } else if (last.tombstone->valueMatch) {
            lengthsAt = {start + kTombstoneMatchLengthAt, start + kTombstoneMatchAt + last.tombstone->valueMatch->size()};
        } else {
            lengthsAt = {start + kTombstoneMatchLengthAt};
        }
        for (std::size_t at : lengthsAt) {
            std::uint32_t length = loadU32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
            for (std::uint32_t longer : {1u, 2u, 4u, 5u, 6u, 40u, 300u}) {
                std::string changed = bytes;
                std::string encoded;
                putU32(encoded, length + longer);
                changed.replace(at, kLengthSize, encoded);
                WalContents contents = read(changed);
                EXPECT_TRUE(contents.damage) << "length at " << at << " longer by " << longer;
                EXPECT_EQ(contents.entries.size(), 1u);
            }
        }
        // A value match said to be absent (or present) where it is not.
        if (last.tombstone) {
            std::string changed = bytes;
            changed[start + kTombstonePresentAt] = last.tombstone->valueMatch ? '\0' : '\1';
            EXPECT_TRUE(read(changed).damage);
        }
    }
}

// One record of every shape: inserts and key removals with and without a key or a value, prefix
// removals with and without a value match or a prefix.
std::vector<JournalRecord> everyShape(std::mt19937_64& random) {
    auto seq = [&] { return generatedNumber(random, 1700000000000000ull); };
    std::vector<JournalRecord> records = {
        insertRecord("/Users/ann/a.txt", "/Users/ann", seq()), insertRecord("", "/Users", seq()),
        insertRecord("/k", "", seq()),                          insertRecord("", "", seq()),
        keyRemovalRecord("/Users/ann/b.txt", seq()),           keyRemovalRecord("", seq()),
        prefixRemovalRecord(std::nullopt, "/Users/ann/build", seq()),
        prefixRemovalRecord(std::nullopt, "", seq()),
        prefixRemovalRecord(std::string("/Users/ann"), "/Users/ann/tmp", seq()),
        prefixRemovalRecord(std::string(""), "", seq()),
    };
    std::shuffle(records.begin(), records.end(), random);
    return records;
}

// One journal of a layout with length records: its bytes, its header's size and where each record's
// length record starts.
struct LaidOutJournal {
    std::string bytes;
    std::size_t headerSize = 0;
    std::vector<std::size_t> starts;

    std::size_t end(std::size_t record) const { return record + 1 < starts.size() ? starts[record + 1] : bytes.size(); }
    std::string lengthRecord(std::size_t record) const { return bytes.substr(starts[record], kLengthRecordSize); }
    // The record with its length and checksum records.
    std::string framed(std::size_t record) const { return bytes.substr(starts[record], end(record) - starts[record]); }
    // How many records end at or before `at`.
    std::size_t wholeBefore(std::size_t at) const {
        std::size_t whole = 0;
        while (whole < starts.size() && end(whole) <= at) ++whole;
        return whole;
    }
    // When `changed` is these bytes up to the file's start or a record's start and zeros from there to
    // the end: how many records come before the zeros.
    std::optional<std::size_t> recordsBeforeZerosToTheEnd(const std::string& changed) const {
        auto zerosFrom = [&](std::size_t at) {
            return changed.compare(0, at, bytes, 0, at) == 0 && changed.find_first_not_of('\0', at) == std::string::npos;
        };
        if (zerosFrom(0)) return 0;
        for (std::size_t record = 0; record < starts.size(); ++record) {
            if (zerosFrom(starts[record])) return record;
        }
        return std::nullopt;
    }
};

LaidOutJournal laidOut(std::string bytes, std::size_t headerSize, const std::vector<JournalRecord>& records) {
    LaidOutJournal journal{std::move(bytes), headerSize, {}};
    std::size_t at = headerSize;
    for (const JournalRecord& r : records) {
        journal.starts.push_back(at);
        at += recordOf(r).size() + kRecordFramingSize;
    }
    EXPECT_EQ(at, journal.bytes.size()) << "records laid out otherwise than written";
    return journal;
}

// What one run of the property below met, in one layout.
struct PropertyCounts {
    std::size_t cuts = 0, cutsReadAsDamage = 0, cutsReadWrong = 0;
    std::size_t damages = 0, damagesReported = 0, silentLosses = 0;
    std::size_t zeroRuns = 0, zeroRunsReported = 0, zeroRunsLost = 0;
    std::size_t zerosToTheEnd = 0, zerosToTheEndReadWrong = 0;
    std::size_t copies = 0, copiesReported = 0, copiesSilent = 0;
};

// The property's checks over one journal, counted; the first few failures shown with the bytes.
class JournalProperty {
public:
    JournalProperty(std::function<WalContents(const std::string&)> read, std::mt19937_64& random, PropertyCounts& counts)
        : read_(std::move(read)), random_(random), n_(counts) {}

    // The file cut at any byte reads as the end: the records before the cut, exactly, and no damage.
    void cuts(const LaidOutJournal& journal, const std::vector<JournalRecord>& records, const std::string& where) {
        for (std::size_t cut = 0; cut < journal.bytes.size(); ++cut) {
            const std::string changed = journal.bytes.substr(0, cut);
            WalContents contents = read_(changed);
            ++n_.cuts;
            if (contents.damage) {
                ++n_.cutsReadAsDamage;
                show(where + ", cut " + std::to_string(cut) + " read as damage", changed, contents);
            } else if (!holdsExactly(contents, records, journal.wholeBefore(cut))) {
                ++n_.cutsReadWrong;
                show(where + ", cut " + std::to_string(cut) + " read otherwise than its whole records", changed, contents);
            }
        }
    }

    // 1 to 8 random bytes at every start in the last two records and at every other byte, reported or
    // exact; zeros over runs from every byte too, but for zeros from the file's or a record's start to
    // the end, which read as the end: the space a file system gives a file before the data comes.
    void damages(const LaidOutJournal& journal, const std::vector<JournalRecord>& records, const std::string& where) {
        const std::string& bytes = journal.bytes;
        const std::size_t lastTwo = journal.starts[journal.starts.size() >= 2 ? journal.starts.size() - 2 : 0];
        for (std::size_t from = 0; from < bytes.size(); ++from) {
            std::vector<std::size_t> lengths;
            if (from >= lastTwo) {
                for (std::size_t length = 1; length <= kMostDamage; ++length) lengths.push_back(length);
            } else {
                lengths.push_back(1 + random_() % kMostDamage);
            }
            for (std::size_t length : lengths) {
                if (from + length > bytes.size()) break;
                std::string changed = bytes;
                changed[from] = static_cast<char>(changed[from] ^ static_cast<char>(1 + random_() % 255));
                for (std::size_t i = 1; i < length; ++i) changed[from + i] = static_cast<char>(random_());
                ++n_.damages;
                damaged(changed, records, where + ", " + std::to_string(length) + " random bytes at " + std::to_string(from),
                        n_.damagesReported, n_.silentLosses);
            }
            zeroRunsFrom(journal, records, from, lastTwo, where);
        }
    }

    // Framing copied from elsewhere, over every record's place: its length record replaced by the
    // length record of each other record of the journal and of each record of the older journals, and
    // the whole record (with both its framing records) replaced by each such record; and the header by
    // each older journal's. Damage, every one.
    void copies(const LaidOutJournal& journal, const std::vector<const LaidOutJournal*>& older, const std::string& where) {
        std::vector<const LaidOutJournal*> sources = {&journal};
        sources.insert(sources.end(), older.begin(), older.end());
        for (std::size_t target = 0; target < journal.starts.size(); ++target) {
            const std::size_t at = journal.starts[target];
            for (std::size_t source = 0; source < sources.size(); ++source) {
                const LaidOutJournal& from = *sources[source];
                for (std::size_t record = 0; record < from.starts.size(); ++record) {
                    const std::string what = "of record " + std::to_string(record) + (source == 0 ? " of this journal" : " of older journal " + std::to_string(source)) +
                                             " over record " + std::to_string(target);
                    std::string changed = journal.bytes;
                    changed.replace(at, kLengthRecordSize, from.lengthRecord(record));
                    copied(journal, changed, where + ", the length record " + what);
                    changed = journal.bytes;
                    changed.replace(at, journal.end(target) - at, from.framed(record));
                    copied(journal, changed, where + ", the whole record " + what);
                }
            }
        }
        for (std::size_t source = 0; source < older.size(); ++source) {
            std::string changed = journal.bytes;
            changed.replace(0, journal.headerSize, older[source]->bytes.substr(0, older[source]->headerSize));
            copied(journal, changed, where + ", the header of older journal " + std::to_string(source + 1));
        }
    }

private:
    static constexpr std::size_t kMostDamage = 8;
    static constexpr std::size_t kFailuresShown = 5;

    void zeroRunsFrom(const LaidOutJournal& journal, const std::vector<JournalRecord>& records, std::size_t from,
                      std::size_t lastTwo, const std::string& where) {
        const std::string& bytes = journal.bytes;
        // A run of any length, and one to the end of the record and of the file; from the last two
        // records, also short runs and runs to each of the last bytes.
        std::vector<std::size_t> zeroEnds = {from + 1 + random_() % (bytes.size() - from), bytes.size()};
        if (std::size_t whole = journal.wholeBefore(from); whole < journal.starts.size()) zeroEnds.push_back(journal.end(whole));
        for (std::size_t length = 1; from >= lastTwo && length <= kMostDamage; length *= 2) zeroEnds.push_back(from + length);
        for (std::size_t back = 1; from >= lastTwo && back <= kRecordFramingSize && back < bytes.size(); ++back) {
            zeroEnds.push_back(bytes.size() - back);
        }
        std::sort(zeroEnds.begin(), zeroEnds.end());
        zeroEnds.erase(std::unique(zeroEnds.begin(), zeroEnds.end()), zeroEnds.end());
        for (std::size_t end : zeroEnds) {
            if (end <= from || end > bytes.size()) continue;
            std::string changed = bytes;
            std::fill(changed.begin() + static_cast<std::ptrdiff_t>(from), changed.begin() + static_cast<std::ptrdiff_t>(end), '\0');
            if (changed == bytes) continue;
            const std::string what = where + ", zeros from " + std::to_string(from) + " to " + std::to_string(end);
            if (auto before = journal.recordsBeforeZerosToTheEnd(changed)) {
                ++n_.zerosToTheEnd;
                WalContents contents = read_(changed);
                if (contents.damage || !holdsExactly(contents, records, *before)) {
                    ++n_.zerosToTheEndReadWrong;
                    show(what + " read otherwise than the end", changed, contents);
                }
                continue;
            }
            ++n_.zeroRuns;
            damaged(changed, records, what, n_.zeroRunsReported, n_.zeroRunsLost);
        }
    }

    void copied(const LaidOutJournal& journal, const std::string& changed, const std::string& what) {
        if (changed == journal.bytes) return;  // the record's own place
        ++n_.copies;
        WalContents contents = read_(changed);
        if (contents.damage) {
            ++n_.copiesReported;
        } else {
            ++n_.copiesSilent;
            show(what + " read without a word", changed, contents);
        }
    }

    void damaged(const std::string& changed, const std::vector<JournalRecord>& records, const std::string& what,
                 std::size_t& reported, std::size_t& lost) {
        WalContents contents = read_(changed);
        if (contents.damage) {
            ++reported;
        } else if (!holdsExactly(contents, records, records.size())) {
            ++lost;
            show(what + " lost silently", changed, contents);
        }
    }

    void show(const std::string& what, const std::string& bytes, const WalContents& contents) {
        if (shown_++ >= kFailuresShown) return;
        ADD_FAILURE() << what << ": read " << contents.entries.size() << " entries, " << contents.tombstones.size()
                      << " tombstones" << (contents.tornTail ? ", torn" : "")
                      << (contents.damage ? ", damage: " + *contents.damage : std::string()) << "\n"
                      << testing::hex(bytes);
    }

    std::function<WalContents(const std::string&)> read_;
    std::mt19937_64& random_;
    PropertyCounts& n_;
    std::size_t shown_ = 0;
};

std::ostream& operator<<(std::ostream& out, const PropertyCounts& n) {
    return out << n.cuts << " cuts, " << n.cutsReadAsDamage << " read as damage, " << n.cutsReadWrong << " read otherwise; "
               << n.damages << " random damages, " << n.damagesReported << " reported, " << n.silentLosses
               << " lost silently; " << n.zeroRuns << " zero runs, " << n.zeroRunsReported << " reported, "
               << n.zeroRunsLost << " lost silently; " << n.zerosToTheEnd << " zero runs from a record's start to the end, "
               << n.zerosToTheEndReadWrong << " read otherwise than the end; " << n.copies << " copies, "
               << n.copiesReported << " reported, " << n.copiesSilent << " silent";
}

// The seed of a generated run: KESTRIN_JOURNAL_SEED when set (to run a printed one again), else new.
std::uint64_t journalRunSeed() {
    if (const char* given = std::getenv("KESTRIN_JOURNAL_SEED"); given != nullptr && *given != '\0') {
        return std::strtoull(given, nullptr, 10);
    }
    return (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
}

// Journals as the writer writes them, and as the previous layout's writer wrote them, generated anew
// at each run (every record kind, empty keys, texts and numbers that hold the tags' bytes), hold both
// halves at once: the file cut at any byte reads as the end (the records before the cut, exactly, and
// no damage), and any damage is reported or reads back exactly. Zeros from the file's or a record's
// start to the end read as the end, the records before them exactly, even where a sync acknowledged
// what they wiped. In the writer's journals each record is bound to its place: framing copied from
// any other place of the journal, from an older journal of the store (the same records at the same
// offsets, others, and the previous layout's) is damage, over every record's place.
TEST_F(JournalChecksumTest, EveryCutReadsAsTheEndAndEveryDamageIsReportedOrExact) {
    const std::uint64_t seed = journalRunSeed();
    std::cout << "journal seed " << seed << " (KESTRIN_JOURNAL_SEED=" << seed << " runs it again)" << std::endl;
    SCOPED_TRACE("KESTRIN_JOURNAL_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    // KESTRIN_JOURNAL_COUNT=<n> runs longer.
    const char* count = std::getenv("KESTRIN_JOURNAL_COUNT");
    const int journals = count != nullptr && *count != '\0' ? std::atoi(count) : 4;
    PropertyCounts writers, previous;
    auto read = [this](const std::string& bytes) { return this->read(bytes); };
    JournalProperty writersProperty(read, random, writers), previousProperty(read, random, previous);
    for (int journal = 0; journal < journals; ++journal) {
        // The first journal holds every record shape, empty texts included; the others are generated.
        auto records = journal == 0 ? everyShape(random) : generatedJournal(random);
        // Records whose key is empty, among the others.
        if (journal > 0 && random() % 2 == 0) {
            std::uint64_t seq = generatedNumber(random, 1700000000000000ull);
            JournalRecord empty = random() % 2 == 0 ? insertRecord("", generatedText(random, 2), seq) : keyRemovalRecord("", seq);
            records.insert(records.begin() + static_cast<std::ptrdiff_t>(random() % (records.size() + 1)), empty);
        }
        const LaidOutJournal bytes = laidOut(written(records), kJournalHeaderSize, records);
        const LaidOutJournal unbound = laidOut(unboundJournal(records), kJournalMagicSize, records);
        const std::string where = "journal " + std::to_string(journal) + " of " + std::to_string(bytes.bytes.size()) + " bytes";
        writersProperty.cuts(bytes, records, where);
        writersProperty.damages(bytes, records, where);
        previousProperty.cuts(unbound, records, "previous layout, " + where);
        previousProperty.damages(unbound, records, "previous layout, " + where);

        // Older journals of the same store: the same records (as a rotation journals the live
        // tombstones again at the start of the next), others, and the previous layout's.
        const auto others = generatedJournal(random);
        const LaidOutJournal same = laidOut(written(records), kJournalHeaderSize, records);
        const LaidOutJournal other = laidOut(written(others), kJournalHeaderSize, others);
        writersProperty.copies(bytes, {&same, &other, &unbound}, where);
    }
    std::cout << "journal seed " << seed << ", the writer's layout: " << writers << std::endl;
    std::cout << "journal seed " << seed << ", the previous layout: " << previous << std::endl;
    for (const PropertyCounts* n : {&writers, &previous}) {
        EXPECT_EQ(n->cutsReadAsDamage, 0u);
        EXPECT_EQ(n->cutsReadWrong, 0u);
        EXPECT_EQ(n->silentLosses, 0u);
        EXPECT_EQ(n->zeroRunsLost, 0u);
        EXPECT_EQ(n->zerosToTheEndReadWrong, 0u);
    }
    EXPECT_GT(writers.copies, 0u);
    EXPECT_EQ(writers.copiesSilent, 0u);
}

}  // namespace
}  // namespace qel::kestrin
