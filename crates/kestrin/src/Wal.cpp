#include "Wal.h"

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
    record.push_back(static_cast<char>(kEntryRecordTag));
    appendEntryEncoding(record, key, value, meta);
    return appendRecord(record);
}

files::Status WalWriter::appendPrefixTombstone(const std::optional<std::string>& valueMatch, std::string_view prefix,
                                               std::uint64_t seq) {
    return appendRecord(encodePrefixTombstoneRecord(valueMatch, prefix, seq));
}

namespace {

// Reads a file through an 8192-byte buffer. A length is checked against what is left of the file
// before anything is allocated for it, so a damaged length reads as the end of the file.
class WalReader {
public:
    explicit WalReader(int fd) : fd_(fd), buffer_(kWalBufferSize) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0) remaining_ = static_cast<std::uint64_t>(info.st_size);
    }

    enum class Outcome { Ok, Eof, Failed };

    Outcome read(void* out, std::size_t size) {
        auto* bytes = static_cast<std::uint8_t*>(out);
        while (size > 0) {
            if (position_ == filled_) {
                Outcome refill = fill();
                if (refill != Outcome::Ok) return refill;
            }
            std::size_t n = std::min(size, filled_ - position_);
            std::memcpy(bytes, buffer_.data() + position_, n);
            position_ += n;
            bytes += n;
            size -= n;
        }
        return Outcome::Ok;
    }

    Outcome readText(std::uint32_t length, std::string& out) {
        if (length > remainingBytes()) return Outcome::Eof;
        out.resize(length);
        return read(out.data(), length);
    }

    // Reads to the end; true when every byte left is zero.
    bool restIsZero() {
        while (true) {
            for (std::size_t i = position_; i < filled_; ++i) {
                if (buffer_[i] != 0) return false;
            }
            position_ = filled_;
            if (fill() != Outcome::Ok) return true;
        }
    }

    // Bytes not yet consumed, as far as the file's size at opening tells.
    std::uint64_t remainingBytes() const { return remaining_ - consumed_ + (filled_ - position_); }

    files::OsError failure;

private:
    Outcome fill() {
        while (true) {
            ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                failure = files::OsError::fromErrno(errno);
                return Outcome::Failed;
            }
            if (n == 0) return Outcome::Eof;
            filled_ = static_cast<std::size_t>(n);
            position_ = 0;
            consumed_ += filled_;
            if (consumed_ > remaining_) remaining_ = consumed_;  // the file grew meanwhile
            return Outcome::Ok;
        }
    }

    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint64_t remaining_ = 0;
};

// Reads records one by one and hands them to the two callbacks; the contents' flags say how it ended.
template <class OnEntry, class OnTombstone>
void parseWal(int fd, WalContents& contents, OnEntry onEntry, OnTombstone onTombstone) {
    WalReader reader(fd);
    std::size_t entriesRead = 0;
    using Outcome = WalReader::Outcome;
    auto stop = [&](Outcome outcome, bool warnEarlyEof) {
        if (outcome == Outcome::Failed) {
            contents.readFailure = reader.failure;
        } else {
            contents.tornTail = true;
            if (warnEarlyEof) contents.earlyEofAfterEntries = entriesRead;
        }
    };
    while (true) {
        std::uint8_t tag;
        Outcome outcome = reader.read(&tag, 1);
        if (outcome == Outcome::Eof) return;
        if (outcome == Outcome::Failed) {
            stop(outcome, false);
            return;
        }
        if (tag == kEntryRecordTag) {
            std::uint8_t length[4];
            StoreEntry entry;
            std::string key, value;
            if ((outcome = reader.read(length, 4)) != Outcome::Ok) return stop(outcome, false);
            if ((outcome = reader.readText(loadU32(length), key)) != Outcome::Ok) return stop(outcome, false);
            if ((outcome = reader.read(length, 4)) != Outcome::Ok) return stop(outcome, true);
            if ((outcome = reader.readText(loadU32(length), value)) != Outcome::Ok) return stop(outcome, true);
            std::uint8_t block[kEntryMetaSize];
            if ((outcome = reader.read(block, kEntryMetaSize)) != Outcome::Ok) return stop(outcome, true);
            entry.meta = decodeEntryMeta(block);
            bool zeroRecord = key.empty() && value.empty() &&
                              std::all_of(block, block + kEntryMetaSize, [](std::uint8_t byte) { return byte == 0; });
            if (zeroRecord && reader.restIsZero()) {
                // Zeros up to the end: space the file system gave the file before the data came.
                contents.tornTail = true;
                return;
            }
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
            entry.key = std::move(key);
            entry.value = std::move(value);
            ++entriesRead;
            onEntry(std::move(entry));
        } else if (tag == kPrefixTombstoneRecordTag) {
            std::uint8_t seq[8], present, length[4];
            PrefixTombstone tombstone;
            if ((outcome = reader.read(seq, 8)) != Outcome::Ok) return stop(outcome, false);
            if ((outcome = reader.read(&present, 1)) != Outcome::Ok) return stop(outcome, false);
            tombstone.seq = loadU64(seq);
            if (present == 1) {
                std::string match;
                if ((outcome = reader.read(length, 4)) != Outcome::Ok) return stop(outcome, false);
                if ((outcome = reader.readText(loadU32(length), match)) != Outcome::Ok) return stop(outcome, false);
                tombstone.valueMatch = std::move(match);
            }
            if ((outcome = reader.read(length, 4)) != Outcome::Ok) return stop(outcome, false);
            if ((outcome = reader.readText(loadU32(length), tombstone.prefix)) != Outcome::Ok) {
                return stop(outcome, false);
            }
            if (tombstone.seq == 0 || tombstone.seq >= kMaxSequence) {
                contents.damage = "sequence number out of range";
                return;
            }
            if (!isValidUtf8(tombstone.prefix) || (tombstone.valueMatch && !isValidUtf8(*tombstone.valueMatch))) {
                contents.damage = "stream did not contain valid UTF-8";
                return;
            }
            onTombstone(std::move(tombstone));
        } else {
            contents.damage = "Corrupted WAL";
            return;
        }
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
