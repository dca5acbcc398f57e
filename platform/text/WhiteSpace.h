#pragma once
// The other two white-space sets beside Characters.h's white space and line breaks (Zs, Zl, Zp,
// U+0009 to U+000D, U+0085): spaces and tab (Zs and U+0009; no line breaks), and the Unicode White_Space
// property. Each rule names the set it uses; they are not interchangeable.

#include <string>
#include <string_view>
#include <vector>

namespace qel::text {

// Zs or U+0009.
bool isSpaceOrTab(char32_t scalar);
// The White_Space property (spaces of all kinds, tab, line feed to carriage return, NEL, LS, PS).
bool isWhiteSpaceProperty(char32_t scalar);

// Without leading and trailing spaces and tabs (line breaks stay).
std::string trimmingSpacesAndTabs(std::string_view utf8);

// The pieces between runs of White_Space characters, empty pieces dropped, joined with one space.
std::string collapsingWhiteSpace(std::string_view utf8);

}  // namespace qel::text
