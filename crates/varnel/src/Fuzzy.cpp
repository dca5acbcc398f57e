/*
 * Scores how well a needle fits a haystack as a subsequence of its characters, with bonuses for
 * good places and penalties for gaps. buildMatcherSet makes one matcher from each query term that
 * has text; score, matchList and positions all go through align, which filters out haystacks that
 * cannot match, fills a table of best partial alignments and reads the result off its last row.
 * The working tables are thread-local and reused between calls, so a matcher holds only its needle
 * and settings.
 */
#include "Fuzzy.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>

namespace qel::varnel {

namespace {

struct HayChar {
    char32_t folded;  // lowercase form compared with the needle
    char32_t raw;
    std::uint32_t offset;
};

// Maps one character to one, so the haystack keeps one cell per character; without unicode the
// values from 0x80 are single bytes of longer characters and stay as they are.
char32_t lowerOne(char32_t c, bool unicode) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (!unicode) return c;
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

bool isUpper(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return u_isupper(static_cast<UChar32>(c));
}

bool isLower(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return u_islower(static_cast<UChar32>(c));
}

bool isDelimiter(char32_t c) {
    return c == ' ' || c == '-' || c == '_' || c == '.' || c == '/' || c == '\\' || c == ',' || c == ':' ||
           c == '(' || c == ')' || c == '[' || c == ']';
}

void decodeHaystack(std::string_view text, bool unicode, std::vector<HayChar>& out) {
    out.clear();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    if (!unicode) {
        for (int32_t i = 0; i < length; ++i) {
            char32_t c = bytes[i];
            out.push_back({lowerOne(c, false), c, static_cast<std::uint32_t>(i)});
        }
        return;
    }
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        auto cp = static_cast<char32_t>(c);
        out.push_back({lowerOne(cp, true), cp, static_cast<std::uint32_t>(start)});
    }
}

}  // namespace

FuzzyMatcher::FuzzyMatcher(std::string_view needle, FuzzyConfig config, bool unicode, std::uint8_t mode)
    : needleText_(needle), config_(config), unicode_(unicode), mode_(mode) {
    for (char32_t c : decodeUtf8(needle)) needle_.push_back(lowerOne(c, true));
}

// Gives nothing for an empty needle or when the needle is not a subsequence. With positions null
// only the score is computed and the traceback table is left alone.
std::optional<std::uint16_t> FuzzyMatcher::align(std::string_view haystack,
                                                 std::vector<std::uint32_t>* positions) const {
    const std::size_t n = needle_.size();
    if (n == 0) return std::nullopt;
    if (!unicode_) {
        // The subsequence test on the raw bytes, before anything is decoded.
        std::size_t i = 0;
        for (char ch : haystack) {
            char32_t c = static_cast<unsigned char>(ch);
            if (c >= 'A' && c <= 'Z') c += 32;
            if (c == needle_[i] && ++i == n) break;
        }
        if (i < n) return std::nullopt;
    }
    thread_local std::vector<HayChar> hay;
    decodeHaystack(haystack, unicode_, hay);
    const std::size_t m = hay.size();
    if (m < n) return std::nullopt;
    // Prefilter: the needle must be a subsequence of the haystack.
    {
        std::size_t i = 0;
        for (std::size_t j = 0; j < m && i < n; ++j) {
            if (hay[j].folded == needle_[i]) ++i;
        }
        if (i < n) return std::nullopt;
    }
    const FuzzyWeights& w = config_.weights;
    constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min() / 4;
    // score[i * m + j]: best alignment of needle[0..i] with needle[i] on haystack[j].
    thread_local std::vector<std::int32_t> score;
    thread_local std::vector<std::int32_t> from;  // the j of needle[i - 1], for the traceback
    score.assign(n * m, kNone);
    if (positions != nullptr) from.assign(n * m, -1);
    auto bonus = [&](std::size_t i, std::size_t j) {
        std::int32_t b = w.match;
        // At most one place bonus applies, and testing column 0 first keeps hay[j - 1] in range.
        // In "fooBar" f gets the prefix bonus and B the capitalization one.
        if (j == 0) {
            b += w.prefixBonus;
        } else if (isDelimiter(hay[j - 1].raw)) {
            b += w.delimiterBonus;
        } else if (isUpper(hay[j].raw) && isLower(hay[j - 1].raw)) {
            b += w.capitalizationBonus;
        }
        (void)i;
        if (hay[j].raw == needle_[i]) b += w.matchingCaseBonus;
        return b;
    };
    // The first needle character may sit anywhere: text skipped before it costs nothing.
    for (std::size_t j = 0; j < m; ++j) {
        if (hay[j].folded == needle_[0]) score[j] = bonus(0, j);
    }
    for (std::size_t i = 1; i < n; ++i) {
        const std::int32_t* prev = &score[(i - 1) * m];
        std::int32_t* row = &score[i * m];
        std::int32_t gapBest = kNone;  // best prev[k] - open - extend * (j - k - 2) over k < j - 1
        std::int32_t gapFrom = -1;
        for (std::size_t j = 1; j < m; ++j) {
            // Keeps the best gapped predecessor up to date in constant time per column. At j = 5,
            // coming from column 3 costs gapOpen, from column 2 gapOpen + gapExtend, from column 1
            // gapOpen + 2 * gapExtend.
            if (j >= 2) {
                if (gapBest != kNone) gapBest -= w.gapExtend;
                std::int32_t opened = prev[j - 2] == kNone ? kNone : prev[j - 2] - w.gapOpen;
                if (opened > gapBest) {
                    gapBest = opened;
                    gapFrom = static_cast<std::int32_t>(j - 2);
                }
            }
            // This skip must come after the gap update, since a column that does not match still
            // widens the gap.
            if (hay[j].folded != needle_[i]) continue;
            std::int32_t best = prev[j - 1];
            std::int32_t bestFrom = static_cast<std::int32_t>(j - 1);
            if (gapBest > best) {
                best = gapBest;
                bestFrom = gapFrom;
            }
            if (best == kNone) continue;
            row[j] = best + bonus(i, j);
            if (positions != nullptr) from[i * m + j] = bestFrom;
        }
    }
    const std::int32_t* last = &score[(n - 1) * m];
    std::int32_t best = kNone;
    std::size_t bestJ = 0;
    // Text after the last matched character is free too, and among equal scores the earliest end
    // is kept.
    for (std::size_t j = 0; j < m; ++j) {
        if (last[j] > best) {
            best = last[j];
            bestJ = j;
        }
    }
    if (best == kNone) return std::nullopt;
    // The subsequence test has passed, so equal lengths mean that every character matched.
    if (m == n) best += w.exactMatchBonus;
    if (positions != nullptr) {
        positions->assign(n, 0);
        std::int32_t j = static_cast<std::int32_t>(bestJ);
        for (std::size_t i = n; i-- > 0;) {
            (*positions)[i] = hay[static_cast<std::size_t>(j)].offset;
            if (i > 0) j = from[i * m + static_cast<std::size_t>(j)];
        }
    }
    // If penalties push a match below zero it is reported as 0, which is still a match, unlike
    // nullopt.
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(best, 0, 65535));
}

// An upper bound for align: only the first needle character can stand in column 0, so the prefix
// bonus enters at most once, and gap penalties are ignored. For 3 characters the sum is 3 * (match
// + matchingCaseBonus) + 2 * inner + first + exactMatchBonus, held at the same 65535.
std::uint32_t FuzzyMatcher::maxScore(bool prefixPossible) const {
    const FuzzyWeights& w = config_.weights;
    const std::uint64_t n = needle_.size();
    if (n == 0) return 0;
    const std::uint64_t inner = std::max(w.delimiterBonus, w.capitalizationBonus);
    const std::uint64_t first = prefixPossible ? std::max<std::uint64_t>(w.prefixBonus, inner) : inner;
    const std::uint64_t best = n * (std::uint64_t{w.match} + w.matchingCaseBonus) + (n - 1) * inner + first + w.exactMatchBonus;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(65535, best));
}

std::optional<std::uint16_t> FuzzyMatcher::score(std::string_view haystack) const {
    return align(haystack, nullptr);
}

std::vector<FuzzyMatcher::Scored> FuzzyMatcher::matchList(const std::vector<std::string_view>& haystacks) const {
    std::vector<Scored> out;
    for (std::size_t k = 0; k < haystacks.size(); ++k) {
        // The index refers to the input list, because haystacks without a match leave no entry;
        // the order is that of the input, not of the scores.
        if (auto s = align(haystacks[k], nullptr)) out.push_back({static_cast<std::uint32_t>(k), *s});
    }
    return out;
}

std::optional<std::vector<std::uint32_t>> FuzzyMatcher::positions(std::string_view haystack) const {
    std::vector<std::uint32_t> out;
    if (!align(haystack, &out)) return std::nullopt;
    return out;
}

FuzzyMatcherSet buildMatcherSet(const std::vector<QueryTerm>& terms, const FuzzyConfig& defaults) {
    FuzzyMatcherSet set;
    bool anyMode1 = false;
    for (const QueryTerm& term : terms) {
        // Skipped terms get no matcher, so a matcher's index need not be its term's index.
        if (term.matchText.empty()) continue;
        FuzzyConfig config = defaults;
        config.maxTypos = term.limit ? term.limit : defaults.maxTypos;
        config.weights = term.ownWeights ? term.weights : defaults.weights;
        // 255 means the term leaves the option to the defaults.
        if (term.optionA != 255) config.optionA = term.optionA;
        if (term.optionB != 255) config.optionB = term.optionB;
        if (term.optionD != 255) config.optionD = term.optionD;
        // 0 compares bytes, 1 decodes characters only for a needle with non-ASCII text, and other
        // values decode whatever the needle holds.
        bool unicode = config.optionB == 0 ? false
                       : config.optionB == 1 ? !isAsciiText(term.matchText)
                                             : true;
        set.matchers.emplace_back(term.matchText, config, unicode, term.mode);
        anyMode1 = anyMode1 || term.mode == 1;
    }
    set.list = set.matchers.size() > 1 || anyMode1;
    return set;
}

}  // namespace qel::varnel
