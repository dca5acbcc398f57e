#pragma once
// The journal: a 16-byte header (the layout's version and the journal's own identity), then entry
// records (tag 0) and prefix-tombstone records (tag 1), little-endian. Each record stands between a
// length record (tag 3: its size, and the CRC-32C of those five bytes) and a checksum record (tag 2:
// the CRC-32C of the record's bytes, its tag included). Both CRCs begin with the record's place: the
// journal's identity and the file offset of its length record. The two record layouts stay as they were.
//
// The length record is what tells a cut from damage. A crash can leave a record cut short at any
// byte, but damage cannot move the end of the file: a length record that holds says where its record
// ends, so a record that runs past the end of the file was cut there, and one that does not must be
// whole and hold. Hence, in a journal this writer writes, every cut reads as the end, empty keys
// included, and every damage is reported, one in 2^32 aside.
//
// The place binds each record to where it was written: a length record, or a whole record, copied
// from another offset of the same journal or from another journal (an older one of the same store
// holds records of the same bytes at the same offsets: the tombstones a rotation journals again) fails
// its checksum like any other damage. Two offsets of one journal (far below 4 GiB) differ within 32
// bits, which a CRC-32C always tells apart; two journals' identities, random numbers, one in 2^32 aside.
//
// The one limit: zeros from a record's start (or the file's) to the end of the file read as the end,
// the records before them kept, even where a sync had acknowledged the records they cover. A file system may give a file its length before its data,
// and such zeros are what that leaves; nothing in them tells them from it.
//
// Versions: the header's sixth byte tells the layout, and each is read by its own rule, so the journals
// every earlier layout wrote keep reading exactly. '3' is the previous layout (length records, checksums
// bound to no place: there a record copied from elsewhere reads as valid where it fits), '2' the one
// before it (header "...L2", no length records); journals written before the header existed
// (checksum records from the first byte) and before the checksum record existed (records only) are
// read too, the last without the check. A journal of an earlier layout exists only at the first open
// after an upgrade, which replays it into a Segment and deletes it; nothing writes one again.
// Going back to an earlier version, that version takes this layout's journals for damage and sets them
// aside (as "<name>.damaged"), and no version reads a set-aside journal again: what only they held is
// lost to the store after a downgrade and back, and the index is exact again only through the walk
// its rebuild makes.
//
// In the journals without length records a cut is told from damage by what follows the record: a
// record cut short by the end of the file is a torn tail, a whole record that fails its checks is
// damage, and so is one whose length reads past the records that follow it or past its own checksum
// record; a cut inside a record that begins with an empty key, with the checksum tag five bytes before
// the end, reads as damage, as zeros written over a record's start do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Common.h"
#include "Tombstones.h"

namespace qel::kestrin {

// The records, offsets counted from the tag byte:
//
//   entry record
//   +-----+---------+-----+-----------+-------+---------------------+
//   | 0   | key len | key | value len | value | EntryMeta, 40 bytes |
//   +-----+---------+-----+-----------+-------+---------------------+
//    0     1         5     5+K         9+K     9+K+V
//
//   prefix-tombstone record (the value match only when "present" is 1)
//   +-----+-----+---------+-----------+-------------+------------+--------+
//   | 1   | seq | present | match len | value match | prefix len | prefix |
//   +-----+-----+---------+-----------+-------------+------------+--------+
//    0     1     9         10          14            10 or 14+M   +4
//
//   length record, before each record
//   +-----+-------------+------------------------------+
//   | 3   | record size | CRC-32C of the first 5 bytes |
//   +-----+-------------+------------------------------+
//    0     1             5
//
//   checksum record, after each record of a checksummed journal
//   +-----+----------------------------------------+
//   | 2   | CRC-32C of the record, its tag included |
//   +-----+----------------------------------------+
//    0     1
//
//   header, once at the start of a journal the writer created
//   +----+---+---+---+---+---+----+----+---------------------------------+
//   | B7 | K | W | A | L | 4 | \r | \n | the journal's identity, 8 bytes |
//   +----+---+---+---+---+---+----+----+---------------------------------+
//    0                                   8                                 16
//   Its first byte is two bits or more away from every record tag, so that no single flipped bit
//   makes it one; its version byte is two bits or more away from every earlier one. The identity is
//   a random number whose last byte is never zero, so that zeros over it are damage. The earlier
//   layouts' headers are the first 8 bytes alone, with '3' or '2'.
//
//   A record's place: the CRC-32C of the identity and the length record's file offset (u64), from
//   which both CRCs of the record go on. The previous layout's CRCs start from nothing.
//
// Tags and "present" are one byte, lengths u32 and seq u64, little-endian; the 40 bytes of EntryMeta
// are encodeEntryMeta's (Common.h).
inline constexpr std::size_t kWalBufferSize = 8192;
inline constexpr std::size_t kJournalMagicSize = 8;
inline constexpr std::size_t kJournalIdentityAt = 8;
inline constexpr std::size_t kJournalHeaderSize = 16;
inline constexpr char kJournalMagic[kJournalMagicSize] = {'\xB7', 'K', 'W', 'A', 'L', '4', '\r', '\n'};
// The previous layout's header: length records, checksums bound to no place.
inline constexpr char kUnboundJournalMagic[kJournalMagicSize] = {'\xB7', 'K', 'W', 'A', 'L', '3', '\r', '\n'};
// The header of the layout before it: records with checksum records, without length records.
inline constexpr char kUnframedJournalMagic[kJournalMagicSize] = {'\xB7', 'K', 'W', 'A', 'L', '2', '\r', '\n'};
inline constexpr std::uint8_t kEntryRecordTag = 0;
inline constexpr std::uint8_t kPrefixTombstoneRecordTag = 1;
inline constexpr std::uint8_t kChecksumRecordTag = 2;
inline constexpr std::uint8_t kLengthRecordTag = 3;
inline constexpr std::size_t kTagSize = 1;
inline constexpr std::size_t kLengthSize = 4;
inline constexpr std::size_t kEntryKeyLengthAt = 1;
inline constexpr std::size_t kEntryKeyAt = 5;
inline constexpr std::size_t kTombstoneSeqAt = 1;
inline constexpr std::size_t kTombstonePresentAt = 9;
inline constexpr std::size_t kTombstoneMatchLengthAt = 10;
inline constexpr std::size_t kTombstoneMatchAt = 14;
inline constexpr std::size_t kChecksumAt = 1;
inline constexpr std::size_t kChecksumRecordSize = 5;
inline constexpr std::size_t kRecordSizeAt = 1;
inline constexpr std::size_t kLengthChecksumAt = 5;
inline constexpr std::size_t kLengthRecordSize = 9;
// What a record costs in the journal beyond its own bytes.
inline constexpr std::size_t kRecordFramingSize = kLengthRecordSize + kChecksumRecordSize;
// EntryMeta's kind byte, after the 8-byte sequence number, and its reserved bytes, which must read zero.
inline constexpr std::size_t kEntryMetaKindAt = 8;
inline constexpr std::size_t kEntryMetaReservedAt = 27;
// Sequence numbers start at the wall clock in microseconds and grow by one per write; a number at or
// above this (about 146,000 years of microseconds) can only come from damage, and taking it would
// bring the counter near the deletion bit.
inline constexpr std::uint64_t kMaxSequence = std::uint64_t{1} << 62;

// The bytes of one record without its checksum record (as journals were written before it existed).
std::string encodeEntryRecord(std::string_view key, std::string_view value, const EntryMeta& meta);
std::string encodePrefixTombstoneRecord(const std::optional<std::string>& valueMatch, std::string_view prefix,
                                        std::uint64_t seq);

// Where bytes appended to a journal go: the journal's identity (none in the previous layout, whose
// checksums bind no place) and the file offset of the first of them.
struct JournalPlace {
    std::optional<std::uint64_t> journal;
    std::uint64_t offset = 0;
    friend bool operator==(const JournalPlace&, const JournalPlace&) = default;
};

// The header of the journal whose identity is `journal`.
std::string journalHeader(std::uint64_t journal);
// Appends the checksum record of the record that runs from `recordStart` to the end of `out`, bound to
// no place: the layout without length records.
void appendChecksumRecord(std::string& out, std::size_t recordStart);
// Appends a record between its length record and its checksum record, both bound to the place the
// length record takes when out's first byte goes to `outAt`: what the journal writer writes.
void appendFramedRecord(std::string& out, const JournalPlace& outAt, std::string_view record);
// Appends an entry record so framed.
void appendJournalEntry(std::string& out, const JournalPlace& outAt, std::string_view key, std::string_view value,
                        const EntryMeta& meta);

// Appends records through an 8192-byte buffer that holds whole records only. The first record that goes
// into an empty file takes the header with it; a journal nothing was written to stays empty. A write that fails
// cuts the file back to its last whole record and keeps the buffered records for the next attempt,
// so a failed append leaves nothing behind it and later records never follow a torn one. When the
// file cannot be cut back, or a sync failed, the writer refuses everything after.
class WalWriter {
public:
    // Creates `path` (mode 0666) for appending, exclusively: a journal is always new, and nothing
    // planted at its name is written through. Anything but a regular file there fails with
    // files::kNotOwnFile. The journal's identity is drawn from env.randomNumber().
    static std::optional<WalWriter> open(Env& env, const std::string& path, files::OsError* error);
    WalWriter(WalWriter&&) noexcept = default;
    WalWriter& operator=(WalWriter&&) noexcept = default;
    // Writes out what is still buffered (failures ignored) and closes the file.
    ~WalWriter();

    files::Status appendEntry(std::string_view key, std::string_view value, const EntryMeta& meta);
    files::Status appendPrefixTombstone(const std::optional<std::string>& valueMatch, std::string_view prefix,
                                        std::uint64_t seq);
    // Where the next record goes: this journal, past the header that the first record takes with it.
    JournalPlace nextRecordAt() const { return {journal_, size() == 0 ? kJournalHeaderSize : size()}; }
    // Appends records framed for `at` as one piece: all of them or, on failure, none. Records framed
    // for another place than nextRecordAt() would read as damage, and are refused whole (EINVAL).
    files::Status appendRecords(const JournalPlace& at, std::string_view records);
    // Takes back everything appended after `mark` (a size() read earlier), when what followed the
    // append failed. A file that cannot be cut back leaves the writer refusing everything.
    void rollbackTo(std::uint64_t mark);
    // Writes the buffer out and makes the file durable, and its name too: until a folder sync after
    // its creation succeeded (nameIsDurable), the sync syncs the folder, or a crash could take the
    // file with the records it made durable.
    files::Status sync();
    void nameIsDurable() { nameDurable_ = true; }
    files::Status flush();
    const std::string& path() const { return path_; }
    // The file this writer appends to, as it was opened.
    const std::optional<FileIdentity>& identity() const { return identity_; }
    // Bytes in the file and in the buffer: where the next record starts.
    std::uint64_t size() const { return fileSize_ + buffer_.size(); }
    // The identity its header gives the journal, which every record's checksums bind.
    std::uint64_t journal() const { return journal_; }

private:
    WalWriter(Env& env, std::string path, files::FileHandle file, std::uint64_t size, std::uint64_t journal);
    // Appends framed records as one piece, the header first into an empty file.
    files::Status appendRecord(std::string_view record);
    files::Status writeOut(std::string_view bytes);

    Env* env_;
    std::string path_;
    files::FileHandle file_;
    std::string buffer_;
    std::uint64_t fileSize_ = 0;
    std::optional<FileIdentity> identity_;
    std::uint64_t journal_ = 0;
    // The records of one append, framed.
    std::string framed_;
    std::optional<files::OsError> broken_;
    bool nameDurable_ = false;
};

// What replaying one journal file gave.
struct WalContents {
    std::vector<StoreEntry> entries;
    std::vector<PrefixTombstone> tombstones;
    bool missing = false;
    // The file ended inside a record (or in zeros from a record boundary on); everything before it is kept.
    bool tornTail = false;
    // A record that is not valid ("Corrupted WAL", a checksum that does not match or is missing, a
    // length record that does not hold or that its record does not fill, a record or length record
    // copied from another place, a damaged header before one,
    // a length past what the writer writes or past records that follow, a tombstone text that is not
    // UTF-8, an EntryMeta kind above 2). Every record before it is kept; nothing after it can be read.
    std::optional<std::string> damage;
    // A read failure of the system; the records before it are kept.
    std::optional<files::OsError> readFailure;
    // Set when the tail was torn inside an entry record's value length, value or EntryMeta.
    std::optional<std::size_t> earlyEofAfterEntries;
};

WalContents readWal(const std::string& path, Env& env = defaultEnv());

// The largest sequence number (without the deletion mark) of the readable records of a journal;
// 0 when it holds none.
std::uint64_t walMaxVersion(const std::string& path, Env& env = defaultEnv());
// The same, of a journal open for reading at its start.
std::uint64_t walMaxVersion(int fd);

}  // namespace qel::kestrin
