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

// One match: the whole range, then each capture group's range (none when the group took no part).
struct RegexMatch {
    Utf16Range range;
    std::vector<std::optional<Utf16Range>> groups;  // groups[0] is group 1
};

class Regex {
public:
    // None when ICU does not compile the pattern.
    static std::optional<Regex> compile(std::string_view pattern, RegexOptions options = RegexOptions::none);

    // Every non-overlapping match, left to right (an empty match moves the search on by one).
    std::vector<Utf16Range> findAll(std::u16string_view text) const;
    // The same with the capture groups of each match.
    std::vector<RegexMatch> findAllMatches(std::u16string_view text) const;
    // True when the text holds at least one match (stops at the first).
    bool matchesAnywhere(std::u16string_view text) const;

    // Replaces every non-overlapping match, left to right, by `replacement`, in which "$" and one digit
    // stand for that capture group (empty when the group took no part or does not exist); every other
    // character, a "$" not followed by a digit included, is literal. Answers the number of matches
    // replaced; `text` is untouched when there are none.
    std::size_t replaceAll(std::u16string& text, std::u16string_view replacement) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

// The text with every character that has a meaning in a pattern escaped by a backslash, so it matches
// itself literally (never by \Q...\E, which a text holding "\E" would end early).
std::string escapedForRegex(std::string_view text);

}  // namespace qel::text
