/*
 * Decides whether gitignore-style patterns match paths. IgnoreRules::add turns a line into an
 * IgnorePattern with an anchored glob and data for quick rejection; match tries the patterns from
 * last to first and lets the first hit decide, so the order of add calls is part of the result.
 * Below that, splitSlash cuts pattern and path into components, matchParts handles whole "**"
 * components, and matchComponent compares one component with its wildcards. ExclusionMatcher puts
 * its globs through the same rules.
 */
#include "Glob.h"

#include <algorithm>

namespace qel::varnel {

namespace {

// Matches one component's worth of pattern (no "**") against a component.
bool matchComponent(std::string_view p, std::string_view s) {
    // On a mismatch only the latest "*" is retried, one byte longer each time; earlier stars need
    // no retry, as the text before the latest one already matched as far left as possible. "*ab"
    // on "aab": the star takes nothing, "b" fails at index 1, then the star takes "a" and "ab"
    // matches.
    std::size_t pi = 0, si = 0;
    std::size_t starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            char c = p[pi];
            if (c == '*') {
                starP = pi++;
                starS = si;
                continue;
            }
            if (c == '?') {
                ++pi;
                ++si;
                continue;
            }
            if (c == '[') {
                std::size_t k = pi + 1;
                bool negate = false;
                if (k < p.size() && (p[k] == '!' || p[k] == '^')) {
                    negate = true;
                    ++k;
                }
                bool matched = false;
                // A "]" right after the opening bracket, or after the negation sign, is a member
                // and not the end: "[]a]" matches "]" or "a".
                bool first = true;
                while (k < p.size() && (first || p[k] != ']')) {
                    first = false;
                    char lo = p[k];
                    if (lo == '\\' && k + 1 < p.size()) lo = p[++k];
                    char hi = lo;
                    if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
                        hi = p[k + 2];
                        k += 2;
                    }
                    // Bytes compare unsigned, as git does: "[é-z]" is the byte C3 and an empty range.
                    auto byte = static_cast<unsigned char>(s[si]);
                    // The scan goes on after a hit, since k has to reach the closing bracket for
                    // pi to continue behind it.
                    if (byte >= static_cast<unsigned char>(lo) && byte <= static_cast<unsigned char>(hi)) matched = true;
                    ++k;
                }
                if (k < p.size() && matched != negate) {
                    pi = k + 1;
                    ++si;
                    continue;
                }
                if (k >= p.size() && s[si] == '[') {  // unterminated class: a literal "["
                    ++pi;
                    ++si;
                    continue;
                }
            } else {
                if (c == '\\' && pi + 1 < p.size()) c = p[pi + 1];
                if (c == s[si]) {
                    // This tests p[pi] and not c, which may already hold the escaped character. A
                    // backslash at the pattern's end has nothing to escape and stands for itself.
                    pi += (p[pi] == '\\' && pi + 1 < p.size()) ? 2 : 1;
                    ++si;
                    continue;
                }
            }
        }
        if (starP != std::string_view::npos) {
            pi = starP + 1;
            si = ++starS;
            continue;
        }
        return false;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

// The views point into text, which must outlive them. At least one part is returned: "" gives one
// empty part, and "a/" gives "a" and an empty one.
std::vector<std::string_view> splitSlash(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

// Whether the pattern parts match the path parts, "**" standing for any number of components. A
// table of suffix matches, one row per pattern part from the last, keeps it to one component test per
// (pattern part, path part): trying every split of every "**" in turn grows exponentially with them.
template <class Part>
bool matchParts(const std::vector<Part>& p, const std::vector<std::string_view>& s) {
    const std::size_t size = s.size();
    // next[si]: parts after the current one match s[si..]; row[si]: from the current one.
    std::vector<char> next(size + 1, 0), row(size + 1, 0);
    next[size] = 1;
    for (std::size_t pi = p.size(); pi-- > 0;) {
        if (p[pi] == "**") {
            if (pi + 1 == p.size()) {
                // The last "**" needs at least one component after the slash before it ("a/**").
                for (std::size_t si = 0; si <= size; ++si) row[si] = si < size || pi == 0;
            } else {
                char any = 0;
                for (std::size_t si = size + 1; si-- > 0;) row[si] = any = static_cast<char>(any || next[si]);
            }
        } else {
            for (std::size_t si = 0; si < size; ++si) row[si] = next[si + 1] && matchComponent(p[pi], s[si]);
            // After a swap row holds values of an earlier pass, so this last cell must be cleared
            // as well: a plain part cannot match where no component is left.
            row[size] = 0;
        }
        std::swap(row, next);
    }
    return next[0] != 0;
}

}  // namespace

bool globMatch(std::string_view pattern, std::string_view path) {
    return matchParts(splitSlash(pattern), splitSlash(path));
}

IgnoreRules IgnoreRules::parse(std::string_view text) {
    IgnoreRules rules;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines that give no pattern are skipped without a report; the others keep their order, on
        // which match depends.
        rules.add(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return rules;
}

bool IgnoreRules::add(std::string_view line) {
    if (line.empty() || line.front() == '#') return false;
    // Trailing spaces go unless escaped.
    while (!line.empty() && line.back() == ' ' && !(line.size() >= 2 && line[line.size() - 2] == '\\')) {
        line.remove_suffix(1);
    }
    if (line.empty()) return false;
    IgnorePattern pattern;
    if (line.front() == '!') {
        pattern.negated = true;
        line.remove_prefix(1);
    } else if (line.front() == '\\' && line.size() > 1 && (line[1] == '!' || line[1] == '#')) {
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
        pattern.dirOnly = true;
        line.remove_suffix(1);
    }
    if (line.empty()) return false;
    bool anchored = line.find('/') != std::string_view::npos;
    if (!line.empty() && line.front() == '/') line.remove_prefix(1);
    if (line.empty()) return false;
    pattern.glob = anchored ? std::string(line) : "**/" + std::string(line);
    for (std::string_view part : splitSlash(pattern.glob)) {
        if (part.empty() || part == "**") continue;
        if (part.find_first_of("*?[\\") == std::string_view::npos) pattern.required.emplace_back(part);
    }
    // The parts are owned strings because views into pattern.glob could dangle once the pattern
    // moves into the vector.
    for (std::string_view part : splitSlash(pattern.glob)) pattern.parts.emplace_back(part);
    pattern.lastOnly = pattern.glob.size() > 3 && pattern.glob.compare(0, 3, "**/") == 0 &&
                       pattern.glob.find('/', 3) == std::string::npos && pattern.glob.find("**", 3) == std::string::npos;
    patterns_.push_back(std::move(pattern));
    return true;
}

IgnoreVerdict IgnoreRules::match(std::string_view relative, bool isDir) const {
    if (relative.size() >= 2 && relative.substr(0, 2) == "./") relative.remove_prefix(2);
    if (patterns_.empty()) return IgnoreVerdict::None;
    std::vector<std::string_view> parts = splitSlash(relative);
    for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
        if (it->dirOnly && !isDir) continue;
        bool possible = true;
        for (const std::string& literal : it->required) {
            if (std::find(parts.begin(), parts.end(), literal) == parts.end()) {
                possible = false;
                break;
            }
        }
        if (!possible) continue;
        bool matched = it->lastOnly ? matchComponent(std::string_view(it->glob).substr(3), parts.back())
                                    : matchParts(it->parts, parts);
        if (matched) return it->negated ? IgnoreVerdict::Whitelist : IgnoreVerdict::Ignore;
    }
    return IgnoreVerdict::None;
}

bool ExclusionMatcher::add(std::string_view glob, std::string* error) {
    if (glob.empty() || glob.front() != '!' || glob.size() == 1) {
        if (error != nullptr) *error = "error parsing glob '" + std::string(glob) + "': not an exclusion";
        return false;
    }
    // The override list's "!" means "exclude": store it as a plain ignore pattern.
    return rules_.add(glob.substr(1));
}

bool ExclusionMatcher::excludes(std::string_view relative) const {
    // Whitelist counts as not excluded: after "!*.c", the glob "!!keep.c" is stored as "!keep.c"
    // and spares that file.
    return rules_.match(relative, false) == IgnoreVerdict::Ignore;
}

}  // namespace qel::varnel
