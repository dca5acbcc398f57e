// Segment files: the build procedure, the committed layout, loading and single-entry reads.

#include <zstd.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Tokenizer.h"
#include "segmented_index/Segment.h"

namespace qel::kestrin {
namespace {

using testing::readFile;
using testing::writeFile;

// Builds Segments straight through SegmentBuilder, without a store, and checks both the bytes on
// disk and what Segment reads back from them. A build goes in a fixed order: entries in key order,
// finishEntries, beginPostings, writeAccumulatedPostings, finish, and then commitSegment, which
// moves the files from their ".tmp" base to the final one. Tests compare builds file by file, or
// overwrite single files and load the result. After overwriting they reseal the Segment, so that
// the load gets past the checksums to the check under test.
class SegmentTest : public ::testing::Test {
protected:
    // Builds and commits Segment `number` from entries in key order.
    std::shared_ptr<Segment> build(const std::vector<StoreEntry>& entries, std::uint64_t number = 1,
                                   std::optional<std::string> dictionary = std::nullopt,
                                   std::optional<std::size_t> postingsBudget = std::nullopt) {
        std::string base = dir_ / std::to_string(number);
        auto builder = SegmentBuilder::create(base + ".tmp", dictionary);
        EXPECT_TRUE(builder.isOk());
        // The budget is set before the first add, so it holds for the postings of every entry.
        if (postingsBudget) builder.value()->setPostingsBudget(*postingsBudget);
        for (const auto& e : entries) EXPECT_TRUE(builder.value()->add(e.key, e.value, e.meta, true).isOk());
        EXPECT_TRUE(builder.value()->finishEntries().isOk());
        EXPECT_TRUE(builder.value()->beginPostings().isOk());
        EXPECT_TRUE(builder.value()->writeAccumulatedPostings().isOk());
        EXPECT_TRUE(builder.value()->finish().isOk());
        // commitSegment answers an error or nothing, so false means success.
        EXPECT_FALSE(commitSegment(base + ".tmp", base, "test"));
        auto loaded = Segment::load(base);
        EXPECT_TRUE(loaded.isOk()) << (loaded ? "" : loaded.error().text());
        // Null when the load failed; callers assert on the pointer before they use it.
        return loaded ? loaded.value() : nullptr;
    }

    // The same build in batches of `batch` entries through addBatch.
    void buildInBatches(const std::vector<StoreEntry>& entries, std::uint64_t number, std::optional<std::string> dictionary,
                        std::size_t batch, std::size_t postingsBudget) {
        std::string base = dir_ / std::to_string(number);
        auto builder = SegmentBuilder::create(base + ".tmp", dictionary);
        ASSERT_TRUE(builder.isOk());
        builder.value()->setPostingsBudget(postingsBudget);
        std::vector<SegmentBuilder::BatchEntry> pending;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            pending.push_back({entries[i].key, entries[i].value, entries[i].meta, true, std::nullopt});
            // The second condition sends the last, shorter batch: 3000 entries in batches of 1024
            // go as 1024, 1024 and 952.
            if (pending.size() == batch || i + 1 == entries.size()) {
                ASSERT_TRUE(builder.value()->addBatch(pending).isOk());
                pending.clear();
            }
        }
        ASSERT_TRUE(builder.value()->finishEntries().isOk());
        ASSERT_TRUE(builder.value()->beginPostings().isOk());
        ASSERT_TRUE(builder.value()->writeAccumulatedPostings().isOk());
        ASSERT_TRUE(builder.value()->finish().isOk());
        ASSERT_FALSE(commitSegment(base + ".tmp", base, "test"));
    }

    static std::vector<StoreEntry> numbered(std::size_t count) {
        std::vector<StoreEntry> out;
        for (std::size_t i = 0; i < count; ++i) {
            char key[64];
            // Zero padding makes numeric order the key order a build needs: 0000009 sorts before
            // 0000010, where 9 would sort after 10.
            std::snprintf(key, sizeof key, "/Users/ann/Documents/report-%07zu.pdf", i);
            StoreEntry e = testing::entry(key, "/Users/ann", 1000 + i);
            // A fixed time, so that equal counts give equal entries: tests call numbered again to
            // get the values they compare with.
            e.meta.modifiedUs = 1700000000ull * 1000000;
            out.push_back(e);
        }
        return out;
    }

    // The dictionary a caller trains ahead from the sampled entries it holds, and how many it sampled.
    static std::pair<std::string, std::size_t> trainAhead(const std::vector<StoreEntry>& entries) {
        std::string samples, encoding;
        std::vector<std::size_t> sizes;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Samples are chosen by position in the build, so the entries must be in the order in
            // which they will be added.
            if (!SegmentBuilder::isSample(i)) continue;
            encoding.clear();
            appendEntryEncoding(encoding, entries[i].key, entries[i].value, entries[i].meta);
            // The samples lie back to back in one string; sizes tells where each ends.
            samples += encoding;
            sizes.push_back(encoding.size());
        }
        return {SegmentBuilder::trainDictionary(samples, sizes), sizes.size()};
    }

    // Segments `a` and `b` consist of the same four files, byte for byte.
    void expectSameFiles(std::uint64_t a, std::uint64_t b) {
        // The checksum file is not compared; the four files here carry the content.
        for (const char* ext : {".post", ".seg", ".dat", ".meta"}) {
            EXPECT_EQ(readFile(dir_ / (std::to_string(a) + ext)), readFile(dir_ / (std::to_string(b) + ext))) << ext;
        }
    }

    testing::ScratchDir dir_;
};

// Postings past their memory budget go to runs on disk and are joined at the end: the files must be
// the ones an unbounded build writes, whatever the number of runs.
TEST_F(SegmentTest, SpilledPostingsGiveTheSameFiles) {
    std::vector<StoreEntry> entries = numbered(700);
    // Every third entry gets another value, so the lists of the two values' tokens interleave.
    for (std::size_t i = 0; i < entries.size(); i += 3) entries[i].value = "/Volumes/other";
    ASSERT_TRUE(build(entries, 1));
    // The smallest budget leaves no room for postings at all; the other two let growing amounts
    // gather before a run is written.
    for (std::size_t budget : {std::size_t{0}, std::size_t{3000}, std::size_t{40000}}) {
        SCOPED_TRACE(budget);
        // Gives the numbers 2, 3002 and 40002, so no build overwrites the reference, number 1.
        std::uint64_t number = 2 + budget;
        ASSERT_TRUE(build(entries, number, std::nullopt, budget));
        expectSameFiles(number, 1);
    }
    // The runs are temporary: no file with "postings" in its name may be left beside the committed
    // Segments.
    for (const auto& name : testing::listNames(dir_.path())) EXPECT_EQ(name.find("postings"), std::string::npos) << name;
}

// Batches, whose entries are compressed and tokenized on several threads, write the files that
// adding the entries one by one writes: with the dictionary still to train or ready, with postings
// spilled or not, and with batches too small to be shared out.
TEST_F(SegmentTest, BatchesGiveTheSameFilesAsSingleAdds) {
    std::vector<StoreEntry> entries = numbered(3000);
    for (std::size_t i = 0; i < entries.size(); i += 7) entries[i].value = "/Volumes/Résumé Ärger";
    // Keys and values beyond ASCII take the tokenizer through multi-byte text on the worker
    // threads as well.
    for (std::size_t i = 0; i < entries.size(); i += 11) entries[i].key += " Überblick 報告";
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    // Trained only after the changes and the sort, since both the content and the position of an
    // entry decide what is sampled.
    std::string dictionary = trainAhead(entries).first;
    // The reference for every case with a ready dictionary. It also serves the case with a budget
    // of 1 << 30, because spilling must not change the files.
    ASSERT_TRUE(build(entries, 1, dictionary, 20000));
    struct Case {
        std::optional<std::string> dictionary;
        std::size_t batch, budget;
    };
    // The 3000 entries go as three batches, as a single one, as thirty small ones, and as three
    // with the dictionary left for the build to train.
    const Case cases[] = {{dictionary, 1024, 20000}, {dictionary, 3000, 1 << 30}, {dictionary, 100, 20000},
                          {std::nullopt, 1024, 20000}};
    std::uint64_t number = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(number);
        // The ASSERTs inside the helper leave only the helper; this wrapper makes them end the
        // test too.
        ASSERT_NO_FATAL_FAILURE(buildInBatches(entries, number, c.dictionary, c.batch, c.budget));
        if (c.dictionary) {
            expectSameFiles(number, 1);
        } else {
            // Trained by the build itself, from the same samples.
            ASSERT_TRUE(build(entries, 100, std::nullopt, 20000));
            expectSameFiles(number, 100);
        }
        ++number;
    }
}

// Training before the build, from the entries a caller holds, gives the dictionary the build would
// train from what it buffers.
TEST_F(SegmentTest, ADictionaryTrainedAheadGivesTheSameSegment) {
    std::vector<StoreEntry> entries = numbered(1500);
    ASSERT_TRUE(build(entries, 1));
    auto [dictionary, sampled] = trainAhead(entries);
    // 1500 entries give 15 samples, one in a hundred. A change of the sampling rate shows here
    // first.
    ASSERT_EQ(sampled, 15u);
    ASSERT_TRUE(build(entries, 2, dictionary));
    expectSameFiles(2, 1);
}

TEST_F(SegmentTest, AnEmptySegmentHasItsFixedFiles) {
    auto segment = build({}, 42);
    ASSERT_TRUE(segment);
    std::string base = dir_ / "42";
    // The explicit length keeps the NUL bytes, at which a plain literal would end. After the magic
    // come four bytes of dictionary size, here 0.
    EXPECT_EQ(readFile(base + ".dat"), std::string("zKTN\0\0\0\0", 8));
    EXPECT_EQ(readFile(base + ".post"), std::string("kTNP\x01\0\0\0", 8));
    // The table has 16 bytes for each entry, so no entries leave it empty.
    EXPECT_EQ(readFile(base + ".meta"), "");
    EXPECT_EQ(readFile(base + ".seg").size(), 36u);
    EXPECT_EQ(segment->entryCount(), 0u);
    EXPECT_FALSE(testing::exists(base + ".tmp.seg"));
    // An empty dictionary is not the same as none: a data file without a valid header answers
    // nullopt instead.
    EXPECT_EQ(segment->dictionary(), std::optional<std::string>(""));
}

TEST_F(SegmentTest, FewEntriesAreWrittenWithoutDictionaryAndReadBack) {
    std::vector<StoreEntry> entries = numbered(3);
    // Entry 1 becomes a removal, marked in its sequence number and without a value; it must read
    // back like any other entry.
    entries[1].meta.seq |= kDeletedBit;
    entries[1].value = "";
    auto segment = build(entries);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->dictionary(), std::optional<std::string>("")) << "one sample trains nothing";
    std::string data = readFile(dir_ / "1.dat");
    ASSERT_EQ(segment->entryCount(), 3u);
    // Records start after the 8-byte header and the dictionary, which is empty here.
    EXPECT_EQ(segment->recordOffset(0), 8u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto read = segment->entryAt(segment->recordOffset(i));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, entries[i]);
        // Each record is a plain zstd frame of the entry encoding.
        std::uint64_t offset = segment->recordOffset(i);
        // A record is a 32-bit compressed size followed by the frame, hence the 4 added to the
        // offset below.
        std::uint32_t c = loadU32(reinterpret_cast<const std::uint8_t*>(data.data()) + offset);
        std::string plain(kMaxEntryEncoding, '\0');
        // Plain ZSTD_decompress is enough because these frames were written without a dictionary.
        std::size_t n = ZSTD_decompress(plain.data(), plain.size(), data.data() + offset + 4, c);
        ASSERT_FALSE(ZSTD_isError(n));
        std::string encoding;
        appendEntryEncoding(encoding, entries[i].key, entries[i].value, entries[i].meta);
        EXPECT_EQ(plain.substr(0, n), encoding);
    }
    std::uint64_t cursor = segment->firstRecordOffset();
    // entryData moves the cursor to the next record, so this loop reads the file in order without
    // the offset table.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(segment->entryData(cursor), entries[i]);
    // The cursor now stands at the end of the file, which reads as no entry rather than as an
    // error.
    EXPECT_FALSE(segment->entryData(cursor));
    EXPECT_FALSE(segment->entryAt(data.size()));
    // One byte into a record the size field is made of the wrong bytes, and the read must answer
    // nothing instead of a garbled entry.
    EXPECT_FALSE(segment->entryAt(segment->recordOffset(0) + 1));
}

TEST_F(SegmentTest, ADictionaryIsTrainedFromSamplesAndLoadedOnce) {
    std::vector<StoreEntry> entries = numbered(5000);
    auto segment = build(entries);
    ASSERT_TRUE(segment);
    ASSERT_TRUE(segment->dictionary());
    std::size_t d = segment->dictionary()->size();
    EXPECT_GT(d, 0u);
    EXPECT_LE(d, kMaxDictionarySize);
    // The dictionary lies between the header and the first record, so every record moves back by
    // its size.
    EXPECT_EQ(segment->firstRecordOffset(), 8 + d);
    EXPECT_EQ(segment->recordOffset(0), 8 + d);
    std::string data = readFile(dir_ / "1.dat");
    EXPECT_EQ(data.substr(0, 4), "zKTN");
    EXPECT_EQ(loadU32(reinterpret_cast<const std::uint8_t*>(data.data()) + 4), d);
    for (std::size_t i : {0u, 1u, 2499u, 4999u}) EXPECT_EQ(segment->entryAt(segment->recordOffset(i)), entries[i]);
    EXPECT_EQ(segment->findKey(entries[1234].key), 1234u);
    // findKey answers the first ordinal whose key is not below the one asked for: this key sorts
    // after 1234 and before 1235. The empty key gives 0, and a key past the last gives nothing.
    EXPECT_EQ(segment->findKey(entries[1234].key + "a"), 1235u);
    EXPECT_EQ(segment->findKey(""), 0u);
    EXPECT_FALSE(segment->findKey("/zzz"));

    // A dictionary handed in is written as it is and nothing is trained.
    auto again = build(numbered(10), 2, segment->dictionary());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->dictionary(), segment->dictionary());
    EXPECT_EQ(again->entryAt(again->recordOffset(9)), numbered(10)[9]);
}

TEST_F(SegmentTest, ADictionaryOf5000BytesPutsTheFirstRecordAt5008) {
    std::string dictionary(5000, 'x');
    // Repeated alphabet text, not a trained dictionary: zstd takes such bytes as raw content.
    for (std::size_t i = 0; i < dictionary.size(); ++i) dictionary[i] = static_cast<char>('a' + i % 26);
    auto segment = build(numbered(2), 3, dictionary);
    ASSERT_TRUE(segment);
    // 8 bytes of header plus 5000 of dictionary.
    EXPECT_EQ(segment->recordOffset(0), 5008u);
    EXPECT_EQ(segment->entryAt(5008), numbered(2)[0]);
}

TEST_F(SegmentTest, PostingsListEveryOrdinalOfEachToken) {
    std::vector<StoreEntry> entries{testing::entry("/a/one.txt", ""), testing::entry("/a/two.md", ""),
                                    testing::entry("/b/one.txt", "")};
    auto segment = build(entries);
    ASSERT_TRUE(segment);
    auto postings = [&](const std::string& token) {
        std::uint32_t count = 0;
        auto ordinals = testing::postingOrdinals(*segment, token, &count);
        if (!ordinals.empty()) {
            // The count kept with the list must agree with the number of ordinals decoded from it.
            EXPECT_EQ(count, ordinals.size());
        }
        return ordinals;
    };
    // Ordinals are positions in key order: "one" occurs in entries 0 and 2, the two files named
    // one.txt.
    EXPECT_EQ(postings("one"), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(postings("txt"), (std::vector<std::uint32_t>{0, 2}));
    // A leading byte sets kinds of token apart: 0 stands before a folder and 2 before an
    // extension. The NUL is built by count because a literal would end at it.
    EXPECT_EQ(postings(std::string(1, '\0') + "/a/"), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(postings(std::string(1, '\2') + "md"), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(postings("two.md"), (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(postings("three").empty());
    TokenMap::Cursor first(segment->tokenMap());
    std::string token;
    std::uint64_t offset = 0;
    ASSERT_TRUE(first.next(token, offset));
    EXPECT_EQ(offset, 8u) << "the first list follows the 8-byte header";
}

TEST_F(SegmentTest, ReadersToleratePlainAndOddDataFiles) {
    // A data file without the magic holds plain encodings at the recorded offsets.
    auto segment = build(numbered(2), 5);
    ASSERT_TRUE(segment);
    // The Segment is released before its files are overwritten, so nothing still reads the old
    // ones.
    segment.reset();
    std::string plain;
    std::vector<std::uint64_t> offsets;
    for (const auto& e : numbered(2)) {
        // Offsets start at 0 here: without the magic there is neither header nor dictionary to
        // skip.
        offsets.push_back(plain.size());
        appendEntryEncoding(plain, e.key, e.value, e.meta);
    }
    writeFile(dir_ / "5.dat", plain);
    std::string table;
    for (std::uint64_t o : offsets) {
        std::uint8_t d[16];
        // Only the offset matters for these reads; the key and the meta come from the encoding
        // itself.
        encodeDescriptor(o, "", EntryMeta{}, d);
        table.append(reinterpret_cast<const char*>(d), 16);
    }
    writeFile(dir_ / "5.meta", table);
    writeFile(dir_ / "5.post", "");
    testing::resealSegment(dir_ / "5");  // the readers' own checks, below the checksum file
    auto loaded = Segment::load(dir_ / "5");
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded.value()->dictionary());
    EXPECT_FALSE(loaded.value()->postingsVersion()) << "postings without header still load";
    EXPECT_EQ(loaded.value()->entryAt(offsets[1]), numbered(2)[1]);
    std::uint64_t cursor = loaded.value()->firstRecordOffset();
    EXPECT_EQ(loaded.value()->entryData(cursor), numbered(2)[0]);
    // Without a size field the cursor moves by the length of the encoding, which brings it to the
    // second entry.
    EXPECT_EQ(cursor, offsets[1]);

    // Three broken headers: the magic alone, a size field cut after two bytes, and a size of 255
    // with no byte following. Each still loads, but without dictionary or entries.
    for (std::string head : {std::string("zKTN"), std::string("zKTN\x01\x02", 6), std::string("zKTN\xFF\0\0\0", 8)}) {
        writeFile(dir_ / "5.dat", head);
        testing::resealSegment(dir_ / "5");
        auto odd = Segment::load(dir_ / "5");
        ASSERT_TRUE(odd) << "a head of " << head.size() << " bytes";
        EXPECT_FALSE(odd.value()->dictionary());
        EXPECT_FALSE(odd.value()->entryAt(0));
    }
}

TEST_F(SegmentTest, RecordsThatCannotBeReadAreAbsent) {
    // An oversized encoding (written by no store) decompresses past the reader's buffer.
    std::string big(9000, 'k');
    auto segment = build({testing::entry("/" + big, "")}, 6);
    ASSERT_TRUE(segment);
    EXPECT_FALSE(segment->entryAt(segment->recordOffset(0)));
    // An entry whose kind is above 2 is not valid.
    std::string encoding;
    EntryMeta meta;
    // Kinds up to 2 are valid; 3 is the first value refused, and the same record with 2 is
    // accepted below.
    meta.kind = 3;
    appendEntryEncoding(encoding, "/k", "", meta);
    EXPECT_FALSE(parseEntryRecord(reinterpret_cast<const std::uint8_t*>(encoding.data()), encoding.size(), 0));
    meta.kind = 2;
    encoding.clear();
    appendEntryEncoding(encoding, "/k", "", meta);
    EXPECT_TRUE(parseEntryRecord(reinterpret_cast<const std::uint8_t*>(encoding.data()), encoding.size(), 0));
    // One byte short: a cut record is refused, not read as far as it goes.
    EXPECT_FALSE(parseEntryRecord(reinterpret_cast<const std::uint8_t*>(encoding.data()), encoding.size() - 1, 0));
    std::string invalid = encoding;
    // The byte 0xFF never occurs in valid UTF-8, and a record that holds it here is refused as a
    // whole.
    invalid[5] = '\xFF';
    EXPECT_FALSE(parseEntryRecord(reinterpret_cast<const std::uint8_t*>(invalid.data()), invalid.size(), 0));
}

TEST_F(SegmentTest, LoadFailsOnMissingFilesAndBadMaps) {
    auto segment = build(numbered(1), 7);
    ASSERT_TRUE(segment);
    std::string seg = readFile(dir_ / "7.seg");
    // One byte less than the 36 of the empty map, so too short to be any map.
    writeFile(dir_ / "7.seg", seg.substr(0, 35));
    testing::resealSegment(dir_ / "7");  // the map's own checks, below the checksum file
    auto shortMap = Segment::load(dir_ / "7");
    ASSERT_FALSE(shortMap);
    EXPECT_EQ(shortMap.error().kind(), KestrinError::Kind::TermMap);
    std::string version4 = seg;
    // The first byte of the map carries its version, and a map of another version must not load.
    version4[0] = 4;
    writeFile(dir_ / "7.seg", version4);
    testing::resealSegment(dir_ / "7");
    EXPECT_FALSE(Segment::load(dir_ / "7"));
    // Puts the sound map back, so that the missing .post file is the only thing wrong in the last
    // load.
    writeFile(dir_ / "7.seg", seg);
    testing::resealSegment(dir_ / "7");
    ::unlink((dir_ / "7.post").c_str());
    auto missing = Segment::load(dir_ / "7");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), KestrinError::Kind::Corruption);
    EXPECT_EQ(missing.error().text(), "damaged store file " + dir_ / "7.post: missing");
}

TEST_F(SegmentTest, AReplacedSegmentRemovesItsFilesWhenReleased) {
    auto segment = build(numbered(1), 8);
    ASSERT_TRUE(segment);
    // A second owner: the files may go only when the last reference does, since a reader may still
    // hold a Segment that was replaced.
    auto held = segment;
    segment->markRemoveOnRelease();
    segment.reset();
    EXPECT_TRUE(testing::exists(dir_ / "8.seg")) << "still held";
    // Reads keep working after the mark for as long as a reference is held.
    EXPECT_EQ(held->entryAt(held->recordOffset(0)), numbered(1)[0]);
    held.reset();
    // The list includes ".sum.dropped", the marker of a removal under way, which must not outlive
    // the files it stands for.
    for (const char* ext : {".seg", ".dat", ".post", ".meta", ".sum", ".sum.dropped"}) {
        EXPECT_FALSE(testing::exists(dir_ / ("8" + std::string(ext)))) << ext;
    }
}

}  // namespace
}  // namespace qel::kestrin
