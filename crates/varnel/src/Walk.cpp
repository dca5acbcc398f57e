#include "Walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include "GitExcludes.h"
#include "platform/concurrency/Thread.h"
#include "platform/files/Files.h"
#include "platform/text/Text.h"

namespace qel::varnel {

namespace {

struct IgnoreFile {
    std::string base;  // directory the patterns are relative to
    IgnoreRules rules;
};

struct DirNode {
    std::shared_ptr<const DirNode> parent;
    std::string path;
    std::string display;
    std::size_t depth = 0;
    dev_t device = 0;
    bool inRepo = false;      // this directory or one above holds .git or .jj
    bool inWorkTree = false;  // a proper ancestor below the root is a work-tree top
    bool isTop = false;
    // Its markers and ignore files are known; a directory found by a listing learns them from its own.
    bool settled = false;
    std::vector<std::shared_ptr<const IgnoreFile>> ignores;  // highest precedence first
    std::shared_ptr<const IgnoreFile> repoExclude;           // .git/info/exclude of the nearest repository
};

bool existsAt(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The names a directory is asked about before its files are: the scope's marker, the repository
// markers and the ignore files.
struct DirMarkers {
    bool neverIndex = false;  // .metadata_never_index, through a link
    bool gitEntry = false;    // .git, a link or not
    bool git = false;         // .git, through a link
    bool gitDir = false;      // .git is a directory, through a link
    bool jj = false;
    bool ignore = false;
    bool gitignore = false;
};

// The markers of a directory that is not listed (the root, those above it, a subtree's chain).
DirMarkers markersAt(const std::string& dir) {
    auto at = [&](const char* name) { return dir + (dir.empty() || dir.back() != '/' ? "/" : "") + name; };
    DirMarkers m;
    struct stat st;
    m.neverIndex = ::stat(at(".metadata_never_index").c_str(), &st) == 0;
    m.gitEntry = existsAt(at(".git"));
    m.git = m.gitEntry && ::stat(at(".git").c_str(), &st) == 0;
    m.gitDir = m.git && S_ISDIR(st.st_mode);
    m.jj = existsAt(at(".jj"));
    m.ignore = m.gitignore = true;  // read if they are there
    return m;
}

// Notes one name of a directory's listing; a link (or an unknown type) is followed as stat would.
void noteMarker(DirMarkers& m, int fd, const char* name, unsigned char type) {
    std::string_view n = name;
    if (n.size() < 3 || n.front() != '.') return;
    auto followed = [&](bool* isDir) {
        if (type != DT_LNK && type != DT_UNKNOWN) {
            if (isDir) *isDir = type == DT_DIR;
            return true;
        }
        struct stat st;
        if (::fstatat(fd, name, &st, 0) != 0) return false;
        if (isDir) *isDir = S_ISDIR(st.st_mode);
        return true;
    };
    if (n == ".metadata_never_index") {
        m.neverIndex = followed(nullptr);
    } else if (n == ".git") {
        m.gitEntry = true;
        m.git = followed(&m.gitDir);
    } else if (n == ".jj") {
        m.jj = true;
    } else if (n == ".ignore") {
        m.ignore = true;
    } else if (n == ".gitignore") {
        m.gitignore = true;
    }
}

std::string relativeTo(const std::string& base, const std::string& path) {
    if (path.size() <= base.size()) return {};
    std::size_t start = base.size();
    while (start < path.size() && path[start] == '/') ++start;
    return path.substr(start);
}

std::shared_ptr<const IgnoreFile> loadIgnore(const std::string& dir, const char* name) {
    auto text = files::readRegularFile(joinPath(dir, name));
    if (!text) return nullptr;
    auto file = std::make_shared<IgnoreFile>();
    file->base = dir;
    file->rules = IgnoreRules::parse(*text);
    if (file->rules.empty()) return nullptr;
    return file;
}

// Loads the ignore files of a directory into `node` (inRepo must be set).
void loadIgnores(DirNode& node, const DirMarkers& m) {
    if (m.ignore) {
        if (auto ignore = loadIgnore(node.path, ".ignore")) node.ignores.push_back(std::move(ignore));
    }
    if (node.inRepo && m.gitignore) {
        if (auto gitignore = loadIgnore(node.path, ".gitignore")) node.ignores.push_back(std::move(gitignore));
    }
    if (m.gitDir) {
        if (auto exclude = loadIgnore(joinPath(node.path, ".git/info"), "exclude")) {
            auto rebased = std::make_shared<IgnoreFile>(*exclude);
            rebased->base = node.path;
            node.repoExclude = std::move(rebased);
        }
    }
}

// Completes a node below the root from its markers.
void settle(DirNode& node, const DirMarkers& m) {
    node.isTop = !node.inWorkTree && node.depth > 0 && m.git;
    node.inRepo = (node.parent && node.parent->inRepo) || m.gitEntry || m.jj;
    loadIgnores(node, m);
    if (!node.repoExclude && node.parent) node.repoExclude = node.parent->repoExclude;
    node.settled = true;
}

// The global excludes file applies inside repositories, its patterns relative to the root.
IgnoreVerdict ignoreVerdict(const DirNode& dir, const std::string& path, bool isDir,
                            const std::shared_ptr<const IgnoreFile>& global) {
    for (const DirNode* node = &dir; node != nullptr; node = node->parent.get()) {
        for (const auto& file : node->ignores) {
            IgnoreVerdict v = file->rules.match(relativeTo(file->base, path), isDir);
            if (v != IgnoreVerdict::None) return v;
        }
    }
    if (dir.repoExclude) {
        IgnoreVerdict v = dir.repoExclude->rules.match(relativeTo(dir.repoExclude->base, path), isDir);
        if (v != IgnoreVerdict::None) return v;
    }
    if (global && dir.inRepo) return global->rules.match(relativeTo(global->base, path), isDir);
    return IgnoreVerdict::None;
}

class Walk {
public:
    Walk(const IndexScope& scope, std::size_t root, const std::atomic<bool>& stop, const WalkSink& sink,
         const ThreadStarter& startThread)
        : scope_(scope), root_(root), stop_(stop), sink_(sink), startThread_(startThread), rootText_(text::withReplacements(scope.roots[root].path)) {
        const std::string& rootPath = scope.roots[root].path;
        std::string globalPath = globalGitExcludesPath(scope.gitUser, rootPath);
        if (!globalPath.empty()) {
            if (auto text = files::readRegularFile(globalPath)) {
                auto file = std::make_shared<IgnoreFile>();
                file->base = rootPath;
                file->rules = IgnoreRules::parse(*text);
                if (!file->rules.empty()) global_ = std::move(file);
            }
        }
    }

    // The node of the root, with the ignore files of the directories above it.
    std::shared_ptr<DirNode> rootNode() {
        const ScopeRoot& r = scope_.roots[root_];
        struct stat st;
        if (::lstat(r.path.c_str(), &st) != 0) return nullptr;
        std::shared_ptr<const DirNode> parent;
        std::vector<std::string> chain;
        for (std::string p = r.path; !p.empty();) {
            chain.push_back(p);
            if (p == "/") break;
            std::size_t slash = p.find_last_of('/');
            p = slash == 0 ? "/" : (slash == std::string::npos ? "" : p.substr(0, slash));
        }
        bool anyRepo = false;
        std::vector<bool> repoAt(chain.size());
        std::vector<DirMarkers> markers(chain.size());
        for (std::size_t i = chain.size(); i-- > 0;) {
            markers[i] = markersAt(chain[i]);
            anyRepo = anyRepo || markers[i].gitEntry || markers[i].jj;
            repoAt[i] = anyRepo;
        }
        for (std::size_t i = chain.size(); i-- > 1;) {
            auto node = std::make_shared<DirNode>();
            node->parent = parent;
            node->path = chain[i];
            node->inRepo = repoAt[i];
            loadIgnores(*node, markers[i]);
            if (!node->repoExclude && parent) node->repoExclude = parent->repoExclude;
            parent = std::move(node);
        }
        auto node = std::make_shared<DirNode>();
        node->parent = parent;
        node->path = r.path;
        node->display = r.label.empty() ? "" : "/" + r.label;
        node->device = st.st_dev;
        node->inRepo = repoAt[0];
        loadIgnores(*node, markers[0]);
        if (!node->repoExclude && parent) node->repoExclude = parent->repoExclude;
        node->settled = true;
        return node;
    }

    // Decides about a directory entry below `parent`; the child node when it is walked. A child found
    // by a listing is settled when it is listed in turn (its marker may still keep it out then); one
    // on a subtree's chain is settled here.
    std::shared_ptr<DirNode> enterDir(const std::shared_ptr<const DirNode>& parent, std::string_view name,
                                      const struct stat& st, bool listed) {
        const ScopeRoot& r = scope_.roots[root_];
        std::string path = joinPath(parent->path, name);
        if (r.exclusions.excludes(relativeTo(r.path, path))) return nullptr;
        if (ignoreVerdict(*parent, path, true, global_) == IgnoreVerdict::Ignore) return nullptr;
        if (st.st_dev != parent->device) return nullptr;
        if (!text::isValidUtf8(name)) return nullptr;
        std::size_t depth = parent->depth + 1;
        bool inWorkTree = parent->inWorkTree || parent->isTop;
        if (scopeExcludedName(scope_, root_, path, name, depth, inWorkTree)) return nullptr;
        DirMarkers markers;
        if (!listed) {
            markers = markersAt(path);
            if (markers.neverIndex) return nullptr;
        }
        auto node = std::make_shared<DirNode>();
        node->parent = parent;
        node->display = parent->display + "/" + std::string(name);
        node->path = std::move(path);
        node->depth = depth;
        node->device = st.st_dev;
        node->inWorkTree = inWorkTree;
        if (!listed) settle(*node, markers);
        return node;
    }

    // Lists one directory: files go to the batch, subdirectories to `dirs` unless it is null. The
    // whole listing is read first: it tells an unsettled directory its markers and ignore files.
    void list(const std::shared_ptr<DirNode>& node, std::vector<WalkedFile>& batch,
              std::vector<std::shared_ptr<DirNode>>* dirs) {
        int fd = ::open(node->path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        DIR* d = ::fdopendir(fd);
        if (d == nullptr) {
            ::close(fd);
            return;
        }
        // Closed however the listing ends, also when the sink throws.
        const std::unique_ptr<DIR, int (*)(DIR*)> closer(d, ::closedir);
        // The names back to back, each ended by a zero byte, with their offsets and types.
        std::string names;
        std::vector<std::pair<std::size_t, unsigned char>> entries;
        DirMarkers markers;
        while (struct dirent* e = ::readdir(d)) {
            if (stop_.load(std::memory_order_relaxed)) break;
            std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            if (!node->settled) noteMarker(markers, fd, e->d_name, e->d_type);
            entries.emplace_back(names.size(), e->d_type);
            names.append(name);
            names.push_back('\0');
        }
        if (!node->settled) {
            if (markers.neverIndex) return;
            settle(*node, markers);
        }
        bool fileInWorkTree = node->inWorkTree || node->isTop;
        for (const auto& [offset, entryType] : entries) {
            if (stop_.load(std::memory_order_relaxed)) break;
            const char* cname = names.c_str() + offset;
            std::string_view name = cname;
            unsigned char type = entryType;
            struct stat st;
            bool haveStat = false;
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, cname, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                haveStat = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                if (dirs == nullptr) continue;
                if (!haveStat && ::fstatat(fd, cname, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (!S_ISDIR(st.st_mode)) continue;
                if (auto child = enterDir(node, name, st, true)) dirs->push_back(std::move(child));
                continue;
            }
            if (type != DT_REG) continue;
            if (!text::isValidUtf8(name)) continue;
            std::string path = joinPath(node->path, name);
            // The root's exclusion globs are asked by fileInScope below; the order stays the same.
            if (ignoreVerdict(*node, path, false, global_) == IgnoreVerdict::Ignore) continue;
            if (!fileInScope(scope_, root_, path, name, fileInWorkTree)) continue;
            if (!haveStat && ::fstatat(fd, cname, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(st.st_mode)) continue;
            std::uint64_t modified = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
            batch.push_back({rootText_, node->display + "/" + std::string(name), modified});
            if (batch.size() >= kWalkBatchSize) {
                std::vector<WalkedFile> full;
                full.reserve(kWalkBatchSize);
                full.swap(batch);
                sink_(std::move(full));
            }
        }
    }

    void finish(std::vector<WalkedFile>& batch) {
        if (!batch.empty()) sink_(std::move(batch));
        batch = {};
    }

    // Workers share one queue of directories; those that run take every directory, however many
    // of their threads could start.
    void runParallel(std::shared_ptr<DirNode> start, unsigned threads) {
        std::mutex mutex;
        std::condition_variable ready;
        // Guarded by `mutex`: the directories still to list, how many are being listed, and whether
        // a worker ended by an exception (the others then stop instead of waiting for it).
        std::deque<std::shared_ptr<DirNode>> queue{std::move(start)};
        std::size_t busy = 0;
        bool failed = false;
        auto work = [&](std::vector<WalkedFile>& batch) {
            std::vector<std::shared_ptr<DirNode>> found;
            while (true) {
                std::shared_ptr<DirNode> node;
                {
                    std::unique_lock lock(mutex);
                    ready.wait(lock, [&] { return !queue.empty() || busy == 0 || failed || stop_.load(); });
                    if (failed || stop_.load() || queue.empty()) break;
                    node = std::move(queue.back());
                    queue.pop_back();
                    ++busy;
                }
                found.clear();
                list(node, batch, &found);
                {
                    std::lock_guard lock(mutex);
                    for (auto& child : found) queue.push_back(std::move(child));
                    --busy;
                }
                ready.notify_all();
            }
        };
        concurrency::runShares(startThread_, "varnel-walk", threads, [&](std::size_t) {
            std::vector<WalkedFile> batch;
            batch.reserve(kWalkBatchSize);
            try {
                work(batch);
            } catch (...) {
                {
                    std::lock_guard lock(mutex);
                    failed = true;
                }
                ready.notify_all();
                throw;
            }
            ready.notify_all();
            finish(batch);
        });
    }

    // The chain of directories from the root down to `target`; nothing when one of them is not walked.
    std::shared_ptr<DirNode> descend(std::shared_ptr<DirNode> node, const std::string& target) {
        auto below = componentsBelow(node->path, target);
        if (!below) return nullptr;
        for (std::string_view component : *below) {
            std::string path = joinPath(node->path, component);
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
            node = enterDir(node, component, st, false);
            if (!node) return nullptr;
        }
        return node;
    }

    void run(const WalkTarget& target) {
        auto root = rootNode();
        if (!root) return;
        switch (target.kind) {
        case WalkTarget::Kind::Full: runParallel(root, 4); return;
        case WalkTarget::Kind::Subtree: {
            auto node = descend(root, target.path);
            if (node) runParallel(node, 1);
            return;
        }
        case WalkTarget::Kind::Shallow: {
            auto node = descend(root, target.path);
            if (!node) return;
            std::vector<WalkedFile> batch;
            batch.reserve(kWalkBatchSize);
            list(node, batch, nullptr);
            finish(batch);
            return;
        }
        }
    }

private:
    const IndexScope& scope_;
    std::size_t root_;
    const std::atomic<bool>& stop_;
    const WalkSink& sink_;
    const ThreadStarter& startThread_;
    std::string rootText_;
    std::shared_ptr<const IgnoreFile> global_;
};

}  // namespace

void walkRoot(const IndexScope& scope, std::size_t root, const WalkTarget& target, const std::atomic<bool>& stop,
              const WalkSink& sink, const ThreadStarter& startThread) {
    if (root >= scope.roots.size()) return;
    Walk walk(scope, root, stop, sink, startThread);
    walk.run(target);
}

}  // namespace qel::varnel
