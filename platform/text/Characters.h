#pragma once
// Unicode scalars, their general categories, and user-perceived characters (extended grapheme clusters)
// of UTF-8 text. Ill-formed UTF-8 reads as U+FFFD per ill-formed subpart, as everywhere in text/.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel::text {

std::u32string toScalars(std::string_view utf8);
std::string fromScalars(std::u32string_view scalars);

// General category groups.
bool isControl(char32_t scalar);                   // Cc
bool isFormat(char32_t scalar);                    // Cf
bool isLineOrParagraphSeparator(char32_t scalar);  // Zl, Zp

// White space and line breaks: Zs, Zl, Zp, U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t scalar);

// The text without leading and trailing white space and line breaks (scalar by scalar).
std::string trimmingWhitespaceAndNewlines(std::string_view utf8);

// The characters of the text, in order; joined they give the text back (after replacements).
std::vector<std::string> graphemes(std::string_view utf8);

// The first `count` characters, the text unchanged when it has fewer.
std::string clipGraphemes(std::string_view utf8, std::size_t count);

}  // namespace qel::text
