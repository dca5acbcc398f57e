#pragma once
// The folded form that names, folder names and query texts share: compatibility decomposition
// without combining marks (the two kana sound marks stay), lowercase, and runs of separators
// (white space, "-", ".", "_") as one space. Positions handed back to callers count UTF-16 code
// units of the displayed text's NFC form; pure ASCII texts skip folding and count bytes.
//
// Character properties and lowercase come from the Unicode 16.0 tables the store engine's tokenizer
// reads (kestrin/UnicodeData.h); normalization from the system ICU.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Text.h"

namespace qel::varnel {

using CodePoints = std::vector<char32_t>;

// The word separators of names, folder names and queries: White_Space, "-", "." and "_". Folding
// writes a run of them as one space, and the search's tests on raw bytes skip them alike; the
// search's pruning holds only while both agree, so every test asks this one rule.
bool isSeparator(char32_t c);
// isSeparator of every byte value; no byte of a multi-byte UTF-8 character is a separator.
extern const std::array<bool, 256> kSeparatorBytes;
inline bool isSeparatorByte(char c) { return kSeparatorBytes[static_cast<unsigned char>(c)]; }
bool isAlphanumeric(char32_t c);
bool isMark(char32_t c);
bool isWhiteSpace(char32_t c);
bool isAsciiText(std::string_view text);

// The full lowercase mapping of one character (ASCII rule below U+00C0, no final-sigma rule).
void appendLowercase(char32_t c, CodePoints& out);

CodePoints decodeUtf8(std::string_view text);
std::string encodeUtf8(const CodePoints& chars);
using ::qel::text::appendUtf8;

// A name with non-ASCII characters, decomposed and stripped of marks but not lowercased, with the
// NFC UTF-16 position of the source character of each folded character.
struct FoldedText {
    std::string text;
    std::vector<std::uint16_t> offsets;  // one per character of `text`
    std::uint16_t total = 0;             // NFC length in UTF-16 units, held at 65535
};

struct MatchText {
    CodePoints chars;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> wordStarts;
    std::uint32_t stemLen = 0;
    std::uint32_t total = 0;
};

enum class LiteralKind : std::uint8_t { ExactName = 0, NamePrefix = 1, WordStart = 2, NameSubstring = 3 };

struct LiteralMatch {
    LiteralKind kind;
    std::uint32_t from;
    std::uint32_t to;
    friend bool operator==(const LiteralMatch&, const LiteralMatch&) = default;
};

// The query form of a text: lowercase, marks gone, separator runs as single spaces, trimmed.
CodePoints decodeQueryChars(std::string_view text);

FoldedText foldText(std::string_view text);

// `folded` must be given exactly when the text is not pure ASCII.
MatchText normalizeQuery(std::string_view text, const FoldedText* folded);
// The same into `out`, reusing its storage (the search folds many names per query).
void normalizeQueryInto(std::string_view text, const FoldedText* folded, MatchText& out);

// `needle` must not be empty.
std::optional<LiteralMatch> foldName(const CodePoints& needle, const MatchText& text);

// The 64-bit character mask of already lowercased characters: a-z bits 0-25, 0-9 bits 26-35,
// others 36 + (code point mod 28); slashes, white space, "-", "." and "_" add nothing.
std::uint64_t charMaskOf(const CodePoints& lowered);
// The mask of a name as stored: ASCII names lowercased by the ASCII rule, others through their
// folded text and the full lowercase mapping.
std::uint64_t nameCharMask(std::string_view name, const FoldedText* folded);

// Which pairs of adjacent bytes an ASCII text holds, ASCII letters lowered, pairs with a separator
// left out: one of 64 bits per pair. A needle without separators
// occurs in the text only when the text holds every bit of the needle's pairs.
std::uint64_t asciiPairMask(std::string_view text);

}  // namespace qel::varnel
