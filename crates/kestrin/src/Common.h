#pragma once
// The store's records and its error type, shared by every part of the engine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/files/Files.h"

namespace qel::kestrin {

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
};

// The 40-byte little-endian form of EntryMeta.
void encodeEntryMeta(const EntryMeta& meta, std::uint8_t* out);
// Reads a 40-byte block; aux_level above 3 reads as 3.
EntryMeta decodeEntryMeta(const std::uint8_t* in);

// The entry encoding: key length, key, value length, value, EntryMeta (a journal record's body).
std::size_t entryEncodingSize(std::size_t keySize, std::size_t valueSize);
void appendEntryEncoding(std::string& out, std::string_view key, std::string_view value, const EntryMeta& meta);

// Text from bytes that may not be UTF-8: every invalid sequence becomes U+FFFD.
std::string utf8Lossy(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);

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
    };

    static KestrinError readLockPoisoned() { return KestrinError(Kind::ReadLockPoisoned, {}); }
    static KestrinError writeLockPoisoned() { return KestrinError(Kind::WriteLockPoisoned, {}); }
    static KestrinError lockfileBusy(files::OsError error) { return KestrinError(Kind::LockfileBusy, std::move(error)); }
    static KestrinError os(files::OsError error) { return KestrinError(Kind::Os, std::move(error)); }
    static KestrinError termMap(bool ioFailure) { return KestrinError(Kind::TermMap, files::OsError{ioFailure ? 5 : 0, {}}); }
    static KestrinError io(files::OsError error) { return KestrinError(Kind::Io, std::move(error)); }
    static KestrinError wal(files::OsError error) { return KestrinError(Kind::Wal, std::move(error)); }
    static KestrinError walWriterMissing() { return KestrinError(Kind::Wal, files::OsError::custom(0, "WAL writer missing")); }
    static KestrinError entryTooLarge(std::size_t size);
    static KestrinError flush(std::string text) { return KestrinError(Kind::Flush, files::OsError::custom(0, std::move(text))); }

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

// Little-endian fixed-width fields.
inline void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void storeU32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}
inline void storeU64(std::uint8_t* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}
inline std::uint32_t loadU32(const std::uint8_t* in) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | in[i];
    return v;
}
inline std::uint64_t loadU64(const std::uint8_t* in) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
    return v;
}

// Byte-wise order of keys: the common length first, then the shorter first (memcmp semantics).
inline int compareKeys(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace qel::kestrin
