/*
 * Reads sorted Segments from disk and builds new ones. Segment::load maps the files under one base
 * and checks them against their checksum file; findKey then searches for a position, recordOffset
 * turns it into a place in the data file, and entryAt or entryData decodes the record there.
 * Building needs a fixed order: add or addBatch hold entries back until a dictionary exists,
 * finishEntries closes the data file, beginPostings and writeAccumulatedPostings write the token
 * lists, finish adds the checksums, and commitSegment renames the set into place. Ordinals, given
 * out in commit order, tie entry table, token lists and remap tables together.
 */
#include "segmented_index/Segment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <sched.h>
#include <zdict.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Tokenizer.h"
#include "platform/concurrency/Thread.h"

namespace qel::kestrin {

namespace {

// Smaller than the 8 MiB of the original design: a flush and a compaction run at once, each with
// four such buffers, and the store's memory while loading is bounded; 256 KiB writes cost about the
// same per byte.
constexpr std::size_t kLargeBuffer = 256 * 1024;
// encodeDescriptor fills 16 bytes per entry, so even this small buffer gathers 512 descriptors
// between writes.
constexpr std::size_t kEntryTableBuffer = 8192;
// Threads besides the builder's own that compress and tokenize a batch.
constexpr std::size_t kBuildHelpers = 3;
// The search levels whose keys are read again at every lookup, and the most levels kept.
constexpr std::uint64_t kUncachedSearchLevels = 6;
// Kept levels form a full binary tree, so 14 of them hold at most 2^14 - 1 = 16383 keys per
// Segment.
constexpr std::uint64_t kMaxCachedSearchLevels = 14;

KestrinError osFailure(const files::OsError& error) { return KestrinError::os(error); }

// Turns a zstd return code into an ordinary I/O error that carries zstd's own name for it; the
// code must already have tested true with ZSTD_isError.
KestrinError zstdFailure(std::size_t code) {
    return KestrinError::os(files::OsError::custom(EIO, ZSTD_getErrorName(code)));
}

// The base with its extension replaced (Path::with_extension): a final base has none.
std::string withExtension(const std::string& base, const char* extension) {
    std::size_t slash = base.rfind('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = base.rfind('.');
    std::string stem = base;
    // The dot counts only inside the last path component and with text on both sides of it:
    // "a/b.tmp" gives "a/b.seg", while "a.d/b", "a/.b" and "a/b." keep their whole name and just
    // gain the extension.
    if (dot != std::string::npos && dot > nameStart && dot + 1 < base.size()) stem = base.substr(0, dot);
    return stem + "." + extension;
}

// One decompression context per thread, reused across reads.
struct ThreadDctx {
    // Creation can fail and leave this null, which decompressFrame tests before it uses the
    // context; freeing a null context does nothing.
    ZSTD_DCtx* context = ZSTD_createDCtx();
    ~ThreadDctx() { ZSTD_freeDCtx(context); }
};

// The pointer belongs to the calling thread and lives until that thread ends, so it must not be
// handed to another one. Readers on different threads therefore decompress without a lock.
ZSTD_DCtx* threadDctx() {
    thread_local ThreadDctx holder;
    return holder.context;
}

// Maps a file and takes the CRC-32C of its bytes, read through a small buffer rather than the map so
// that the check does not make every page of the file resident in this process.
// `bodyCrc` also takes the CRC-32C of all bytes but the last four (the token map's own checksum).
std::optional<files::MappedFile> mapPath(Env& env, const std::string& path, files::OsError& error,
                                         std::uint32_t* crc = nullptr, std::uint32_t* bodyCrc = nullptr) {
    auto file = env.openFile(path, O_RDONLY, 0, &error);
    if (!file) return std::nullopt;
    // The map does not depend on the descriptor staying open: the file is closed when this
    // function returns, and the map goes on serving reads.
    auto mapped = files::MappedFile::map(file->fd(), &error);
    if (!mapped) return std::nullopt;
    if (crc != nullptr) {
        *crc = 0;
        if (bodyCrc != nullptr) *bodyCrc = 0;
        // A file under four bytes has no body at all, which leaves *bodyCrc at 0 instead of
        // letting the subtraction wrap around.
        std::uint64_t bodyEnd = mapped->size() >= 4 ? mapped->size() - 4 : 0;
        std::vector<std::uint8_t> buffer(256 * 1024);
        std::uint64_t offset = 0;
        while (offset < mapped->size()) {
            ssize_t n = ::pread(file->fd(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
            // Interrupted before reading anything: the same offset is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = files::OsError::fromErrno(errno);
                return std::nullopt;
            }
            if (n == 0) break;  // cut since it was mapped: the length check reports it
            *crc = crc32c(*crc, buffer.data(), static_cast<std::size_t>(n));
            if (bodyCrc != nullptr && offset < bodyEnd) {
                // The last reads may reach into the final four bytes, so only the part before
                // bodyEnd counts. For a 10-byte file bodyEnd is 6, and one read of 10 bytes adds
                // 10 to *crc but 6 to *bodyCrc.
                std::size_t body = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), bodyEnd - offset));
                *bodyCrc = crc32c(*bodyCrc, buffer.data(), body);
            }
            offset += static_cast<std::uint64_t>(n);
        }
    }
    return mapped;
}

}  // namespace

// Appends the extensions where withExtension replaces one: "a/b.tmp" becomes "a/b.tmp.seg" here
// but "a/b.seg" there. For a base without an extension both give the same names, and Segment
// relies on that, since load opens files by one and the destructor deletes them by the other.
SegmentPaths segmentFilePaths(const std::string& base) {
    return SegmentPaths{base + ".seg", base + ".dat", base + ".post", base + ".meta", base + ".sum"};
}

// The marker is the checksum file under another name, so one rename both takes the Segment out of
// use, as load insists on a checksum file, and records that its removal has begun.
std::string droppedMarkerPath(const SegmentPaths& paths) { return paths.sum + kDroppedSuffix; }

// Removes a Segment in steps that can be resumed after a crash: rename the checksum file to the
// marker, sync, remove the other four files, sync, remove the marker. Returns the first real
// failure, with its path, or an empty status.
files::Status deleteSegmentFiles(const SegmentPaths& paths, Env& env) {
    files::Status first;
    auto note = [&](files::Status failure, const std::string& path) {
        // A file that is already gone counts as removed, so a repeated call can finish what an
        // earlier one began. Later failures are dropped in favour of the first.
        if (failure && failure->code != ENOENT && !first) {
            first = files::OsError::custom(failure->code, path + ": " + failure->text());
        }
    };
    std::string marker = droppedMarkerPath(paths);
    auto renamed = env.rename(paths.sum, marker);
    // Without the marker nothing goes: the Segment stays whole, never half of it without a word. The
    // marker is durable before anything else goes, so that no crash keeps a removal and loses it.
    if (!renamed) renamed = env.syncDirectory(files::parentDirectory(marker));
    // ENOENT means there was no checksum file to rename. The other four files are still removed in
    // that case, but the marker is neither synced nor taken away by this call.
    if (renamed && renamed->code != ENOENT) {
        note(renamed, paths.sum);
        return first;
    }
    // One failed removal does not stop the others; it only keeps the marker in place through
    // `first`.
    for (const std::string* path : {&paths.seg, &paths.dat, &paths.post, &paths.meta}) note(env.removeFile(*path), *path);
    // The marker stays while anything else of the Segment does: it tells the next open to finish. The
    // other removals are made durable before it goes, so that no crash keeps its removal and undoes one
    // of theirs, leaving part of a Segment with nothing to say it was being removed.
    if (!renamed && !first) note(env.syncDirectory(files::parentDirectory(marker)), marker);
    if (!renamed && !first) note(env.removeFile(marker), marker);
    return first;
}

// Packs one entry into two 64-bit words. Times are cut to whole seconds and kept to 34 bits, and
// the slash count of the key is capped at 255 to fit its 8 bits. The offset has 40 bits, so a data
// file can be addressed up to 1 TiB.
void encodeDescriptor(std::uint64_t offset, std::string_view key, const EntryMeta& meta, std::uint8_t* out) {
    std::uint64_t s1 = meta.modifiedUs / 1000000;
    std::uint64_t s2 = meta.auxTimeUs / 1000000;
    std::uint64_t depth = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::count(key.begin(), key.end(), '/')), 255);
    // The seconds of modifiedUs straddle the words: their low 24 bits sit above the 40-bit offset
    // here, and the next 10 bits open word1. recordOffset depends on the offset being the low 40
    // bits.
    std::uint64_t word0 = (offset & 0xFFFFFFFFFFull) | ((s1 & 0xFFFFFFull) << 40);
    // From bit 0 up, word1 holds 10 bits of s1, 34 bits of s2 from bit 10, the depth from 44, the
    // flag for kind 1 at 52, auxByte from 53 and three bits of auxLevel from 61, which uses all 64
    // bits.
    std::uint64_t word1 = ((s1 >> 24) & 0x3FFull) | ((s2 & 0x3FFFFFFFFull) << 10) | (depth << 44) |
                          (std::uint64_t{meta.kind == 1} << 52) | (std::uint64_t{meta.auxByte} << 53) |
                          (std::uint64_t{meta.auxLevel & 7u} << 61);
    storeU64(out, word0);
    storeU64(out + 8, word1);
}

namespace {

// The texts point into the buffer that was parsed, so a view must not outlive the map or the stack
// buffer behind it.
struct RecordView {
    std::string_view key, value;
    EntryMeta meta;
};

// The checks of parseEntryRecord, without copying the texts out.
std::optional<RecordView> parseEntryView(const std::uint8_t* bytes, std::size_t size, std::size_t offset,
                                         std::size_t* end) {
    // The offset is compared first so that size - offset cannot wrap. Every later length is
    // likewise checked against the bytes that remain, never by adding it to a position, so a huge
    // length read from a damaged record cannot overflow.
    if (offset > size || size - offset < 4) return std::nullopt;
    std::size_t at = offset;
    std::uint64_t keyLength = loadU32(bytes + at);
    at += 4;
    if (keyLength > size - at) return std::nullopt;
    std::string_view key(reinterpret_cast<const char*>(bytes + at), keyLength);
    at += keyLength;
    if (size - at < 4) return std::nullopt;
    std::uint64_t valueLength = loadU32(bytes + at);
    at += 4;
    if (valueLength > size - at) return std::nullopt;
    std::string_view value(reinterpret_cast<const char*>(bytes + at), valueLength);
    at += valueLength;
    // A record is key length, key, value length, value and then a fixed-size meta. With a 3-byte
    // key and a 5-byte value the meta starts 4 + 3 + 4 + 5 = 16 bytes after the record does.
    if (size - at < kEntryMetaSize) return std::nullopt;
    if (!isValidUtf8(key) || !isValidUtf8(value)) return std::nullopt;
    EntryMeta meta = decodeEntryMeta(bytes + at);
    if (meta.kind > 2) return std::nullopt;
    at += kEntryMetaSize;
    // Set only once the whole record has passed, so after a failure the caller's value is
    // unchanged.
    if (end != nullptr) *end = at;
    return RecordView{key, value, meta};
}

}  // namespace

// Copies the texts out, so the result stays valid after the buffer is reused or the map is
// released.
std::optional<StoreEntry> parseEntryRecord(const std::uint8_t* bytes, std::size_t size, std::size_t offset,
                                           std::size_t* end) {
    auto view = parseEntryView(bytes, size, offset, end);
    if (!view) return std::nullopt;
    return StoreEntry{std::string(view->key), std::string(view->value), view->meta};
}

// Writes seven bits per byte, lowest first, with the top bit set on all but the last byte: 190
// becomes 0xBE 0x01. Zero still takes one byte, which is why the loop tests at its end.
void appendLeb128(std::string& out, std::uint64_t value) {
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (value != 0);
}

// ---- Segment ----

Segment::~Segment() {
    // The maps are released before their files are deleted. This runs when the last holder lets
    // go, so a cursor that still holds the Segment keeps its files readable until then.
    if (removeOnRelease_) {
        tokenMapFile_.reset();
        data_.reset();
        postings_.reset();
        entryTable_.reset();
        deleteSegmentFiles(segmentFilePaths(base_), *env_);
    }
    // The decompression dictionary is zstd's own copy of the bytes, so it can outlive the data map
    // released above.
    if (ddict_ != nullptr) ZSTD_freeDDict(ddict_);
    // No reader is left once the destructor runs, so relaxed loads are enough; slots that were
    // never filled are null, and deleting null does nothing.
    for (std::size_t i = 0; i < searchNodes_; ++i) delete searchKeys_[i].load(std::memory_order_relaxed);
}

// Maps the four large files, compares their lengths and checksums with the checksum file, and only
// then interprets their contents. A failure at any step returns an error and releases what was
// mapped so far with the local objects.
Result<std::shared_ptr<Segment>> Segment::load(const std::string& base, Env& env) {
    std::shared_ptr<Segment> segment(new Segment());
    segment->base_ = base;
    segment->env_ = &env;
    files::OsError error;

    // Every failure names the file it concerns.
    auto failed = [](const std::string& path, const files::OsError& e) {
        // A file of the Segment that is gone is damage, like one that changed or anything else in its place.
        if (e.code == ENOENT) return KestrinError::corruption(path, "missing");
        if (e.code == files::kNotOwnFile) return KestrinError::corruption(path, "not a regular file");
        // Other system errors stay system errors, so a caller can tell a failed read from a
        // damaged file.
        return KestrinError::os(files::OsError::custom(e.code, path + ": " + e.text()));
    };
    const std::string segPath = withExtension(base, "seg"), datPath = withExtension(base, "dat"),
                      postPath = withExtension(base, "post"), metaPath = withExtension(base, "meta"),
                      sumPath = withExtension(base, "sum");
    std::uint32_t crcs[4];
    std::uint32_t tokenMapCrc = 0;
    // The seg file ends in a checksum of its own over everything before it, so both sums are taken
    // in one pass; TokenMap::open receives the second one further down.
    auto seg = mapPath(env, segPath, error, &crcs[0], &tokenMapCrc);
    if (!seg) return failed(segPath, error);
    auto data = mapPath(env, datPath, error, &crcs[1]);
    if (!data) return failed(datPath, error);
    auto postings = mapPath(env, postPath, error, &crcs[2]);
    if (!postings) return failed(postPath, error);
    auto table = mapPath(env, metaPath, error, &crcs[3]);
    if (!table) return failed(metaPath, error);

    // Every Segment has its checksum file: without it nothing could tell a damaged file from a sound one.
    if (auto sumFile = env.openFile(sumPath, O_RDONLY, 0, &error)) {
        // A read that fails is the system's, not the file's: the same file may read whole next time.
        auto read = env.readUpTo(sumFile->fd(), kSumSize + 1, &error);
        if (!read) return KestrinError::io(files::OsError::custom(error.code, sumPath + ": " + error.text()));
        const auto* sum = reinterpret_cast<const std::uint8_t*>(read->data());
        // Size is tested before anything is read from the buffer. The last four bytes are the
        // checksum of all that comes before them.
        if (read->size() != kSumSize || std::memcmp(sum, kSumMagic, 4) != 0 ||
            loadU32(sum + 4) != kSumVersion || crc32c(0, sum, kSumSize - 4) != loadU32(sum + kSumSize - 4)) {
            return KestrinError::corruption(sumPath, "not a valid checksum file");
        }
        // This order must match the one in which SegmentBuilder::finish writes its lengths and
        // checksums: seg, dat, post, meta.
        const std::pair<const std::string*, const files::MappedFile*> checked[] = {
            {&segPath, &*seg}, {&datPath, &*data}, {&postPath, &*postings}, {&metaPath, &*table}};
        for (std::size_t i = 0; i < 4; ++i) {
            // After the 8-byte head each file has 12 bytes, a 64-bit length and a 32-bit CRC. For
            // the third file, i = 2, the length is at 32 and the CRC at 40.
            std::uint64_t length = loadU64(sum + 8 + 12 * i);
            std::uint32_t crc = loadU32(sum + 16 + 12 * i);
            const files::MappedFile& file = *checked[i].second;
            // Length comes first because it says more: a file cut short is reported with both
            // sizes rather than as a mere checksum mismatch.
            if (file.size() != length) {
                return KestrinError::corruption(*checked[i].first, std::to_string(file.size()) + " bytes, " +
                                                                       std::to_string(length) + " expected");
            }
            if (crcs[i] != crc) {
                return KestrinError::corruption(*checked[i].first, "checksum mismatch");
            }
        }
    } else {
        return failed(sumPath, error);
    }

    (void)seg->advise(files::MappedFile::Advice::WillNeed);
    // A file cut since it was mapped reads short here; the map's own checksum then finds it.
    auto map = TokenMap::open(seg->data(), seg->size(), tokenMapCrc);
    if (!map) return KestrinError::termMapIn(segPath);
    segment->tokenMapFile_ = std::move(*seg);
    segment->tokenMap_ = *map;

    segment->data_ = std::move(*data);
    const std::uint8_t* bytes = segment->data_.data();
    std::size_t size = segment->data_.size();
    // This header decides how records are read. With it dictionary_ is set, even to an empty
    // string, and each record is a length-prefixed zstd frame; without it dictionary_ stays unset
    // and records are read as plain bytes straight from the map.
    if (size >= 8 && std::memcmp(bytes, kDataMagic, 4) == 0) {
        std::uint64_t d = loadU32(bytes + 4);
        if (8 + d <= size) {
            segment->dictionary_ = std::string(reinterpret_cast<const char*>(bytes + 8), d);
            segment->firstRecord_ = 8 + d;
            // A dictionary of length zero means frames compressed without one, so ddict_ stays
            // null and decompressFrame takes the plain call.
            if (d > 0) {
                segment->ddict_ = ZSTD_createDDict(bytes + 8, d);
                if (segment->ddict_ == nullptr) return KestrinError::corruption(datPath, "Dictionary is corrupted");
            }
        }
    }

    if (auto failure = postings->advise(files::MappedFile::Advice::Random)) return failed(postPath, *failure);
    segment->postings_ = std::move(*postings);
    if (segment->postings_.size() >= 8 && std::memcmp(segment->postings_.data(), kPostingsMagic, 4) == 0) {
        segment->postingsVersion_ = loadU32(segment->postings_.data() + 4);
    }

    if (auto failure = table->advise(files::MappedFile::Advice::WillNeed)) return failed(metaPath, *failure);
    if (auto failure = table->advise(files::MappedFile::Advice::Random)) return failed(metaPath, *failure);
    // entryCount and recordOffset rest on whole descriptors, so a partial one at the end rejects
    // the Segment here.
    if (table->size() % kDescriptorSize != 0) {
        return KestrinError::corruption(metaPath, "length is not a multiple of " + std::to_string(kDescriptorSize));
    }
    segment->entryTable_ = std::move(*table);
    // Reading a key costs a decompression; the levels of the search that every lookup passes keep
    // theirs, and the last levels (about six) are read each time, so a Segment of a million entries
    // keeps about 16,000 keys.
    std::uint64_t levels = 0;
    while (levels < 64 && (std::uint64_t{1} << levels) <= segment->entryCount()) ++levels;
    // With 1000 entries the search has 10 levels, so 4 are kept and 15 keys cached. With fewer
    // than 64 entries there are at most 6 levels and nothing is kept, which leaves searchNodes_ at
    // its initial value.
    std::uint64_t kept = levels > kUncachedSearchLevels ? std::min(levels - kUncachedSearchLevels, kMaxCachedSearchLevels) : 0;
    if (kept > 0) {
        // Nodes are numbered from 1 as in a heap, the children of n being 2n and 2n + 1, so the
        // kept levels fill slots 0 to searchNodes_ - 1 without gaps.
        segment->searchNodes_ = (std::size_t{1} << kept) - 1;
        segment->searchKeys_ = std::make_unique<std::atomic<const std::string*>[]>(segment->searchNodes_);
        for (std::size_t i = 0; i < segment->searchNodes_; ++i) segment->searchKeys_[i].store(nullptr, std::memory_order_relaxed);
    }
    // Opening the token map read all of it.
    segment->dropResidentPages();
    return segment;
}

// Gives the resident pages back to the system. The maps stay valid: a later read simply faults the
// bytes in from the file again, so this may run while other threads read, at the price of slower
// access.
void Segment::dropResidentPages() const {
    for (const files::MappedFile* map : {&tokenMapFile_, &data_, &postings_, &entryTable_}) {
        if (!map->empty()) (void)::madvise(const_cast<std::uint8_t*>(map->data()), map->size(), MADV_DONTNEED);
    }
}

void Segment::dropDataPages(std::uint64_t from, std::uint64_t to) const {
    static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    to = std::min<std::uint64_t>(to, data_.size());
    // Both ends are rounded down. With 4096-byte pages, 5000 to 13000 drops 4096 to 12288: the
    // page holding `to` is kept because records still to be read may share it.
    std::uint64_t start = from / page * page, end = to / page * page;
    if (data_.empty() || start >= end) return;
    (void)::madvise(const_cast<std::uint8_t*>(data_.data()) + start, end - start, MADV_DONTNEED);
}

// Takes record positions, not bytes, and drops the matching ranges of both the data file and the
// entry table. A range that is empty after clamping to the entry count does nothing, so a cursor
// that never moved may call it.
void Segment::dropListedPages(std::uint64_t from, std::uint64_t to) const {
    static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::uint64_t count = entryCount();
    to = std::min(to, count);
    if (from >= to) return;
    // recordOffset is only valid below the entry count, so a range that reaches the end uses the
    // file size instead.
    dropDataPages(recordOffset(from), to < count ? recordOffset(to) : data_.size());
    std::uint64_t start = from * kDescriptorSize / page * page, end = to * kDescriptorSize;
    // At the end of the table nothing follows that could share the last page, so the end is not
    // rounded down and that page goes too.
    end = to < count ? end / page * page : entryTable_.size();
    if (start < end) (void)::madvise(const_cast<std::uint8_t*>(entryTable_.data()) + start, end - start, MADV_DONTNEED);
}

void Segment::dropTokenPages() const {
    for (const files::MappedFile* map : {&tokenMapFile_, &postings_}) {
        if (!map->empty()) (void)::madvise(const_cast<std::uint8_t*>(map->data()), map->size(), MADV_DONTNEED);
    }
}

// Does no bounds check: the caller keeps index below entryCount(). The mask strips the time bits
// that encodeDescriptor stores above the 40-bit offset.
std::uint64_t Segment::recordOffset(std::uint64_t index) const {
    return loadU64(entryTable_.data() + index * kDescriptorSize) & 0xFFFFFFFFFFull;
}

std::optional<StoreEntry> Segment::decodeFrame(std::uint64_t frameOffset, std::uint32_t frameLength) const {
    // The buffer bounds what a frame may expand to. One that would yield more than
    // kMaxEntryEncoding bytes makes zstd return an error, and the entry counts as unreadable.
    std::uint8_t buffer[kMaxEntryEncoding];
    std::size_t produced = 0;
    if (!decompressFrame(frameOffset, frameLength, buffer, &produced)) return std::nullopt;
    return parseEntryRecord(buffer, produced, 0);
}

// The caller must already have checked that the frame lies within the data map, and must pass a
// buffer of at least kMaxEntryEncoding bytes. *produced is written only on success.
bool Segment::decompressFrame(std::uint64_t frameOffset, std::uint32_t frameLength, std::uint8_t* buffer,
                              std::size_t* produced) const {
    ZSTD_DCtx* context = threadDctx();
    if (context == nullptr) return false;
    const std::uint8_t* frame = data_.data() + frameOffset;
    std::size_t size = ddict_ != nullptr
                           ? ZSTD_decompress_usingDDict(context, buffer, kMaxEntryEncoding, frame, frameLength, ddict_)
                           : ZSTD_decompressDCtx(context, buffer, kMaxEntryEncoding, frame, frameLength);
    if (ZSTD_isError(size)) return false;
    *produced = size;
    return true;
}

// Reads just the key for the binary search. The whole frame has to be decompressed all the same,
// but the value is not copied, and `key` keeps its capacity from one probe to the next.
bool Segment::keyAt(std::uint64_t offset, std::string& key) const {
    std::size_t size = data_.size();
    std::optional<RecordView> view;
    std::uint8_t buffer[kMaxEntryEncoding];
    if (!dictionary_) {
        view = parseEntryView(data_.data(), size, offset, nullptr);
    } else {
        if (offset > size || size - offset < 4) return false;
        std::uint32_t length = loadU32(data_.data() + offset);
        // size - offset is at least 4 after the line above, so the subtraction cannot wrap.
        if (length > size - offset - 4) return false;
        std::size_t produced = 0;
        if (!decompressFrame(offset + 4, length, buffer, &produced)) return false;
        view = parseEntryView(buffer, produced, 0, nullptr);
    }
    if (!view) return false;
    // The view points into the map or the local buffer, so the key is copied out before either can
    // go away.
    key.assign(view->key);
    return true;
}

// Random access by byte offset, normally one from recordOffset. Returns nothing when the offset,
// the frame length or the record itself does not hold up; it does not say which.
std::optional<StoreEntry> Segment::entryAt(std::uint64_t offset) const {
    std::size_t size = data_.size();
    if (!dictionary_) return parseEntryRecord(data_.data(), size, offset);
    if (offset > size || size - offset < 4) return std::nullopt;
    std::uint32_t length = loadU32(data_.data() + offset);
    if (length > size - offset - 4) return std::nullopt;
    return decodeFrame(offset + 4, length);
}

// Sequential reading: decodes the record at `cursor` and moves the cursor on to the next one,
// without the entry table.
std::optional<StoreEntry> Segment::entryData(std::uint64_t& cursor) const {
    std::size_t size = data_.size();
    if (!dictionary_) {
        std::size_t end = 0;
        auto entry = parseEntryRecord(data_.data(), size, cursor, &end);
        // For plain records the end is known only after parsing, so on failure the cursor stays
        // where it was.
        if (entry) cursor = end;
        return entry;
    }
    if (cursor > size || size - cursor < 4) return std::nullopt;
    std::uint32_t length = loadU32(data_.data() + cursor);
    cursor += 4;
    if (length > size - cursor) return std::nullopt;
    std::uint64_t frame = cursor;
    // The cursor passes the frame before it is decoded, so a frame that fails to decode has still
    // been stepped over when nothing is returned.
    cursor += length;
    return decodeFrame(frame, length);
}

// Fills a slot of the search cache on first use, without a lock. The returned key belongs to the
// Segment and stays valid as long as it does. Null means the record could not be read; the slot is
// then left empty and the next lookup tries again.
const std::string* Segment::searchKey(std::size_t node, std::uint64_t position) const {
    std::atomic<const std::string*>& slot = searchKeys_[node - 1];
    if (const std::string* known = slot.load(std::memory_order_acquire)) return known;
    std::string key;
    if (!keyAt(recordOffset(position), key)) return nullptr;
    auto made = std::make_unique<const std::string>(std::move(key));
    const std::string* expected = nullptr;
    // Another reader may have filled it meanwhile: the same key, so either copy will do.
    if (!slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return expected;
    return made.release();
}

// Finds the position of the first key not less than `key`. Nothing comes back both when every key
// is smaller and when a probe cannot be read; only *unreadable tells these apart. It is set but
// never cleared here, so the caller starts it at false.
std::optional<std::uint64_t> Segment::findKey(std::string_view key, bool* unreadable) const {
    std::uint64_t lo = 0, hi = entryCount();
    std::size_t node = 1;
    while (lo < hi) {
        // The entry count never changes, so a given node is always probed at the same position,
        // and that makes caching by node valid. With 5 entries node 1 is position 2, its left
        // child, node 2, is position 1, and its right child, node 3, is position 4.
        std::uint64_t mid = lo + (hi - lo) / 2;
        bool less;
        if (node <= searchNodes_) {
            const std::string* known = searchKey(node, mid);
            if (known == nullptr) {
                if (unreadable != nullptr) *unreadable = true;
                return std::nullopt;
            }
            less = std::string_view(*known) < key;
        } else {
            // Kept per thread so that the uncached probes reuse one allocation.
            thread_local std::string probed;
            if (!keyAt(recordOffset(mid), probed)) {
                if (unreadable != nullptr) *unreadable = true;
                return std::nullopt;
            }
            less = std::string_view(probed) < key;
        }
        // Once the search leaves the cached levels node stops changing and stays above
        // searchNodes_, so the remaining probes read the data file and the number cannot overflow.
        if (node <= searchNodes_) node = 2 * node + (less ? 1 : 0);
        if (less) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // lo equal to the count means all keys are smaller. An empty Segment also ends here, without a
    // probe.
    if (lo >= entryCount()) return std::nullopt;
    return lo;
}

// ---- SegmentBuilder ----

SegmentBuilder::~SegmentBuilder() {
    for (ZSTD_CCtx_s* cctx : helperContexts_) ZSTD_freeCCtx(cctx);
    if (cdict_ != nullptr) ZSTD_freeCDict(cdict_);
    if (cctx_ != nullptr) ZSTD_freeCCtx(cctx_);
}

Result<std::unique_ptr<SegmentBuilder>> SegmentBuilder::create(const std::string& temporaryBase,
                                                               std::optional<std::string> dictionary,
                                                               std::vector<std::uint64_t> remapSizes, Env& env) {
    std::unique_ptr<SegmentBuilder> builder(new SegmentBuilder(env));
    builder->temporaryBase_ = temporaryBase;
    SegmentPaths paths = segmentFilePaths(temporaryBase);
    auto open = [&env](const std::string& path, std::size_t capacity,
                       std::unique_ptr<BufferedWriter>& out) -> std::optional<files::OsError> {
        files::OsError error;
        auto file = env.createFile(path, O_WRONLY, 0666, &error);
        if (!file) return error;
        out = std::make_unique<BufferedWriter>(std::move(*file), capacity, env);
        return std::nullopt;
    };
    if (env.failPoint("build.create")) return osFailure(files::OsError::custom(EIO, "injected failure"));
    if (auto e = open(paths.dat, kLargeBuffer, builder->data_)) return osFailure(*e);
    if (env.failPoint("build.created_dat")) return osFailure(files::OsError::custom(EIO, "injected failure"));
    if (auto e = open(paths.post, kLargeBuffer, builder->postings_)) return osFailure(*e);
    if (auto e = open(paths.seg, kLargeBuffer, builder->seg_)) return osFailure(*e);
    if (auto e = open(paths.meta, kEntryTableBuffer, builder->entryTable_)) return osFailure(*e);
    builder->cctx_ = ZSTD_createCCtx();
    if (builder->cctx_ == nullptr) return KestrinError::os(files::OsError::custom(ENOMEM, "Allocation error"));
    // Tables are indexed by source and then by the ordinal in that source. commit fills in the new
    // ordinals; 0xFFFFFFFF stays where no entry was carried over.
    for (std::uint64_t size : remapSizes) builder->remapTables_.emplace_back(size, 0xFFFFFFFFu);
    builder->accumulator_.reserve(1 << 16);
    // With a dictionary given up front entries are compressed from the first one on, and the
    // holding back and training in add never happen.
    if (dictionary) {
        if (Status status = builder->writeDictionaryBlock(*dictionary); !status) return status.error();
    }
    return builder;
}

// Must be the first write to the data file, as it puts down the header that Segment::load looks
// for. An empty dictionary still gets its 8-byte header, which marks the records as frames.
Status SegmentBuilder::writeDictionaryBlock(const std::string& dictionary) {
    std::uint8_t head[8];
    std::memcpy(head, kDataMagic, 4);
    storeU32(head + 4, static_cast<std::uint32_t>(dictionary.size()));
    if (auto f = data_->write(head, 8)) return osFailure(*f);
    if (auto f = data_->write(dictionary)) return osFailure(*f);
    // From here on dataOffset_ is the place of the next record. With a dictionary of 1000 bytes
    // the first one starts at 1008.
    dataOffset_ = 8 + dictionary.size();
    dictionaryWritten_ = true;
    if (!dictionary.empty()) {
        cdict_ = ZSTD_createCDict(dictionary.data(), dictionary.size(), 0);
        if (cdict_ == nullptr) return KestrinError::os(files::OsError::custom(EIO, "Dictionary is corrupted"));
    }
    return Status::ok();
}

// `samples` holds the sample records end to end and `sizes` their lengths in the same order, which
// is the form zstd's trainer expects.
std::string SegmentBuilder::trainDictionary(std::string_view samples, const std::vector<std::size_t>& sizes) {
    std::string dictionary;
    if (samples.empty()) return dictionary;
    dictionary.resize(kMaxDictionarySize);
    std::size_t size = ZDICT_trainFromBuffer(dictionary.data(), dictionary.size(), samples.data(), sizes.data(),
                                             static_cast<unsigned>(sizes.size()));
    // A failed training leaves the Segment without dictionary; that is not an error.
    dictionary.resize(ZDICT_isError(size) ? 0 : size);
    return dictionary;
}

// Ends the holding-back phase: trains on the samples, writes the dictionary, then appends the held
// entries in the order they arrived, so that their ordinals match it.
Status SegmentBuilder::train() {
    std::string dictionary = trainDictionary(samples_, sampleSizes_);
    if (Status status = writeDictionaryBlock(dictionary); !status) return status;
    for (const Pending& entry : pending_) {
        // These views stay valid through the loop because append does not touch pendingBytes_; it
        // is released only afterwards.
        std::string_view encoding(pendingBytes_.data() + entry.offset, entry.length);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(encoding.data());
        std::uint32_t keyLength = loadU32(bytes);
        std::uint32_t valueLength = loadU32(bytes + 4 + keyLength);
        // Cuts the texts back out of the encoding. With a 3-byte key and a 5-byte value the key is
        // at 4, the value length at 7, the value at 11 and the meta at 16.
        Appended appended{encoding.substr(4, keyLength), encoding.substr(8 + keyLength, valueLength), encoding,
                          decodeEntryMeta(bytes + 8 + keyLength + valueLength), entry.tokenize, entry.remap};
        if (Status status = append(appended); !status) return status;
    }
    pending_.clear();
    pending_.shrink_to_fit();
    pendingBytes_.clear();
    pendingBytes_.shrink_to_fit();
    samples_.clear();
    sampleSizes_.clear();
    return Status::ok();
}

// Takes entries in the order they are to be stored. findKey later searches that order by halves,
// so keys have to arrive ascending and without duplicates. Until a dictionary exists an entry is
// only held in memory, and its write errors surface in a later call.
Status SegmentBuilder::add(std::string key, std::string value, const EntryMeta& meta, bool tokenize,
                           std::optional<RemapSource> remap) {
    // Yields the processor once every 500 entries so that a long build leaves room for other
    // threads.
    if (index_++ % 500 == 0) sched_yield();
    encoding_.clear();
    appendEntryEncoding(encoding_, key, value, meta);
    if (dictionaryWritten_) return append(Appended{key, value, encoding_, meta, tokenize, remap});
    // Samples the first of every hundred held entries, numbers 0, 100, 200 and so on, up to
    // kMaxSamples.
    if (pending_.size() % 100 == 0 && sampleSizes_.size() < kMaxSamples) {
        samples_.append(encoding_);
        sampleSizes_.push_back(encoding_.size());
    }
    pending_.push_back(Pending{pendingBytes_.size(), static_cast<std::uint32_t>(encoding_.size()), tokenize, remap});
    pendingBytes_.append(encoding_);
    // The entry that reaches the threshold triggers the training; later ones go straight to
    // append.
    if (pending_.size() == kTrainingThreshold) return train();
    return Status::ok();
}

// Leaves `out` as large as the worst case and returns the frame's true size, so callers must use
// the return value, not out.size(), after testing it with ZSTD_isError. It changes no member, and
// a cdict may be shared between threads, so helpers can run it at once, each with its own context.
std::size_t SegmentBuilder::compress(ZSTD_CCtx_s* cctx, std::string_view encoding, std::string& out) const {
    out.resize(std::max(ZSTD_compressBound(encoding.size()), encoding.size() + encoding.size() / 16 + 64));
    return cdict_ != nullptr
               ? ZSTD_compress_usingCDict(cctx, out.data(), out.size(), encoding.data(), encoding.size(), cdict_)
               : ZSTD_compressCCtx(cctx, out.data(), out.size(), encoding.data(), encoding.size(), 0);
}

Status SegmentBuilder::append(const Appended& entry) {
    std::size_t frame = compress(cctx_, entry.encoding, compressed_);
    if (ZSTD_isError(frame)) return zstdFailure(frame);
    // Taken before commit, which advances ordinal_: the tokens must name the entry just written,
    // not the next one.
    std::uint32_t ordinal = ordinal_;
    if (Status status = commit(entry.key, entry.meta, entry.remap, reinterpret_cast<const std::uint8_t*>(compressed_.data()),
                               frame, nullptr);
        !status) {
        return status;
    }
    // An entry that is not tokenized still has its record, descriptor and ordinal; no posting list
    // refers to it.
    if (!entry.tokenize) return Status::ok();
    for (std::string& token : tokenizePath(entry.key, entry.value)) addToken(std::move(token), ordinal);
    if (accumulated_ > postingsBudget_) return spillRun();
    return Status::ok();
}

// Adds one entry to a token's list as the difference to the previous ordinal. Ordinals 3, 10 and
// 200 are stored as 3, 7 and 190. Ordinals must not go down within a list, or the unsigned
// subtraction would wrap.
void SegmentBuilder::addToken(std::string token, std::uint32_t ordinal) {
    auto [at, added] = accumulator_.try_emplace(std::move(token));
    PostingList& list = at->second;
    // A node, its token and its number stream, as the allocator rounds them.
    if (added) accumulated_ += 96 + at->first.size();
    // Only growth of the capacity is charged, since appending within it takes no new memory. The
    // sum is an estimate that decides when to spill, not an exact count.
    std::size_t before = list.numbers.capacity();
    appendLeb128(list.numbers, ordinal - list.lastOrdinal);
    if (list.numbers.capacity() != before) accumulated_ += list.numbers.capacity() - before;
    list.lastOrdinal = ordinal;
    ++list.count;
}

// The one place where an entry enters the files; both append and addBatch end here, on a single
// thread. Record, descriptor and ordinal advance together, so the n-th descriptor belongs to
// ordinal n. After a failure the files and the counters may disagree, and the build cannot go on.
Status SegmentBuilder::commit(std::string_view key, const EntryMeta& meta, const std::optional<RemapSource>& remap,
                              const std::uint8_t* frame, std::size_t frameSize, const Prepared* tokens) {
    std::uint8_t length[4];
    storeU32(length, static_cast<std::uint32_t>(frameSize));
    if (auto f = data_->write(length, 4)) return osFailure(*f);
    if (auto f = data_->write(frame, frameSize)) return osFailure(*f);

    std::uint8_t descriptor[kDescriptorSize];
    // The offset points at the 4-byte length in front of the frame, which is where entryAt begins
    // to read.
    encodeDescriptor(dataOffset_, key, meta, descriptor);
    if (auto f = entryTable_->write(descriptor, kDescriptorSize)) return osFailure(*f);

    std::uint32_t ordinal = ordinal_;
    // Null when there is nothing to index or when the caller adds the tokens itself, as append
    // does.
    if (tokens != nullptr) {
        std::uint32_t start = 0;
        for (std::uint32_t end : tokens->tokenEnds) {
            // tokenEnds cuts the joined text: "abcde" with ends 2 and 5 gives "ab" and "cde".
            addToken(tokens->tokens.substr(start, end - start), ordinal);
            start = end;
        }
        if (accumulated_ > postingsBudget_) {
            if (Status status = spillRun(); !status) return status;
        }
    }
    // A source or ordinal outside the tables is passed over without an error; the entry itself has
    // already been written.
    if (remap && remap->source < remapTables_.size()) {
        auto& table = remapTables_[remap->source];
        if (remap->ordinal < table.size()) table[remap->ordinal] = ordinal;
    }
    ++ordinal_;
    dataOffset_ += 4 + frameSize;
    return Status::ok();
}

// Stores entries just as repeated calls of add would, but compresses and tokenizes them on several
// threads first. Preparation may finish in any order; the commits then run one by one in input
// order, which keeps ordinals and offsets in step.
Status SegmentBuilder::addBatch(const std::vector<BatchEntry>& entries) {
    if (!dictionaryWritten_) {
        // Training needs the held-back entries, so the whole batch takes the slow path, even if
        // the dictionary is written halfway through it.
        for (const BatchEntry& e : entries) {
            if (Status status = add(std::string(e.key), std::string(e.value), e.meta, e.tokenize, e.remap); !status) {
                return status;
            }
        }
        return Status::ok();
    }
    std::size_t n = entries.size();
    prepared_.resize(n);
    // Below a few hundred entries a thread costs more than it saves.
    std::size_t wanted = std::min<std::size_t>(kBuildHelpers, n / 256);
    while (helperContexts_.size() < wanted) {
        ZSTD_CCtx_s* cctx = ZSTD_createCCtx();
        // Lack of memory for another context only means fewer helpers; those made so far are kept
        // for later batches.
        if (cctx == nullptr) break;
        helperContexts_.push_back(cctx);
    }
    // The calling thread is one of the parts. 200 entries give 1 part, 600 give 3 and 1024 or more
    // give 4.
    std::size_t parts = std::min(wanted, helperContexts_.size()) + 1;
    auto work = [&](std::size_t part, ZSTD_CCtx_s* cctx) {
        std::string encoding;
        // Shares are contiguous and meet without overlap: 600 entries in 3 parts are 0 to 199, 200
        // to 399 and 400 to 599. A part writes only its own slots of prepared_, so no lock is
        // needed.
        for (std::size_t i = n * part / parts; i < n * (part + 1) / parts; ++i) {
            const BatchEntry& e = entries[i];
            Prepared& p = prepared_[i];
            encoding.clear();
            appendEntryEncoding(encoding, e.key, e.value, e.meta);
            p.frameSize = compress(cctx, encoding, p.frame);
            p.tokens.clear();
            p.tokenEnds.clear();
            // A compression error stays in frameSize and is reported by the commit loop below, so
            // that it surfaces in entry order.
            if (!e.tokenize || ZSTD_isError(p.frameSize)) continue;
            for (const std::string& token : tokenizePath(e.key, e.value)) {
                p.tokens += token;
                p.tokenEnds.push_back(static_cast<std::uint32_t>(p.tokens.size()));
            }
        }
    };
    // A part whose thread cannot start is done by this thread, after its own.
    concurrency::runShares({}, "kestrin-build", parts,
                           [&](std::size_t part) { work(part, part == 0 ? cctx_ : helperContexts_[part - 1]); });
    for (std::size_t i = 0; i < n; ++i) {
        if (index_++ % 500 == 0) sched_yield();
        const BatchEntry& e = entries[i];
        Prepared& p = prepared_[i];
        if (ZSTD_isError(p.frameSize)) return zstdFailure(p.frameSize);
        if (Status status = commit(e.key, e.meta, e.remap, reinterpret_cast<const std::uint8_t*>(p.frame.data()),
                                   p.frameSize, e.tokenize ? &p : nullptr);
            !status) {
            return status;
        }
    }
    return Status::ok();
}

// Call it once after the last entry. A build that stayed below the training threshold still holds
// its entries in memory, and train writes them now; with no entries at all it writes just the
// header of an empty dictionary.
Status SegmentBuilder::finishEntries() {
    if (!dictionaryWritten_) {
        if (Status status = train(); !status) return status;
    }
    if (auto f = data_->finish()) return osFailure(*f);
    (void)env_->failPoint("build.data_written");
    return Status::ok();
}

// Must come before any posting list is written, since writePostingList uses the token map created
// here.
Status SegmentBuilder::beginPostings() {
    tokenMap_ = std::make_unique<TokenMapBuilder>(*seg_);
    std::uint8_t head[8];
    std::memcpy(head, kPostingsMagic, 4);
    storeU32(head + 4, kPostingsVersion);
    if (auto f = postings_->write(head, 8)) return osFailure(*f);
    // Lists start after the 8-byte header, so this is the offset the token map records for the
    // first one.
    postingsOffset_ = 8;
    return Status::ok();
}

namespace {

using AccumulatedList = const std::pair<const std::string, PostingList>*;

// Returns pointers into the accumulator, not copies, so it must not be changed or cleared while
// they are in use. The byte order of the tokens is what lets mergeRuns join runs by comparing
// their current tokens.
std::vector<AccumulatedList> sortedLists(const std::unordered_map<std::string, PostingList>& accumulator) {
    std::vector<AccumulatedList> lists;
    lists.reserve(accumulator.size());
    for (const auto& item : accumulator) lists.push_back(&item);
    std::sort(lists.begin(), lists.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return lists;
}

// Reads one run of the spill file back, list by list: token, count, last ordinal, number stream.
class RunReader {
public:
    // Covers the bytes from offset to offset + length of a descriptor it does not own; the spill
    // file must stay open while it reads.
    RunReader(int fd, std::uint64_t offset, std::uint64_t length) : fd_(fd), next_(offset), end_(offset + length) {}

    // Reads the next list; false at the end of the run, with `failed` set when the file let us down.
    bool next() {
        std::uint8_t head[4];
        // A run may end only here, between two lists, with the buffer used up. Running out
        // anywhere else sets `failure`, so a caller must test that after a false.
        if (next_ >= end_ && position_ == buffer_.size()) return false;
        if (!read(head, 4)) return false;
        token.resize(loadU32(head));
        if (!read(token.data(), token.size())) return false;
        std::uint8_t fields[12];
        if (!read(fields, 12)) return false;
        count = loadU32(fields);
        lastOrdinal = loadU32(fields + 4);
        numbers.resize(loadU32(fields + 8));
        return read(numbers.data(), numbers.size());
    }

    // The current list, overwritten by the following call of next; mergeRuns copies what it still
    // needs before it advances.
    std::string token, numbers;
    std::uint32_t count = 0, lastOrdinal = 0;
    std::optional<files::OsError> failure;

private:
    bool read(void* out, std::size_t size) {
        auto* bytes = static_cast<char*>(out);
        while (size > 0) {
            if (position_ == buffer_.size()) {
                // The chunk is clipped to the run's end so that a reader never takes in bytes of
                // the next run.
                std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end_ - next_));
                if (want == 0) {
                    failure = files::OsError::custom(EIO, "a postings run ends inside a list");
                    return false;
                }
                buffer_.resize(want);
                // pread carries its own offset, which lets all readers share one descriptor
                // without disturbing each other's position.
                ssize_t n = ::pread(fd_, buffer_.data(), want, static_cast<off_t>(next_));
                if (n <= 0) {
                    if (n < 0 && errno == EINTR) continue;
                    failure = n < 0 ? files::OsError::fromErrno(errno) : files::OsError::custom(EIO, "a postings run is cut short");
                    return false;
                }
                buffer_.resize(static_cast<std::size_t>(n));
                next_ += static_cast<std::uint64_t>(n);
                position_ = 0;
            }
            // A list may span several chunks: what the buffer has is copied, and the loop refills
            // it for the rest.
            std::size_t n = std::min(size, buffer_.size() - position_);
            std::memcpy(bytes, buffer_.data() + position_, n);
            position_ += n;
            bytes += n;
            size -= n;
        }
        return true;
    }

    static constexpr std::size_t kChunk = 64 * 1024;
    int fd_;
    std::uint64_t next_, end_;
    std::string buffer_;
    std::size_t position_ = 0;
};

}  // namespace

// Moves the token lists gathered so far to the spill file as one sorted run and starts afresh,
// which bounds the memory a large build needs. Each list is written with its last ordinal, which
// mergeRuns needs to join it to the next run's.
Status SegmentBuilder::spillRun() {
    if (!spill_) {
        std::string path = temporaryBase_ + ".postings";
        files::OsError error;
        auto file = env_->createFile(path, O_RDWR, 0600, &error);
        if (!file) return osFailure(error);
        // Nothing is left behind when the process stops; the open descriptor keeps the file.
        (void)env_->removeFile(path);
        spill_ = std::make_unique<BufferedWriter>(std::move(*file), kLargeBuffer, *env_);
    }
    // Runs lie one after another in a single file; runs_ keeps the start and length of each.
    std::uint64_t start = spill_->bytesWritten();
    for (AccumulatedList item : sortedLists(accumulator_)) {
        const PostingList& list = item->second;
        std::uint8_t head[4], fields[12];
        storeU32(head, static_cast<std::uint32_t>(item->first.size()));
        storeU32(fields, list.count);
        storeU32(fields + 4, list.lastOrdinal);
        storeU32(fields + 8, static_cast<std::uint32_t>(list.numbers.size()));
        if (auto f = spill_->write(head, 4)) return osFailure(*f);
        if (auto f = spill_->write(item->first)) return osFailure(*f);
        if (auto f = spill_->write(fields, 12)) return osFailure(*f);
        if (auto f = spill_->write(list.numbers)) return osFailure(*f);
    }
    runs_.emplace_back(start, spill_->bytesWritten() - start);
    // A fresh map also resets the last ordinals, so the next run's lists begin with a full ordinal
    // instead of a difference.
    accumulator_ = {};
    accumulated_ = 0;
    return Status::ok();
}

// Joins the runs token by token. Runs hold ordinals in build order, so a token's lists are joined in
// run order; each list of a later run starts from ordinal 0, so its first number is rewritten as the
// difference to the list before it.
Status SegmentBuilder::mergeRuns() {
    // What is still in memory becomes the last run, so that the merge has one kind of source.
    if (!accumulator_.empty()) {
        if (Status status = spillRun(); !status) return status;
    }
    // The readers use the descriptor directly, so everything buffered has to reach the file first.
    if (auto f = spill_->flush()) return osFailure(*f);
    std::vector<RunReader> readers;
    readers.reserve(runs_.size());
    for (const auto& [offset, length] : runs_) readers.emplace_back(spill_->fd(), offset, length);
    std::vector<bool> live(readers.size());
    for (std::size_t i = 0; i < readers.size(); ++i) {
        live[i] = readers[i].next();
        if (readers[i].failure) return osFailure(*readers[i].failure);
    }
    std::string numbers;
    std::string token;
    for (std::uint64_t index = 0;; ++index) {
        if (index % 1000 == 0) sched_yield();
        const std::string* smallest = nullptr;
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (live[i] && (smallest == nullptr || readers[i].token < *smallest)) smallest = &readers[i].token;
        }
        if (smallest == nullptr) break;
        // Copied because next() overwrites the reader's token while the other readers are still
        // being compared with it.
        token = *smallest;
        numbers.clear();
        std::uint32_t count = 0, last = 0;
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (!live[i] || readers[i].token != token) continue;
            RunReader& run = readers[i];
            if (count == 0) {
                numbers = run.numbers;
            } else {
                std::uint64_t first = 0;
                std::size_t used = 0;
                // Decodes the first number of the later list; five bytes of seven bits are enough
                // for a 32-bit ordinal. `used` ends up just behind it.
                for (unsigned shift = 0; used < run.numbers.size() && shift < 35; shift += 7) {
                    auto byte = static_cast<std::uint8_t>(run.numbers[used++]);
                    first |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
                    if ((byte & 0x80) == 0) break;
                }
                // A first run with ordinals 3 and 10 holds 3, 7 and ends at 10; a second with 25
                // and 30 holds 25, 5. Joined they are 3, 7, 15, 5: only the 25 is rewritten, as 25
                // - 10, and the other bytes are copied as they are.
                appendLeb128(numbers, static_cast<std::uint32_t>(static_cast<std::uint32_t>(first) - last));
                numbers.append(run.numbers, used, std::string::npos);
            }
            count += run.count;
            last = run.lastOrdinal;
            live[i] = run.next();
            if (run.failure) return osFailure(*run.failure);
        }
        if (Status status = writePostingList(token, count, numbers); !status) return status;
    }
    spill_.reset();
    runs_.clear();
    return Status::ok();
}

// Writes the lists in ascending token order either way: merged from the spill file if there was a
// spill, otherwise straight from memory. beginPostings must have run.
Status SegmentBuilder::writeAccumulatedPostings() {
    if (!runs_.empty()) return mergeRuns();
    std::vector<const std::pair<const std::string, PostingList>*> lists;
    lists = sortedLists(accumulator_);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (i % 1000 == 0) sched_yield();
        const PostingList& list = lists[i]->second;
        if (Status status = writePostingList(lists[i]->first, list.count, list.numbers); !status) return status;
    }
    // The pointers are dropped before the map they point into.
    lists.clear();
    accumulator_ = {};
    return Status::ok();
}

// Writes the entry count, the byte length and then the numbers, and records the list's start in
// the token map. With 5 bytes of numbers the list at 8 takes 13 bytes, so the next one starts at
// 21.
Status SegmentBuilder::writePostingList(std::string_view token, std::uint32_t count, std::string_view numbers) {
    std::uint8_t head[8];
    storeU32(head, count);
    storeU32(head + 4, static_cast<std::uint32_t>(numbers.size()));
    if (auto f = postings_->write(head, 8)) return osFailure(*f);
    if (auto f = postings_->write(numbers)) return osFailure(*f);
    if (Status status = tokenMap_->insert(token, postingsOffset_); !status) return status;
    postingsOffset_ += 8 + numbers.size();
    return Status::ok();
}

// Closes the remaining files and writes the checksum file last, from the lengths and checksums the
// writers kept. The data file is not closed here, so finishEntries must have run before.
Status SegmentBuilder::finish() {
    if (auto f = entryTable_->finish()) return osFailure(*f);
    if (auto f = postings_->finish()) return osFailure(*f);
    // The token map still writes into seg_, so it has to finish before that file is closed.
    if (Status status = tokenMap_->finish(); !status) return status;
    if (auto f = seg_->finish()) return osFailure(*f);
    std::string sum(kSumMagic, 4);
    putU32(sum, kSumVersion);
    // Same order as in Segment::load, which compares these records by position.
    for (const BufferedWriter* file : {seg_.get(), data_.get(), postings_.get(), entryTable_.get()}) {
        putU64(sum, file->bytesWritten());
        putU32(sum, file->crc());
    }
    putU32(sum, crc32c(0, reinterpret_cast<const std::uint8_t*>(sum.data()), sum.size()));
    files::OsError error;
    auto file = env_->createFile(segmentFilePaths(temporaryBase_).sum, O_WRONLY, 0666, &error);
    if (!file) return osFailure(error);
    BufferedWriter writer(std::move(*file), kSumSize, *env_);
    if (auto f = writer.write(sum)) return osFailure(*f);
    if (auto f = writer.finish()) return osFailure(*f);
    (void)env_->failPoint("build.finished");
    return Status::ok();
}

// Moves a finished Segment to its final name. The seg file goes last, so it appears only when the
// four others are in place. On failure the files already moved are deleted, while those not yet
// moved stay under the temporary name.
files::Status commitSegment(const std::string& temporaryBase, const std::string& finalBase, const std::string& stage,
                            Env& env) {
    SegmentPaths from = segmentFilePaths(temporaryBase);
    SegmentPaths to = segmentFilePaths(finalBase);
    const std::pair<const std::string*, const std::string*> order[] = {
        {&from.dat, &to.dat}, {&from.post, &to.post}, {&from.meta, &to.meta}, {&from.sum, &to.sum}, {&from.seg, &to.seg}};
    const char* names[] = {"dat", "post", "meta", "sum", "seg"};
    for (std::size_t i = 0; i < 5; ++i) {
        files::Status failure;
        if (env.failPoint((stage + ".commit." + names[i]).c_str())) {
            failure = files::OsError::custom(EIO, "injected failure");
        } else {
            failure = env.rename(*order[i].first, *order[i].second);
        }
        if (failure) {
            // What was moved goes again (the checksum file first): a checksum file without its seg
            // file would read as a Segment whose seg file was lost.
            for (std::size_t j = i; j-- > 0;) {
                // Index 3 is the checksum file. It has been moved only if the seg rename, i = 4,
                // is the one that failed; for smaller i this loop removes nothing.
                if (j == 3) (void)env.removeFile(*order[j].second);
            }
            for (std::size_t j = 0; j < i; ++j) {
                if (j != 3) (void)env.removeFile(*order[j].second);
            }
            return failure;
        }
    }
    // The renames are durable only once the directory is synced. If this fails the error is
    // returned with the files already under their final names.
    return env.syncDirectory(files::parentDirectory(finalBase));
}

}  // namespace qel::kestrin
