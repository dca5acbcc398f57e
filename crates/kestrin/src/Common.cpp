/*
 * Turns entries into their byte form and back, and errors into text. The entry encoding ends with
 * the fixed metadata block, and entryEncodingSize must agree with what appendEntryEncoding
 * appends.
 */
#include "Common.h"

#include "platform/text/Text.h"

#include <cstring>

namespace qel::kestrin {

// Fields are packed without alignment: seq at 0, kind at 8, modifiedUs at 9, auxTimeUs at 17,
// auxByte at 25, auxLevel at 26. Bytes 27 to 39 stay zero from the memset, so equal metadata gives
// equal blocks.
void encodeEntryMeta(const EntryMeta& meta, std::uint8_t* out) {
    std::memset(out, 0, kEntryMetaSize);
    storeU64(out, meta.seq);
    out[8] = meta.kind;
    storeU64(out + 9, meta.modifiedUs);
    storeU64(out + 17, meta.auxTimeUs);
    out[25] = meta.auxByte;
    out[26] = meta.auxLevel;
}

EntryMeta decodeEntryMeta(const std::uint8_t* in) {
    EntryMeta meta;
    meta.seq = loadU64(in);
    meta.kind = in[8];
    meta.modifiedUs = loadU64(in + 9);
    meta.auxTimeUs = loadU64(in + 17);
    meta.auxByte = in[25];
    meta.auxLevel = in[26] > 3 ? 3 : in[26];
    return meta;
}

std::size_t entryEncodingSize(std::size_t keySize, std::size_t valueSize) {
    // A key of 3 bytes and a value of 5 take 4 + 3 + 4 + 5 + 40 = 56 bytes.
    return 4 + keySize + 4 + valueSize + kEntryMetaSize;
}

void appendEntryEncoding(std::string& out, std::string_view key, std::string_view value, const EntryMeta& meta) {
    putU32(out, static_cast<std::uint32_t>(key.size()));
    out.append(key);
    putU32(out, static_cast<std::uint32_t>(value.size()));
    out.append(value);
    std::uint8_t block[kEntryMetaSize];
    encodeEntryMeta(meta, block);
    out.append(reinterpret_cast<const char*>(block), kEntryMetaSize);
}

bool isValidUtf8(std::string_view bytes) { return text::isValidUtf8(bytes); }

std::string utf8Lossy(std::string_view bytes) { return text::withReplacements(bytes); }

KestrinError KestrinError::entryTooLarge(std::size_t size) {
    return KestrinError(Kind::EntryTooLarge,
                        files::OsError::custom(0, "entry too large: its record takes " + std::to_string(size) +
                                                      " bytes, at most " + std::to_string(kMaxEntryEncoding) +
                                                      " are allowed"));
}

std::string KestrinError::text() const {
    switch (kind_) {
        case Kind::ReadLockPoisoned:
            return "failed to read lock data";
        case Kind::WriteLockPoisoned:
            return "failed to write lock data";
        case Kind::LockfileBusy:
            return "failed to create lockfile, this typically means there is another instance of an index running "
                   "in the same directory";
        case Kind::TermMap:
            // The code alone picks the wording: termMap(true) stores 5 and reads as an I/O error,
            // while termMapIn stores 0 and its path, giving "FST error in" and that path.
            return std::string(error_.code != 0 ? "I/O error" : "FST error") +
                   (error_.message.empty() ? "" : " in " + error_.message);
        case Kind::Io:
        case Kind::Recovery:
            return "io error: " + error_.text();
        case Kind::Os:
        case Kind::Wal:
        case Kind::EntryTooLarge:
        case Kind::Flush:
        case Kind::InvalidInput:
        case Kind::Corruption:
            return error_.text();
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn about a new Kind left out.
    return error_.text();
}

}  // namespace qel::kestrin
