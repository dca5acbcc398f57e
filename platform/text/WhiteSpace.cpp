/*
 * Decodes UTF-8 into scalars, tests them against one of two ICU character sets and encodes what is
 * kept, so no cut falls inside a multi-byte character.
 */
#include "platform/text/WhiteSpace.h"

#include <unicode/uchar.h>

#include "platform/text/Characters.h"

namespace qel::text {

bool isSpaceOrTab(char32_t scalar) {
    return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

bool isWhiteSpaceProperty(char32_t scalar) { return u_isUWhiteSpace(static_cast<UChar32>(scalar)) != 0; }

std::string trimmingSpacesAndTabs(std::string_view utf8) {
    const std::u32string s = toScalars(utf8);
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isSpaceOrTab(s[begin])) ++begin;
    while (end > begin && isSpaceOrTab(s[end - 1])) --end;
    return fromScalars(std::u32string_view(s).substr(begin, end - begin));
}

std::string collapsingWhiteSpace(std::string_view utf8) {
    std::u32string out;
    bool pendingSpace = false;
    for (char32_t c : toScalars(utf8)) {
        if (isWhiteSpaceProperty(c)) {
            // A run only marks a space as owed, paid before the next kept character, so runs at
            // either end leave nothing: " a  b " gives "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out.push_back(U' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return fromScalars(out);
}

}  // namespace qel::text
