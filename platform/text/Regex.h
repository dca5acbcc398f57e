#pragma once
// A compiled ICU regular expression for repeated searches, with match ranges in UTF-16 code units
// (the unit the platform's detectors and text ranges count). Compile once, share freely: searching is
// const and safe from several threads. Syntax and semantics are ICU's (see Pattern.h).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::text {

struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive
    std::size_t length() const { return end - start; }
    friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

enum class RegexOptions { none, caseInsensitive };

class Regex {
public:
    // None when ICU does not compile the pattern.
    static std::optional<Regex> compile(std::string_view pattern, RegexOptions options = RegexOptions::none);

    // Every non-overlapping match, left to right (an empty match moves the search on by one).
    std::vector<Utf16Range> findAll(std::u16string_view text) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

// The text with every character that has a meaning in a pattern escaped by a backslash, so it matches
// itself literally (never by \Q...\E, which a text holding "\E" would end early).
std::string escapedForRegex(std::string_view text);

}  // namespace qel::text
