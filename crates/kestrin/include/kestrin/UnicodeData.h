#pragma once
// Character properties and the lowercase mapping of one Unicode version (16.0), shared by the
// store's tokenizer and the file index's name folding: tokens written by one version are looked up
// by the next, so both read these tables rather than the system ICU, which is older.
// Normalization (NFC, NFD, NFKC, NFKD) still comes from ICU.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace qel::kestrin::unicode {

struct CodeRange {
    char32_t first;
    char32_t last;
};

struct LowercaseMapping {
    char32_t from;
    char32_t to[3];  // unused places are 0
};

// General Category Mn, Mc or Me.
bool isMark(char32_t c);
bool isAlphabetic(char32_t c);
// General Category Nd, Nl or No.
bool isNumber(char32_t c);
bool isLowercase(char32_t c);
bool isUppercase(char32_t c);
bool isWhiteSpace(char32_t c);
bool isCased(char32_t c);
bool isCaseIgnorable(char32_t c);

// The full lowercase mapping of one character (one to three characters) without the final-sigma
// rule; returns how many it wrote to `out`.
std::size_t lowercase(char32_t c, char32_t out[3]);

// Lowercases a text character by character; with `finalSigma`, a capital sigma that ends a word
// (a cased letter before it, none after it, case-ignorable characters skipped) becomes U+03C2.
void appendLowercase(std::span<const char32_t> text, bool finalSigma, std::vector<char32_t>& out);

// How many code points a set holds (the tables' own check).
std::size_t markCount();

namespace tables {
extern const std::span<const CodeRange> kMarkSet;
extern const std::span<const CodeRange> kAlphabeticSet;
extern const std::span<const CodeRange> kNumberSet;
extern const std::span<const CodeRange> kLowercaseSet;
extern const std::span<const CodeRange> kUppercaseSet;
extern const std::span<const CodeRange> kWhiteSpaceSet;
extern const std::span<const CodeRange> kCasedSet;
extern const std::span<const CodeRange> kCaseIgnorableSet;
extern const std::span<const LowercaseMapping> kLowercaseMappingSet;
}  // namespace tables

}  // namespace qel::kestrin::unicode
