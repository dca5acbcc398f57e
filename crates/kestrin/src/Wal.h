#pragma once
// The journal: a plain concatenation of entry records (tag 0) and prefix-tombstone records (tag 1),
// little-endian, without header or checksum.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BufferedWriter.h"
#include "Common.h"
#include "Tombstones.h"

namespace qel::kestrin {

inline constexpr std::size_t kWalBufferSize = 8192;
inline constexpr std::uint8_t kEntryRecordTag = 0;
inline constexpr std::uint8_t kPrefixTombstoneRecordTag = 1;

// The bytes of one record, for tests and size checks.
std::string encodeEntryRecord(std::string_view key, std::string_view value, const EntryMeta& meta);
std::string encodePrefixTombstoneRecord(const std::optional<std::string>& valueMatch, std::string_view prefix,
                                        std::uint64_t seq);

class WalWriter {
public:
    // Opens `path` for appending, creating it with mode 0666.
    static std::optional<WalWriter> open(const std::string& path, files::OsError* error);

    // Each field goes through the 8192-byte buffer on its own.
    files::Status appendEntry(std::string_view key, std::string_view value, const EntryMeta& meta);
    files::Status appendPrefixTombstone(const std::optional<std::string>& valueMatch, std::string_view prefix,
                                        std::uint64_t seq);
    // Writes the buffer out and makes the file durable.
    files::Status sync() { return writer_.sync(); }
    files::Status flush() { return writer_.flush(); }
    const std::string& path() const { return path_; }

private:
    WalWriter(std::string path, BufferedWriter writer) : path_(std::move(path)), writer_(std::move(writer)) {}
    std::string path_;
    BufferedWriter writer_;
};

// What replaying one journal file gave.
struct WalContents {
    std::vector<StoreEntry> entries;
    std::vector<PrefixTombstone> tombstones;
    bool missing = false;
    // The file ended inside a record; everything before it is kept.
    bool tornTail = false;
    // A record that is not valid ("Corrupted WAL", a tombstone text that is not UTF-8, an EntryMeta
    // kind above 2). Every record before it is kept; nothing after it can be read.
    std::optional<std::string> damage;
    // A read failure of the system; the records before it are kept.
    std::optional<files::OsError> readFailure;
    // Set when the tail was torn inside an entry record's value length, value or EntryMeta.
    std::optional<std::size_t> earlyEofAfterEntries;
};

WalContents readWal(const std::string& path);

// The largest sequence number (without the deletion mark) of the readable records of a journal;
// 0 when it holds none.
std::uint64_t walMaxVersion(const std::string& path);

}  // namespace qel::kestrin
