#include "Wal.h"

#include "Crc32c.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstring>
#include <functional>

namespace qel::kestrin {

std::string encodeEntryRecord(std::string_view key, std::string_view value, const EntryMeta& meta) {
    std::string out;
    out.push_back(static_cast<char>(kEntryRecordTag));
    appendEntryEncoding(out, key, value, meta);
    return out;
}

std::string encodePrefixTombstoneRecord(const std::optional<std::string>& valueMatch, std::string_view prefix,
                                        std::uint64_t seq) {
    std::string out;
    out.push_back(static_cast<char>(kPrefixTombstoneRecordTag));
    putU64(out, seq);
    out.push_back(valueMatch ? 1 : 0);
    if (valueMatch) {
        putU32(out, static_cast<std::uint32_t>(valueMatch->size()));
        out.append(*valueMatch);
    }
    putU32(out, static_cast<std::uint32_t>(prefix.size()));
    out.append(prefix);
    return out;
}

namespace {

// Where both CRCs of the record whose length record is at `offset` begin: the journal's identity and
// that offset, or nothing in the previous layout.
std::uint32_t placeSeed(const std::optional<std::uint64_t>& journal, std::uint64_t offset) {
    if (!journal) return 0;
    std::uint8_t place[16];
    storeU64(place, *journal);
    storeU64(place + 8, offset);
    return crc32c(0, place, sizeof place);
}

void appendBoundChecksumRecord(std::string& out, std::size_t recordStart, std::uint32_t seed) {
    std::uint32_t crc = crc32c(seed, reinterpret_cast<const std::uint8_t*>(out.data()) + recordStart, out.size() - recordStart);
    out.push_back(static_cast<char>(kChecksumRecordTag));
    putU32(out, crc);
}

// Frames what `encode` appends to `out`: a length record before it and a checksum record after it,
// both bound to the place the length record takes. The record goes in place, its size then filled in.
template <class Encode>
void appendFramed(std::string& out, const JournalPlace& outAt, Encode encode) {
    const std::size_t start = out.size();
    const std::uint32_t seed = placeSeed(outAt.journal, outAt.offset + start);
    out.push_back(static_cast<char>(kLengthRecordTag));
    out.append(kLengthRecordSize - kTagSize, '\0');
    const std::size_t recordStart = out.size();
    encode(out);
    auto* length = reinterpret_cast<std::uint8_t*>(out.data()) + start;
    storeU32(length + kRecordSizeAt, static_cast<std::uint32_t>(out.size() - recordStart));
    storeU32(length + kLengthChecksumAt, crc32c(seed, length, kLengthChecksumAt));
    appendBoundChecksumRecord(out, recordStart, seed);
}

}  // namespace

std::string journalHeader(std::uint64_t journal) {
    std::string header(kJournalMagic, kJournalMagicSize);
    putU64(header, journal);
    return header;
}

void appendChecksumRecord(std::string& out, std::size_t recordStart) { appendBoundChecksumRecord(out, recordStart, 0); }

void appendFramedRecord(std::string& out, const JournalPlace& outAt, std::string_view record) {
    appendFramed(out, outAt, [&](std::string& bytes) { bytes.append(record); });
}

void appendJournalEntry(std::string& out, const JournalPlace& outAt, std::string_view key, std::string_view value,
                        const EntryMeta& meta) {
    appendFramed(out, outAt, [&](std::string& bytes) {
        bytes.push_back(static_cast<char>(kEntryRecordTag));
        appendEntryEncoding(bytes, key, value, meta);
    });
}

WalWriter::WalWriter(Env& env, std::string path, files::FileHandle file, std::uint64_t size, std::uint64_t journal)
    : env_(&env), path_(std::move(path)), file_(std::move(file)), fileSize_(size), journal_(journal) {
    buffer_.reserve(kWalBufferSize);
    identity_ = env_->identityOf(file_.fd());
}

WalWriter::~WalWriter() {
    if (file_.valid()) (void)flush();
}

std::optional<WalWriter> WalWriter::open(Env& env, const std::string& path, files::OsError* error) {
    files::OsError failure;
    auto file = env.openFile(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666, &failure);
    if (!file && failure.code == EEXIST) {
        // Every journal found was moved aside first: what stands here is no journal this store wrote.
        // Anything but a regular file is damage, as it is at the store's other paths.
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            failure = files::OsError::custom(files::kNotOwnFile, "not a regular file: " + path);
        }
    }
    if (!file) {
        if (error != nullptr) *error = failure;
        return std::nullopt;
    }
    struct stat info {};
    std::uint64_t size = ::fstat(file->fd(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    // The identity's last byte is never zero: zeros over it then read as damage, not as the end.
    std::uint64_t journal = env.randomNumber();
    if ((journal >> 56) == 0) journal |= std::uint64_t{1} << 56;
    return WalWriter(env, path, std::move(*file), size, journal);
}

files::Status WalWriter::writeOut(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    files::Status failure = env_->write(file_.fd(), bytes.data(), bytes.size());
    if (!failure) {
        fileSize_ += bytes.size();
        return std::nullopt;
    }
    // Part of the bytes may have reached the file: cut it back to the last whole record.
    if (auto cut = env_->truncate(file_.fd(), fileSize_)) {
        broken_ = files::OsError::custom(cut->code, "journal " + path_ + " cannot be cut back after a failed write: " +
                                                        cut->text());
    }
    return failure;
}

files::Status WalWriter::flush() {
    if (broken_) return broken_;
    if (auto failure = writeOut(buffer_)) return failure;
    buffer_.clear();
    return std::nullopt;
}

files::Status WalWriter::sync() {
    if (auto failure = flush()) return failure;
    if (auto failure = env_->sync(file_.fd())) {
        // What a failed sync left on the disk is unknown; nothing may be acknowledged after it.
        broken_ = files::OsError::custom(failure->code, "journal " + path_ + " could not be made durable: " +
                                                            failure->text());
        return failure;
    }
    if (!nameDurable_) {
        if (auto failure = env_->syncDirectory(files::parentDirectory(path_))) return failure;
        nameDurable_ = true;
    }
    return std::nullopt;
}

void WalWriter::rollbackTo(std::uint64_t mark) {
    if (mark >= fileSize_) {
        buffer_.resize(std::min<std::uint64_t>(buffer_.size(), mark - fileSize_));
        return;
    }
    buffer_.clear();
    if (auto cut = env_->truncate(file_.fd(), mark)) {
        broken_ = files::OsError::custom(cut->code, "journal " + path_ + " cannot be cut back: " + cut->text());
        return;
    }
    fileSize_ = mark;
}

files::Status WalWriter::appendRecord(std::string_view record) {
    if (broken_) return broken_;
    if (size() == 0) buffer_.append(journalHeader(journal_));
    if (buffer_.size() + record.size() <= kWalBufferSize) {
        buffer_.append(record);
        return std::nullopt;
    }
    if (auto failure = flush()) return failure;
    if (record.size() >= kWalBufferSize) return writeOut(record);
    buffer_.append(record);
    return std::nullopt;
}

files::Status WalWriter::appendRecords(const JournalPlace& at, std::string_view records) {
    if (at != nextRecordAt()) {
        return files::OsError::custom(EINVAL, "records framed for another place than the end of " + path_);
    }
    return appendRecord(records);
}

files::Status WalWriter::appendEntry(std::string_view key, std::string_view value, const EntryMeta& meta) {
    framed_.clear();
    appendJournalEntry(framed_, nextRecordAt(), key, value, meta);
    return appendRecord(framed_);
}

files::Status WalWriter::appendPrefixTombstone(const std::optional<std::string>& valueMatch, std::string_view prefix,
                                               std::uint64_t seq) {
    framed_.clear();
    appendFramedRecord(framed_, nextRecordAt(), encodePrefixTombstoneRecord(valueMatch, prefix, seq));
    return appendRecord(framed_);
}

namespace {

// Reads a file through a buffer that holds whole records contiguously. A length is checked against
// what is left of the file before anything is allocated for it, so a damaged length reads as the end
// of the file.
class WalReader {
public:
    explicit WalReader(int fd) : fd_(fd), buffer_(kWalBufferSize) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0) fileSize_ = static_cast<std::uint64_t>(info.st_size);
    }

    // Makes `n` bytes from the current position contiguous; false at the end of the file or on a
    // read failure (then `failure` is set).
    bool ensure(std::size_t n) {
        if (available() >= n) return true;
        if (n - available() > fileSize_ - std::min(fileSize_, consumed_)) {
            // Not in the file as its size tells; a file that grew meanwhile is read on.
            if (!fill()) return false;
            if (available() >= n) return true;
            if (n - available() > fileSize_ - std::min(fileSize_, consumed_)) return false;
        }
        while (available() < n) {
            if (!fill()) return false;
        }
        return true;
    }

    // Reads everything left into the buffer.
    void readRest() {
        while (fill()) {
        }
    }

    const std::uint8_t* data() const { return buffer_.data() + position_; }
    std::size_t available() const { return filled_ - position_; }
    // The file offset of the current position.
    std::uint64_t offset() const { return consumed_ - available(); }
    void consume(std::size_t n) { position_ += n; }

    std::optional<files::OsError> failure;

private:
    // Reads more after what is buffered, moving the unread bytes to the front first.
    bool fill() {
        if (failure) return false;
        if (position_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + position_, available());
            filled_ -= position_;
            position_ = 0;
        }
        std::uint64_t left = fileSize_ > consumed_ ? fileSize_ - consumed_ : 0;
        std::size_t want = static_cast<std::size_t>(std::max<std::uint64_t>(kWalBufferSize, std::min<std::uint64_t>(left, 1 << 20)));
        if (buffer_.size() < filled_ + want) buffer_.resize(filled_ + want);
        while (true) {
            ssize_t n = ::read(fd_, buffer_.data() + filled_, buffer_.size() - filled_);
            if (n < 0) {
                if (errno == EINTR) continue;
                failure = files::OsError::fromErrno(errno);
                return false;
            }
            if (n == 0) return false;
            filled_ += static_cast<std::size_t>(n);
            consumed_ += static_cast<std::uint64_t>(n);
            if (consumed_ > fileSize_) fileSize_ = consumed_;  // the file grew meanwhile
            return true;
        }
    }

    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint64_t fileSize_ = 0;
};

// What the first bytes of the record at `p` tell of its size (tag included, checksum record not).
struct RecordFrame {
    enum class Kind {
        // `value` is the size.
        Known,
        // `value` bytes are needed to tell more.
        NeedMore,
        // A length beyond what the writer ever writes: damage, whatever follows.
        TooLong,
    };
    Kind kind;
    std::size_t value;
};

// The writer refuses larger keys, values, value matches and prefixes; `bounded` holds a record to
// that. Journals without checksums are read as they are.
RecordFrame frameAt(const std::uint8_t* p, std::size_t available, bool bounded) {
    using Kind = RecordFrame::Kind;
    auto need = [](std::size_t n) { return RecordFrame{Kind::NeedMore, n}; };
    if (available < kTagSize) return need(kTagSize);
    if (p[0] == kEntryRecordTag) {
        if (available < kEntryKeyAt) return need(kEntryKeyAt);
        std::size_t key = loadU32(p + kEntryKeyLengthAt);
        if (bounded && entryEncodingSize(key, 0) > kMaxEntryEncoding) return {Kind::TooLong, 0};
        std::size_t valueLengthAt = kEntryKeyAt + key;
        if (available < valueLengthAt + kLengthSize) return need(valueLengthAt + kLengthSize);
        std::size_t value = loadU32(p + valueLengthAt);
        if (bounded && entryEncodingSize(key, value) > kMaxEntryEncoding) return {Kind::TooLong, 0};
        return {Kind::Known, valueLengthAt + kLengthSize + value + kEntryMetaSize};
    }
    if (available < kTombstoneMatchLengthAt) return need(kTombstoneMatchLengthAt);
    std::size_t prefixLengthAt = kTombstoneMatchLengthAt;
    if (p[kTombstonePresentAt] == 1) {
        if (available < kTombstoneMatchAt) return need(kTombstoneMatchAt);
        std::size_t match = loadU32(p + kTombstoneMatchLengthAt);
        if (bounded && match > kMaxEntryEncoding) return {Kind::TooLong, 0};
        prefixLengthAt = kTombstoneMatchAt + match;
    }
    if (available < prefixLengthAt + kLengthSize) return need(prefixLengthAt + kLengthSize);
    std::size_t prefix = loadU32(p + prefixLengthAt);
    if (bounded && prefix > kMaxEntryEncoding) return {Kind::TooLong, 0};
    return {Kind::Known, prefixLengthAt + kLengthSize + prefix};
}

bool isRecordTag(std::uint8_t tag) { return tag == kEntryRecordTag || tag == kPrefixTombstoneRecordTag; }

// The largest record the writer writes: a prefix removal with a value match and a prefix of the
// largest size each.
constexpr std::size_t kMostRecordSize = kTombstoneMatchAt + kLengthSize + 2 * kMaxEntryEncoding;

// Whether the `kLengthRecordSize` bytes at `p` are a length record whose checksum holds, from `seed`.
bool lengthRecordHolds(const std::uint8_t* p, std::uint32_t seed) {
    return p[0] == kLengthRecordTag && loadU32(p + kLengthChecksumAt) == crc32c(seed, p, kLengthChecksumAt);
}

// Whether the checksum record at `p + length` holds the CRC-32C of the `length` bytes at `p`, from `seed`.
bool checksumHolds(const std::uint8_t* p, std::size_t length, std::uint32_t seed = 0) {
    return p[length] == kChecksumRecordTag && loadU32(p + length + kChecksumAt) == crc32c(seed, p, length);
}

// A whole record with a matching checksum record at `p`.
bool checksummedRecordAt(const std::uint8_t* p, std::size_t available) {
    if (available < kTagSize || !isRecordTag(p[0])) return false;
    RecordFrame frame = frameAt(p, available, true);
    if (frame.kind != RecordFrame::Kind::Known || frame.value > available ||
        available - frame.value < kChecksumRecordSize) {
        return false;
    }
    return checksumHolds(p, frame.value);
}

// Whether the `available` bytes at `p` are one whole record and its checksum record, read with its
// kind or one of its lengths damaged so that it runs past them: read as the kind it was written, or
// with that length set to what ends the record where the checksum record starts, the checksum holds. The checksum tag five bytes before the end says
// no more than that, as any byte of a record cut short may hold it; the checksum decides (a cut whose
// bytes fit by chance: one in 2^32 per length tried). The lengths are bounded, and so is the work.
bool wholeButForALength(const std::uint8_t* p, std::size_t available) {
    if (available <= kChecksumRecordSize || !isRecordTag(p[0])) return false;
    const std::size_t end = available - kChecksumRecordSize;
    if (p[end] != kChecksumRecordTag) return false;
    const std::uint32_t stored = loadU32(p + end + kChecksumAt);
    std::vector<std::uint8_t> record(p, p + end);
    // The record read as the kind it was written: a damaged tag, or a prefix removal's damaged
    // "present" byte, makes it read as another kind that runs past its checksum record; as written, it
    // ends at `end` and the checksum holds.
    auto holdsAsKind = [&](std::uint8_t tag, std::optional<std::uint8_t> present) {
        if (present && end <= kTombstonePresentAt) return false;
        record[0] = tag;
        if (present) record[kTombstonePresentAt] = *present;
        RecordFrame frame = frameAt(record.data(), end, true);
        bool holds = frame.kind == RecordFrame::Kind::Known && frame.value == end && crc32c(0, record.data(), end) == stored;
        record[0] = p[0];
        if (present) record[kTombstonePresentAt] = p[kTombstonePresentAt];
        return holds;
    };
    if (holdsAsKind(kEntryRecordTag, std::nullopt) || holdsAsKind(kPrefixTombstoneRecordTag, std::uint8_t{0}) ||
        holdsAsKind(kPrefixTombstoneRecordTag, std::uint8_t{1})) {
        return true;
    }
    // The record with the length at `at` set to `length` ends at `end`, and the checksum holds.
    auto holdsWith = [&](std::size_t at, std::size_t length) {
        if (at + kLengthSize > end || length > kMaxEntryEncoding) return false;
        storeU32(record.data() + at, static_cast<std::uint32_t>(length));
        RecordFrame frame = frameAt(record.data(), end, true);
        bool holds = frame.kind == RecordFrame::Kind::Known && frame.value == end && crc32c(0, record.data(), end) == stored;
        std::copy(p + at, p + at + kLengthSize, record.begin() + static_cast<std::ptrdiff_t>(at));
        return holds;
    };
    // The last length of the record, at `at`, when `closing` bytes follow its text.
    auto lastLengthEnds = [&](std::size_t at, std::size_t closing) {
        return at + kLengthSize + closing <= end && holdsWith(at, end - at - kLengthSize - closing);
    };
    // A record of two lengths, the first at `firstAt` counting the text from `textAt`, the second
    // after that text: either may be the damaged one.
    auto eitherLengthEnds = [&](std::size_t firstAt, std::size_t textAt, std::size_t closing) {
        if (textAt > end) return false;
        if (lastLengthEnds(textAt + loadU32(p + firstAt), closing)) return true;
        for (std::size_t first = 0; textAt + first + kLengthSize + closing <= end; ++first) {
            std::size_t second = end - textAt - first - kLengthSize - closing;
            if (loadU32(p + textAt + first) == second && holdsWith(firstAt, first)) return true;
        }
        return false;
    };
    if (p[0] == kEntryRecordTag) return eitherLengthEnds(kEntryKeyLengthAt, kEntryKeyAt, kEntryMetaSize);
    if (end <= kTombstonePresentAt) return false;
    if (p[kTombstonePresentAt] == 1) return eitherLengthEnds(kTombstoneMatchLengthAt, kTombstoneMatchAt, 0);
    return lastLengthEnds(kTombstoneMatchLengthAt, 0);
}

bool allZero(const std::uint8_t* from, const std::uint8_t* to) {
    return std::all_of(from, to, [](std::uint8_t byte) { return byte == 0; });
}

bool sequenceInRange(std::uint64_t version) { return version != 0 && version < kMaxSequence; }

// What no write the writer began can have left in the `available` bytes of a record cut short by
// the end of the file: the fields that are all there must hold what the writer writes. Nothing when
// they do.
const char* invalidPart(const std::uint8_t* p, std::size_t available) {
    auto text = [&](std::size_t at, std::size_t length) {
        return isValidUtf8(std::string_view(reinterpret_cast<const char*>(p + at), length));
    };
    if (p[0] == kPrefixTombstoneRecordTag) {
        if (available < kTombstonePresentAt) return nullptr;
        if (!sequenceInRange(loadU64(p + kTombstoneSeqAt))) return "sequence number out of range";
        if (available > kTombstonePresentAt && p[kTombstonePresentAt] > 1) return "Corrupted WAL";
        return nullptr;
    }
    if (available < kEntryKeyAt) return nullptr;
    std::size_t keyLength = loadU32(p + kEntryKeyLengthAt);
    std::size_t valueLengthAt = kEntryKeyAt + keyLength;
    if (available < valueLengthAt) return nullptr;
    if (!text(kEntryKeyAt, keyLength)) return "stream did not contain valid UTF-8";
    if (available < valueLengthAt + kLengthSize) return nullptr;
    std::size_t valueLength = loadU32(p + valueLengthAt);
    std::size_t metaAt = valueLengthAt + kLengthSize + valueLength;
    if (available < metaAt) return nullptr;
    if (!text(valueLengthAt + kLengthSize, valueLength)) return "stream did not contain valid UTF-8";
    if (available < metaAt + kEntryMetaKindAt) return nullptr;
    if (!sequenceInRange(loadU64(p + metaAt) & ~kDeletedBit)) return "sequence number out of range";
    std::size_t end = std::min(available, metaAt + kEntryMetaSize);
    if (available > metaAt + kEntryMetaKindAt && p[metaAt + kEntryMetaKindAt] > 2) return "Corrupted WAL";
    if (end > metaAt + kEntryMetaReservedAt && !allZero(p + metaAt + kEntryMetaReservedAt, p + end)) {
        return "Corrupted WAL";
    }
    return nullptr;
}

// Reads a journal record by record and hands the records to the two callbacks; the contents' flags
// say how it ended.
//
// A journal that begins with this writer's header, or the previous one's, frames each record with its
// length record: a cut is a length record, or the record it announces, that the end of the file cuts
// short; anything else that does not hold is damage (in this layout, a record from another place
// too), but for zeros from a length record's start to the end.
//
// A journal that begins with the header "...L2" carries checksum records. One without a
// header was written before the header existed: it carries them when anything says so that damage
// cannot make up (a checksum that matches, or the checksum tag where the writer puts one: after the
// first record, or five bytes before the end), and is read as written before checksums existed
// otherwise. Damage to the header leaves a first byte that is no record tag, or a header before a
// length record.
//
// In a checksummed journal without length records, only a record cut short by the end of the file is
// a torn tail, and only when nothing says that its length is what was damaged: a whole checksummed
// record after its start, or its own checksum record closing the file, which holds once that length
// is set to end it there. In either kind, the fields of a cut record that are all there must hold what
// a writer writes. Zeros from a record boundary to the end are space the file system gave the file
// before the data came. Anything else is damage.
class WalParser {
public:
    using OnEntry = std::function<void(StoreEntry&&)>;
    using OnTombstone = std::function<void(PrefixTombstone&&)>;

    WalParser(int fd, WalContents& contents) : reader_(fd), contents_(contents) {}

    void run(const OnEntry& onEntry, const OnTombstone& onTombstone) {
        if (!readHeader()) return;
        while (true) {
            if (!reader_.ensure(kTagSize)) {
                readFailed();
                return;
            }
            if (mode_ == Mode::Framed) {
                if (!readFramedRecord(onEntry, onTombstone)) return;
                continue;
            }
            if (mode_ == Mode::Unknown && !decideMode()) return;
            if (!readRecord(onEntry, onTombstone)) return;
        }
    }

private:
    // Framed: journals with length records (this layout's, and the previous one's, whose checksums bind
    // no place); Checked and Plain: those before, with checksum records and without.
    enum class Mode { Unknown, Plain, Checked, Framed };

    bool readFailed() {
        if (!reader_.failure) return false;
        contents_.readFailure = reader_.failure;
        return true;
    }

    // Makes the rest of the file contiguous from the current record on; false on a read failure.
    bool readRest() {
        reader_.readRest();
        return !readFailed();
    }

    // Whether a whole checksummed record starts anywhere after the start of the current record.
    bool wholeRecordFollows() {
        const std::uint8_t* p = reader_.data();
        for (std::size_t at = 1; at < reader_.available(); ++at) {
            if (checksummedRecordAt(p + at, reader_.available() - at)) return true;
        }
        return false;
    }

    // The file may end in the checksum record of a record that starts at or before the current one.
    // Enough to read a journal without the header as one with checksums: a record cut short is then
    // still a torn tail (cutShort), and nothing is read unchecked from a damaged one.
    bool closedByChecksumTag() const {
        return reader_.available() > kChecksumRecordSize &&
               reader_.data()[reader_.available() - kChecksumRecordSize] == kChecksumRecordTag;
    }

    // The current record starts with a zero tag and a zero key length.
    bool startsWithEmptyKey() const {
        return reader_.available() >= kEntryKeyAt && allZero(reader_.data(), reader_.data() + kEntryKeyAt);
    }

    // The file ends in the checksum record of the current record, whose length reads longer than
    // what the writer wrote.
    bool closedByItsChecksum() const { return wholeButForALength(reader_.data(), reader_.available()); }

    // Takes the header when the journal begins with it, and with it the layout; false to stop (nothing
    // more to read).
    bool readHeader() {
        const bool magicWhole = reader_.ensure(kJournalMagicSize);
        if (readFailed()) return false;
        const std::size_t present = std::min(reader_.available(), kJournalMagicSize);
        if (present == 0) return true;
        auto begins = [&](const char* magic) { return std::memcmp(reader_.data(), magic, present) == 0; };
        const bool bound = begins(kJournalMagic);
        const bool unbound = begins(kUnboundJournalMagic);
        const bool unframed = begins(kUnframedJournalMagic);
        if (!bound && !unbound && !unframed) return !damagedHeaderBeforeARecord();
        const std::size_t headerSize = bound ? kJournalHeaderSize : kJournalMagicSize;
        const bool whole = magicWhole && reader_.ensure(headerSize);
        if (readFailed()) return false;
        if (!whole) {
            // Cut short in its header: nothing was written after it.
            contents_.tornTail = true;
            return false;
        }
        if (bound) {
            journal_ = loadU64(reader_.data() + kJournalIdentityAt);
            if ((*journal_ >> 56) == 0) {
                contents_.damage = "the journal's header is damaged";
                return false;
            }
        }
        reader_.consume(headerSize);
        mode_ = unframed ? Mode::Checked : Mode::Framed;
        return true;
    }

    // A header that is none of the known ones before a length record that holds, as this layout or the
    // previous one binds it: nothing but a header's damage leaves that. Set as damage.
    bool damagedHeaderBeforeARecord() {
        bool previous = reader_.ensure(kJournalMagicSize + kLengthRecordSize);
        if (readFailed()) return true;
        bool holds = previous && lengthRecordHolds(reader_.data() + kJournalMagicSize, placeSeed(std::nullopt, 0));
        if (!holds) {
            bool current = reader_.ensure(kJournalHeaderSize + kLengthRecordSize);
            if (readFailed()) return true;
            holds = current && lengthRecordHolds(reader_.data() + kJournalHeaderSize,
                                                 placeSeed(loadU64(reader_.data() + kJournalIdentityAt), kJournalHeaderSize));
        }
        if (holds) contents_.damage = "the journal's header is damaged";
        return holds;
    }

    // Reads, checks and hands on the record behind the length record at the current position; false
    // to stop. A length record that holds was written as it reads: its record ends where it says, so
    // the file ending before that is a cut, and a record within the file must be whole and hold.
    bool readFramedRecord(const OnEntry& onEntry, const OnTombstone& onTombstone) {
        bool whole = reader_.ensure(kLengthRecordSize);
        if (readFailed()) return false;
        if (!whole) {
            // The file ends inside the length record: cut there when it is the start of one.
            if (reader_.data()[0] == kLengthRecordTag) {
                contents_.tornTail = true;
            } else {
                damaged("Corrupted WAL");
            }
            return false;
        }
        const std::uint32_t seed = placeSeed(journal_, reader_.offset());
        if (!lengthRecordHolds(reader_.data(), seed)) {
            damaged("a length record that fails its checksum");
            return false;
        }
        const std::size_t length = loadU32(reader_.data() + kRecordSizeAt);
        if (length > kMostRecordSize) {
            contents_.damage = "a record length out of range";
            return false;
        }
        bool all = reader_.ensure(kLengthRecordSize + length + kChecksumRecordSize);
        if (readFailed()) return false;
        reader_.consume(kLengthRecordSize);
        if (!all) {
            contents_.tornTail = true;
            if (reader_.available() > 0 && reader_.data()[0] == kEntryRecordTag && keyRead()) {
                contents_.earlyEofAfterEntries = entriesRead_;
            }
            return false;
        }
        const std::uint8_t* p = reader_.data();
        RecordFrame frame = frameAt(p, length, true);
        if (length == 0 || !isRecordTag(p[0]) || frame.kind != RecordFrame::Kind::Known || frame.value != length) {
            contents_.damage = "a record that does not fill its length";
            return false;
        }
        if (!checksumHolds(p, length, seed)) {
            contents_.damage = "checksum mismatch";
            return false;
        }
        bool decoded = p[0] == kEntryRecordTag ? decodeEntry(onEntry) : decodeTombstone(onTombstone);
        if (!decoded) return false;
        reader_.consume(length + kChecksumRecordSize);
        return true;
    }

    // The bytes at the current position hold an entry record's tag, key length and key.
    bool keyRead() const {
        return reader_.available() >= kEntryKeyAt &&
               reader_.available() >= kEntryKeyAt + std::size_t{loadU32(reader_.data() + kEntryKeyLengthAt)};
    }

    bool decideMode() {
        if (!isRecordTag(reader_.data()[0])) {
            mode_ = Mode::Checked;  // damage in either
            return true;
        }
        RecordFrame frame = frameRecord(false);
        if (readFailed()) return false;
        if (frame.kind == RecordFrame::Kind::Known && reader_.available() >= frame.value) {
            std::size_t length = frame.value;
            // A matching checksum, also behind a damaged tag.
            if (reader_.ensure(length + kChecksumRecordSize) &&
                loadU32(reader_.data() + length + kChecksumAt) == crc32c(0, reader_.data(), length)) {
                mode_ = Mode::Checked;
                return true;
            }
            if (reader_.ensure(length + kTagSize) && reader_.data()[length] == kChecksumRecordTag) {
                mode_ = Mode::Checked;
                return true;
            }
        }
        if (!readRest()) return false;
        bool checked = wholeRecordFollows() || closedByChecksumTag() || zerosAfterFirstRecord(frame) ||
                       zeroedChecksumTagAfterFirstRecord(frame);
        mode_ = checked ? Mode::Checked : Mode::Plain;
        return true;
    }

    // What follows the first record looks like its checksum record with the tag zeroed: a zero byte,
    // and the file ends before a checksum record would. Read unchecked, it would be the start of an
    // entry record cut short, and the first record taken as it reads.
    bool zeroedChecksumTagAfterFirstRecord(const RecordFrame& frame) const {
        if (frame.kind != RecordFrame::Kind::Known || frame.value >= reader_.available()) return false;
        return reader_.available() - frame.value <= kChecksumRecordSize && reader_.data()[frame.value] == 0;
    }

    // Zeros where a journal with checksums has the first record's checksum record (as many bytes of
    // it as the file holds): nothing tells whether they wiped it, and maybe the record's own last bytes
    // with it, its lengths then reading shorter. Zero bytes are never a record, so the first record is
    // not taken unchecked; it is reported as damage. (Only a second record with an empty key, which
    // no caller writes, starts with as many zeros.)
    bool zerosAfterFirstRecord(const RecordFrame& frame) const {
        if (frame.kind != RecordFrame::Kind::Known || frame.value >= reader_.available()) return false;
        std::size_t end = std::min(reader_.available(), frame.value + kChecksumRecordSize);
        return allZero(reader_.data() + frame.value, reader_.data() + end);
    }

    // Makes as much of the record at the current position contiguous as its lengths ask for, and
    // what they tell of its size.
    RecordFrame frameRecord(bool bounded) {
        RecordFrame frame{RecordFrame::Kind::NeedMore, kTagSize};
        while ((frame = frameAt(reader_.data(), reader_.available(), bounded)).kind == RecordFrame::Kind::NeedMore &&
               reader_.ensure(frame.value)) {
        }
        if (frame.kind == RecordFrame::Kind::Known) (void)reader_.ensure(frame.value);
        return frame;
    }

    // Zeros from here to the end: no record was started here.
    bool zeroTail() { return readRest() && allZero(reader_.data(), reader_.data() + reader_.available()); }

    void damaged(const char* what) {
        if (readFailed()) return;
        bool zeros = zeroTail();
        if (readFailed()) return;
        if (zeros) {
            contents_.tornTail = true;
        } else {
            contents_.damage = what;
        }
    }

    // The file ends inside the current record or its checksum record.
    void cutShort(std::uint8_t tag) {
        if (readFailed() || !readRest()) return;
        if (!allZero(reader_.data(), reader_.data() + reader_.available())) {
            if (mode_ == Mode::Checked && wholeRecordFollows()) {
                contents_.damage = "a record length runs past the records that follow it";
                return;
            }
            if (mode_ == Mode::Checked && closedByItsChecksum()) {
                contents_.damage = "a record length runs past its checksum";
                return;
            }
            // A record that begins with an empty key (which no caller writes) and goes on with more
            // than zeros reads as zeros written over a record's start, or over the header: nothing but
            // the tag then says where the file's last record ends, and one that runs past it is damage.
            if (mode_ == Mode::Checked && startsWithEmptyKey() && closedByChecksumTag()) {
                contents_.damage = "a record length runs past its checksum";
                return;
            }
            if (const char* invalid = invalidPart(reader_.data(), reader_.available())) {
                contents_.damage = invalid;
                return;
            }
        }
        contents_.tornTail = true;
        if (tag == kEntryRecordTag && keyRead()) contents_.earlyEofAfterEntries = entriesRead_;
    }

    // Reads, checks and hands on the record at the current position; false to stop.
    bool readRecord(const OnEntry& onEntry, const OnTombstone& onTombstone) {
        std::uint8_t tag = reader_.data()[0];
        if (!isRecordTag(tag)) {
            damaged("Corrupted WAL");
            return false;
        }
        bool checked = mode_ == Mode::Checked;
        RecordFrame frame = frameRecord(checked);
        if (readFailed()) return false;
        if (frame.kind == RecordFrame::Kind::TooLong) {
            damaged("a record length out of range");
            return false;
        }
        if (frame.kind != RecordFrame::Kind::Known || reader_.available() < frame.value) {
            cutShort(tag);
            return false;
        }
        std::size_t length = frame.value;
        if (checked && !checkChecksum(tag, length)) return false;
        bool decoded = tag == kEntryRecordTag ? decodeEntry(onEntry) : decodeTombstone(onTombstone);
        if (!decoded) return false;
        reader_.consume(length + (checked ? kChecksumRecordSize : 0));
        return true;
    }

    // The checksum record after the `length` bytes of the current record.
    bool checkChecksum(std::uint8_t tag, std::size_t length) {
        bool tagPresent = reader_.ensure(length + kTagSize);
        if (readFailed()) return false;
        if (tagPresent && reader_.data()[length] != kChecksumRecordTag) {
            damaged("a record without its checksum");
            return false;
        }
        bool whole = tagPresent && reader_.ensure(length + kChecksumRecordSize);
        if (readFailed()) return false;
        if (!whole) {
            // The record and its checksum are written as one piece: a crash came between them.
            cutShort(tag);
            return false;
        }
        if (!checksumHolds(reader_.data(), length)) {
            damaged("checksum mismatch");
            return false;
        }
        return true;
    }

    bool decodeEntry(const OnEntry& onEntry) {
        const std::uint8_t* p = reader_.data();
        std::size_t keyLength = loadU32(p + kEntryKeyLengthAt);
        std::size_t valueLengthAt = kEntryKeyAt + keyLength;
        std::size_t valueLength = loadU32(p + valueLengthAt);
        const std::uint8_t* block = p + valueLengthAt + kLengthSize + valueLength;
        std::string_view key(reinterpret_cast<const char*>(p + kEntryKeyAt), keyLength);
        std::string_view value(reinterpret_cast<const char*>(p + valueLengthAt + kLengthSize), valueLength);
        StoreEntry entry;
        entry.meta = decodeEntryMeta(block);
        const char* invalid = nullptr;
        if (entry.meta.kind > 2 || !allZero(block + kEntryMetaReservedAt, block + kEntryMetaSize)) {
            invalid = "Corrupted WAL";
        } else if (!sequenceInRange(entry.meta.version())) {
            invalid = "sequence number out of range";
        } else if (!isValidUtf8(key) || !isValidUtf8(value)) {
            invalid = "stream did not contain valid UTF-8";
        }
        if (invalid) {
            damaged(invalid);
            return false;
        }
        entry.key = std::string(key);
        entry.value = std::string(value);
        ++entriesRead_;
        onEntry(std::move(entry));
        return true;
    }

    bool decodeTombstone(const OnTombstone& onTombstone) {
        const std::uint8_t* p = reader_.data();
        PrefixTombstone tombstone;
        tombstone.seq = loadU64(p + kTombstoneSeqAt);
        std::size_t prefixLengthAt = kTombstoneMatchLengthAt;
        if (p[kTombstonePresentAt] == 1) {
            std::size_t matchLength = loadU32(p + kTombstoneMatchLengthAt);
            tombstone.valueMatch = std::string(reinterpret_cast<const char*>(p + kTombstoneMatchAt), matchLength);
            prefixLengthAt = kTombstoneMatchAt + matchLength;
        }
        tombstone.prefix = std::string(reinterpret_cast<const char*>(p + prefixLengthAt + kLengthSize), loadU32(p + prefixLengthAt));
        const char* invalid = nullptr;
        if (!sequenceInRange(tombstone.seq)) {
            invalid = "sequence number out of range";
        } else if (!isValidUtf8(tombstone.prefix) || (tombstone.valueMatch && !isValidUtf8(*tombstone.valueMatch))) {
            invalid = "stream did not contain valid UTF-8";
        }
        if (invalid) {
            damaged(invalid);
            return false;
        }
        onTombstone(std::move(tombstone));
        return true;
    }

    WalReader reader_;
    WalContents& contents_;
    Mode mode_ = Mode::Unknown;
    // The identity the header gives a journal of this layout, which its records' checksums bind.
    std::optional<std::uint64_t> journal_;
    std::size_t entriesRead_ = 0;
};

void parseWal(int fd, WalContents& contents, const WalParser::OnEntry& onEntry, const WalParser::OnTombstone& onTombstone) {
    WalParser(fd, contents).run(onEntry, onTombstone);
}

}  // namespace

WalContents readWal(const std::string& path, Env& env) {
    WalContents contents;
    files::OsError error;
    auto file = env.openFile(path, O_RDONLY, 0, &error);
    if (!file) {
        if (error.code == ENOENT) {
            contents.missing = true;
        } else if (error.code == files::kNotOwnFile) {
            // Never read through: what stands there is not the journal this store wrote.
            contents.damage = error.text();
        } else {
            contents.readFailure = error;
        }
        return contents;
    }
    parseWal(
        file->fd(), contents, [&](StoreEntry&& entry) { contents.entries.push_back(std::move(entry)); },
        [&](PrefixTombstone&& t) { contents.tombstones.push_back(std::move(t)); });
    return contents;
}

std::uint64_t walMaxVersion(const std::string& path, Env& env) {
    auto file = env.openFile(path, O_RDONLY, 0, nullptr);
    if (!file) return 0;
    return walMaxVersion(file->fd());
}

std::uint64_t walMaxVersion(int fd) {
    WalContents ignored;
    std::uint64_t largest = 0;
    parseWal(
        fd, ignored, [&](StoreEntry&& entry) { largest = std::max(largest, entry.meta.version()); },
        [&](PrefixTombstone&& t) { largest = std::max(largest, t.seq & ~kDeletedBit); });
    return largest;
}

}  // namespace qel::kestrin
