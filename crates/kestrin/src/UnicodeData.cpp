/*
 * Answers character property questions and lowercases code points from sorted tables. The property
 * tests go through inSet, most of them after a direct answer for ASCII. appendLowercase maps a
 * whole text by calling lowercase for each character, and uses isCased and isCaseIgnorable to pick
 * the form of a capital sigma.
 */
#include "kestrin/UnicodeData.h"

#include <algorithm>

namespace qel::kestrin::unicode {

namespace {

// Finds the first range that starts after c; only the one before it can hold c. With ranges 5-9
// and 20-29, 12 lands on the second, and 12 > 9 answers false. The ranges must be sorted and must
// not overlap.
bool inSet(std::span<const CodeRange> set, char32_t c) {
    auto it = std::upper_bound(set.begin(), set.end(), c, [](char32_t v, const CodeRange& r) { return v < r.first; });
    return it != set.begin() && c <= std::prev(it)->last;
}

}  // namespace

bool isMark(char32_t c) { return c >= 0x300 && inSet(tables::kMarkSet, c); }
bool isAlphabetic(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return inSet(tables::kAlphabeticSet, c);
}
bool isNumber(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return inSet(tables::kNumberSet, c);
}
bool isLowercase(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return inSet(tables::kLowercaseSet, c);
}
bool isUppercase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return inSet(tables::kUppercaseSet, c);
}
bool isWhiteSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return inSet(tables::kWhiteSpaceSet, c);
}
bool isCased(char32_t c) { return inSet(tables::kCasedSet, c); }
bool isCaseIgnorable(char32_t c) { return inSet(tables::kCaseIgnorableSet, c); }

// Returns how many code points were written to out. A character without a mapping is written as
// itself; a mapping shorter than three ends at its first zero.
std::size_t lowercase(char32_t c, char32_t out[3]) {
    if (c < 0x80) {
        out[0] = c >= 'A' && c <= 'Z' ? c + 32 : c;
        return 1;
    }
    const auto& set = tables::kLowercaseMappingSet;
    auto it = std::lower_bound(set.begin(), set.end(), c, [](const LowercaseMapping& m, char32_t v) { return m.from < v; });
    if (it == set.end() || it->from != c) {
        out[0] = c;
        return 1;
    }
    std::size_t n = 0;
    while (n < 3 && it->to[n] != 0) {
        out[n] = it->to[n];
        ++n;
    }
    return n;
}

void appendLowercase(std::span<const char32_t> text, bool finalSigma, std::vector<char32_t>& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (finalSigma && c == 0x03A3) {
            // Both scans skip case-ignorable characters in the source text, so what was already
            // appended to out has no influence.
            std::size_t before = i;
            while (before > 0 && isCaseIgnorable(text[before - 1])) --before;
            std::size_t after = i + 1;
            while (after < text.size() && isCaseIgnorable(text[after])) ++after;
            // The sigma is final when a cased character precedes it and none follows: "ΟΣ" ends in
            // U+03C2, while a lone "Σ" takes the ordinary mapping.
            if (before > 0 && isCased(text[before - 1]) && !(after < text.size() && isCased(text[after]))) {
                out.push_back(0x03C2);
                continue;
            }
        }
        char32_t lowered[3];
        std::size_t n = lowercase(c, lowered);
        out.insert(out.end(), lowered, lowered + n);
    }
}

std::size_t markCount() {
    std::size_t n = 0;
    // Both ends of a range count: 0x300 to 0x36F gives 112.
    for (const CodeRange& r : tables::kMarkSet) n += r.last - r.first + 1;
    return n;
}

}  // namespace qel::kestrin::unicode
