#include "DamagedStore.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace qel::varnel {

namespace {

// A build holds its journal beside the Segment it flushes, and a compaction's output beside its
// inputs: measured, a first build peaks at about three times its final size. The damaged copy
// stands for the final size.
constexpr std::uint64_t kRebuildPeakFactor = 3;

std::string damagedStoreErrorText(const std::error_code& ec) { return files::OsError::fromErrno(ec.value()).text(); }

// The bytes the files under `dir` take on the disk; nothing when it cannot be told.
std::optional<std::uint64_t> diskUsage(const std::string& dir) {
    std::error_code ec;
    std::uint64_t total = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st;
        if (::lstat(it->path().c_str(), &st) == 0 && st.st_blocks > 0) total += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
    if (ec) return std::nullopt;
    return total;
}

std::optional<std::uint64_t> freeSpace(const std::string& dir) {
    struct statvfs fs;
    if (::statvfs(dir.c_str(), &fs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// The rename of the store failed for what stands at the copy's name, not for the store or its folder.
bool copyInTheWay(const std::error_code& ec) {
    return ec.value() == EEXIST || ec.value() == ENOTEMPTY || ec.value() == ENOTDIR || ec.value() == EISDIR;
}

// Deletes the kept copy, if there is one: renamed to its deleting name first, then deleted there.
// What cannot be deleted goes back under the copy's name and is kept as it is. True when no copy is
// left; `ec` holds the reason otherwise.
bool deleteDamagedCopy(const IndexPaths& paths, const RecoveryStep& step, std::error_code& ec) {
    ec.clear();
    if (!std::filesystem::exists(std::filesystem::symlink_status(paths.damaged, ec))) {
        ec.clear();
        return true;
    }
    std::filesystem::remove_all(paths.deleting, ec);
    std::filesystem::rename(paths.damaged, paths.deleting, ec);
    if (ec) {
        std::filesystem::remove_all(paths.damaged, ec);
        return !ec;
    }
    if (step) step("damage.copy_deleting");
    std::filesystem::remove_all(paths.deleting, ec);
    if (!ec) return true;
    std::error_code back;
    std::filesystem::rename(paths.deleting, paths.damaged, back);
    return false;
}

}  // namespace

IndexPaths IndexPaths::in(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    IndexPaths paths;
    paths.state = directory + "/state.json";
    paths.names = directory + "/names";
    paths.damaged = paths.names + ".damaged";
    paths.deleting = paths.damaged + ".deleting";
    paths.probe = paths.names + ".probe";
    paths.dir = std::move(directory);
    return paths;
}

void reportStep(const IndexEnv& env, std::string_view step) {
    if (env.step) env.step(step);
}

files::Status saveStateDurably(const IndexPaths& paths, const SavedState& state) {
    if (auto failed = saveState(paths.state, state)) return failed;
    return files::syncDirectory(paths.dir);
}

void deleteLeftoverOfACopy(const IndexPaths& paths) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(paths.deleting, ec))) return;
    std::filesystem::remove_all(paths.deleting, ec);
    if (ec) {
        std::fprintf(stderr, "varnel: %s, left by a deletion cut short, cannot be deleted (%s)\n", paths.deleting.c_str(),
                     damagedStoreErrorText(ec).c_str());
        return;
    }
    std::fprintf(stderr, "varnel: %s, left by a deletion cut short, is deleted\n", paths.deleting.c_str());
}

files::Status setAsideDamagedStore(const IndexPaths& paths, const std::string& damage, bool mayDelete,
                                   const RecoveryStep& step) {
    std::error_code ec;
    std::filesystem::rename(paths.names, paths.damaged, ec);
    if (ec && copyInTheWay(ec)) {
        // An older copy stands at the name: it goes, and only then, to make way.
        std::error_code deleted;
        (void)deleteDamagedCopy(paths, step, deleted);
        std::filesystem::rename(paths.names, paths.damaged, ec);
    }
    if (!ec) {
        (void)files::syncDirectory(paths.dir);
        std::fprintf(stderr, "varnel: %s; the index store is set aside as %s and built again\n", damage.c_str(),
                     paths.damaged.c_str());
        return std::nullopt;
    }
    const std::string notMoved = damagedStoreErrorText(ec);
    if (mayDelete && copyInTheWay(ec)) {
        // A copy that cannot be deleted keeps the name: the store is deleted instead, under the name of a
        // copy being deleted, taken in one rename, which every open deletes if a kill comes first.
        std::error_code moved;
        std::filesystem::remove_all(paths.deleting, moved);
        std::filesystem::rename(paths.names, paths.deleting, moved);
        if (!moved) {
            (void)files::syncDirectory(paths.dir);
            std::filesystem::remove_all(paths.deleting, moved);
            const std::string when = moved ? " at the next open (" + damagedStoreErrorText(moved) + ")" : "";
            std::fprintf(stderr, "varnel: %s; the index store cannot be set aside as %s (%s), so it is deleted%s and built again\n",
                         damage.c_str(), paths.damaged.c_str(), notMoved.c_str(), when.c_str());
            return std::nullopt;
        }
    }
    // Neither moved nor deleted: the store stays as it is, and so does everything else.
    std::fprintf(stderr, "varnel: %s; the index store stays where it is, as it cannot be moved to %s (%s)\n", damage.c_str(),
                 paths.damaged.c_str(), notMoved.c_str());
    return files::OsError::fromErrno(ec.value());
}

void keepDamagedCopyOnlyWithRoom(const IndexPaths& paths, const RecoveryStep& step) {
    std::error_code ec;
    if (!std::filesystem::exists(paths.damaged, ec)) return;
    auto copy = diskUsage(paths.damaged);
    auto room = freeSpace(paths.dir);
    if (copy && room && *room / kRebuildPeakFactor >= *copy) return;
    (void)dropDamagedCopy(paths, "the disk has no room for it beside a rebuild", step);
}

bool dropDamagedCopy(const IndexPaths& paths, std::string_view why, const RecoveryStep& step) {
    std::error_code ec;
    if (!std::filesystem::exists(paths.damaged, ec)) return false;
    if (!deleteDamagedCopy(paths, step, ec)) {
        std::fprintf(stderr, "varnel: %s cannot be deleted (%s)\n", paths.damaged.c_str(), damagedStoreErrorText(ec).c_str());
        return false;
    }
    std::fprintf(stderr, "varnel: %s is deleted: %.*s\n", paths.damaged.c_str(), static_cast<int>(why.size()), why.data());
    return true;
}

}  // namespace qel::varnel
