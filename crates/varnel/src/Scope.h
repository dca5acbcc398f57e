#pragma once
// What the index covers: its roots, the fixed exclusion globs, the directory and file names never
// indexed, work trees (a directory holding ".git", with everything below it) and the extension
// rule. None of these tests writes anything; only the marker lookups read the file system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GitExcludes.h"
#include "Glob.h"
#include "varnel/Varnel.h"

namespace qel::varnel {


struct ScopeRoot {
    std::string path;  // canonical, raw bytes
    std::string label;
    bool home = false;
    ExclusionMatcher exclusions;
};

struct IndexScope {
    std::vector<ScopeRoot> roots;
    std::vector<std::string> skippedRoots;
    std::optional<std::string> indexDirectory;
    std::vector<std::string> extensions;  // sorted, unique, lowercase
    GitUserEnv gitUser;                   // where walks look for the global git excludes file
};

enum class ScopeClass : std::uint8_t { Plain = 0, WorkTree = 1, Excluded = 2 };

// The 68 exclusion globs, each with its leading "!".
const std::vector<std::string>& defaultExclusions();

// An exclusion matcher holding defaultExclusions(); nothing and `error` when a glob is refused.
std::optional<ExclusionMatcher> buildExclusionMatcher(std::string* error);


bool extensionAllowed(const std::vector<std::string>& extensions, std::string_view name);

// Components of a path below `base` (component-wise prefix), or nothing when it is not below it.
std::optional<std::vector<std::string_view>> componentsBelow(std::string_view base, std::string_view path);
bool startsWithComponents(std::string_view path, std::string_view prefix);
std::vector<std::string_view> pathComponents(std::string_view path);
// `name` inside the directory `dir`, with one slash between them.
inline std::string joinPath(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

bool fileInScope(const IndexScope& scope, std::size_t root, std::string_view path, std::string_view name,
                 bool inWorkTree);
bool scopeExcludedName(const IndexScope& scope, std::size_t root, std::string_view prefix, std::string_view component,
                       std::size_t depth, bool inWorkTree);
bool dirExcluded(const IndexScope& scope, std::size_t root, std::string_view prefix, std::string_view component,
                 std::size_t depth, bool inWorkTree);
bool isWorkTreeRoot(std::string_view dir, std::size_t depth);
// Whether `path` names a directory, through links; false when it cannot be read.
bool isDirectory(const std::string& path);
bool scopeAllows(const IndexScope& scope, std::string_view path, bool isDir);
ScopeClass scopeMatchGlobs(const IndexScope& scope, std::string_view dir);

struct LocatedRoot {
    std::size_t root;
    std::vector<std::string> components;
};
std::optional<LocatedRoot> locateRoot(const IndexScope& scope, std::string_view path);
std::optional<std::string> scopeJoin(const IndexScope& scope, std::size_t root, std::string_view path);

// Full Unicode lowercasing of a directory name.
std::string lowerName(std::string_view name);

}  // namespace qel::varnel
