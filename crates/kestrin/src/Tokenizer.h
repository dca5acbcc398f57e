#pragma once
// The index terms of one entry: the words of its key, its directory prefixes, its value, its
// extension and dot-name stem, and its file name. A pure function: Segments recompute it.

#include <string>
#include <string_view>
#include <vector>

namespace qel::kestrin {

inline constexpr char kPrefixTag = '\x00';
inline constexpr char kValueTag = '\x01';
inline constexpr char kExtensionTag = '\x02';

// Word tokens sorted by bytes, then prefix tokens shortest first, then the value, extension, stem
// and name tokens.
std::vector<std::string> tokenizePath(std::string_view key, std::string_view value);

// The folded words of a text, sorted by bytes without duplicates.
std::vector<std::string> splitWords(std::string_view text);

// Appends the folded text (decomposed, marks removed, lowercased with the final-sigma rule); nothing
// for an empty text.
void foldToken(std::string_view text, std::vector<std::string>& tokens);

// Lowercasing without normalization or final-sigma rule (capital sigma always becomes U+03C3).
std::string plainLowercase(std::string_view text);

}  // namespace qel::kestrin
