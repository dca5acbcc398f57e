#pragma once
// Everything a store reaches outside its own memory: files, the clock and named fail points. A store
// takes its Env from StoreOptions, so tests can inject faults into one store without touching the
// process or other stores.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/concurrency/Thread.h"
#include "platform/files/Files.h"

namespace qel::kestrin {

// Device and inode of a file: tells an original from a replacement under the same name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class Env {
public:
    virtual ~Env() = default;

    // The real file system and clock, without fail points; shared by every store that names no Env.
    static const std::shared_ptr<Env>& posix();

    // Every file the store opens is opened here, as one of its own (files::openOwnFile): no link is
    // followed, nothing is waited on, and anything but a regular file of one name fails with
    // files::kNotOwnFile before it is truncated.
    virtual std::optional<files::FileHandle> openFile(const std::string& path, int flags, unsigned mode,
                                                      files::OsError* error);
    // Writes all bytes (retrying short writes); a failure may leave part of them written.
    virtual files::Status write(int fd, const void* data, std::size_t size);
    // Makes the file's data durable.
    virtual files::Status sync(int fd);
    virtual files::Status truncate(int fd, std::uint64_t size);
    virtual files::Status syncDirectory(const std::string& dir);
    virtual files::Status rename(const std::string& from, const std::string& to);
    // Fails with EEXIST instead of replacing `to`.
    virtual files::Status renameNoReplace(const std::string& from, const std::string& to);
    virtual files::Status removeFile(const std::string& path);
    virtual files::Status createDirectories(const std::string& path, unsigned mode);
    virtual std::optional<std::vector<files::DirEntry>> listDirectory(const std::string& dir, files::OsError* error);
    virtual std::optional<std::int64_t> modificationTimeMicros(const std::string& path);
    virtual files::Status lockExclusive(int fd);
    virtual std::optional<FileIdentity> identityOf(int fd);
    virtual std::optional<FileIdentity> identityOf(const std::string& path);

    // Microseconds since the epoch.
    virtual std::uint64_t nowMicros();

    // Starts one of the store's threads (recovery, flush, compaction); nothing when the system refuses.
    virtual std::optional<concurrency::ThreadHandle> startThread(std::string name, std::function<void()> body);

    // Named points between the steps of rotation, flush, recovery and compaction. Answers true to make
    // the step fail with an injected I/O error where it can fail; the real Env never does.
    virtual bool failPoint(const char* name);
};

// An Env for tests: the real file system with faults on demand.
//  - the Nth write from now fails (EIO), after writing part of its bytes;
//  - a byte budget: writes beyond it write what fits, then fail with ENOSPC (a full disk);
//  - dropUnsyncedData() cuts every file written through this Env back to what was last synced, as a
//    power loss would;
//  - a manual clock, and a hook called at every fail point;
//  - a hook that fails removals and renames of chosen files with a chosen error (EIO, EPERM,
//    EACCES...), as a file system that refuses them would.
class FaultInjectionEnv : public Env {
public:
    FaultInjectionEnv() = default;

    // 1 = the very next write fails. 0 disarms.
    void failNthWrite(std::uint64_t n, int error = 5);
    // Bytes that may still be written; nullopt lifts the limit.
    void setSpaceLeft(std::optional<std::uint64_t> bytes);
    // Every sync fails with `error` while set.
    void failSyncs(std::optional<int> error);
    void dropUnsyncedData();
    void setClock(std::optional<std::uint64_t> micros);
    void setFailPointHook(std::function<bool(const char*)> hook);
    // Asked before each removeFile ("remove", path) and rename or renameNoReplace ("rename", source
    // path): an error number fails the operation with that error, leaving the file as it was.
    // Starts the store's threads through `starter` (empty: as the real Env does), so a test can
    // refuse them.
    void setThreadStarter(concurrency::ThreadStarter starter);
    using FileOperationHook = std::function<std::optional<int>(const char* operation, const std::string& path)>;
    void setFileOperationHook(FileOperationHook hook);
    std::uint64_t writesSeen() const;

    std::optional<files::FileHandle> openFile(const std::string& path, int flags, unsigned mode,
                                              files::OsError* error) override;
    files::Status write(int fd, const void* data, std::size_t size) override;
    files::Status sync(int fd) override;
    files::Status truncate(int fd, std::uint64_t size) override;
    files::Status rename(const std::string& from, const std::string& to) override;
    files::Status renameNoReplace(const std::string& from, const std::string& to) override;
    files::Status removeFile(const std::string& path) override;
    std::uint64_t nowMicros() override;
    std::optional<concurrency::ThreadHandle> startThread(std::string name, std::function<void()> body) override;
    bool failPoint(const char* name) override;

private:
    struct Tracked {
        std::uint64_t size = 0;
        std::uint64_t synced = 0;
    };
    mutable std::mutex mutex_;
    std::map<int, std::string> paths_;
    std::map<std::string, Tracked> files_;
    std::uint64_t writes_ = 0;
    std::uint64_t failAt_ = 0;
    int failError_ = 5;
    std::optional<std::uint64_t> spaceLeft_;
    std::optional<int> syncError_;
    std::optional<std::uint64_t> clock_;
    std::function<bool(const char*)> hook_;
    FileOperationHook fileHook_;
    concurrency::ThreadStarter threadStarter_;
    files::Status refused(const char* operation, const std::string& path);
};

}  // namespace qel::kestrin
