/*
 * Brings names and queries to one comparable form and finds a query text inside a name. foldText
 * does the Unicode work for a non-ASCII name and records where each folded character came from;
 * normalizeQueryInto then adds lowercase, single spaces, word starts and the stem length. foldName
 * compares that result with a needle, which must already be in the form decodeQueryChars gives,
 * and turns a hit back into positions. The mask functions sum up a text in 64 bits, so a name can
 * be ruled out without a comparison.
 */
#include "Fold.h"

#include "kestrin/UnicodeData.h"
#include "platform/text/Text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace qel::varnel {

namespace {

void appendUtf16(std::u16string& out, char32_t c) {
    if (c > 0xFFFF) {
        out.push_back(static_cast<char16_t>(U16_LEAD(c)));
        out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

CodePoints fromUtf16(const std::u16string& text) {
    CodePoints out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

bool isKeptMark(char32_t c) { return c == 0x3099 || c == 0x309A; }

// Compatibility decomposition of one character without the marks folding removes.
void appendDecomposed(char32_t c, CodePoints& out) {
    if (c < 0x80) {
        out.push_back(c);
        return;
    }
    std::u16string one;
    appendUtf16(one, c);
    for (char32_t d : fromUtf16(::qel::text::normalizedUtf16(one, ::qel::text::NormalForm::nfkd))) {
        if (isMark(d) && !isKeptMark(d)) continue;
        out.push_back(d);
    }
}

bool isLowercaseChar(char32_t c) { return kestrin::unicode::isLowercase(c); }

bool isUppercaseChar(char32_t c) { return kestrin::unicode::isUppercase(c); }

}  // namespace

bool isWhiteSpace(char32_t c) { return kestrin::unicode::isWhiteSpace(c); }

bool isSeparator(char32_t c) { return c == '-' || c == '.' || c == '_' || isWhiteSpace(c); }

// The loop ends at 0x80 because U+0085 and U+00A0 are white space as characters, while the bytes
// 0x85 and 0xA0 occur in UTF-8 only inside longer characters; those entries stay false.
const std::array<bool, 256> kSeparatorBytes = [] {
    std::array<bool, 256> table{};
    for (char32_t c = 0; c < 0x80; ++c) table[c] = isSeparator(c);
    return table;
}();

bool isAlphanumeric(char32_t c) { return kestrin::unicode::isAlphabetic(c) || kestrin::unicode::isNumber(c); }

bool isMark(char32_t c) { return kestrin::unicode::isMark(c); }

bool isAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void appendLowercase(char32_t c, CodePoints& out) {
    if (c < 0xC0) {
        out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return;
    }
    char32_t lowered[3];
    std::size_t n = kestrin::unicode::lowercase(c, lowered);
    out.insert(out.end(), lowered, lowered + n);
}

CodePoints decodeUtf8(std::string_view text) {
    CodePoints out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::string encodeUtf8(const CodePoints& chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) appendUtf8(out, c);
    return out;
}

// Decomposition comes first because it can bring out separators and capitals: U+2026 turns into
// three dots, which then count as one run.
CodePoints decodeQueryChars(std::string_view text) {
    CodePoints out;
    out.reserve(text.size());
    CodePoints decomposed;
    CodePoints lowered;
    bool pendingSpace = false;
    for (char32_t c : decodeUtf8(text)) {
        decomposed.clear();
        appendDecomposed(c, decomposed);
        for (char32_t d : decomposed) {
            lowered.clear();
            appendLowercase(d, lowered);
            for (char32_t l : lowered) {
                if (isSeparator(l)) {
                    // A space is only noted here and written before the next kept character, so
                    // runs collapse and both ends are trimmed: "--Foo._Bar-" gives "foo bar".
                    if (!out.empty()) pendingSpace = true;
                    continue;
                }
                if (pendingSpace) {
                    out.push_back(U' ');
                    pendingSpace = false;
                }
                out.push_back(l);
            }
        }
    }
    return out;
}

// NFC comes first, so a letter typed as base plus mark counts as one position. Each folded
// character gets the start of its source: U+FB01 followed by x folds to f, i, x with offsets 0, 0,
// 1 and total 2.
FoldedText foldText(std::string_view text) {
    std::u16string utf16;
    for (char32_t c : decodeUtf8(text)) appendUtf16(utf16, c);
    FoldedText folded;
    std::uint32_t counter = 0;
    CodePoints decomposed;
    for (char32_t g : fromUtf16(::qel::text::normalizedUtf16(utf16, ::qel::text::NormalForm::nfc))) {
        decomposed.clear();
        appendDecomposed(g, decomposed);
        for (char32_t d : decomposed) {
            appendUtf8(folded.text, d);
            folded.offsets.push_back(static_cast<std::uint16_t>(counter));
        }
        // Characters above U+FFFF take two UTF-16 units. Holding the count at 65535 keeps the
        // narrowing casts from wrapping to small positions in a very long name.
        counter = std::min<std::uint32_t>(counter + (g > 0xFFFF ? 2 : 1), 65535);
    }
    folded.total = static_cast<std::uint16_t>(counter);
    return folded;
}

MatchText normalizeQuery(std::string_view text, const FoldedText* folded) {
    MatchText m;
    normalizeQueryInto(text, folded, m);
    return m;
}

// Makes one pass over the source characters, holding a separator run back until a character
// follows it. Output vectors and thread-local buffers are cleared, not freed. With a folded form
// given, the text argument is not read.
void normalizeQueryInto(std::string_view text, const FoldedText* folded, MatchText& m) {
    m.chars.clear();
    m.offsets.clear();
    m.wordStarts.clear();
    thread_local CodePoints source;
    thread_local std::vector<std::uint32_t> sourceOffsets;
    source.clear();
    sourceOffsets.clear();
    if (folded != nullptr) {
        source = decodeUtf8(folded->text);
        sourceOffsets.assign(folded->offsets.begin(), folded->offsets.end());
        sourceOffsets.resize(source.size(), folded->total);
        m.total = folded->total;
    } else {
        source.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            source.push_back(static_cast<unsigned char>(text[i]));
            sourceOffsets.push_back(static_cast<std::uint32_t>(i));
        }
        m.total = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
    }
    m.chars.reserve(source.size());
    m.offsets.reserve(source.size());
    bool pending = false;
    bool pendingDot = false;
    std::uint32_t pendingOffset = 0;
    std::optional<char32_t> previous;
    std::optional<std::uint32_t> stem;
    thread_local CodePoints lowered;
    for (std::size_t i = 0; i < source.size(); ++i) {
        char32_t c = source[i];
        std::uint32_t offset = sourceOffsets[i];
        if (isSeparator(c)) {
            if (!m.chars.empty()) {
                if (!pending) pendingOffset = offset;
                pending = true;
                if (c == '.') pendingDot = true;
            }
            previous = c;
            continue;
        }
        if (pending) {
            // Overwritten at each run that holds a dot, so the last one wins: "report.final.pdf"
            // becomes "report final pdf" with stemLen 12. In ".bashrc" and "report." no dot stands
            // between characters, so the stem is the whole text.
            if (pendingDot) stem = static_cast<std::uint32_t>(m.chars.size());
            m.chars.push_back(U' ');
            m.offsets.push_back(pendingOffset);
            pending = false;
            pendingDot = false;
        }
        if (isAlphanumeric(c) || isMark(c)) {
            // Case is read from the source characters, before lowering: "fooBar" has word starts 0
            // and 3. Separators and punctuation also open a word after them, but a digit after a
            // letter does not.
            bool start = !previous || !(isAlphanumeric(*previous) || isMark(*previous)) ||
                         (isLowercaseChar(*previous) && isUppercaseChar(c));
            if (start) m.wordStarts.push_back(static_cast<std::uint32_t>(m.chars.size()));
        }
        lowered.clear();
        appendLowercase(c, lowered);
        for (char32_t l : lowered) {
            m.chars.push_back(l);
            m.offsets.push_back(offset);
        }
        previous = c;
    }
    m.stemLen = stem.value_or(static_cast<std::uint32_t>(m.chars.size()));
}

namespace {

bool occursAt(const CodePoints& hay, std::size_t at, const CodePoints& needle) {
    if (at + needle.size() > hay.size()) return false;
    return std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<std::ptrdiff_t>(at));
}

// Turns the hit [s, e), which must not be empty, into positions. The end is the first later offset
// greater than the last matched one, or else the total, so a source character is taken whole: with
// offsets 0, 0, 1 for f, i, x a hit on f alone covers 0 to 1.
LiteralMatch rangeOf(LiteralKind kind, const MatchText& m, std::size_t s, std::size_t e) {
    std::uint32_t from = m.offsets[s];
    std::uint32_t last = m.offsets[e - 1];
    std::uint32_t to = m.total;
    for (std::size_t i = e; i < m.offsets.size(); ++i) {
        if (m.offsets[i] > last) {
            to = m.offsets[i];
            break;
        }
    }
    return {kind, from, to};
}

}  // namespace

// Tests run from the strongest kind to the weakest and the first hit decides. For
// "report.final.pdf" the needle "report final" is exact through the stem, "report" is a prefix,
// "final" starts a word, and "port" is a substring with range 2 to 6.
std::optional<LiteralMatch> foldName(const CodePoints& needle, const MatchText& m) {
    const std::size_t q = needle.size();
    if (q == 0) return std::nullopt;
    if (m.chars == needle || (m.stemLen == q && occursAt(m.chars, 0, needle))) {
        return rangeOf(LiteralKind::ExactName, m, 0, q);
    }
    if (occursAt(m.chars, 0, needle)) return rangeOf(LiteralKind::NamePrefix, m, 0, q);
    for (std::uint32_t s : m.wordStarts) {
        if (occursAt(m.chars, s, needle)) return rangeOf(LiteralKind::WordStart, m, s, s + q);
    }
    if (m.chars.size() >= q) {
        auto it = std::search(m.chars.begin(), m.chars.end(), needle.begin(), needle.end());
        if (it != m.chars.end()) {
            auto s = static_cast<std::size_t>(it - m.chars.begin());
            return rangeOf(LiteralKind::NameSubstring, m, s, s + q);
        }
    }
    return std::nullopt;
}

// Distinct characters can share a bit in the last group, so a missing bit proves a character
// absent while a set one there proves nothing. U+00DF is 223, and 223 mod 28 is 27, which sets bit
// 63, the highest possible.
std::uint64_t charMaskOf(const CodePoints& lowered) {
    std::uint64_t mask = 0;
    for (char32_t c : lowered) {
        if (c == '/' || isSeparator(c)) continue;
        if (c >= 'a' && c <= 'z') {
            mask |= std::uint64_t{1} << (c - 'a');
        } else if (c >= '0' && c <= '9') {
            mask |= std::uint64_t{1} << (26 + (c - '0'));
        } else {
            mask |= std::uint64_t{1} << (36 + c % 28);
        }
    }
    return mask;
}

std::uint64_t asciiPairMask(std::string_view text) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned>(c + 32) : static_cast<unsigned>(c); };
    std::uint64_t mask = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (isSeparatorByte(text[i - 1]) || isSeparatorByte(text[i])) continue;
        auto a = static_cast<unsigned char>(text[i - 1]);
        auto b = static_cast<unsigned char>(text[i]);
        // The shift leaves the top 6 of 32 bits, a number from 0 to 63. Pairs may collide, which
        // can only let a text through, not exclude it wrongly. A one-byte needle has no pair, so
        // its mask of 0 excludes nothing.
        mask |= std::uint64_t{1} << (((lower(a) * 0x9E3779B1u) ^ (lower(b) * 0x85EBCA77u)) >> 26);
    }
    return mask;
}

std::uint64_t nameCharMask(std::string_view name, const FoldedText* folded) {
    CodePoints lowered;
    if (folded == nullptr) {
        lowered.reserve(name.size());
        for (char c : name) lowered.push_back(c >= 'A' && c <= 'Z' ? static_cast<char32_t>(c + 32) : static_cast<unsigned char>(c));
    } else {
        for (char32_t c : decodeUtf8(folded->text)) appendLowercase(c, lowered);
    }
    return charMaskOf(lowered);
}

}  // namespace qel::varnel
