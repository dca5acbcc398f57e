#include "kestrin/Env.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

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

const std::shared_ptr<Env>& Env::posix() {
    static const std::shared_ptr<Env> real = std::make_shared<Env>();
    return real;
}

std::optional<files::FileHandle> Env::openFile(const std::string& path, int flags, unsigned mode,
                                               files::OsError* error) {
    return files::openOwnFile(path, flags, mode, error);
}

files::Status Env::write(int fd, const void* data, std::size_t size) { return files::writeAll(fd, data, size); }

files::Status Env::sync(int fd) { return files::fullSync(fd); }

files::Status Env::truncate(int fd, std::uint64_t size) {
    while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return files::OsError::fromErrno(errno);
    }
    return std::nullopt;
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

std::optional<concurrency::ThreadHandle> Env::startThread(std::string name, std::function<void()> body) {
    return concurrency::ThreadHandle::spawn(std::move(name), std::move(body));
}

bool Env::failPoint(const char*) { return false; }

// ---- FaultInjectionEnv ----

void FaultInjectionEnv::failNthWrite(std::uint64_t n, int error) {
    std::lock_guard lock(mutex_);
    failAt_ = n == 0 ? 0 : writes_ + n;
    failError_ = error;
}

void FaultInjectionEnv::setSpaceLeft(std::optional<std::uint64_t> bytes) {
    std::lock_guard lock(mutex_);
    spaceLeft_ = bytes;
}

void FaultInjectionEnv::failSyncs(std::optional<int> error) {
    std::lock_guard lock(mutex_);
    syncError_ = error;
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
    if (starter) return starter(std::move(name), std::move(body));
    return Env::startThread(std::move(name), std::move(body));
}

void FaultInjectionEnv::setFileOperationHook(FileOperationHook hook) {
    std::lock_guard lock(mutex_);
    fileHook_ = std::move(hook);
}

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

std::uint64_t FaultInjectionEnv::writesSeen() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::optional<files::FileHandle> FaultInjectionEnv::openFile(const std::string& path, int flags, unsigned mode,
                                                             files::OsError* error) {
    auto file = Env::openFile(path, flags, mode, error);
    if (!file || (flags & O_ACCMODE) == O_RDONLY) return file;
    struct stat info {};
    std::uint64_t size = ::fstat(file->fd(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    std::lock_guard lock(mutex_);
    paths_[file->fd()] = path;
    auto [it, fresh] = files_.try_emplace(path, Tracked{size, size});
    if (!fresh) {
        it->second.size = size;
        it->second.synced = std::min(it->second.synced, size);
    }
    return file;
}

files::Status FaultInjectionEnv::write(int fd, const void* data, std::size_t size) {
    std::size_t allowed = size;
    std::optional<int> failure;
    {
        std::lock_guard lock(mutex_);
        ++writes_;
        if (failAt_ != 0 && writes_ == failAt_) {
            failAt_ = 0;
            allowed = size / 2;
            failure = failError_;
        }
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
        if (auto path = paths_.find(fd); path != paths_.end()) {
            struct stat info {};
            if (::fstat(fd, &info) == 0) files_[path->second].size = static_cast<std::uint64_t>(info.st_size);
        }
    }
    if (failure) return files::OsError::fromErrno(*failure);
    return std::nullopt;
}

files::Status FaultInjectionEnv::sync(int fd) {
    {
        std::lock_guard lock(mutex_);
        if (syncError_) return files::OsError::fromErrno(*syncError_);
    }
    if (auto f = Env::sync(fd)) return f;
    std::lock_guard lock(mutex_);
    if (auto path = paths_.find(fd); path != paths_.end()) {
        Tracked& t = files_[path->second];
        t.synced = t.size;
    }
    return std::nullopt;
}

files::Status FaultInjectionEnv::truncate(int fd, std::uint64_t size) {
    if (auto f = Env::truncate(fd, size)) return f;
    std::lock_guard lock(mutex_);
    if (auto path = paths_.find(fd); path != paths_.end()) {
        Tracked& t = files_[path->second];
        t.size = size;
        t.synced = std::min(t.synced, size);
    }
    return std::nullopt;
}

files::Status FaultInjectionEnv::rename(const std::string& from, const std::string& to) {
    if (auto f = refused("rename", from)) return f;
    if (auto f = Env::rename(from, to)) return f;
    std::lock_guard lock(mutex_);
    if (auto node = files_.extract(from)) {
        node.key() = to;
        files_.insert_or_assign(to, node.mapped());
    }
    for (auto& [fd, path] : paths_) {
        if (path == from) path = to;
    }
    return std::nullopt;
}

files::Status FaultInjectionEnv::renameNoReplace(const std::string& from, const std::string& to) {
    if (auto f = refused("rename", from)) return f;
    if (auto f = Env::renameNoReplace(from, to)) return f;
    std::lock_guard lock(mutex_);
    if (auto node = files_.extract(from)) files_.insert_or_assign(to, node.mapped());
    for (auto& [fd, path] : paths_) {
        if (path == from) path = to;
    }
    return std::nullopt;
}

files::Status FaultInjectionEnv::removeFile(const std::string& path) {
    if (auto f = refused("remove", path)) return f;
    if (auto f = Env::removeFile(path)) return f;
    std::lock_guard lock(mutex_);
    files_.erase(path);
    return std::nullopt;
}

void FaultInjectionEnv::dropUnsyncedData() {
    std::lock_guard lock(mutex_);
    for (auto& [path, t] : files_) {
        if (t.size == t.synced) continue;
        if (::truncate(path.c_str(), static_cast<off_t>(t.synced)) == 0) t.size = t.synced;
    }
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
    return hook && hook(name);
}

}  // namespace qel::kestrin
