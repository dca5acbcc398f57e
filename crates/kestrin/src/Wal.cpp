#include "Wal.h"

#include "Crc32c.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    if (available < 1) return more(1);
    if (p[0] == kEntryRecordTag) {
        if (available < 5) return more(5);
        std::size_t key = loadU32(p + 1);
        if (available < 9 + key) return more(9 + key);
        std::size_t value = loadU32(p + 5 + key);
        return 9 + key + value + kEntryMetaSize;
    }
    if (available < 10) return more(10);
    std::size_t at = 10;
    if (p[9] == 1) {
        if (available < 14) return more(14);
        at = 14 + loadU32(p + 10);
    }
    if (available < at + 4) return more(at + 4);
    return at + 4 + loadU32(p + at);
}

// A whole record with a matching checksum record at `p`.
bool checksummedRecordAt(const std::uint8_t* p, std::size_t available) {
    if (available < 1 || (p[0] != kEntryRecordTag && p[0] != kPrefixTombstoneRecordTag)) return false;
    std::size_t need = 0;
    auto size = recordSize(p, available, need);
    if (!size || *size > available || available - *size < kChecksumRecordSize) return false;
    return p[*size] == kChecksumRecordTag && loadU32(p + *size + 1) == crc32c(0, p, *size);
}

// Reads records one by one and hands them to the two callbacks; the contents' flags say how it ended.
template <class OnEntry, class OnTombstone>
void parseWal(int fd, WalContents& contents, OnEntry onEntry, OnTombstone onTombstone) {
    WalReader reader(fd);
    std::size_t entriesRead = 0;
    // Whether the journal carries checksum records, told by its first record.
    enum class Mode { Unknown, Plain, Checked } mode = Mode::Unknown;
    auto readFailed = [&] {
        if (!reader.failure) return false;
        contents.readFailure = reader.failure;
        return true;
    };
    // A record that fails its checks: damage when a whole checksummed record follows it, else the
    // torn tail of an unfinished write.
    // Whether a whole checksummed record starts anywhere after the start of the current record.
    auto wholeRecordFollows = [&] {
        reader.readRest();
        const std::uint8_t* p = reader.data();
        for (std::size_t at = 1; at < reader.available(); ++at) {
            if (checksummedRecordAt(p + at, reader.available() - at)) return true;
        }
        return false;
    };
    auto damagedOrTorn = [&](const char* what) {
        bool follows = wholeRecordFollows();
        if (readFailed()) return;
        if (follows) {
            contents.damage = what;
        } else {
            contents.tornTail = true;
        }
    };
    auto restIsZero = [&](std::size_t from) {
        reader.readRest();
        const std::uint8_t* p = reader.data();
        return std::all_of(p + from, p + reader.available(), [](std::uint8_t byte) { return byte == 0; });
    };

    while (true) {
        if (!reader.ensure(1)) {
            readFailed();
            return;
        }
        std::uint8_t tag = reader.data()[0];
        if (tag != kEntryRecordTag && tag != kPrefixTombstoneRecordTag) {
            if (mode == Mode::Checked) return damagedOrTorn("Corrupted WAL");
            contents.damage = "Corrupted WAL";
            return;
        }
        std::size_t need = 1;
        std::optional<std::size_t> size;
        while (!(size = recordSize(reader.data(), reader.available(), need)) && reader.ensure(need)) {
        }
        if (!size || !reader.ensure(*size)) {
            if (readFailed()) return;
            bool keyRead = tag == kEntryRecordTag && reader.available() >= 5 &&
                           reader.available() >= 5 + std::size_t{loadU32(reader.data() + 1)};
            // Also without checksums so far: a damaged first checksum record can read as the start of
            // a record whose length runs past the end.
            damagedOrTorn("a record is cut short");
            if (contents.tornTail && keyRead) contents.earlyEofAfterEntries = entriesRead;
            return;
        }
        std::size_t length = *size;
        bool follows = reader.ensure(length + 1);
        if (readFailed()) return;
        bool hasChecksum = follows && reader.data()[length] == kChecksumRecordTag;
        auto checksumMatches = [&] {
            return reader.ensure(length + kChecksumRecordSize) &&
                   loadU32(reader.data() + length + 1) == crc32c(0, reader.data(), length);
        };
        if (mode == Mode::Unknown) {
            // The first record tells whether the journal has checksums. When it shows none, a whole
            // checksummed record further on means that it, or its checksum record, was damaged.
            if (hasChecksum && checksumMatches()) {
                mode = Mode::Checked;
            } else {
                if (readFailed()) return;
                if (wholeRecordFollows()) {
                    contents.damage = hasChecksum ? "checksum mismatch" : "a record without its checksum";
                    return;
                }
                if (hasChecksum) {
                    contents.tornTail = true;
                    return;
                }
                mode = Mode::Plain;
            }
        }
        bool checked = false;
        if (mode == Mode::Checked) {
            if (!hasChecksum) {
                // The record and its checksum are written as one piece: a crash came between them.
                if (!follows) {
                    contents.tornTail = true;
                    return;
                }
                return damagedOrTorn("a record without its checksum");
            }
            if (!checksumMatches()) {
                if (readFailed()) return;
                return damagedOrTorn("checksum mismatch");
            }
            checked = true;
        }

        const std::uint8_t* p = reader.data();
        if (tag == kEntryRecordTag) {
            std::size_t keyLength = loadU32(p + 1);
            std::size_t valueLength = loadU32(p + 5 + keyLength);
            const std::uint8_t* block = p + 9 + keyLength + valueLength;
            std::string_view key(reinterpret_cast<const char*>(p + 5), keyLength);
            std::string_view value(reinterpret_cast<const char*>(p + 9 + keyLength), valueLength);
            bool zeroRecord = key.empty() && value.empty() &&
                              std::all_of(block, block + kEntryMetaSize, [](std::uint8_t byte) { return byte == 0; });
            if (!checked && zeroRecord && restIsZero(length)) {
                // Zeros up to the end: space the file system gave the file before the data came.
                contents.tornTail = true;
                return;
            }
            StoreEntry entry;
            entry.meta = decodeEntryMeta(block);
            if (entry.meta.kind > 2 || !std::all_of(block + 27, block + kEntryMetaSize, [](std::uint8_t byte) { return byte == 0; })) {
                contents.damage = "Corrupted WAL";
                return;
            }
            if (entry.meta.version() == 0 || entry.meta.version() >= kMaxSequence) {
                contents.damage = "sequence number out of range";
                return;
            }
            if (!isValidUtf8(key) || !isValidUtf8(value)) {
                contents.damage = "stream did not contain valid UTF-8";
                return;
            }
            entry.key = std::string(key);
            entry.value = std::string(value);
            ++entriesRead;
            onEntry(std::move(entry));
        } else {
            PrefixTombstone tombstone;
            tombstone.seq = loadU64(p + 1);
            std::size_t at = 10;
            if (p[9] == 1) {
                std::size_t matchLength = loadU32(p + 10);
                tombstone.valueMatch = std::string(reinterpret_cast<const char*>(p + 14), matchLength);
                at = 14 + matchLength;
            }
            tombstone.prefix = std::string(reinterpret_cast<const char*>(p + at + 4), loadU32(p + at));
            if (tombstone.seq == 0 || tombstone.seq >= kMaxSequence) {
                contents.damage = "sequence number out of range";
                return;
            }
            if (!isValidUtf8(tombstone.prefix) || (tombstone.valueMatch && !isValidUtf8(*tombstone.valueMatch))) {
                contents.damage = "stream did not contain valid UTF-8";
                return;
            }
            onTombstone(std::move(tombstone));
        }
        reader.consume(length + (checked ? kChecksumRecordSize : 0));
    }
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
