/*
 * Converts between UTF-8 and Unicode scalars, classifies scalars by general category, and cuts
 * text into user-perceived characters with ICU. Both conversions pass through UTF-16, so surrogate
 * pairs are joined and split here by hand. Grapheme splitting borrows a break iterator from a
 * shared pool, points it at a local copy of the text and detaches it again before giving it back.
 * Clipping builds on that splitting.
 */
#include "platform/text/Characters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <new>

#include "platform/text/Text.h"
#include "platform/text/internal/CharacterBreaks.h"

namespace qel::text {

namespace internal {

// Running out of memory throws, while other ICU failures return null, which graphemes() answers by
// splitting scalar by scalar.
std::unique_ptr<icu::BreakIterator> makeCharacterBreaks() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status)) it.reset();
    return it;
}

CharacterBreaks characterBreaks() {
    using Pool = concurrency::ReusePool<icu::BreakIterator, 16>;
    // Never destroyed: a thread still at work as the process ends finds it whole.
    static Pool* const pool = new Pool();
    return pool->take(makeCharacterBreaks);
}

}  // namespace internal

namespace {

std::int8_t category(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)); }

}  // namespace

std::u32string toScalars(std::string_view utf8) {
    const std::u16string units = toUtf16(utf8);
    std::u32string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // The bound on i + 1 comes before the reads of the next unit. For D83D DE00 the sum is
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            // The low half is already used; without this step it would be added again as a scalar
            // of its own.
            ++i;
        } else {
            out.push_back(u);
        }
    }
    return out;
}

std::string fromScalars(std::u32string_view scalars) {
    std::u16string units;
    units.reserve(scalars.size());
    for (char32_t c : scalars) {
        // This must precede the split below: a surrogate is not a scalar, and a value above
        // 0x10FFFF would not fit a surrogate pair.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: the upper bits 0x3D give D83D, the lower ten 0x200
            // give DE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return fromUtf16(units);
}

bool isControl(char32_t scalar) { return category(scalar) == U_CONTROL_CHAR; }
bool isFormat(char32_t scalar) { return category(scalar) == U_FORMAT_CHAR; }
bool isLineOrParagraphSeparator(char32_t scalar) {
    const auto c = category(scalar);
    return c == U_LINE_SEPARATOR || c == U_PARAGRAPH_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t scalar) {
    // Tab through carriage return and U+0085 have the control category, so the category test below
    // would miss them.
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) return true;
    const auto c = category(scalar);
    return c == U_SPACE_SEPARATOR || c == U_LINE_SEPARATOR || c == U_PARAGRAPH_SEPARATOR;
}

std::string trimmingWhitespaceAndNewlines(std::string_view utf8) {
    const std::u32string s = toScalars(utf8);
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isWhitespaceOrNewline(s[begin])) ++begin;
    while (end > begin && isWhitespaceOrNewline(s[end - 1])) --end;
    // When everything is white space, begin has reached end and the result is empty.
    return fromScalars(std::u32string_view(s).substr(begin, end - begin));
}

std::vector<std::string> graphemes(std::string_view utf8) {
    std::vector<std::string> out;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(withReplacements(utf8)));
    // Declared before the guard below and so destroyed after it: the iterator is detached from our
    // text while this handle still holds it.
    const internal::CharacterBreaks breaks = internal::characterBreaks();
    icu::BreakIterator* it = breaks.get();
    if (it == nullptr) {
        // Without break rules every scalar stands alone.
        for (const char32_t c : toScalars(utf8)) out.push_back(fromScalars(std::u32string_view(&c, 1)));
        return out;
    }
    it->setText(text);
    // However this ends, the shared iterator is left on a text that outlives it, so it keeps no
    // reference to ours.
    struct LeaveOnNoText {
        icu::BreakIterator* it;
        ~LeaveOnNoText() {
            static const icu::UnicodeString kNoText;
            it->setText(kNoText);
        }
    } leave{it};
    // Boundaries are offsets in UTF-16 units. "e" followed by U+0301 has boundaries 0 and 2 and
    // gives one piece. For empty text next() is DONE at once, so the list stays empty.
    std::int32_t start = it->first();
    for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        std::string piece;
        // The temporary substring aliases the text without copying, which is fine because it is
        // converted within this statement.
        text.tempSubStringBetween(start, end).toUTF8String(piece);
        out.push_back(std::move(piece));
    }
    return out;
}

std::string clipGraphemes(std::string_view utf8, std::size_t count) {
    // The whole text is split even for a small count, so the cost follows the length of the text.
    // A count of 0 gives an empty string.
    const std::vector<std::string> all = graphemes(utf8);
    if (all.size() <= count) return withReplacements(utf8);
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += all[i];
    return out;
}

}  // namespace qel::text
