/*
 * Brings the stored index back in line with the disk after file system events. reconcileRoots
 * sorts a batch of events into directories to rescan and single files to check, drops work already
 * covered by a parent directory, and runs the rest through reconcileDir and checkFiles, which
 * remove stale entries and upsert what a walk finds. Status fields are touched under statusMutex,
 * while the applied event id and unsynced flag are touched under progressMutex. A store failure
 * ends the batch before its event id is recorded.
 */
#include "IndexShared.h"

#include <sys/stat.h>

#include <map>
#include <set>

#include "platform/text/Text.h"

namespace qel::varnel {

namespace {

using namespace EventFlags;

// Paths ordered component by component, so an ancestor sorts before its descendants.
struct ComponentLess {
    // Plain string order would put "/a-b" between "/a" and "/a/b", since '-' sorts before '/'.
    // Comparing components keeps a subtree contiguous, and also makes "/a" and "/a/" the same key.
    bool operator()(const std::string& a, const std::string& b) const {
        auto x = pathComponents(a);
        auto y = pathComponents(b);
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    }
};

std::optional<std::string> parentOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    // "/a" has the parent "/", while "/" itself has none.
    if (slash == 0) return path.size() > 1 ? std::optional<std::string>("/") : std::nullopt;
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    // A path ending in a slash gives an empty name, which the callers' "normal" tests reject.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

VarnelError storeError(const std::string& text) { return VarnelError::store(text); }

bool samePath(const std::string& a, const std::string& b) { return pathComponents(a) == pathComponents(b); }

}  // namespace

void countScanned(IndexShared& shared, std::uint64_t written) {
    std::lock_guard lock(shared.statusMutex);
    shared.status.scannedFiles += written;
}

OutcomeOr scanRoot(IndexShared& shared, std::size_t root, const WalkTarget& target) {
    std::atomic<std::uint64_t> counter{0};
    std::mutex errorMutex;
    std::optional<std::string> firstError;
    walkRoot(*shared.scope, root, target, shared.closed, [&](std::vector<WalkedFile> batch) {
        // Taken before the batch is moved into the store.
        std::size_t n = batch.size();
        if (auto failed = shared.store->upsertBatch(std::move(batch))) {
            std::lock_guard lock(errorMutex);
            // Only the first failure is kept. Later batches are still offered to the store, but
            // the scan as a whole reports an error.
            if (!firstError) firstError = std::move(failed);
            return;
        }
        counter += n;
        countScanned(shared, n);
    }, shared.env.startThread);
    // Reading firstError without the lock relies on walkRoot returning only after its last
    // callback.
    if (firstError) return storeError(*firstError);
    return Outcome{counter.load(), counter.load() > 0};
}

OutcomeOr reconcileDir(IndexShared& shared, std::size_t root, const std::string& dir) {
    const IndexScope& scope = *shared.scope;
    auto key = scopeJoin(scope, root, dir);
    if (!key) return Outcome{};
    if (!scopeAllows(scope, dir, true)) return Outcome{};
    // Old entries go before the disk is looked at, so a directory that was deleted or has become
    // excluded ends up with none. wasRemoved carries that change into each later successful
    // result, even when the walk writes nothing.
    auto removed = shared.store->removeSubtree(shared.rootText(root), *key);
    if (auto* failed = std::get_if<std::string>(&removed)) return storeError(*failed);
    bool wasRemoved = std::get<bool>(removed);
    if (!isDirectory(dir)) return Outcome{0, wasRemoved};
    if (scopeMatchGlobs(scope, dir) == ScopeClass::Excluded) return Outcome{0, wasRemoved};
    WalkTarget target = samePath(dir, scope.roots[root].path) ? WalkTarget::full() : WalkTarget::subtree(dir);
    OutcomeOr scanned = scanRoot(shared, root, target);
    if (auto* failed = std::get_if<VarnelError>(&scanned)) return *failed;
    Outcome o = std::get<Outcome>(scanned);
    o.changed = o.changed || wasRemoved;
    return o;
}

namespace {

OutcomeOr checkFiles(IndexShared& shared, const std::string& dir, const std::set<std::string, ComponentLess>& files) {
    const IndexScope& scope = *shared.scope;
    auto located = locateRoot(scope, dir);
    if (!located) return Outcome{};
    if (!scopeAllows(scope, dir, true)) return Outcome{};
    std::size_t root = located->root;
    std::string rootText = shared.rootText(root);
    // A directory that no longer exists is treated as excluded, so no file in it can qualify as
    // new and only entries already stored become candidates for removal.
    ScopeClass cls = isDirectory(dir) ? scopeMatchGlobs(scope, dir) : ScopeClass::Excluded;
    std::set<std::string> candidates;
    for (const std::string& file : files) {
        auto k = scopeJoin(scope, root, file);
        if (!k) continue;
        std::string name = lastComponent(file);
        bool normal = !name.empty() && name != "." && name != ".." && text::isValidUtf8(name);
        if (cls != ScopeClass::Excluded && normal && fileInScope(scope, root, file, name, cls == ScopeClass::WorkTree)) {
            // Files that fail the scope test still matter if the store holds them, because their
            // entries may have to go.
            candidates.insert(*k);
        } else if (shared.store->containsEntry(rootText, *k)) {
            candidates.insert(*k);
        }
    }
    if (candidates.empty()) return Outcome{};
    std::vector<WalkedFile> found;
    if (cls != ScopeClass::Excluded) {
        std::mutex mutex;
        walkRoot(scope, root, WalkTarget::shallow(dir), shared.closed, [&](std::vector<WalkedFile> batch) {
            std::lock_guard lock(mutex);
            for (WalkedFile& f : batch) {
                // The shallow walk reports the directory's files, and only those named by the
                // events are kept. The walk has the final say: a candidate it does not report is
                // removed below.
                if (candidates.count(f.displayPath) != 0) found.push_back(std::move(f));
            }
        });
    }
    std::set<std::string> foundPaths;
    for (const WalkedFile& f : found) foundPaths.insert(f.displayPath);
    bool removed = false;
    for (const std::string& k : candidates) {
        if (foundPaths.count(k) != 0) continue;
        auto r = shared.store->removeEntry(rootText, k);
        if (auto* failed = std::get_if<std::string>(&r)) return storeError(*failed);
        removed = removed || std::get<bool>(r);
    }
    if (!found.empty()) {
        // Counted before found is moved away.
        std::uint64_t n = found.size();
        if (auto failed = shared.store->upsertBatch(std::move(found))) return storeError(*failed);
        countScanned(shared, n);
        return Outcome{n, true};
    }
    return Outcome{0, removed};
}

}  // namespace

void reconcileRoots(IndexShared& shared, const std::vector<FsEvent>& events) {
    const IndexScope& scope = *shared.scope;
    std::optional<std::uint64_t> maxEventId;
    bool historyDone = false;
    bool rescanAll = false;
    std::set<std::string, ComponentLess> changedDirs;
    std::map<std::string, std::set<std::string, ComponentLess>, ComponentLess> changedFiles;
    for (const FsEvent& e : events) {
        // Skipped events count too, so the recorded id moves past the whole batch.
        maxEventId = std::max(maxEventId.value_or(0), e.id);
        if (e.flags & HistoryDone) {
            historyDone = true;
            continue;
        }
        // Either flag makes the individual paths insufficient, so every root is rescanned.
        if (e.flags & (EventIdsWrapped | RootChanged)) {
            rescanAll = true;
            continue;
        }
        if (e.flags & (Mount | Unmount)) continue;
        std::string name = lastComponent(e.path);
        bool normal = !name.empty() && name != "." && name != ".." && text::isValidUtf8(name);
        // These names can change what is in scope for their whole directory, so the parent is
        // rescanned instead of checking the one file. Directly inside a root they queue nothing.
        bool ruleFile = normal && ((name == ".git" && (e.flags & 0xB00) != 0) ||
                                   ((name == ".gitignore" || name == ".ignore" || name == ".metadata_never_index") &&
                                    (e.flags & ItemIsDir) == 0));
        if (ruleFile) {
            if (auto parent = parentOf(e.path)) {
                bool isRoot = false;
                for (const ScopeRoot& r : scope.roots) isRoot = isRoot || r.path == *parent;
                if (isRoot || !scopeAllows(scope, *parent, true)) continue;
                changedDirs.insert(*parent);
                continue;
            }
        }
        // An event without flags says nothing about its kind, so it is handled as a directory that
        // needs a rescan.
        bool dirLike = (e.flags & (ItemIsDir | MustScanSubDirs)) != 0 || e.flags == 0;
        if (!scopeAllows(scope, e.path, dirLike)) continue;
        if (e.flags == 0 || (e.flags & MustScanSubDirs)) {
            changedDirs.insert(e.path);
        } else if (e.flags & ItemIsDir) {
            if (e.flags & 0xB00) changedDirs.insert(e.path);
        } else if (auto parent = parentOf(e.path)) {
            changedFiles[*parent].insert(e.path);
        }
    }

    std::vector<std::string> kept;
    bool touchesRoot = false;
    if (rescanAll) {
        changedFiles.clear();
        touchesRoot = true;
    } else {
        // Ancestors sort first, so one pass is enough: "/a", "/a/b", "/c" leaves "/a" and "/c".
        for (const std::string& d : changedDirs) {
            bool covered = false;
            for (const std::string& k : kept) covered = covered || startsWithComponents(d, k);
            if (!covered) kept.push_back(d);
        }
        // A rescan of a kept directory already covers the files below it.
        for (auto it = changedFiles.begin(); it != changedFiles.end();) {
            bool covered = false;
            for (const std::string& k : kept) covered = covered || startsWithComponents(it->first, k);
            it = covered ? changedFiles.erase(it) : std::next(it);
        }
        for (const ScopeRoot& r : scope.roots) {
            // True when a kept directory is a root or lies above one, meaning that a whole root
            // gets rescanned.
            for (const std::string& k : kept) touchesRoot = touchesRoot || startsWithComponents(r.path, k);
        }
    }

    Phase prev;
    {
        std::lock_guard lock(shared.statusMutex);
        // Remembered before the switch to Scanning, so that the phase can be put back afterwards.
        prev = shared.status.phase;
    }
    if (touchesRoot) {
        std::lock_guard lock(shared.statusMutex);
        if (shared.status.phase == Phase::Replaying || shared.status.phase == Phase::Watching) {
            shared.status.phase = Phase::Scanning;
        }
    }

    Outcome total;
    // Adds one result to the total. False means the failure has been recorded by markFailed and
    // the caller must return at once, which also skips the phase restore below.
    auto add = [&](const OutcomeOr& o) -> bool {
        if (auto* failed = std::get_if<VarnelError>(&o)) {
            markFailed(shared, *failed);
            return false;
        }
        total.written += std::get<Outcome>(o).written;
        total.changed = total.changed || std::get<Outcome>(o).changed;
        return true;
    };
    if (rescanAll) {
        for (std::size_t r = 0; r < scope.roots.size(); ++r) {
            if (!add(reconcileDir(shared, r, scope.roots[r].path))) return;
        }
    } else {
        for (const std::string& k : kept) {
            for (std::size_t r = 0; r < scope.roots.size(); ++r) {
                const std::string& rp = scope.roots[r].path;
                // For a kept directory above a root, such as "/v" over root "/v/a", the root
                // itself is rescanned. The locateRoot call below handles directories equal to or
                // inside a root.
                if (!samePath(rp, k) && startsWithComponents(rp, k)) {
                    if (!add(reconcileDir(shared, r, rp))) return;
                }
            }
            if (auto located = locateRoot(scope, k)) {
                if (!add(reconcileDir(shared, located->root, k))) return;
            }
        }
        for (const auto& [dir, files] : changedFiles) {
            if (!add(checkFiles(shared, dir, files))) return;
        }
    }

    {
        std::lock_guard lock(shared.progressMutex);
        // Only ever raised here, so an earlier unsynced change is not forgotten by a batch that
        // changes nothing.
        shared.unsynced = shared.unsynced || total.changed;
    }
    // Closing may cut a walk short, so the batch's event id is not recorded as applied in that
    // case.
    if (shared.closed.load()) return;
    if (maxEventId) {
        std::lock_guard lock(shared.progressMutex);
        shared.appliedEventId = std::max(shared.appliedEventId, *maxEventId);
    }
    if (touchesRoot && (prev == Phase::Replaying || prev == Phase::Watching)) {
        std::lock_guard lock(shared.statusMutex);
        // Restored only if the phase is still Scanning, so a change made meanwhile by other code
        // stands.
        if (shared.status.phase == Phase::Scanning) shared.status.phase = prev;
    }
    // Comes after the restore: a replay that rescanned a root goes from Scanning back to
    // Replaying, and only then to Watching.
    if (historyDone) {
        std::lock_guard lock(shared.statusMutex);
        if (shared.status.phase == Phase::Replaying) shared.status.phase = Phase::Watching;
    }
}

}  // namespace qel::varnel
