// The store's journal reader. The first byte chooses what the rest is:
//  - even: a journal file as it is; the reader must end, and what it yields must be what a writer can
//    have written (valid text, a known kind, a sequence number in range);
//  - odd: records for the journal writer, then one change of the written file (a flipped bit, a cut, a
//    run of zeros, or a length record or whole record copied over another record's place, from the same
//    journal or from an older one of the same records). The reader reports damage, or yields exactly
//    what was written; only a cut, or zeros from a record's start to the end, may leave a prefix of it,
//    and neither is ever damage. A copy is always damage. Whatever the reader yields before damage is a
//    prefix of what was written.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "Wal.h"

namespace {

using qel::kestrin::EntryMeta;
using qel::kestrin::PrefixTombstone;
using qel::kestrin::StoreEntry;
using qel::kestrin::WalContents;

// Reads the input's bytes one field at a time; zeros once it is used up.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    // Text of up to `most` bytes, ASCII control characters included: always valid UTF-8.
    std::string text(std::size_t most) {
        std::string out(byte() % (most + 1), '\0');
        for (char& c : out) c = static_cast<char>(byte() & 0x7F);
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// One record for the writer, as the reader must give it back.
struct WrittenRecord {
    std::size_t size = 0;  // with its length and checksum records
    std::optional<StoreEntry> entry;
    std::optional<PrefixTombstone> tombstone;
};

constexpr std::size_t kMostRecords = 6;
constexpr std::size_t kMostText = 40;

std::vector<WrittenRecord> recordsFrom(InputBytes& in) {
    std::vector<WrittenRecord> records(1 + in.byte() % kMostRecords);
    std::uint64_t seq = 1 + in.u32();
    for (WrittenRecord& r : records) {
        ++seq;
        switch (in.byte() % 4) {
            case 0:
            case 1: {
                EntryMeta meta;
                meta.seq = seq;
                meta.modifiedUs = std::uint64_t{in.u32()} << 20;
                StoreEntry e{in.text(kMostText), in.text(kMostText), meta};
                if (in.byte() % 2) {
                    e.meta = EntryMeta{};
                    e.meta.seq = seq | qel::kestrin::kDeletedBit;
                    e.value.clear();
                }
                r.size = qel::kestrin::encodeEntryRecord(e.key, e.value, e.meta).size() + qel::kestrin::kRecordFramingSize;
                r.entry = std::move(e);
                break;
            }
            default: {
                PrefixTombstone t{in.text(kMostText), std::nullopt, seq};
                if (in.byte() % 2) t.valueMatch = in.text(kMostText);
                r.size = qel::kestrin::encodePrefixTombstoneRecord(t.valueMatch, t.prefix, t.seq).size() +
                         qel::kestrin::kRecordFramingSize;
                r.tombstone = std::move(t);
            }
        }
    }
    return records;
}

// The file the fuzzer reads and writes: a file of its own in a temporary folder, reached by its path as
// the store reaches its journals (the store opens no link, so a /proc/self/fd path would not do). The
// journal writer creates its file anew (exclusively), so the file is opened by its path each time.
class JournalFile {
public:
    JournalFile() {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-fuzz-journal-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        path_ = folder + "/journal.wal";
    }
    const std::string& path() const { return path_; }
    void replace(const std::string& bytes) {
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) std::abort();
        bool whole = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        if (!whole) std::abort();
    }
    // Clears the name for a writer that creates its file.
    void remove() {
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT) std::abort();
    }
    std::string bytes() const {
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) std::abort();
        std::string out(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
        bool whole = ::pread(fd, out.data(), out.size(), 0) == static_cast<ssize_t>(out.size());
        ::close(fd);
        if (!whole) std::abort();
        return out;
    }

private:
    std::string path_;
};

JournalFile& journalFile() {
    static JournalFile file;
    return file;
}

std::string written(const std::vector<WrittenRecord>& records) {
    JournalFile& file = journalFile();
    file.remove();
    {
        auto writer = qel::kestrin::WalWriter::open(qel::kestrin::defaultEnv(), file.path(), nullptr);
        if (!writer) std::abort();
        for (const WrittenRecord& r : records) {
            auto failure = r.entry ? writer->appendEntry(r.entry->key, r.entry->value, r.entry->meta)
                                   : writer->appendPrefixTombstone(r.tombstone->valueMatch, r.tombstone->prefix, r.tombstone->seq);
            if (failure || writer->flush()) std::abort();
        }
    }
    return file.bytes();
}

// How many of the records `contents` holds, when it holds exactly the first of them in order.
std::optional<std::size_t> prefixHeld(const WalContents& contents, const std::vector<WrittenRecord>& records) {
    std::size_t entries = 0, tombstones = 0, count = 0;
    for (const WrittenRecord& r : records) {
        if (entries == contents.entries.size() && tombstones == contents.tombstones.size()) break;
        if (r.entry) {
            if (entries >= contents.entries.size() || contents.entries[entries] != *r.entry) return std::nullopt;
            ++entries;
        } else {
            if (tombstones >= contents.tombstones.size() || contents.tombstones[tombstones] != *r.tombstone) {
                return std::nullopt;
            }
            ++tombstones;
        }
        ++count;
    }
    if (entries != contents.entries.size() || tombstones != contents.tombstones.size()) return std::nullopt;
    return count;
}

// Where the records after the first `count` begin in the written file.
std::size_t recordStart(const std::vector<WrittenRecord>& records, std::size_t count) {
    std::size_t at = qel::kestrin::kJournalHeaderSize;
    for (std::size_t i = 0; i < count; ++i) at += records[i].size;
    return at;
}

bool zerosFrom(const std::string& bytes, std::size_t at) {
    return at <= bytes.size() && bytes.find_first_not_of('\0', at) == std::string::npos;
}

// Whether `changed` is `original` up to the file's start or a record's start, and zeros from there to the end.
bool zerosFromARecordToTheEnd(const std::string& original, const std::string& changed, const std::vector<WrittenRecord>& records) {
    auto zerosFromThere = [&](std::size_t at) { return changed.compare(0, at, original, 0, at) == 0 && zerosFrom(changed, at); };
    if (zerosFromThere(0)) return true;
    for (std::size_t count = 0; count < records.size(); ++count) {
        if (zerosFromThere(recordStart(records, count))) return true;
    }
    return false;
}

// A length record, or a whole record with its length and checksum records, of `from` (the same journal
// or an older one) put over the place of another record of `original`.
std::string copiedOver(InputBytes& in, const std::string& original, const std::string& older,
                       const std::vector<WrittenRecord>& records, std::string& where) {
    const std::size_t target = in.byte() % records.size();
    const std::size_t source = in.byte() % records.size();
    const bool fromOlder = in.byte() % 2 == 1;
    const bool whole = in.byte() % 2 == 1;
    const std::string& from = fromOlder ? older : original;
    const std::size_t length = whole ? records[source].size : qel::kestrin::kLengthRecordSize;
    where = std::string(whole ? "the whole record " : "the length record ") + std::to_string(source) +
            (fromOlder ? " of an older journal" : "") + " over record " + std::to_string(target);
    std::string changed = original;
    changed.replace(recordStart(records, target), whole ? records[target].size : length,
                    from.substr(recordStart(records, source), length));
    return changed;
}

void checkChangedJournal(InputBytes& in) {
    auto records = recordsFrom(in);
    // The same records in an older journal of the store: the same bytes at the same places, but for
    // the journal's identity.
    const std::string older = written(records);
    const std::string original = written(records);
    std::string changed = original;
    std::size_t at = in.u32() % original.size();
    std::string change;
    bool copy = false;
    switch (in.byte() % 4) {
        case 0:
            changed[at] = static_cast<char>(changed[at] ^ (1 << (in.byte() % 8)));
            change = "a flipped bit";
            break;
        case 1:
            changed.resize(at);
            change = "a cut";
            break;
        case 2:
            std::fill(changed.begin() + at, changed.begin() + std::min(changed.size(), at + 1 + in.byte()), '\0');
            change = "a zero run";
            break;
        default:
            changed = copiedOver(in, original, older, records, change);
            at = 0;
            copy = true;
    }
    journalFile().replace(changed);
    WalContents contents = qel::kestrin::readWal(journalFile().path());
    auto held = prefixHeld(contents, records);
    std::string where = change + " at " + std::to_string(at) + " of " + std::to_string(original.size());
    if (!held) qel::fuzz::finding("the reader yielded records that were not written", where);
    if (contents.damage && changed.size() < original.size() && !copy) qel::fuzz::finding("a cut read as damage", where);
    const bool zerosToTheEnd = zerosFromARecordToTheEnd(original, changed, records);
    if (contents.damage && zerosToTheEnd) qel::fuzz::finding("zeros from a record's start to the end read as damage", where);
    if (copy && changed != original && !contents.damage) qel::fuzz::finding("framing copied from elsewhere read without a word", where);
    if (contents.damage || *held == records.size()) return;
    std::size_t end = recordStart(records, *held);
    bool cutThere = changed.size() < original.size() && changed.size() < end + records[*held].size;
    if (!cutThere && !zerosToTheEnd) {
        qel::fuzz::finding("records were dropped without a word", where + ": " + std::to_string(*held) + " of " +
                                                                     std::to_string(records.size()) + " read");
    }
}

void checkRawJournal(const std::uint8_t* data, std::size_t size) {
    journalFile().replace(std::string(reinterpret_cast<const char*>(data), size));
    WalContents contents = qel::kestrin::readWal(journalFile().path());
    for (const StoreEntry& e : contents.entries) {
        if (e.meta.kind > 2 || e.meta.version() == 0 || e.meta.version() >= qel::kestrin::kMaxSequence ||
            !qel::kestrin::isValidUtf8(e.key) || !qel::kestrin::isValidUtf8(e.value)) {
            qel::fuzz::finding("the reader yielded an entry no writer writes", e.key);
        }
    }
    (void)qel::kestrin::walMaxVersion(journalFile().path());
}

// Seeds, when QEL_FUZZ_SEEDS names a folder: a few inputs for the writer, and the journals it makes of
// them as raw journals; then the program ends.
void writeJournalSeeds() {
    const char* to = std::getenv("QEL_FUZZ_SEEDS");
    if (to == nullptr || *to == '\0') return;
    std::filesystem::create_directories(to);
    using namespace std::literals;
    const std::vector<std::string_view> inputs = {
        "\x01\x01\x00\x00\x10\x00\x00\x05/a/b\x01v"sv,
        "\x03\x03\x00\x10\x00\x00\x02\x06/x/y/z\x00\x01\x08/x/trash"sv,
        "\x05\x05\x01\x00\x00\x00\x01\x03\x03/r1\x00\x02\x04/d/e\x04/z/q\x01\x02/a\x01\x00\x07/Users/"sv,
    };
    int n = 0;
    for (std::string_view input : inputs) {
        std::ofstream(std::filesystem::path(to) / ("writer-" + std::to_string(n))) << input;
        InputBytes in(reinterpret_cast<const std::uint8_t*>(input.data()) + 1, input.size() - 1);
        std::ofstream(std::filesystem::path(to) / ("raw-" + std::to_string(n++))) << std::string(1, '\0') << written(recordsFrom(in));
    }
    std::exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    writeJournalSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        checkRawJournal(data + 1, size - 1);
    } else {
        InputBytes in(data + 1, size - 1);
        checkChangedJournal(in);
    }
    return 0;
}
