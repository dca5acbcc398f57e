/*
 * Turns typed query text into the request a search runs on. The text is trimmed, stripped of a
 * leading "~/" or root path, and cut at slashes: the last piece becomes the needle and the earlier
 * ones become location terms, with the matched root's label put in front. Masks and an ASCII copy
 * are then derived from the decoded pieces, and makeSearchRequest adds the recency cutoff and
 * result budget.
 */
#include "Pattern.h"

namespace qel::varnel {

namespace {

bool asciiEqualFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string_view trimWhiteSpace(std::string_view text) {
    CodePoints chars = decodeUtf8(text);
    // Byte positions of each character, to cut the original bytes.
    std::size_t start = 0, end = text.size();
    std::size_t pos = 0;
    std::vector<std::size_t> offsets;
    offsets.reserve(chars.size() + 1);
    for (char32_t c : chars) {
        offsets.push_back(pos);
        std::string tmp;
        appendUtf8(tmp, c);
        // Re-encoding each character gives its byte length, so offsets[i] is where character i
        // starts in text.
        pos += tmp.size();
    }
    // The extra entry lets last equal chars.size(). For all-blank text, first and last both end
    // there and the result is empty.
    offsets.push_back(text.size());
    std::size_t first = 0;
    while (first < chars.size() && isWhiteSpace(chars[first])) ++first;
    std::size_t last = chars.size();
    while (last > first && isWhiteSpace(chars[last - 1])) --last;
    start = offsets[first];
    end = offsets[last];
    return text.substr(start, end - start);
}

}  // namespace

QueryPattern parseQuery(std::string_view text, const std::vector<RootLabel>& roots) {
    QueryPattern pattern;
    std::string_view trimmed = trimWhiteSpace(text);
    pattern.shortQuery = trimmed.empty() || (trimmed.size() == 1 && static_cast<unsigned char>(trimmed[0]) < 0x80);
    std::string_view rest = trimmed;
    std::optional<std::string> label;
    if (rest.size() >= 2 && rest.substr(0, 2) == "~/") {
        rest.remove_prefix(2);
    } else {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < roots.size(); ++i) {
            const std::string& path = roots[i].path;
            if (rest.size() < path.size() || !asciiEqualFold(rest.substr(0, path.size()), path)) continue;
            // The match must end at a component boundary: root "/data" accepts "/data/x" but not
            // "/database".
            if (rest.size() != path.size() && rest[path.size()] != '/') continue;
            // The longest matching root wins, and on equal lengths the later one does.
            if (!best || path.size() >= roots[*best].path.size()) best = i;
        }
        if (best) {
            rest.remove_prefix(roots[*best].path.size());
            label = roots[*best].label;
        }
    }
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    // This always yields at least one segment, so back() and end() - 1 below are valid even for
    // empty text.
    while (true) {
        std::size_t slash = rest.find('/', start);
        if (slash == std::string_view::npos) {
            segments.push_back(rest.substr(start));
            break;
        }
        segments.push_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    pattern.needle = decodeQueryChars(segments.back());
    std::vector<std::string_view> folders;
    if (label) folders.push_back(*label);
    // With root "/data" labelled "Work", "/data/a/b" leaves "/a/b": the folders are "Work", "" and
    // "a", and "b" is the needle text.
    folders.insert(folders.end(), segments.begin(), segments.end() - 1);
    for (std::string_view folder : folders) {
        CodePoints term = decodeQueryChars(folder);
        if (!term.empty()) pattern.locationTerms.push_back(std::move(term));
    }
    CodePoints compact;
    bool ascii = !pattern.needle.empty();
    for (char32_t c : pattern.needle) {
        if (c != U' ') compact.push_back(c);
        if (c >= 0x80 || c == U' ') ascii = false;
    }
    pattern.needleText = encodeUtf8(compact);
    pattern.needleMask = charMaskOf(pattern.needle);
    // Set only for a non-empty needle of pure ASCII without spaces.
    if (ascii) pattern.asciiNeedle = encodeUtf8(pattern.needle);
    for (const CodePoints& term : pattern.locationTerms) pattern.locationMask |= charMaskOf(term);
    return pattern;
}

std::uint32_t clampLimit(std::uint32_t limit) { return limit == 0 ? 1 : (limit > 100 ? 100 : limit); }

SearchRequest makeSearchRequest(std::string_view text, std::uint32_t clampedLimit, QueryTime now,
                                std::vector<RootLabel> roots) {
    SearchRequest request;
    request.pattern = parseQuery(text, roots);
    request.recentOnly = request.pattern.shortQuery;
    // The guard keeps the unsigned subtraction from wrapping for small clock values.
    request.recentCutoff = now.seconds > 259200 ? now.seconds - 259200 : 0;
    request.now = now;
    // A limit of 1 gives 1 + 0 + 8 = 9, and 100 gives 158.
    request.budget = clampedLimit + clampedLimit / 2 + 8;
    // Moved only after parseQuery has read the roots.
    request.roots = std::move(roots);
    return request;
}

}  // namespace qel::varnel
