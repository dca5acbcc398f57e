#pragma once
// Everything a store reaches outside its own memory: files, the clock, randomness and named fail points. A store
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

    // Every file the store opens is opened here, by the platform's one rule for a file of one's own
    // (files::openOwnFile): no link is followed, nothing is waited on, and anything but a regular file
    // (a link, a FIFO, a folder, a device) fails with files::kNotOwnFile. A regular file is the
    // store's own whatever its number of names: a second name (a hard-link snapshot) changes nothing
    // it reads, and nothing is ever cut through a name: O_TRUNC is refused (EINVAL); a file written
    // anew is made by createFile.
    virtual std::optional<files::FileHandle> openFile(const std::string& path, int flags, unsigned mode,
                                                      files::OsError* error);
    // Makes `path` a new file, opened with `flags` (O_WRONLY or O_RDWR): whatever stands there is
    // cleared first (a name removed, whatever file it named left as it is; a folder removed with what
    // it holds), then the file is created exclusively (O_CREAT | O_EXCL), so nothing planted at the
    // name is written through. For the store's temporaries, which hold nothing until written.
    std::optional<files::FileHandle> createFile(const std::string& path, int flags, unsigned mode, files::OsError* error);
    // Clears what is not a regular file at `path` (a link, a FIFO, a device; a folder with what it
    // holds), as the lock file's name is cleared; a regular file or nothing stays as it is.
    files::Status clearStranger(const std::string& path);
    // What stands at `path`, a link not followed. The two above clear a name through it and through
    // removeFile and removeFolder, so every step they take is one of this Env's.
    enum class PathKind { Nothing, File, Folder, Other };
    virtual std::optional<PathKind> kindAt(const std::string& path, files::OsError* error);
    // Removes a folder with everything it holds.
    virtual files::Status removeFolder(const std::string& path);
    // Writes all bytes (retrying short writes); a failure may leave part of them written.
    virtual files::Status write(int fd, const void* data, std::size_t size);
    // Makes the file's data durable.
    virtual files::Status sync(int fd);
    virtual files::Status truncate(int fd, std::uint64_t size);
    // One read of up to `size` bytes at the file's position, as the system gives it: fewer bytes (a
    // short read), 0 at the end of the file, or a failure (EINTR when a signal came first).
    virtual std::optional<std::size_t> read(int fd, void* data, std::size_t size, files::OsError* error);
    // Reads at the file's position until `size` bytes or the end of the file, reading again after a
    // short or an interrupted read: the bytes (fewer only at the end of the file), or the failure.
    std::optional<std::string> readUpTo(int fd, std::size_t size, files::OsError* error);
    virtual files::Status syncDirectory(const std::string& dir);
    virtual files::Status rename(const std::string& from, const std::string& to);
    // Fails with EEXIST instead of replacing `to`.
    virtual files::Status renameNoReplace(const std::string& from, const std::string& to);
    virtual files::Status removeFile(const std::string& path);
    virtual files::Status createDirectories(const std::string& path, unsigned mode);
    virtual std::optional<std::vector<files::DirEntry>> listDirectory(const std::string& dir, files::OsError* error);
    virtual std::optional<std::int64_t> modificationTimeMicros(const std::string& path);
    // The exclusive advisory lock, without waiting: EWOULDBLOCK when another open file holds it; any
    // other failure is the system's (EINTR, when a signal came first, is worth trying again).
    virtual files::Status lockExclusive(int fd);
    virtual std::optional<FileIdentity> identityOf(int fd);
    virtual std::optional<FileIdentity> identityOf(const std::string& path);

    // Microseconds since the epoch.
    virtual std::uint64_t nowMicros();
    // A random number, from the system's randomness: what tells one journal from every other.
    virtual std::uint64_t randomNumber();

    // Starts one of the store's threads (recovery, flush, compaction); nothing when the system refuses.
    virtual std::optional<concurrency::ThreadHandle> startThread(std::string name, std::function<void()> body);

    // Named points between the steps of rotation, flush, recovery and compaction. Answers true to make
    // the step fail with an injected I/O error where it can fail; the real Env never does.
    virtual bool failPoint(const char* name);
};

// An Env for tests: the real file system with faults on demand.
//  - the Nth write from now fails (EIO), after writing part of its bytes;
//  - a byte budget: writes beyond it write what fits, then fail with ENOSPC (a full disk);
//  - a power loss: dropUnsyncedData() cuts every file written through this Env back to what was last
//    synced, and undoes every change of a folder's names (a file created, renamed or removed) that no
//    sync of that folder followed: a created file is gone, a removed one is back, a file renamed over
//    another is under its old name again and the other back under its own. Syncs are recorded for
//    this, not passed on: what a power loss keeps is the model's alone;
//  - a file system that stops: while inactive, every operation fails (EIO) and changes nothing, so a
//    store closed then leaves on disk what it had at the moment of the crash;
//  - a manual clock, and a hook called at every fail point;
//  - hooks that fail chosen operations on chosen files with a chosen error (EIO, ENOSPC, EPERM...).
class FaultInjectionEnv : public Env {
public:
    FaultInjectionEnv() = default;

    // 1 = the very next write fails. 0 disarms.
    void failNthWrite(std::uint64_t n, int error = 5);
    // Bytes that may still be written; nullopt lifts the limit.
    void setSpaceLeft(std::optional<std::uint64_t> bytes);
    // Every sync fails with `error` while set.
    void failSyncs(std::optional<int> error);
    // Every read returns at most `bytes` while set (short reads).
    void setReadLimit(std::optional<std::size_t> bytes);
    // A power loss, as above. With `keep`, the folder changes are instead asked about in sets (a
    // rename with every change of the names it touched, anything else alone), given the paths each
    // set changed: true keeps it, as a file system that writes its folders back in any order may have
    // written that part in time. File data is cut as always.
    using KeepChanges = std::function<bool(const std::vector<std::string>& paths)>;
    void dropUnsyncedData(const KeepChanges& keep = {});
    void setFilesystemActive(bool active);
    void setClock(std::optional<std::uint64_t> micros);
    void setFailPointHook(std::function<bool(const char*)> hook);
    // Starts the store's threads through `starter` (empty: as the real Env does), so a test can
    // refuse them.
    void setThreadStarter(concurrency::ThreadStarter starter);
    // Asked before each removeFile ("remove", path) and rename or renameNoReplace ("rename", source
    // path): an error number fails the operation with that error, leaving the file as it was.
    using FileOperationHook = std::function<std::optional<int>(const char* operation, const std::string& path)>;
    void setFileOperationHook(FileOperationHook hook);
    // Asked before every file operation: "open" (also for reading), "read", "write", "sync",
    // "truncate", "lock", "syncdir", "list" and "mkdir" (the folder's path), "rename" (the source),
    // "remove" (also of a folder), "stat" (what stands at a name, before it is cleared). An error number
    // fails it with that error: a write that fails this way writes half its bytes first, anything else
    // changes nothing.
    void setFaultHook(FileOperationHook hook);
    // Files the store may read but not write (another user's, or of mode 0444 where that holds, as it
    // does not for root): an open of one of them for writing fails with EACCES and changes nothing.
    // Reading, syncing, renaming and removing them is as for any file. Empty: none.
    void setReadOnly(std::function<bool(const std::string& path)> readOnly);
    std::uint64_t writesSeen() const;
    // Operations failed by the fault hook so far.
    std::uint64_t faultsInjected() const;

    std::optional<files::FileHandle> openFile(const std::string& path, int flags, unsigned mode,
                                              files::OsError* error) override;
    files::Status write(int fd, const void* data, std::size_t size) override;
    files::Status sync(int fd) override;
    files::Status truncate(int fd, std::uint64_t size) override;
    std::optional<std::size_t> read(int fd, void* data, std::size_t size, files::OsError* error) override;
    files::Status lockExclusive(int fd) override;
    files::Status syncDirectory(const std::string& dir) override;
    files::Status rename(const std::string& from, const std::string& to) override;
    files::Status renameNoReplace(const std::string& from, const std::string& to) override;
    files::Status removeFile(const std::string& path) override;
    files::Status createDirectories(const std::string& path, unsigned mode) override;
    std::optional<std::vector<files::DirEntry>> listDirectory(const std::string& dir, files::OsError* error) override;
    std::optional<PathKind> kindAt(const std::string& path, files::OsError* error) override;
    files::Status removeFolder(const std::string& path) override;
    std::uint64_t nowMicros() override;
    std::optional<concurrency::ThreadHandle> startThread(std::string name, std::function<void()> body) override;
    bool failPoint(const char* name) override;

private:
    struct Tracked {
        std::uint64_t size = 0;
        std::uint64_t synced = 0;
    };
    // What a name of a folder was at that folder's last sync, kept from its first change since.
    struct DurableName {
        bool present = false;
        // The file it named, where it is now (renames followed); empty once it has no name left...
        std::string now;
        // ...and then its bytes as last synced.
        std::string bytes;
        // Names whose changes a crash keeps or undoes together (those a rename tied).
        std::uint64_t group = 0;
    };
    mutable std::mutex mutex_;
    std::map<int, std::string> paths_;
    std::map<std::string, Tracked> files_;
    // Folder -> name -> its durable state, for the names changed since the folder's last sync.
    std::map<std::string, std::map<std::string, DurableName>> unsyncedNames_;
    std::uint64_t groups_ = 0;
    std::uint64_t writes_ = 0;
    std::uint64_t failAt_ = 0;
    int failError_ = 5;
    std::optional<std::uint64_t> spaceLeft_;
    std::optional<int> syncError_;
    std::optional<std::size_t> readLimit_;
    std::optional<std::uint64_t> clock_;
    std::function<bool(const char*)> hook_;
    FileOperationHook fileHook_;
    FileOperationHook faultHook_;
    std::function<bool(const std::string&)> readOnly_;
    std::uint64_t faults_ = 0;
    bool active_ = true;
    concurrency::ThreadStarter threadStarter_;
    files::Status refused(const char* operation, const std::string& path);
    files::Status faulted(const char* operation, const std::string& path);
    // Before a change of `path`'s name: remembers what it was, at its first change since a sync.
    void noteNameChange(const std::string& path);
    // `path` is about to lose its file: a durable name that still reaches that file keeps its bytes.
    void keepBytesOfLeavingFile(const std::string& path);
    void followRename(const std::string& from, const std::string& to);
    void tieNames(const std::string& a, const std::string& b);
    std::string syncedBytes(const std::string& path) const;
};

}  // namespace qel::kestrin
