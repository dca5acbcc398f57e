#pragma once
// The records a store keeps and the errors it answers with.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/files/Files.h"

namespace qel::kestrin {

class Env;

// Bit 63 of a sequence number marks a deletion.
inline constexpr std::uint64_t kDeletedBit = std::uint64_t{1} << 63;
inline constexpr std::size_t kEntryMetaSize = 40;
// Readers decompress a record into a buffer of this size; a larger entry encoding cannot be read back.
inline constexpr std::size_t kMaxEntryEncoding = 8192;

struct EntryMeta {
    std::uint64_t seq = 0;
    std::uint8_t kind = 0;
    std::uint64_t modifiedUs = 0;
    std::uint64_t auxTimeUs = 0;
    std::uint8_t auxByte = 0;
    std::uint8_t auxLevel = 0;

    bool deleted() const { return (seq & kDeletedBit) != 0; }
    // The sequence number without the deletion mark: the version order of a key.
    std::uint64_t version() const { return seq & ~kDeletedBit; }
    friend bool operator==(const EntryMeta&, const EntryMeta&) = default;
};

struct StoreEntry {
    std::string key;
    std::string value;
    EntryMeta meta;
    friend bool operator==(const StoreEntry&, const StoreEntry&) = default;
};

struct StoreOptions {
    std::uint64_t mergeFanIn = 8;
    std::uint64_t memtableEntryLimit = 100000;
    std::uint64_t prefixTombstoneLimit = 2500;
    // Files, clock and fail points; nullptr means the real ones (Env::posix()).
    std::shared_ptr<Env> env;
};

struct PrefixTombstone {
    std::string prefix;
    std::optional<std::string> valueMatch;
    std::uint64_t seq = 0;
    friend bool operator==(const PrefixTombstone&, const PrefixTombstone&) = default;
};

class KestrinError {
public:
    enum class Kind {
        ReadLockPoisoned,
        WriteLockPoisoned,
        LockfileBusy,
        Os,
        TermMap,
        Io,
        Wal,
        // An entry whose record would exceed the size a reader can take back.
        EntryTooLarge,
        // A background flush that failed, reported to the one who waits for it.
        Flush,
        // Input the store refuses (text that is not UTF-8, a kind above 2, a prefix too long).
        InvalidInput,
        // A file of the store is damaged or was replaced; the text names it.
        Corruption,
        // The journals an open found cannot all be replayed: one cannot be read or made durable (the
        // text names it), or a step of their replay failed. The store answers nothing until an open
        // replays them; its owner may set it aside and build it again.
        Recovery,
    };

    static KestrinError readLockPoisoned() { return KestrinError(Kind::ReadLockPoisoned, {}); }
    static KestrinError writeLockPoisoned() { return KestrinError(Kind::WriteLockPoisoned, {}); }
    static KestrinError lockfileBusy(files::OsError error) { return KestrinError(Kind::LockfileBusy, std::move(error)); }
    static KestrinError os(files::OsError error) { return KestrinError(Kind::Os, std::move(error)); }
    static KestrinError termMap(bool ioFailure) { return KestrinError(Kind::TermMap, files::OsError{ioFailure ? 5 : 0, {}}); }
    // A token map that cannot be opened, naming its file.
    static KestrinError termMapIn(const std::string& path) { return KestrinError(Kind::TermMap, files::OsError{0, path}); }
    static KestrinError io(files::OsError error) { return KestrinError(Kind::Io, std::move(error)); }
    static KestrinError recovery(files::OsError error) { return KestrinError(Kind::Recovery, std::move(error)); }
    static KestrinError wal(files::OsError error) { return KestrinError(Kind::Wal, std::move(error)); }
    static KestrinError walWriterMissing() { return KestrinError(Kind::Wal, files::OsError::custom(0, "WAL writer missing")); }
    static KestrinError entryTooLarge(std::size_t size);
    static KestrinError flush(std::string text) { return KestrinError(Kind::Flush, files::OsError::custom(0, std::move(text))); }
    static KestrinError invalidInput(std::string text) {
        return KestrinError(Kind::InvalidInput, files::OsError::custom(22, std::move(text)));
    }
    static KestrinError corruption(const std::string& path, const std::string& what) {
        return KestrinError(Kind::Corruption, files::OsError::custom(74, "damaged store file " + path + ": " + what));
    }

    Kind kind() const { return kind_; }
    // The operating-system error carried, when there is one.
    const files::OsError& osError() const { return error_; }
    std::string text() const;

private:
    KestrinError(Kind kind, files::OsError error) : kind_(kind), error_(std::move(error)) {}
    Kind kind_;
    files::OsError error_;
};

// Success or a KestrinError.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(KestrinError error) : error_(std::move(error)) {}  // NOLINT: implicit, like a result
    static Status ok() { return Status(); }
    bool isOk() const { return !error_.has_value(); }
    explicit operator bool() const { return isOk(); }
    const KestrinError& error() const { return *error_; }

private:
    std::optional<KestrinError> error_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}             // NOLINT
    Result(KestrinError error) : value_(std::move(error)) {}  // NOLINT
    bool isOk() const { return value_.index() == 0; }
    explicit operator bool() const { return isOk(); }
    T& value() { return std::get<0>(value_); }
    const T& value() const { return std::get<0>(value_); }
    const KestrinError& error() const { return std::get<1>(value_); }

private:
    std::variant<T, KestrinError> value_;
};

}  // namespace qel::kestrin
