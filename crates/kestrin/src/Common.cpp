#include "Common.h"

#include <cstring>

namespace qel::kestrin {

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

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t validSequence(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + need > s.size()) return 0;
    unsigned char b1 = byte(i + 1);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t k = 2; k < need; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return need;
}

// Length of the maximal prefix of an ill-formed sequence, replaced by one U+FFFD.
std::size_t invalidPrefix(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t k = 1;
    while (k < need && i + k < s.size()) {
        unsigned char b = byte(i + k);
        if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
        ++k;
    }
    return k;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t n = validSequence(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t n = validSequence(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += invalidPrefix(bytes, i);
        }
    }
    return out;
}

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
            return error_.code != 0 ? "I/O error" : "FST error";
        case Kind::Io:
            return "io error: " + error_.text();
        case Kind::Os:
        case Kind::Wal:
        case Kind::EntryTooLarge:
        case Kind::Flush:
            return error_.text();
    }
    return error_.text();
}

}  // namespace qel::kestrin
