#pragma once
// Finding a phrase in a text: literally, or ignoring case and diacritics. Both answer the first match
// as a UTF-16 range of the text as given; `characterRange` turns such a range into character
// (extended grapheme cluster) offsets. The loose search compares folded forms (canonical decomposition,
// full case folding, non-spacing marks dropped) and maps the match back through an index map from
// each folded unit to the scalar of the text it came from, so "Cafe" finds "CAFÉ" and the range covers
// the accented letter whole.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Regex.h"

namespace qel::text {

struct CharacterRange {
    std::size_t lower = 0;
    std::size_t upper = 0;  // exclusive
    friend bool operator==(const CharacterRange&, const CharacterRange&) = default;
};

// The characters before the range and lower + the characters inside it.
CharacterRange characterRange(std::u16string_view text, Utf16Range range);

// The first exact occurrence; none for an empty needle.
std::optional<Utf16Range> findLiteral(std::u16string_view text, std::u16string_view needle);

// A text folded for loose comparison, with where each folded unit came from in the original.
struct FoldedText {
    std::u16string folded;
    std::vector<std::size_t> starts;  // per folded unit: the original start of its scalar
    std::vector<std::size_t> ends;    // per folded unit: the original end, past any marks folded away after it
};
FoldedText folded(std::u16string_view text);

// The first occurrence ignoring case and diacritics; none for a needle that folds to nothing.
std::optional<Utf16Range> findIgnoringCaseAndDiacritics(std::u16string_view text, std::u16string_view needle);

}  // namespace qel::text
