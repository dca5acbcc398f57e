#pragma once
// Unicode text on ICU. Every function takes and returns UTF-8; lengths say what they count.

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::text {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs).
bool isValidUtf8(std::string_view utf8);

// A byte that continues a UTF-8 sequence (10xxxxxx): never the start of a character.
constexpr bool isUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The text with every ill-formed sequence (each maximal ill-formed subpart) replaced by U+FFFD.
std::string withReplacements(std::string_view utf8);

// Unicode scalar values (code points) in well-formed UTF-8.
std::size_t scalarCount(std::string_view utf8);

// The first `count` scalars, unchanged when the text has fewer; no marker is added.
std::string clipScalars(std::string_view utf8, std::size_t count);

// User-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view utf8);

// UTF-16 code units the text would take.
std::size_t utf16Length(std::string_view utf8);

// Canonical composition (NFC).
std::string nfc(std::string_view utf8);

// Canonical equivalence: equal NFC forms. Byte-equal texts answer without normalizing.
bool canonicallyEqual(std::string_view a, std::string_view b);

// Full Unicode case mapping (may change the length: "ß" upper-cases to "SS"); root locale.
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);

// UTF-8 <-> UTF-16 for callers that talk to ICU or count UTF-16 positions. Invalid input becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

// Appends one scalar as UTF-8; a value that is no Unicode scalar (a surrogate, above U+10FFFF) appends nothing.
void appendUtf8(std::string& out, char32_t scalar);
// Appends UTF-16 text as UTF-8, an unpaired surrogate as U+FFFD.
void appendUtf8(std::string& out, std::u16string_view utf16);

// A Unicode normalization form of UTF-16 text; the text comes back unchanged if ICU cannot normalize it.
enum class NormalForm { nfc, nfd, nfkc, nfkd };
std::u16string normalizedUtf16(std::u16string_view utf16, NormalForm form);

}  // namespace qel::text
