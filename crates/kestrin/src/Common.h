#pragma once
// Encodings and helpers shared by every part of the engine; the records themselves are public.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "kestrin/Env.h"
#include "kestrin/Types.h"
#include "platform/files/Files.h"

namespace qel::kestrin {

// The Env of every store that names none.
inline Env& defaultEnv() { return *Env::posix(); }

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
