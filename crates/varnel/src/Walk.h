#pragma once
// The directory walk: the files of one root that belong in the index, handed to a sink in batches
// of at most 1024. A whole-root walk runs four threads; a subtree or one directory's files are
// walked on the caller's thread. Symbolic links are never followed, other file systems never
// entered, and ignore files (.gitignore inside repositories, .ignore, the repository's
// info/exclude, the user's global git excludes, and those of the directories above the root) are
// honoured after the root's exclusion globs and before the scope's directory rules.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Scope.h"

namespace qel::varnel {

struct WalkedFile {
    std::string root;         // the root path as text
    std::string displayPath;  // such as /Documents/Plan.pdf
    std::uint64_t modified = 0;  // whole seconds since the epoch, 0 before it
    friend bool operator==(const WalkedFile&, const WalkedFile&) = default;
};

inline constexpr std::size_t kWalkBatchSize = 1024;

using WalkSink = std::function<void(std::vector<WalkedFile>)>;

struct WalkTarget {
    enum class Kind { Full, Subtree, Shallow };
    Kind kind = Kind::Full;
    std::string path;  // for Subtree and Shallow
    static WalkTarget full() { return {}; }
    static WalkTarget subtree(std::string dir) { return {Kind::Subtree, std::move(dir)}; }
    static WalkTarget shallow(std::string dir) { return {Kind::Shallow, std::move(dir)}; }
};

// A whole-root walk's helper threads come from `startThread` (empty: the system's).
void walkRoot(const IndexScope& scope, std::size_t root, const WalkTarget& target, const std::atomic<bool>& stop,
              const WalkSink& sink, const ThreadStarter& startThread = {});

}  // namespace qel::varnel
