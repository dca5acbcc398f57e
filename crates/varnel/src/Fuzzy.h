#pragma once
// Our fuzzy matcher: an affine-gap local alignment (Smith-Waterman style) of a needle against
// haystacks, where every needle character must be matched in order (no typos). A haystack passes a
// cheap subsequence prefilter before the alignment runs. Scores fit 16 bits; positions are byte
// offsets into the haystack's UTF-8 text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fold.h"

namespace qel::varnel {

struct FuzzyWeights {
    std::uint16_t match = 12;
    std::uint16_t mismatch = 6;  // unused while no typo is allowed
    std::uint16_t gapOpen = 5;
    std::uint16_t gapExtend = 1;
    std::uint16_t prefixBonus = 12;
    std::uint16_t capitalizationBonus = 4;
    std::uint16_t matchingCaseBonus = 4;
    std::uint16_t exactMatchBonus = 8;
    std::uint16_t delimiterBonus = 4;
};

struct FuzzyConfig {
    std::optional<std::uint16_t> maxTypos = 0;
    FuzzyWeights weights;
    std::uint8_t optionA = 0;  // sort results (off)
    std::uint8_t optionB = 1;  // Unicode-aware matching: 0 off, 1 when the needle is not ASCII, else on
    std::uint8_t optionC = 2;
    std::uint8_t optionD = 0;
};

// One term of a query, as the search builds it.
struct QueryTerm {
    std::string sourceText;
    std::string matchText;
    std::optional<std::uint16_t> limit;
    bool ownWeights = false;
    FuzzyWeights weights;
    std::uint8_t optionA = 255;
    std::uint8_t optionB = 255;
    std::uint8_t optionD = 255;
    std::uint8_t mode = 0;
};

class FuzzyMatcher {
public:
    FuzzyMatcher(std::string_view needle, FuzzyConfig config, bool unicode, std::uint8_t mode = 0);

    struct Scored {
        std::uint32_t index;
        std::uint16_t score;
    };
    // The haystacks that match, with their scores, in input order.
    std::vector<Scored> matchList(const std::vector<std::string_view>& haystacks) const;
    std::optional<std::uint16_t> score(std::string_view haystack) const;
    // Byte offsets of the aligned needle characters in the best alignment, ascending.
    std::optional<std::vector<std::uint32_t>> positions(std::string_view haystack) const;

    // No haystack scores more than this: each needle character adds at most the match score, the
    // matching-case bonus and the larger of the delimiter and capitalization bonuses (the first
    // may take the prefix bonus instead, when `prefixPossible`), gaps only subtract, and the
    // exact-match bonus comes once.
    std::uint32_t maxScore(bool prefixPossible = true) const;
    // The needle's first character, lowered.
    char32_t first() const { return needle_.empty() ? 0 : needle_.front(); }

    bool unicode() const { return unicode_; }
    std::uint8_t mode() const { return mode_; }
    const std::string& needle() const { return needleText_; }

private:
    std::optional<std::uint16_t> align(std::string_view haystack, std::vector<std::uint32_t>* positions) const;

    std::string needleText_;
    CodePoints needle_;
    FuzzyConfig config_;
    bool unicode_;
    std::uint8_t mode_;
};

// None, one matcher, or one per term.
struct FuzzyMatcherSet {
    std::vector<FuzzyMatcher> matchers;
    bool list = false;
    bool empty() const { return matchers.empty(); }
};

FuzzyMatcherSet buildMatcherSet(const std::vector<QueryTerm>& terms, const FuzzyConfig& defaults);

}  // namespace qel::varnel
