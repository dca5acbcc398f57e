#pragma once
// One forward pass over a line's bytes that says which punctuation, token leads and letters occur, so
// the scrubber's rules run a step only when it can match. No allocation, no pattern. A feature is
// never reported absent when a rule could match the line; reporting it present is always safe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qel::DiagnosticsScrubberFastScan {

namespace Flag {
inline constexpr std::uint32_t hasSlash = 0x001;
inline constexpr std::uint32_t hasBackslash = 0x002;
inline constexpr std::uint32_t hasColon = 0x004;
inline constexpr std::uint32_t hasEquals = 0x008;
inline constexpr std::uint32_t hasAt = 0x010;
inline constexpr std::uint32_t hasDot = 0x020;
inline constexpr std::uint32_t hasSchemeSeparator = 0x040;  // "://"
inline constexpr std::uint32_t hasJwtStart = 0x080;         // "eyJ"
inline constexpr std::uint32_t hasIssuerPrefix = 0x100;     // lead of an issued-key prefix
inline constexpr std::uint32_t hasMixedTokenRun = 0x200;    // >= 32 token characters with upper, lower, digit
inline constexpr std::uint32_t hasNonASCII = 0x400;
inline constexpr std::uint32_t hasSecretKeyValue = 0x800;  // ":" or "=" and a secret stem in any case
}  // namespace Flag

// The stems every secret key name holds, lower case ("pwd" for connection strings' password keys).
inline constexpr std::array<std::string_view, 10> kSecretStems = {"key",    "secret", "token", "pass",     "cred",
                                                                  "session", "cookie", "auth",  "database", "pwd"};

// Low 32 bits: flags; high 32 bits: letter mask (bit k for the k-th Latin letter, either case).
struct UTF8Features {
    std::uint64_t bits = 0;
    constexpr std::uint32_t flags() const { return static_cast<std::uint32_t>(bits & 0xFFFFFFFFu); }
    constexpr std::uint32_t letterMask() const { return static_cast<std::uint32_t>(bits >> 32); }
    constexpr bool has(std::uint32_t flag) const { return (flags() & flag) != 0; }
    constexpr bool hasAll(std::uint32_t flagSet) const { return (flags() & flagSet) == flagSet; }
    constexpr bool hasLetters(std::uint32_t mask) const { return (letterMask() & mask) == mask; }
    friend constexpr bool operator==(UTF8Features, UTF8Features) = default;
};

// Vectorised (AVX2, chosen at run time) for lines of 64 bytes or more; byte by byte otherwise.
UTF8Features scanUTF8(std::string_view text);
UTF8Features scanBuffer(const std::uint8_t* bytes, std::size_t count);
// The byte-by-byte pass on any length (the vector pass must agree with it).
UTF8Features scanBufferScalar(const std::uint8_t* bytes, std::size_t count);

// Bytes put into a text: `width` of them, from `at` (an offset in the text that holds them).
struct Inserted {
    std::size_t at = 0;
    std::size_t width = 0;
};

// What scanUTF8 tells of `text`, or more, where `text` is another text whose features are `before`
// with the spans `inserted` put in (in order, none overlapping): the spans' own bytes, what they make
// with the bytes around them, looked for there, and the token runs they may join. Cheaper than a scan
// where the spans are few.
UTF8Features scanWithInserted(std::string_view text, std::span<const Inserted> inserted, UTF8Features before);

// A run of at least 32 token characters (A-Z, a-z, 0-9, "+", "-", "_", "=") holding an upper-case letter,
// a lower-case letter and a digit. Looks at one byte in 16 outside runs.
bool hasMixedTokenRun(const std::uint8_t* bytes, std::size_t count);

// A run of at least 32 characters of the base64 alphabet that holds "/" or "+" and letters of both
// cases (the only runs the base64 token rule can redact).
bool hasBase64Run(const std::uint8_t* bytes, std::size_t count);

// Whether any of the needles (bytes with A-Z already lowered) occurs in the bytes with A-Z lowered.
bool containsAnyStemIgnoringCase(const std::uint8_t* bytes, std::size_t count, const std::string_view* stems,
                                 std::size_t stemCount);

// Letters A-Z / a-z present in the bytes, case-folded into one 26-bit mask.
std::uint32_t asciiLetterMask(std::string_view bytes);

// Exact byte search; an empty needle is always contained.
bool containsASCII(std::string_view text, std::string_view needle);
// Byte search with A-Z lowered on the text's side; `lowerNeedle` must already be lower case.
bool containsCaseInsensitiveASCII(std::string_view text, std::string_view lowerNeedle);

// The text, trimmed of blanks, tabs, CR and LF, starts with "{" and ends with a later "}".
bool mayBeEmbeddedJsonObject(std::string_view text);

// Harmless structure the JSON walk may leave unscrubbed: a log level word under "level", a timestamp
// under "ts", a dotted version under "schemaVersion", a public key under "SUPublicEDKey".
bool isSafeStructuralLeaf(std::string_view key, std::string_view value);

}  // namespace qel::DiagnosticsScrubberFastScan
