#pragma once
// A query text parsed: an optional anchor ("~/" or a root path), folder segments and the needle
// (the last segment), all in the folded form; plus the masks and flags the search tests first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Fold.h"

namespace qel::varnel {

struct QueryPattern {
    CodePoints needle;
    std::string needleText;  // the needle without its spaces, UTF-8
    std::vector<CodePoints> locationTerms;
    std::uint64_t needleMask = 0;
    std::optional<std::string> asciiNeedle;
    std::uint64_t locationMask = 0;
    bool shortQuery = false;
};

struct RootLabel {
    std::string path;  // root path as text
    std::string label;
};

QueryPattern parseQuery(std::string_view text, const std::vector<RootLabel>& roots);

struct QueryTime {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;
};

struct SearchRequest {
    QueryPattern pattern;
    bool recentOnly = false;
    std::uint64_t recentCutoff = 0;
    QueryTime now;
    std::uint64_t budget = 9;
    std::vector<RootLabel> roots;
};

std::uint32_t clampLimit(std::uint32_t limit);
SearchRequest makeSearchRequest(std::string_view text, std::uint32_t clampedLimit, QueryTime now,
                                std::vector<RootLabel> roots);

}  // namespace qel::varnel
