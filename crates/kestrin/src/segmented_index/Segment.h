#pragma once
// Segments: the immutable on-disk form of one sorted batch of entries, in four files sharing a base
// name: the data file (dat: a zstd dictionary, then one compressed record per entry), the entry table
// (meta: 16-byte descriptors), the postings (post) and the token map (seg).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BufferedWriter.h"
#include "Common.h"
#include "platform/files/Files.h"
#include "segmented_index/TokenMap.h"

struct ZSTD_DDict_s;
struct ZSTD_CCtx_s;
struct ZSTD_CDict_s;

namespace qel::kestrin {

inline constexpr char kDataMagic[4] = {'z', 'K', 'T', 'N'};
inline constexpr char kPostingsMagic[4] = {'k', 'T', 'N', 'P'};
inline constexpr std::uint32_t kPostingsVersion = 1;
inline constexpr std::size_t kDescriptorSize = 16;
inline constexpr std::size_t kMaxDictionarySize = 40960;
inline constexpr std::size_t kTrainingThreshold = 100000;
inline constexpr std::size_t kMaxSamples = 1000;
// What the postings of a build may hold in memory before they are spilled to a run.
inline constexpr std::size_t kAccumulatorBudget = 4 * 1024 * 1024;

// Beside the four files a Segment has a checksum file (sum): the length and CRC-32C of each of the
// four, so that a damaged, cut or replaced file is found when the Segment loads. Readers of the four
// files alone need not know it.
struct SegmentPaths {
    std::string seg, dat, post, meta, sum;
};

inline constexpr char kSumMagic[4] = {'k', 'S', 'U', 'M'};
inline constexpr std::uint32_t kSumVersion = 1;
inline constexpr std::size_t kSumSize = 4 + 4 + 4 * 12 + 4;

// The four paths of a base: the extension is appended behind whatever the base ends with.
SegmentPaths segmentFilePaths(const std::string& base);
// Removes a Segment's files, going on past failures; answers the first failure (a file already gone
// is none). The checksum file is first renamed to the dropped marker ("<base>.sum.dropped") and the
// folder synced; when that fails nothing else is removed. The marker goes last, once everything else
// is gone. So a removal cut short, failed half-way or partly undone by a crash leaves the marker, and
// open finishes it, while files of a Segment missing without a marker are damage.
files::Status deleteSegmentFiles(const SegmentPaths& paths, Env& env = defaultEnv());
inline constexpr char kDroppedSuffix[] = ".dropped";
std::string droppedMarkerPath(const SegmentPaths& paths);

// The two 64-bit words of an entry's descriptor.
void encodeDescriptor(std::uint64_t offset, std::string_view key, const EntryMeta& meta, std::uint8_t* out);

// One entry encoding at `offset` in `bytes`; nothing when it does not fit, its texts are not UTF-8,
// or its kind is above 2.
std::optional<StoreEntry> parseEntryRecord(const std::uint8_t* bytes, std::size_t size, std::size_t offset,
                                           std::size_t* end = nullptr);

// The unsigned LEB128 form of a number.
void appendLeb128(std::string& out, std::uint64_t value);

class Segment {
public:
    ~Segment();
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // Opens and maps the four files of a final base (extension replaced, not appended).
    static Result<std::shared_ptr<Segment>> load(const std::string& base, Env& env = defaultEnv());

    // The entry whose record starts at `offset` in the data file.
    std::optional<StoreEntry> entryAt(std::uint64_t offset) const;
    // The entry at `cursor`, which then moves past the record.
    std::optional<StoreEntry> entryData(std::uint64_t& cursor) const;

    std::uint64_t entryCount() const { return entryTable_.size() / kDescriptorSize; }
    std::uint64_t entryTableBytes() const { return entryTable_.size(); }
    // Bits 0-39 of the first word of descriptor `index`.
    std::uint64_t recordOffset(std::uint64_t index) const;
    // The first position whose key is not less than `key`; nothing when every key is less or a
    // probed record cannot be read.
    std::optional<std::uint64_t> findKey(std::string_view key, bool* unreadable = nullptr) const;

    // Where the first record lies: after the dictionary block, or 0 without one.
    std::uint64_t firstRecordOffset() const { return firstRecord_; }
    const std::optional<std::string>& dictionary() const { return dictionary_; }
    const std::optional<std::uint32_t>& postingsVersion() const { return postingsVersion_; }
    const TokenMap& tokenMap() const { return tokenMap_; }
    const files::MappedFile& postings() const { return postings_; }
    const std::string& base() const { return base_; }

    // Gives back the resident pages of the four maps; they stay in the page cache and come back on
    // the next read. Checks and merges read whole files, and the pages they touched would otherwise
    // count against the process for as long as the Segment lives.
    void dropResidentPages() const;
    // The same for the whole pages of the data file within [from, to): the part a merge has passed,
    // leaving alone the pages that lookups touch elsewhere.
    void dropDataPages(std::uint64_t from, std::uint64_t to) const;
    // The same for the token map and the postings, which lookups by key do not read.
    void dropTokenPages() const;
    // Gives back the pages of records [from, to) and of their descriptors, once a listing has read
    // them: a full listing would otherwise keep every Segment's data resident.
    void dropListedPages(std::uint64_t from, std::uint64_t to) const;

    // How many nodes of the binary search over the keys keep their key once read (the first levels,
    // which every search passes).
    std::size_t cachedSearchNodes() const { return searchNodes_; }

    // Set once the Segment has been replaced: its files are removed when the last holder lets go.
    void markRemoveOnRelease() { removeOnRelease_ = true; }
    bool removeOnRelease() const { return removeOnRelease_; }

    // What its builder knew of the prefix removals it could still hold entries for; known in memory
    // only, so a Segment loaded at open knows nothing. No entry it shows is older than `floor`, and
    // none is hidden by a removal numbered below `appliedBelow`. Set before the Segment is shared.
    struct RemovalCoverage {
        std::uint64_t floor = 0;
        std::uint64_t appliedBelow = 0;
    };
    void setRemovalCoverage(RemovalCoverage coverage) { coverage_ = coverage; }
    // Whether the removal numbered `seq` hides nothing this Segment shows.
    bool clearOfRemoval(std::uint64_t seq) const { return seq <= coverage_.floor || seq < coverage_.appliedBelow; }

private:
    Segment() = default;
    std::optional<StoreEntry> decodeFrame(std::uint64_t frameOffset, std::uint32_t frameLength) const;
    bool decompressFrame(std::uint64_t frameOffset, std::uint32_t frameLength, std::uint8_t* buffer,
                         std::size_t* produced) const;
    // The key of the record at `offset`, checked as entryAt checks the whole record.
    bool keyAt(std::uint64_t offset, std::string& key) const;
    // The key at `position`, the search node `node` (1 is the root), read once and then kept.
    const std::string* searchKey(std::size_t node, std::uint64_t position) const;

    files::MappedFile data_;
    files::MappedFile postings_;
    files::MappedFile entryTable_;
    std::string base_;
    Env* env_ = nullptr;
    std::optional<std::string> dictionary_;
    ZSTD_DDict_s* ddict_ = nullptr;
    std::uint64_t firstRecord_ = 0;
    std::optional<std::uint32_t> postingsVersion_;
    files::MappedFile tokenMapFile_;
    TokenMap tokenMap_;
    std::atomic<bool> removeOnRelease_{false};
    RemovalCoverage coverage_;
    // Node n of the search tree keeps its key in slot n - 1; filled by whichever reader gets there first.
    std::unique_ptr<std::atomic<const std::string*>[]> searchKeys_;
    std::size_t searchNodes_ = 0;
};

struct PostingList {
    std::uint32_t count = 0;
    std::uint32_t lastOrdinal = 0;
    std::string numbers;
};

// Where an entry came from in a compaction: (source index, old ordinal).
struct RemapSource {
    std::size_t source = 0;
    std::uint32_t ordinal = 0;
};

// The state of one Segment build, owned by the thread that runs it.
class SegmentBuilder {
public:
    ~SegmentBuilder();
    SegmentBuilder(const SegmentBuilder&) = delete;
    SegmentBuilder& operator=(const SegmentBuilder&) = delete;

    // Creates the four temporary files of `temporaryBase` (dat, post, seg, meta). With a ready
    // dictionary its block is written at once and nothing is trained. `remapSizes` sizes one doc
    // remap table per compaction source.
    static Result<std::unique_ptr<SegmentBuilder>> create(const std::string& temporaryBase,
                                                          std::optional<std::string> dictionary,
                                                          std::vector<std::uint64_t> remapSizes = {},
                                                          Env& env = defaultEnv());

    Status add(std::string key, std::string value, const EntryMeta& meta, bool tokenize,
               std::optional<RemapSource> remap = std::nullopt);

    // One entry of addBatch; its texts stay the caller's until the call returns.
    struct BatchEntry {
        std::string_view key, value;
        EntryMeta meta;
        bool tokenize = false;
        std::optional<RemapSource> remap;
    };
    // Adds the entries in order, as add() one by one would, into the same files. Once the dictionary
    // is written, their compression and tokenizing run on a few threads at once: they are most of a
    // build's work, and a flush holds up writers while it runs.
    Status addBatch(const std::vector<BatchEntry>& entries);

    // Whether the entry at `index` of a build's input is one of the samples its dictionary is trained
    // on (every 100th of the first 100,000, at most 1000), and the training itself: empty when there
    // are no samples or the training fails. A caller that holds all its entries in memory trains first
    // and hands the dictionary to create(), so the build does not hold its first 100,000 entries a
    // second time; the Segment comes out the same.
    static bool isSample(std::size_t index) { return index < kTrainingThreshold && index % 100 == 0; }
    static std::string trainDictionary(std::string_view samples, const std::vector<std::size_t>& sizes);
    // Trains and writes the dictionary if it is not written yet, appends what is pending, and flushes,
    // syncs and closes the data file.
    Status finishEntries();
    // Writes the postings header and starts the token map.
    Status beginPostings();
    // Writes the lists the tokenizer filled, in ascending token order.
    Status writeAccumulatedPostings();
    // Writes one list and its token-map key.
    Status writePostingList(std::string_view token, std::uint32_t count, std::string_view numbers);
    // Flushes, syncs and closes the entry table, the postings and the token map.
    Status finish();

    std::uint32_t entryCount() const { return ordinal_; }
    // How many bytes of postings are held before a run is spilled (kAccumulatorBudget).
    void setPostingsBudget(std::size_t bytes) { postingsBudget_ = bytes; }
    const std::vector<std::vector<std::uint32_t>>& remapTables() const { return remapTables_; }

private:
    struct Pending {
        // Where its encoding lies in the arena; key and value are read back from it.
        std::uint64_t offset;
        std::uint32_t length;
        bool tokenize;
        std::optional<RemapSource> remap;
    };
    struct Appended {
        std::string_view key, value, encoding;
        EntryMeta meta;
        bool tokenize;
        std::optional<RemapSource> remap;
    };
    // What the threads of addBatch work out for one entry: its compressed frame (or the zstd error
    // code) and its tokens, back to back. The buffers are reused from batch to batch, so the helper
    // threads leave no memory behind in their own heaps.
    struct Prepared {
        std::string frame;
        std::size_t frameSize = 0;
        std::string tokens;
        std::vector<std::uint32_t> tokenEnds;
    };
    explicit SegmentBuilder(Env& env) : env_(&env) {}
    std::size_t compress(ZSTD_CCtx_s* cctx, std::string_view encoding, std::string& out) const;
    Status commit(std::string_view key, const EntryMeta& meta, const std::optional<RemapSource>& remap,
                  const std::uint8_t* frame, std::size_t frameSize, const Prepared* tokens);
    void addToken(std::string token, std::uint32_t ordinal);
    std::string temporaryBase_;
    Status writeDictionaryBlock(const std::string& dictionary);
    Status train();
    Status append(const Appended& entry);
    // Writes the postings lists gathered so far, sorted by token, as one run of the spill file and
    // empties the accumulator: its memory stays bounded whatever the number of tokens.
    Status spillRun();
    Status mergeRuns();

    Env* env_;
    std::unique_ptr<BufferedWriter> data_, postings_, seg_, entryTable_;
    std::unique_ptr<TokenMapBuilder> tokenMap_;
    std::uint64_t dataOffset_ = 0;
    std::uint32_t ordinal_ = 0;
    std::uint64_t postingsOffset_ = 8;
    std::uint64_t index_ = 0;
    bool dictionaryWritten_ = false;
    ZSTD_CCtx_s* cctx_ = nullptr;
    ZSTD_CDict_s* cdict_ = nullptr;
    std::vector<Pending> pending_;
    // The encodings of the pending entries, back to back: one allocation instead of three per entry.
    std::string pendingBytes_;
    std::string encoding_;
    std::string samples_;
    std::vector<std::size_t> sampleSizes_;
    std::unordered_map<std::string, PostingList> accumulator_;
    // About the bytes the accumulator holds; past kAccumulatorBudget it is spilled.
    std::size_t accumulated_ = 0;
    std::size_t postingsBudget_ = kAccumulatorBudget;
    // The spill file (removed from the directory as soon as it is open) and the byte ranges of its runs.
    std::unique_ptr<BufferedWriter> spill_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
    std::vector<std::vector<std::uint32_t>> remapTables_;
    std::string compressed_;
    // The compression contexts of addBatch's helper threads, and its per-entry results.
    std::vector<ZSTD_CCtx_s*> helperContexts_;
    std::vector<Prepared> prepared_;
};

// Renames a built Segment's files to their final names in the order dat, post, meta, sum, seg (the seg
// file last, so a store that opens sees the whole Segment or none of it), then syncs the directory.
// `stage` names the failpoints between the renames ("flush", "recovery", "compaction").
files::Status commitSegment(const std::string& temporaryBase, const std::string& finalBase, const std::string& stage,
                            Env& env = defaultEnv());

}  // namespace qel::kestrin
