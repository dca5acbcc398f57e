/*
 * Finds a phrase in UTF-16 text, either exactly or by comparing folded forms, and turns unit
 * ranges into character offsets. The loose search folds the needle and the text one scalar at a
 * time, searches among the folded units, and uses the starts and ends recorded during folding to
 * map a hit back to the text as given.
 */
#include "platform/text/Search.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "platform/text/Text.h"

namespace qel::text {

namespace {

// NFD, full case folding, NFD again (folding can bring marks, as I with a dot does), marks dropped.
icu::UnicodeString foldScalar(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return icu::UnicodeString(c);
    icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString(c), status);
    decomposed.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString again = nfd->normalize(decomposed, status);
    if (U_FAILURE(status)) return icu::UnicodeString(c);
    icu::UnicodeString out;
    for (int32_t i = 0; i < again.length();) {
        const UChar32 cp = again.char32At(i);
        if (u_charType(cp) != U_NON_SPACING_MARK) out.append(cp);
        i += U16_LENGTH(cp);
    }
    return out;
}

}  // namespace

CharacterRange characterRange(std::u16string_view text, Utf16Range range) {
    // Both ends are clamped first, since substr throws for a start past the end; a reversed range
    // becomes an empty one at its start.
    const std::size_t start = std::min(range.start, text.size());
    const std::size_t end = std::min(std::max(range.end, start), text.size());
    const std::size_t before = graphemeCount(fromUtf16(text.substr(0, start)));
    return {before, before + graphemeCount(fromUtf16(text.substr(start, end - start)))};
}

std::optional<Utf16Range> findLiteral(std::u16string_view text, std::u16string_view needle) {
    if (needle.empty()) return std::nullopt;
    const std::size_t at = text.find(needle);
    if (at == std::u16string_view::npos) return std::nullopt;
    return Utf16Range{at, at + needle.size()};
}

FoldedText folded(std::u16string_view text) {
    FoldedText out;
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = 0;
        std::size_t next = i;
        U16_NEXT(text.data(), next, text.size(), c);
        const icu::UnicodeString f = foldScalar(c);
        // A mark that folds to nothing widens the unit before it: "e" followed by U+0301 leaves
        // one unit with start 0 and end 2. A mark that opens the text has no unit to widen, so no
        // range covers it.
        if (f.isEmpty()) {
            if (!out.ends.empty()) out.ends.back() = next;
        } else {
            // One scalar may give several units, all with the same start and end: "ß" folds to
            // "ss".
            for (int32_t k = 0; k < f.length(); ++k) {
                out.folded.push_back(static_cast<char16_t>(f.charAt(k)));
                out.starts.push_back(i);
                out.ends.push_back(next);
            }
        }
        i = next;
    }
    return out;
}

std::optional<Utf16Range> findIgnoringCaseAndDiacritics(std::u16string_view text, std::u16string_view needle) {
    const std::u16string wanted = folded(needle).folded;
    if (wanted.empty()) return std::nullopt;
    const FoldedText hay = folded(text);
    std::size_t from = 0;
    while (true) {
        const std::size_t at = hay.folded.find(wanted, from);
        if (at == std::u16string::npos) return std::nullopt;
        const std::size_t last = at + wanted.size() - 1;
        // A match must begin and end on whole scalars of the text.
        const bool startsClean = at == 0 || hay.starts[at - 1] != hay.starts[at];
        const bool endsClean = last + 1 == hay.starts.size() || hay.starts[last + 1] != hay.starts[last];
        if (startsClean && endsClean) return Utf16Range{hay.starts[at], hay.ends[last]};
        // Going on by one unit keeps overlapping candidates. Needle "s" in "ß" is turned down at
        // unit 0 (not a clean end) and at unit 1 (not a clean start), so the answer is none.
        from = at + 1;
    }
}

}  // namespace qel::text
