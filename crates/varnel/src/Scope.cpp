/*
 * Decides which directories and files belong in the index, and translates disk paths into the keys
 * entries are stored under. Paths are compared as lists of components, and locateRoot assigns each
 * one to its longest matching root. From there scopeAllows gives a quick answer from names and
 * globs alone, while scopeMatchGlobs walks down from the root, also looking for marker files, and
 * reports whether the directory is plain, in a work tree or excluded. Inside a work tree the name
 * rules are looser, so that state is passed down to the file and directory tests.
 */
#include "Scope.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/text/Text.h"

namespace qel::varnel {

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string relativeTo(std::string_view root, std::string_view path) {
    // Compares lengths only, so the caller must pass a path that lies at or below root. The root
    // itself gives an empty string.
    if (path.size() <= root.size()) return {};
    std::string_view rest = path.substr(root.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return std::string(rest);
}

bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const std::vector<std::string>& defaultExclusions() {
    static const std::vector<std::string> globs = {
        "!**/Library/CloudStorage/**/.Encrypted",
        "!**/Library/CloudStorage/**/.Encrypted/**",
        "!**/Library/CloudStorage/**/.shortcut-targets-by-id",
        "!**/Library/CloudStorage/**/.shortcut-targets-by-id/**",
        "!**/Library/CloudStorage/**/.file-revisions-by-id",
        "!**/Library/CloudStorage/**/.file-revisions-by-id/**",
        "!**/Library/CloudStorage/**/.tmp",
        "!**/Library/CloudStorage/**/.tmp/**",
        "!**/Library/CloudStorage/**/.tmp.drive*",
        "!**/Library/CloudStorage/**/.tmp.drive*/**",
        "!**/Library/Containers/**",
        "!**/Library/Group Containers/**",
        "!**/Library/Application Scripts/**",
        "!**/DerivedData",
        "!**/DerivedData/**",
        "!**/.git/**",
        "!**/.jj",
        "!**/.jj/**",
        "!**/.hg",
        "!**/.hg/**",
        "!**/.svn/**",
        "!**/.bzr/**",
        "!**/.sl",
        "!**/.sl/**",
        "!**/.cargo/git",
        "!**/.cargo/git/**",
        "!**/.cargo/registry",
        "!**/.cargo/registry/**",
        "!**/.claude.json*",
        "!**/.claude/.*",
        "!**/.claude/.*/**",
        "!**/.claude/backups",
        "!**/.claude/backups/**",
        "!**/.claude/cache",
        "!**/.claude/cache/**",
        "!**/.claude/debug",
        "!**/.claude/debug/**",
        "!**/.claude/downloads",
        "!**/.claude/downloads/**",
        "!**/.claude/history.jsonl",
        "!**/.claude/ide",
        "!**/.claude/ide/**",
        "!**/.claude/paste-cache",
        "!**/.claude/paste-cache/**",
        "!**/.claude/plugins",
        "!**/.claude/plugins/**",
        "!**/.claude/projects",
        "!**/.claude/projects/**",
        "!**/.claude/session-env",
        "!**/.claude/session-env/**",
        "!**/.claude/sessions",
        "!**/.claude/sessions/**",
        "!**/.claude/shell-snapshots",
        "!**/.claude/shell-snapshots/**",
        "!**/.claude/tasks",
        "!**/.claude/tasks/**",
        "!**/.claude/telemetry",
        "!**/.claude/telemetry/**",
        "!**/.codex",
        "!**/.codex/**",
        "!**/.npm/**",
        "!**/.swiftpm/cache",
        "!**/.swiftpm/cache/**",
        "!**/.swiftpm/security",
        "!**/.swiftpm/security/**",
        "!*.temp",
        "!*.tmp",
        "!node_modules",
    };
    return globs;
}

std::optional<ExclusionMatcher> buildExclusionMatcher(std::string* error) {
    ExclusionMatcher matcher;
    for (const std::string& glob : defaultExclusions()) {
        // One refused glob discards the whole matcher, so a caller never gets one with rules
        // missing.
        if (!matcher.add(glob, error)) return std::nullopt;
    }
    return matcher;
}

std::vector<RootOptions> defaultRoots(const std::string& home) {
    std::vector<RootOptions> roots;
    roots.push_back({home, "", true});
    std::string cloud = home;
    if (cloud.empty() || cloud.back() != '/') cloud += '/';
    cloud += "Library/Mobile Documents/com~apple~CloudDocs";
    // This directory lies below home. When both are scope roots, locateRoot picks the longer path,
    // so its files are judged by their depth under this root and not under home.
    if (isDirectory(cloud)) roots.push_back({cloud, "iCloud Drive", false});
    return roots;
}

bool extensionAllowed(const std::vector<std::string>& extensions, std::string_view name) {
    std::size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".profile" has none, while "a.TXT" gives "txt".
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 16) return false;
    std::string lower(ext);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    // The binary search needs the list sorted and in lowercase.
    return std::binary_search(extensions.begin(), extensions.end(), lower);
}

// Repeated and trailing slashes vanish: "//a//b/" gives "a" and "b", and "/" gives nothing. The
// views point into path, so its storage must outlive them.
std::vector<std::string_view> pathComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t start = i;
        while (i < path.size() && path[i] != '/') ++i;
        if (i > start) parts.push_back(path.substr(start, i - start));
    }
    return parts;
}

std::optional<std::vector<std::string_view>> componentsBelow(std::string_view base, std::string_view path) {
    auto b = pathComponents(base);
    auto p = pathComponents(path);
    // Whole components must match, so "/ab" is not below "/a". Equal paths count as below, with an
    // empty remainder.
    if (p.size() < b.size() || !std::equal(b.begin(), b.end(), p.begin())) return std::nullopt;
    return std::vector<std::string_view>(p.begin() + static_cast<std::ptrdiff_t>(b.size()), p.end());
}

bool startsWithComponents(std::string_view path, std::string_view prefix) {
    return componentsBelow(prefix, path).has_value();
}

std::string lowerName(std::string_view name) {
    // Plain ASCII names are lowered here, and only the others go through the Unicode routine.
    if (isAscii(name)) {
        std::string out(name);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return out;
    }
    return text::lowercased(name);
}

bool fileInScope(const IndexScope& scope, std::size_t root, std::string_view path, std::string_view name,
                 bool inWorkTree) {
    if (name == ".git" || name == ".DS_Store") return false;
    // A work tree admits hidden files and any extension. The two names above and the exclusion
    // globs apply in both cases.
    if (!inWorkTree) {
        if (!name.empty() && name.front() == '.') return false;
        if (!extensionAllowed(scope.extensions, name)) return false;
    }
    const ScopeRoot& r = scope.roots[root];
    if (r.exclusions.excludes(relativeTo(r.path, path))) return false;
    return true;
}

bool scopeExcludedName(const IndexScope& scope, std::size_t root, std::string_view prefix, std::string_view component,
                       std::size_t depth, bool inWorkTree) {
    // prefix is the full path up to and including component, and depth counts from 1 for a
    // directory directly under the root. Name tests use the lowercase form, so "Tool.APP" is
    // caught as well.
    std::string lower = lowerName(component);
    if (endsWith(lower, ".app") || lower == ".git" || lower == "__pycache__" || lower == "deriveddata" ||
        lower == "node_modules" || lower == "site-packages" || lower == "bower_components") {
        return true;
    }
    const ScopeRoot& r = scope.roots[root];
    // These names are dropped only outside work trees, where a directory such as "build" or
    // ".config" may be part of the project.
    if (!inWorkTree) {
        if (!lower.empty() && lower.front() == '.') return true;
        if (lower == "dist" || lower == "out" || lower == "build" || lower == "target" || lower == "coverage") {
            return true;
        }
        // Limited to the first level of a home root, so a "Library" folder deeper down is kept.
        if (depth == 1 && r.home && lower == "library") return true;
    }
    if (r.exclusions.excludes(relativeTo(r.path, prefix))) return true;
    if (scope.indexDirectory) {
        // Keeps the index from covering its own storage directory.
        auto a = pathComponents(prefix);
        auto b = pathComponents(*scope.indexDirectory);
        if (a == b) return true;
    }
    return false;
}

bool dirExcluded(const IndexScope& scope, std::size_t root, std::string_view prefix, std::string_view component,
                 std::size_t depth, bool inWorkTree) {
    // Names and globs are tested first, which spares the marker lookup on disk for directories
    // already ruled out.
    if (scopeExcludedName(scope, root, prefix, component, depth, inWorkTree)) return true;
    return exists(std::string(prefix) + "/.metadata_never_index");
}

bool isWorkTreeRoot(std::string_view dir, std::size_t depth) {
    // A root never counts as a work tree, even if it holds ".git".
    if (depth == 0) return false;
    return exists(std::string(dir) + "/.git");
}

bool scopeAllows(const IndexScope& scope, std::string_view path, bool isDir) {
    for (const ScopeRoot& r : scope.roots) {
        // Roots and their ancestors pass before any other test, since a change above a root can
        // affect everything in it.
        if (startsWithComponents(r.path, path)) return true;
    }
    if (scope.indexDirectory && startsWithComponents(path, *scope.indexDirectory)) return false;
    auto located = locateRoot(scope, path);
    if (!located) return false;
    const ScopeRoot& r = scope.roots[located->root];
    std::size_t count = located->components.size();
    // The last component of a file path is not a directory, so the directory rules skip it.
    if (!isDir && count > 0) --count;
    std::string prefix = r.path;
    for (std::size_t i = 0; i < count; ++i) {
        if (prefix.empty() || prefix.back() != '/') prefix += '/';
        prefix += located->components[i];
        // From depth 2 on, names are judged as if inside a work tree, because a parent might be
        // one and this function does not look at the disk. Under root "/r", "/r/build" is refused,
        // but "/r/p/build" passes here and is left to scopeMatchGlobs.
        if (scopeExcludedName(scope, located->root, prefix, located->components[i], i + 1, i + 1 > 1)) return false;
    }
    return true;
}

ScopeClass scopeMatchGlobs(const IndexScope& scope, std::string_view dir) {
    auto located = locateRoot(scope, dir);
    if (!located) return ScopeClass::Excluded;
    const ScopeRoot& r = scope.roots[located->root];
    bool work = false;
    std::string prefix = r.path;
    for (std::size_t i = 0; i < located->components.size(); ++i) {
        if (prefix.empty() || prefix.back() != '/') prefix += '/';
        prefix += located->components[i];
        if (dirExcluded(scope, located->root, prefix, located->components[i], i + 1, work)) return ScopeClass::Excluded;
        // Set after the directory's own test, so the one holding ".git" is still judged by the
        // plain rules and only what lies below gets the looser ones. Once set, it stays set for
        // the rest of the path.
        if (!work) work = isWorkTreeRoot(prefix, i + 1);
    }
    return work ? ScopeClass::WorkTree : ScopeClass::Plain;
}

std::optional<LocatedRoot> locateRoot(const IndexScope& scope, std::string_view path) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < scope.roots.size(); ++i) {
        if (!startsWithComponents(path, scope.roots[i].path)) continue;
        // With nested roots the longest path wins, and on equal lengths the later root does.
        if (!best || scope.roots[i].path.size() >= scope.roots[*best].path.size()) best = i;
    }
    if (!best) return std::nullopt;
    auto below = componentsBelow(scope.roots[*best].path, path);
    LocatedRoot located{*best, {}};
    for (std::string_view c : *below) {
        // One unusable component makes the whole path unlocated, which scopeAllows and
        // scopeMatchGlobs treat as out of scope.
        if (c == "." || c == ".." || !text::isValidUtf8(c)) return std::nullopt;
        located.components.emplace_back(c);
    }
    return located;
}

// Builds the store key from the label and the components below the root. With label "Docs", "a/b"
// under the root becomes "/Docs/a/b"; without a label it is "/a/b", and the root itself becomes
// the empty string. A path outside the root, or one with invalid UTF-8 below it, has no key.
std::optional<std::string> scopeJoin(const IndexScope& scope, std::size_t root, std::string_view path) {
    const ScopeRoot& r = scope.roots[root];
    auto below = componentsBelow(r.path, path);
    if (!below) return std::nullopt;
    std::string out;
    if (!r.label.empty()) out = "/" + r.label;
    for (std::string_view c : *below) {
        if (!text::isValidUtf8(c)) return std::nullopt;
        out += '/';
        out += c;
    }
    return out;
}

}  // namespace qel::varnel
