#pragma once
// Gitignore-style patterns, our own: "*" and "?" stay inside one component, "[...]" classes, a "**"
// component spans any number of components (none included), a pattern without an inner slash
// matches the last component at any depth, a leading or inner slash anchors it to the base. Matching
// is case-sensitive and tests the path itself, never its ancestors.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::varnel {

// Whole-path glob match of `pattern` against a relative path ('/' separated, no leading slash).
bool globMatch(std::string_view pattern, std::string_view path);

struct IgnorePattern {
    std::string glob;      // anchored form, matched against the whole relative path
    bool negated = false;  // "!": re-includes
    bool dirOnly = false;  // trailing "/"
    // Components without wildcards that any matching path must hold: a cheap test before the glob.
    std::vector<std::string> required;
    bool lastOnly = false;  // "**/x" with no other slash: only the last component can match
    std::vector<std::string> parts;  // the glob split at slashes
};

enum class IgnoreVerdict { None, Ignore, Whitelist };

// The rules of one ignore file (or one list of exclusion globs), relative to its base directory.
class IgnoreRules {
public:
    IgnoreRules() = default;
    // Parses the text of a .gitignore-style file: comments, blank lines, "\" escapes, trailing spaces.
    static IgnoreRules parse(std::string_view text);
    // Adds one pattern line; false when it is not a usable pattern.
    bool add(std::string_view line);

    // The verdict of the last pattern that matches `relative` (relative to the base), if any.
    IgnoreVerdict match(std::string_view relative, bool isDir) const;
    bool empty() const { return patterns_.empty(); }

private:
    std::vector<IgnorePattern> patterns_;
};

// The override list: globs written with a leading "!" exclude what they match.
class ExclusionMatcher {
public:
    // Nothing (and `error` set) when a glob cannot be used.
    bool add(std::string_view glob, std::string* error);
    bool excludes(std::string_view relative) const;

private:
    IgnoreRules rules_;
};

}  // namespace qel::varnel
