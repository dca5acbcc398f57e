/*
 * Env carries the store's file operations, clock, random numbers and threads, mostly as thin calls
 * to the platform. FaultInjectionEnv puts injected failures in front of them and keeps a model of
 * what a power loss would leave: files_ tells how much of each path is synced, paths_ leads from a
 * descriptor to its path, and unsyncedNames_ remembers what changed names stood for before the
 * change. Writes, renames and removals feed the model, sync and syncDirectory settle it, and
 * dropUnsyncedData makes the disk match it. mutex_ guards this state and is released before a
 * stored hook runs.
 */
#include "kestrin/Env.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qel::kestrin {

namespace {

files::Status renameFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return files::OsError::fromErrno(errno);
    return std::nullopt;
}

std::optional<FileIdentity> identityFromStat(const struct stat& info) {
    return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace

// The static is built once, at the first call, and holds a reference until the program ends, so
// code that keeps only a plain pointer to this Env, as BufferedWriter does, can rely on it until
// then.
const std::shared_ptr<Env>& Env::posix() {
    static const std::shared_ptr<Env> real = std::make_shared<Env>();
    return real;
}

std::optional<files::FileHandle> Env::openFile(const std::string& path, int flags, unsigned mode,
                                               files::OsError* error) {
    return files::openOwnFile(path, flags, mode, error);
}

// Clears whatever stands at `path` and then opens with O_EXCL, so a handle returned here belongs
// to a file this call made. A symbolic link is removed itself and its target left alone; a folder
// goes with everything in it.
std::optional<files::FileHandle> Env::createFile(const std::string& path, int flags, unsigned mode,
                                                 files::OsError* error) {
    files::OsError failure;
    auto kind = kindAt(path, &failure);
    files::Status cleared;
    // When the kind cannot be told, the call ends with that error before anything is removed or
    // created.
    if (!kind) {
        cleared = failure;
    } else if (*kind == PathKind::Folder) {
        cleared = removeFolder(path);
    } else if (*kind != PathKind::Nothing) {
        // ENOENT means the name went away between the look and the removal; the place is free,
        // which is all that is needed here.
        if (auto removed = removeFile(path); removed && removed->code != ENOENT) cleared = removed;
    }
    if (cleared) {
        if (error != nullptr) *error = *cleared;
        return std::nullopt;
    }
    return openFile(path, flags | O_CREAT | O_EXCL, mode, error);
}

// Unlike createFile, this leaves a regular file where it is and creates nothing: only a folder, a
// link or another special file is cleared away.
files::Status Env::clearStranger(const std::string& path) {
    files::OsError failure;
    auto kind = kindAt(path, &failure);
    if (!kind) return failure;
    if (*kind == PathKind::Nothing || *kind == PathKind::File) return std::nullopt;
    if (*kind == PathKind::Folder) return removeFolder(path);
    if (auto removed = removeFile(path); removed && removed->code != ENOENT) return removed;
    return std::nullopt;
}

// lstat does not follow links, so a link to a regular file answers Other and not File. A missing
// path is an answer, Nothing; any other failure gives nullopt and fills `error`.
std::optional<Env::PathKind> Env::kindAt(const std::string& path, files::OsError* error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode)) return PathKind::File;
        return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
    }
    if (errno == ENOENT) return PathKind::Nothing;
    if (error != nullptr) *error = files::OsError::fromErrno(errno);
    return std::nullopt;
}

files::Status Env::removeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return files::OsError::fromErrno(ec.value());
    return std::nullopt;
}

files::Status Env::write(int fd, const void* data, std::size_t size) { return files::writeAll(fd, data, size); }

files::Status Env::sync(int fd) { return files::fullSync(fd); }

files::Status Env::truncate(int fd, std::uint64_t size) {
    while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return files::OsError::fromErrno(errno);
    }
    return std::nullopt;
}

// One system call: it may return fewer bytes than asked for, and 0 at the end of the file. An
// interrupted call is reported as EINTR, which readUpTo retries.
std::optional<std::size_t> Env::read(int fd, void* data, std::size_t size, files::OsError* error) {
    ssize_t n = ::read(fd, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (error != nullptr) *error = files::OsError::fromErrno(errno);
    return std::nullopt;
}

// Reads until `size` bytes are there or the file ends, so a short result means the end was reached
// and is no error. Asking for 10 bytes where 6 remain gets 6, then 0, and returns 6 bytes.
std::optional<std::string> Env::readUpTo(int fd, std::size_t size, files::OsError* error) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        files::OsError failure;
        auto n = read(fd, bytes.data() + got, size - got, &failure);
        if (!n && failure.code == EINTR) continue;
        if (!n) {
            if (error != nullptr) *error = failure;
            return std::nullopt;
        }
        if (*n == 0) break;
        got += std::min(*n, size - got);
    }
    bytes.resize(got);
    return bytes;
}

files::Status Env::syncDirectory(const std::string& dir) { return files::syncDirectory(dir); }

files::Status Env::rename(const std::string& from, const std::string& to) { return renameFile(from, to); }

files::Status Env::renameNoReplace(const std::string& from, const std::string& to) {
    return files::renameNoReplace(from, to);
}

files::Status Env::removeFile(const std::string& path) { return files::removeFile(path); }

files::Status Env::createDirectories(const std::string& path, unsigned mode) {
    return files::createDirectories(path, mode);
}

std::optional<std::vector<files::DirEntry>> Env::listDirectory(const std::string& dir, files::OsError* error) {
    return files::listDirectory(dir, error);
}

std::optional<std::int64_t> Env::modificationTimeMicros(const std::string& path) {
    return files::modificationTimeMicros(path);
}

files::Status Env::lockExclusive(int fd) { return files::tryLockExclusive(fd); }

std::optional<FileIdentity> Env::identityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return identityFromStat(info);
}

// stat follows links, so this identifies the file a path leads to. Comparing it with the identity
// of an open descriptor tells whether the path still leads to that same file.
std::optional<FileIdentity> Env::identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return identityFromStat(info);
}

std::uint64_t Env::nowMicros() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    // A clock before the epoch counts as the epoch; the counter is seeded from disk as well.
    return micros < 0 ? 0 : static_cast<std::uint64_t>(micros);
}

// getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on from
// `filled`. Any other failure leaves the loop, and the clock takes over below.
std::uint64_t Env::randomNumber() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        ssize_t got = ::getrandom(bytes + filled, sizeof value - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    if (filled == sizeof value) return value;
    // A system without randomness: the clock's microseconds, spread over the bits (splitmix64), still
    // differ between the journals of one store, which are made one after another.
    std::uint64_t mixed = value + nowMicros() + 0x9E3779B97F4A7C15ull;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
    return mixed ^ (mixed >> 31);
}

std::optional<concurrency::ThreadHandle> Env::startThread(std::string name, std::function<void()> body) {
    return concurrency::ThreadHandle::spawn(std::move(name), std::move(body));
}

bool Env::failPoint(const char*) { return false; }

// ---- FaultInjectionEnv ----

namespace {

// The folder and the name of a path, the folder written as syncDirectory is given it.
std::pair<std::string, std::string> folderAndName(const std::string& path) {
    // Normalizing works on the text alone and does not touch the disk: "/a/./b/x" gives "/a/b" and
    // "x", and a bare "x" gives "." and "x".
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    std::string folder = p.parent_path().string();
    return {folder.empty() ? std::string(".") : folder, p.filename().string()};
}

// Must spell a folder exactly as folderAndName does, because both results are keys of
// unsyncedNames_. "/a/b/" becomes "/a/b"; the size check keeps the root "/" from becoming empty.
std::string normalFolder(const std::string& dir) {
    std::string folder = std::filesystem::path(dir).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder.empty() ? std::string(".") : folder;
}

// A file that cannot be opened reads as an empty string.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// What stands at `path` without following a link: nothing, a regular file, or something else.
enum class Standing { Nothing, File, Other };
Standing standingAt(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return Standing::Nothing;
    return S_ISREG(info.st_mode) ? Standing::File : Standing::Other;
}

}  // namespace

// Counts from now: with 7 writes seen, n = 2 sets failAt_ to 9, so the second write from here
// fails. Zero disarms it, and write() clears it once it has fired, so one call causes one failure.
void FaultInjectionEnv::failNthWrite(std::uint64_t n, int error) {
    std::lock_guard lock(mutex_);
    failAt_ = n == 0 ? 0 : writes_ + n;
    failError_ = error;
}

// The budget is shared by all files and counted down in write(); nullopt lifts the limit.
void FaultInjectionEnv::setSpaceLeft(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    spaceLeft_ = bytes;
}

void FaultInjectionEnv::failSyncs(std::optional<int> error) {
    std::lock_guard lock(mutex_);
    syncError_ = error;
}

void FaultInjectionEnv::setReadLimit(std::optional<std::size_t> bytes) {
    std::lock_guard lock(mutex_);
    readLimit_ = bytes;
}

void FaultInjectionEnv::setFilesystemActive(bool active) {
    std::lock_guard lock(mutex_);
    active_ = active;
}

void FaultInjectionEnv::setClock(std::optional<std::uint64_t> micros) {
    std::lock_guard lock(mutex_);
    clock_ = micros;
}

void FaultInjectionEnv::setFailPointHook(std::function<bool(const char*)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

void FaultInjectionEnv::setThreadStarter(concurrency::ThreadStarter starter) {
    std::lock_guard lock(mutex_);
    threadStarter_ = std::move(starter);
}

std::optional<concurrency::ThreadHandle> FaultInjectionEnv::startThread(std::string name, std::function<void()> body) {
    concurrency::ThreadStarter starter;
    {
        std::lock_guard lock(mutex_);
        starter = threadStarter_;
    }
    // Called without mutex_: a starter that runs the body at once would otherwise come back into
    // this Env with the lock held.
    if (starter) return starter(std::move(name), std::move(body));
    return Env::startThread(std::move(name), std::move(body));
}

void FaultInjectionEnv::setFileOperationHook(FileOperationHook hook) {
    std::lock_guard lock(mutex_);
    fileHook_ = std::move(hook);
}

void FaultInjectionEnv::setFaultHook(FileOperationHook hook) {
    std::lock_guard lock(mutex_);
    faultHook_ = std::move(hook);
}

void FaultInjectionEnv::setReadOnly(std::function<bool(const std::string&)> readOnly) {
    std::lock_guard lock(mutex_);
    readOnly_ = std::move(readOnly);
}

// Asks the hook set by setFileOperationHook, which is consulted only for renames and removals.
// Unlike faulted, it ignores setFilesystemActive and does not add to the fault count.
files::Status FaultInjectionEnv::refused(const char* operation, const std::string& path) {
    FileOperationHook hook;
    {
        std::lock_guard lock(mutex_);
        hook = fileHook_;
    }
    if (!hook) return std::nullopt;
    if (auto error = hook(operation, path)) return files::OsError::fromErrno(*error);
    return std::nullopt;
}

files::Status FaultInjectionEnv::faulted(const char* operation, const std::string& path) {
    FileOperationHook hook;
    {
        std::lock_guard lock(mutex_);
        // An inactive file system answers EIO before the hook is asked, and these failures are not
        // counted in faults_.
        if (!active_) return files::OsError::fromErrno(EIO);
        hook = faultHook_;
    }
    if (!hook) return std::nullopt;
    auto error = hook(operation, path);
    if (!error) return std::nullopt;
    std::lock_guard lock(mutex_);
    ++faults_;
    return files::OsError::fromErrno(*error);
}

std::uint64_t FaultInjectionEnv::writesSeen() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::uint64_t FaultInjectionEnv::faultsInjected() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

// The bytes a power loss would leave of this file: its present content cut at the synced mark. A
// path without a record counts as wholly synced. It takes no lock itself, since
// keepBytesOfLeavingFile calls it with mutex_ held.
std::string FaultInjectionEnv::syncedBytes(const std::string& path) const {
    std::string bytes = bytesOf(path);
    if (auto t = files_.find(path); t != files_.end() && t->second.synced < bytes.size()) {
        bytes.resize(static_cast<std::size_t>(t->second.synced));
    }
    return bytes;
}

// Remembers what a name stood for at the last sync of its folder. It looks at the disk, so it must
// run before the change is made, with mutex_ held.
void FaultInjectionEnv::noteNameChange(const std::string& path) {
    auto [folder, name] = folderAndName(path);
    auto& names = unsyncedNames_[folder];
    // Only the first change since that sync counts. A file created and then renamed away was noted
    // as absent at its creation, and the rename must not turn that into present.
    if (names.count(name) != 0) return;
    Standing standing = standingAt(path);
    // Folders and other things the store does not make are not modelled.
    if (standing == Standing::Other) return;
    DurableName durable;
    durable.present = standing == Standing::File;
    // `now` tells where the file that durably bears this name can be found at present;
    // followRename moves it along, and an empty `now` means the content is held in `bytes`
    // instead.
    if (durable.present) durable.now = path;
    durable.group = ++groups_;
    names.emplace(name, std::move(durable));
}

// Called just before the file at `path` is removed or replaced, the last moment its content can be
// read. Names that would get this file back after a power loss take a copy of its synced bytes,
// and the cleared `now` points them to that copy.
void FaultInjectionEnv::keepBytesOfLeavingFile(const std::string& path) {
    std::optional<std::string> bytes;
    for (auto& [folder, names] : unsyncedNames_) {
        for (auto& [name, durable] : names) {
            if (!durable.present || durable.now != path) continue;
            if (!bytes) bytes = syncedBytes(path);
            durable.bytes = *bytes;
            durable.now.clear();
        }
    }
}

// If "a" was durable and is renamed to "b", the record of "a" now points to "b", and a power loss
// can give "a" its content back from there.
void FaultInjectionEnv::followRename(const std::string& from, const std::string& to) {
    for (auto& [folder, names] : unsyncedNames_) {
        for (auto& [name, durable] : names) {
            if (durable.present && durable.now == from) durable.now = to;
        }
    }
}

// Puts both names of a rename in one group, so that dropUnsyncedData keeps or undoes them
// together; undoing one alone could leave the file under both names or under neither. Groups merge
// whole: after a to b and b to c, all three names share one.
void FaultInjectionEnv::tieNames(const std::string& a, const std::string& b) {
    auto groupOf = [&](const std::string& path) -> std::optional<std::uint64_t> {
        auto [folder, name] = folderAndName(path);
        auto names = unsyncedNames_.find(folder);
        if (names == unsyncedNames_.end()) return std::nullopt;
        auto durable = names->second.find(name);
        if (durable == names->second.end()) return std::nullopt;
        return durable->second.group;
    };
    auto kept = groupOf(a), merged = groupOf(b);
    // A name without a record, such as one that stands for a folder, has no group to join.
    if (!kept || !merged || *kept == *merged) return;
    for (auto& [folder, names] : unsyncedNames_) {
        for (auto& [name, durable] : names) {
            if (durable.group == *merged) durable.group = *kept;
        }
    }
}

std::optional<files::FileHandle> FaultInjectionEnv::openFile(const std::string& path, int flags, unsigned mode,
                                                             files::OsError* error) {
    if (auto f = faulted("open", path)) {
        if (error != nullptr) *error = *f;
        return std::nullopt;
    }
    const bool writes = (flags & O_ACCMODE) != O_RDONLY;
    if (writes) {
        std::function<bool(const std::string&)> readOnly;
        {
            std::lock_guard lock(mutex_);
            readOnly = readOnly_;
        }
        // Only a file that already stands there is refused, so a path marked read-only can still
        // be created.
        if (readOnly && readOnly(path) && standingAt(path) == Standing::File) {
            if (error != nullptr) *error = files::OsError::fromErrno(EACCES);
            return std::nullopt;
        }
    }
    // The name has to be noted as absent before the open below creates it. Should that open fail,
    // the note still holds.
    if ((flags & O_CREAT) != 0 && standingAt(path) == Standing::Nothing) {
        std::lock_guard lock(mutex_);
        noteNameChange(path);
    }
    auto file = Env::openFile(path, flags, mode, error);
    if (!file) return file;
    std::lock_guard lock(mutex_);
    // Every descriptor is known by its path, also one opened to read: a sync through it is a sync.
    paths_[file->fd()] = path;
    if (!writes) return file;
    struct stat info {};
    std::uint64_t size = ::fstat(file->fd(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    // A file met for the first time counts as durable at its present size. A known one keeps its
    // synced mark, capped by the size: synced 100 and reopened with O_TRUNC gives 0 for both.
    auto [it, fresh] = files_.try_emplace(path, Tracked{size, size});
    if (!fresh) {
        it->second.size = size;
        it->second.synced = std::min(it->second.synced, size);
    }
    return file;
}

// An injected failure can still put part of the data in the file, as a torn write does, so callers
// meet a partial record and not just an error code. The fault hook, the armed write count and the
// space limit are applied in turn, each able to lower `allowed` further.
files::Status FaultInjectionEnv::write(int fd, const void* data, std::size_t size) {
    std::string path;
    bool active;
    {
        std::lock_guard lock(mutex_);
        if (auto p = paths_.find(fd); p != paths_.end()) path = p->second;
        active = active_;
    }
    std::size_t allowed = size;
    std::optional<int> failure;
    if (auto f = faulted("write", path)) {
        // With the file system inactive nothing reaches the file; a fault from the hook lets the
        // first half through.
        if (!active) return f;
        allowed = size / 2;
        failure = f->code;
    }
    {
        std::lock_guard lock(mutex_);
        ++writes_;
        if (failAt_ != 0 && writes_ == failAt_) {
            failAt_ = 0;
            allowed = std::min(allowed, size / 2);
            failure = failError_;
        }
        // A write that fits exactly succeeds. If 100 bytes are written at the armed count with 30
        // left, `allowed` goes from 100 to 50 to 30, the error becomes ENOSPC and no space
        // remains.
        if (spaceLeft_ && *spaceLeft_ < allowed) {
            allowed = static_cast<std::size_t>(*spaceLeft_);
            failure = ENOSPC;
        }
        if (spaceLeft_) *spaceLeft_ -= allowed;
    }
    if (allowed > 0) {
        if (auto f = Env::write(fd, data, allowed)) return f;
    }
    {
        std::lock_guard lock(mutex_);
        if (auto p = paths_.find(fd); p != paths_.end()) {
            struct stat info {};
            // Taking the size from the file stays right for overwrites and appends alike. The
            // synced mark does not move, so added bytes are lost in dropUnsyncedData until a sync.
            if (::fstat(fd, &info) == 0) files_[p->second].size = static_cast<std::uint64_t>(info.st_size);
        }
    }
    if (failure) return files::OsError::fromErrno(*failure);
    return std::nullopt;
}

files::Status FaultInjectionEnv::sync(int fd) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        if (auto p = paths_.find(fd); p != paths_.end()) path = p->second;
        // Every return before the mark is moved leaves the file's new bytes unsynced, so a failed
        // sync promises nothing. While inactive, this error gives way to the EIO from faulted.
        if (syncError_ && active_) return files::OsError::fromErrno(*syncError_);
    }
    if (auto f = faulted("sync", path)) return f;
    // Durability is this Env's model: the file system is not asked (a killed process loses nothing
    // the kernel holds, and a power loss is dropUnsyncedData's), which keeps the tests fast.
    std::lock_guard lock(mutex_);
    // A file this Env never wrote is durable as it stands.
    if (auto p = paths_.find(fd); p != paths_.end()) {
        if (auto t = files_.find(p->second); t != files_.end()) t->second.synced = t->second.size;
    }
    return std::nullopt;
}

files::Status FaultInjectionEnv::truncate(int fd, std::uint64_t size) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        if (auto p = paths_.find(fd); p != paths_.end()) path = p->second;
    }
    if (auto f = faulted("truncate", path)) return f;
    if (auto f = Env::truncate(fd, size)) return f;
    std::lock_guard lock(mutex_);
    if (auto p = paths_.find(fd); p != paths_.end()) {
        Tracked& t = files_[p->second];
        t.size = size;
        // Cutting also lowers the synced mark, and growing does not raise it: with size 100 and
        // synced 80, a truncate to 60 gives 60 and 60, one to 90 gives 90 and 80.
        t.synced = std::min(t.synced, size);
    }
    return std::nullopt;
}

std::optional<std::size_t> FaultInjectionEnv::read(int fd, void* data, std::size_t size, files::OsError* error) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        if (auto p = paths_.find(fd); p != paths_.end()) path = p->second;
        // Shortens the request itself, so callers see the short reads a system may return at any
        // time; with a limit of 3, readUpTo needs four calls for 10 bytes.
        if (readLimit_) size = std::min(size, *readLimit_);
    }
    if (auto f = faulted("read", path)) {
        if (error != nullptr) *error = *f;
        return std::nullopt;
    }
    return Env::read(fd, data, size, error);
}

files::Status FaultInjectionEnv::lockExclusive(int fd) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        if (auto p = paths_.find(fd); p != paths_.end()) path = p->second;
    }
    if (auto f = faulted("lock", path)) return f;
    return Env::lockExclusive(fd);
}

files::Status FaultInjectionEnv::syncDirectory(const std::string& dir) {
    if (auto f = faulted("syncdir", dir)) return f;
    // As for files, the sync is modelled, not made; a folder that cannot be opened still fails it.
    if (standingAt(dir) == Standing::Nothing) return files::OsError::fromErrno(ENOENT);
    std::lock_guard lock(mutex_);
    // Dropping the folder's records makes its present names the durable ones. A failure above
    // leaves them, so the changes can still be undone.
    unsyncedNames_.erase(normalFolder(dir));
    return std::nullopt;
}

files::Status FaultInjectionEnv::rename(const std::string& from, const std::string& to) {
    if (auto f = refused("rename", from)) return f;
    if (auto f = faulted("rename", from)) return f;
    {
        std::lock_guard lock(mutex_);
        // Both names are noted, and the content of a file about to be replaced is saved, while the
        // disk still shows the old state. The model moves on only after the real rename has
        // succeeded.
        noteNameChange(from);
        noteNameChange(to);
        if (standingAt(from) == Standing::File) keepBytesOfLeavingFile(to);
    }
    if (auto f = Env::rename(from, to)) return f;
    std::lock_guard lock(mutex_);
    followRename(from, to);
    tieNames(from, to);
    // The replaced file's record must go first: inserting a map node does not overwrite an
    // existing key, and the moved file would lose its synced mark.
    files_.erase(to);
    if (auto node = files_.extract(from)) {
        node.key() = to;
        files_.insert(std::move(node));
    }
    // An open descriptor stays with its file through a rename, so later writes and syncs through
    // it have to count for the new path.
    for (auto& [fd, path] : paths_) {
        if (path == from) path = to;
    }
    return std::nullopt;
}

files::Status FaultInjectionEnv::renameNoReplace(const std::string& from, const std::string& to) {
    if (auto f = refused("rename", from)) return f;
    if (auto f = faulted("rename", from)) return f;
    {
        std::lock_guard lock(mutex_);
        noteNameChange(from);
        // No content is saved here as rename does, because this call does not replace a file at
        // `to`.
        noteNameChange(to);
    }
    if (auto f = Env::renameNoReplace(from, to)) return f;
    std::lock_guard lock(mutex_);
    followRename(from, to);
    tieNames(from, to);
    if (auto node = files_.extract(from)) {
        node.key() = to;
        files_.insert_or_assign(to, node.mapped());
    }
    for (auto& [fd, path] : paths_) {
        if (path == from) path = to;
    }
    return std::nullopt;
}

files::Status FaultInjectionEnv::removeFile(const std::string& path) {
    if (auto f = refused("remove", path)) return f;
    if (auto f = faulted("remove", path)) return f;
    {
        std::lock_guard lock(mutex_);
        noteNameChange(path);
        // Saving the content needs the synced mark in files_, so that record is erased only after
        // the file is gone.
        if (standingAt(path) == Standing::File) keepBytesOfLeavingFile(path);
    }
    if (auto f = Env::removeFile(path)) return f;
    std::lock_guard lock(mutex_);
    files_.erase(path);
    return std::nullopt;
}

files::Status FaultInjectionEnv::createDirectories(const std::string& path, unsigned mode) {
    if (auto f = faulted("mkdir", path)) return f;
    return Env::createDirectories(path, mode);
}

std::optional<std::vector<files::DirEntry>> FaultInjectionEnv::listDirectory(const std::string& dir,
                                                                             files::OsError* error) {
    if (auto f = faulted("list", dir)) {
        if (error != nullptr) *error = *f;
        return std::nullopt;
    }
    return Env::listDirectory(dir, error);
}

std::optional<Env::PathKind> FaultInjectionEnv::kindAt(const std::string& path, files::OsError* error) {
    if (auto f = faulted("stat", path)) {
        if (error != nullptr) *error = *f;
        return std::nullopt;
    }
    return Env::kindAt(path, error);
}

files::Status FaultInjectionEnv::removeFolder(const std::string& path) {
    if (auto f = refused("remove", path)) return f;
    if (auto f = faulted("remove", path)) return f;
    return Env::removeFolder(path);
}

// Plays a power loss: unsynced bytes are cut off, then name changes are undone. If "tmp" was
// durable and was renamed to "seg" without a folder sync, "tmp" comes back with its synced bytes
// and "seg" disappears. A `keep` that answers true for a group's paths lets that change survive;
// without one, all are undone. `keep` runs with mutex_ held, so it must not call methods that lock
// it.
void FaultInjectionEnv::dropUnsyncedData(const KeepChanges& keep) {
    std::lock_guard lock(mutex_);
    for (auto& [path, t] : files_) {
        if (t.size == t.synced) continue;
        // The cut comes before any content is gathered below, so what is read from a file's
        // present place is only its synced part.
        if (::truncate(path.c_str(), static_cast<off_t>(t.synced)) == 0) t.size = t.synced;
    }
    struct Restore {
        std::string path;
        std::optional<std::string> bytes;
    };
    // The changes tied together, in the order their first name sorts.
    std::vector<std::uint64_t> order;
    std::map<std::uint64_t, std::vector<Restore>> sets;
    std::map<std::uint64_t, std::vector<std::string>> setPaths;
    // Every name's bytes are read before any name changes: one may come back with another's file.
    for (const auto& [folder, names] : unsyncedNames_) {
        for (const auto& [name, durable] : names) {
            if (sets.count(durable.group) == 0) order.push_back(durable.group);
            Restore restore{folder + "/" + name, std::nullopt};
            // Three cases: a name that was absent gets no bytes and is only unlinked, a file still
            // on disk is read where it stands now, and one already removed or replaced comes from
            // the saved copy.
            if (durable.present) restore.bytes = durable.now.empty() ? durable.bytes : bytesOf(durable.now);
            setPaths[durable.group].push_back(restore.path);
            sets[durable.group].push_back(std::move(restore));
        }
    }
    std::vector<Restore> restores;
    for (std::uint64_t group : order) {
        if (keep && keep(setPaths[group])) continue;
        for (Restore& restore : sets[group]) restores.push_back(std::move(restore));
    }
    for (const Restore& restore : restores) {
        ::unlink(restore.path.c_str());
        // Without a record, a restored file counts as fully durable when it is next opened for
        // writing. Unlinking also makes it a new file, so descriptors still open keep the old one.
        files_.erase(restore.path);
    }
    for (const Restore& restore : restores) {
        if (!restore.bytes) continue;
        std::ofstream out(restore.path, std::ios::binary | std::ios::trunc);
        out.write(restore.bytes->data(), static_cast<std::streamsize>(restore.bytes->size()));
    }
    // The disk now shows the state after the loss, and later changes are measured from here.
    unsyncedNames_.clear();
}

std::uint64_t FaultInjectionEnv::nowMicros() {
    {
        std::lock_guard lock(mutex_);
        if (clock_) return *clock_;
    }
    return Env::nowMicros();
}

bool FaultInjectionEnv::failPoint(const char* name) {
    std::function<bool(const char*)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
    }
    // Without a hook no fail point fires, as in the real Env.
    return hook && hook(name);
}

}  // namespace qel::kestrin
