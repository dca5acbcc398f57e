#include "Wal.h"

#include "Crc32c.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

void appendChecksumRecord(std::string& out, std::size_t recordStart) {
    std::uint32_t crc = crc32c(0, reinterpret_cast<const std::uint8_t*>(out.data()) + recordStart, out.size() - recordStart);
    out.push_back(static_cast<char>(kChecksumRecordTag));
    putU32(out, crc);
}

void appendJournalEntry(std::string& out, std::string_view key, std::string_view value, const EntryMeta& meta) {
    std::size_t start = out.size();
    out.push_back(static_cast<char>(kEntryRecordTag));
    appendEntryEncoding(out, key, value, meta);
    appendChecksumRecord(out, start);
}

WalWriter::WalWriter(Env& env, std::string path, files::FileHandle file, std::uint64_t size)
    : env_(&env), path_(std::move(path)), file_(std::move(file)), fileSize_(size) {
    buffer_.reserve(kWalBufferSize);
    identity_ = env_->identityOf(file_.fd());
}

WalWriter::~WalWriter() {
    if (file_.valid()) (void)flush();
}

std::optional<WalWriter> WalWriter::open(Env& env, const std::string& path, files::OsError* error) {
    auto file = env.openFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666, error);
    if (!file) return std::nullopt;
    struct stat info {};
    std::uint64_t size = ::fstat(file->fd(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return WalWriter(env, path, std::move(*file), size);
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
    if (buffer_.size() + record.size() <= kWalBufferSize) {
        buffer_.append(record);
        return std::nullopt;
    }
    if (auto failure = flush()) return failure;
    if (record.size() >= kWalBufferSize) return writeOut(record);
    buffer_.append(record);
    return std::nullopt;
}

files::Status WalWriter::appendEntry(std::string_view key, std::string_view value, const EntryMeta& meta) {
    thread_local std::string record;
    record.clear();
    appendJournalEntry(record, key, value, meta);
    return appendRecord(record);
}

files::Status WalWriter::appendPrefixTombstone(const std::optional<std::string>& valueMatch, std::string_view prefix,
                                               std::uint64_t seq) {
    std::string record = encodePrefixTombstoneRecord(valueMatch, prefix, seq);
    appendChecksumRecord(record, 0);
    return appendRecord(record);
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

// The size of the record at `p` (tag included, checksum record not), as far as the `available` bytes
// tell; otherwise nothing, with `need` set to the bytes it takes to tell more.
std::optional<std::size_t> recordSize(const std::uint8_t* p, std::size_t available, std::size_t& need) {
    auto more = [&](std::size_t n) {
        need = n;
        return std::optional<std::size_t>();
    };
    if (available < kTagSize) return more(kTagSize);
    if (p[0] == kEntryRecordTag) {
        if (available < kEntryKeyAt) return more(kEntryKeyAt);
        std::size_t key = loadU32(p + kEntryKeyLengthAt);
        std::size_t valueLengthAt = kEntryKeyAt + key;
        if (available < valueLengthAt + kLengthSize) return more(valueLengthAt + kLengthSize);
        std::size_t value = loadU32(p + valueLengthAt);
        return valueLengthAt + kLengthSize + value + kEntryMetaSize;
    }
    if (available < kTombstoneMatchLengthAt) return more(kTombstoneMatchLengthAt);
    std::size_t prefixLengthAt = kTombstoneMatchLengthAt;
    if (p[kTombstonePresentAt] == 1) {
        if (available < kTombstoneMatchAt) return more(kTombstoneMatchAt);
        prefixLengthAt = kTombstoneMatchAt + loadU32(p + kTombstoneMatchLengthAt);
    }
    if (available < prefixLengthAt + kLengthSize) return more(prefixLengthAt + kLengthSize);
    return prefixLengthAt + kLengthSize + loadU32(p + prefixLengthAt);
}

// Whether the checksum record at `p + length` holds the CRC-32C of the `length` bytes at `p`.
bool checksumHolds(const std::uint8_t* p, std::size_t length) {
    return p[length] == kChecksumRecordTag && loadU32(p + length + kChecksumAt) == crc32c(0, p, length);
}

// A whole record with a matching checksum record at `p`.
bool checksummedRecordAt(const std::uint8_t* p, std::size_t available) {
    if (available < kTagSize || (p[0] != kEntryRecordTag && p[0] != kPrefixTombstoneRecordTag)) return false;
    std::size_t need = 0;
    auto size = recordSize(p, available, need);
    if (!size || *size > available || available - *size < kChecksumRecordSize) return false;
    return checksumHolds(p, *size);
}

bool allZero(const std::uint8_t* from, const std::uint8_t* to) {
    return std::all_of(from, to, [](std::uint8_t byte) { return byte == 0; });
}

// Reads a journal record by record and hands the records to the two callbacks; the contents' flags
// say how it ended. The first record tells whether the journal carries checksum records.
class WalParser {
public:
    using OnEntry = std::function<void(StoreEntry&&)>;
    using OnTombstone = std::function<void(PrefixTombstone&&)>;

    WalParser(int fd, WalContents& contents) : reader_(fd), contents_(contents) {}

    void run(const OnEntry& onEntry, const OnTombstone& onTombstone) {
        while (true) {
            if (!reader_.ensure(kTagSize)) {
                readFailed();
                return;
            }
            std::uint8_t tag = reader_.data()[0];
            if (tag != kEntryRecordTag && tag != kPrefixTombstoneRecordTag) {
                if (mode_ == Mode::Checked) return damagedOrTorn("Corrupted WAL");
                contents_.damage = "Corrupted WAL";
                return;
            }
            auto length = frameRecord(tag);
            if (!length) return;
            auto checked = checkRecord(*length);
            if (!checked) return;
            bool decoded = tag == kEntryRecordTag ? decodeEntry(*length, *checked, onEntry) : decodeTombstone(onTombstone);
            if (!decoded) return;
            reader_.consume(*length + (*checked ? kChecksumRecordSize : 0));
        }
    }

private:
    enum class Mode { Unknown, Plain, Checked };

    bool readFailed() {
        if (!reader_.failure) return false;
        contents_.readFailure = reader_.failure;
        return true;
    }

    // Whether a whole checksummed record starts anywhere after the start of the current record.
    bool wholeRecordFollows() {
        reader_.readRest();
        const std::uint8_t* p = reader_.data();
        for (std::size_t at = 1; at < reader_.available(); ++at) {
            if (checksummedRecordAt(p + at, reader_.available() - at)) return true;
        }
        return false;
    }

    // A record that fails its checks: damage when a whole checksummed record follows it, else the
    // torn tail of an unfinished write.
    void damagedOrTorn(const char* what) {
        bool follows = wholeRecordFollows();
        if (readFailed()) return;
        if (follows) {
            contents_.damage = what;
        } else {
            contents_.tornTail = true;
        }
    }

    bool restIsZero(std::size_t from) {
        reader_.readRest();
        return allZero(reader_.data() + from, reader_.data() + reader_.available());
    }

    // Makes the whole record at the current position contiguous; its length, or nothing when the file
    // ends or fails inside it.
    std::optional<std::size_t> frameRecord(std::uint8_t tag) {
        std::size_t need = kTagSize;
        std::optional<std::size_t> size;
        while (!(size = recordSize(reader_.data(), reader_.available(), need)) && reader_.ensure(need)) {
        }
        if (size && reader_.ensure(*size)) return size;
        if (readFailed()) return std::nullopt;
        bool keyRead = tag == kEntryRecordTag && reader_.available() >= kEntryKeyAt &&
                       reader_.available() >= kEntryKeyAt + std::size_t{loadU32(reader_.data() + kEntryKeyLengthAt)};
        // Also without checksums so far: a damaged first checksum record can read as the start of a
        // record whose length runs past the end.
        damagedOrTorn("a record is cut short");
        if (contents_.tornTail && keyRead) contents_.earlyEofAfterEntries = entriesRead_;
        return std::nullopt;
    }

    // Checks the checksum record after the `length` bytes of the current record, as the journal's
    // mode asks; whether it was checked (and is to be skipped), or nothing to stop.
    std::optional<bool> checkRecord(std::size_t length) {
        bool follows = reader_.ensure(length + kTagSize);
        if (readFailed()) return std::nullopt;
        bool hasChecksum = follows && reader_.data()[length] == kChecksumRecordTag;
        auto checksumMatches = [&] {
            return reader_.ensure(length + kChecksumRecordSize) && checksumHolds(reader_.data(), length);
        };
        if (mode_ == Mode::Unknown) {
            // When the first record shows no checksum, a whole checksummed record further on means that
            // it, or its checksum record, was damaged.
            if (hasChecksum && checksumMatches()) {
                mode_ = Mode::Checked;
            } else {
                if (readFailed()) return std::nullopt;
                if (wholeRecordFollows()) {
                    contents_.damage = hasChecksum ? "checksum mismatch" : "a record without its checksum";
                    return std::nullopt;
                }
                if (hasChecksum) {
                    contents_.tornTail = true;
                    return std::nullopt;
                }
                mode_ = Mode::Plain;
            }
        }
        if (mode_ != Mode::Checked) return false;
        if (!hasChecksum) {
            // The record and its checksum are written as one piece: a crash came between them.
            if (!follows) {
                contents_.tornTail = true;
            } else {
                damagedOrTorn("a record without its checksum");
            }
            return std::nullopt;
        }
        if (!checksumMatches()) {
            if (!readFailed()) damagedOrTorn("checksum mismatch");
            return std::nullopt;
        }
        return true;
    }

    bool decodeEntry(std::size_t length, bool checked, const OnEntry& onEntry) {
        const std::uint8_t* p = reader_.data();
        std::size_t keyLength = loadU32(p + kEntryKeyLengthAt);
        std::size_t valueLengthAt = kEntryKeyAt + keyLength;
        std::size_t valueLength = loadU32(p + valueLengthAt);
        std::size_t metaAt = valueLengthAt + kLengthSize + valueLength;
        bool zeroRecord = keyLength == 0 && valueLength == 0 && allZero(p + metaAt, p + metaAt + kEntryMetaSize);
        if (!checked && zeroRecord && restIsZero(length)) {
            // Zeros up to the end: space the file system gave the file before the data came.
            contents_.tornTail = true;
            return false;
        }
        p = reader_.data();  // reading the rest may have moved the buffer
        const std::uint8_t* block = p + metaAt;
        std::string_view key(reinterpret_cast<const char*>(p + kEntryKeyAt), keyLength);
        std::string_view value(reinterpret_cast<const char*>(p + valueLengthAt + kLengthSize), valueLength);
        StoreEntry entry;
        entry.meta = decodeEntryMeta(block);
        if (entry.meta.kind > 2 || !allZero(block + kEntryMetaReservedAt, block + kEntryMetaSize)) {
            contents_.damage = "Corrupted WAL";
            return false;
        }
        if (entry.meta.version() == 0 || entry.meta.version() >= kMaxSequence) {
            contents_.damage = "sequence number out of range";
            return false;
        }
        if (!isValidUtf8(key) || !isValidUtf8(value)) {
            contents_.damage = "stream did not contain valid UTF-8";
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
        if (tombstone.seq == 0 || tombstone.seq >= kMaxSequence) {
            contents_.damage = "sequence number out of range";
            return false;
        }
        if (!isValidUtf8(tombstone.prefix) || (tombstone.valueMatch && !isValidUtf8(*tombstone.valueMatch))) {
            contents_.damage = "stream did not contain valid UTF-8";
            return false;
        }
        onTombstone(std::move(tombstone));
        return true;
    }

    WalReader reader_;
    WalContents& contents_;
    Mode mode_ = Mode::Unknown;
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
    WalContents ignored;
    std::uint64_t largest = 0;
    parseWal(
        file->fd(), ignored, [&](StoreEntry&& entry) { largest = std::max(largest, entry.meta.version()); },
        [&](PrefixTombstone&& t) { largest = std::max(largest, t.seq & ~kDeletedBit); });
    return largest;
}

}  // namespace qel::kestrin
