#pragma once
// File-system operations the macOS code gets from the system: durable writes, atomic renames,
// advisory locks, read-only memory maps. Failures are values carrying the errno.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::files {

// An operating-system failure: the errno and, for failures we detect ourselves, our own message.
struct OsError {
    int code = 0;
    std::string message;  // empty: the system's description of `code`

    // "No such file or directory (os error 2)", or just `message` when set.
    std::string text() const;
    static OsError fromErrno(int code);
    static OsError custom(int code, std::string message);
};

// Either nothing (success) or the failure.
using Status = std::optional<OsError>;

// The full durable flush of a file's data and metadata (fsync here; F_FULLFSYNC on macOS), retried on EINTR.
Status fullSync(int fd);

// fsync of a directory, so that renames, creations and removals inside it survive a crash.
Status syncDirectory(const std::string& dir);

// The directory part of a path ("." when it has none).
std::string parentDirectory(std::string_view path);

// rename(2) followed by an fsync of the target's directory.
Status renameDurably(const std::string& from, const std::string& to);

// rename that fails with EEXIST instead of replacing an existing target.
Status renameNoReplace(const std::string& from, const std::string& to);

// Writes `bytes` to a temporary file beside `path`, syncs it, renames it over `path` and syncs the
// directory. The temporary file is removed when anything fails.
Status atomicWrite(const std::string& path, std::string_view bytes, unsigned mode = 0666);

// Creates `path` and every missing parent with `mode` (the umask applies). An existing directory is fine.
Status createDirectories(const std::string& path, unsigned mode = 0777);

// The canonical absolute path, with symbolic links resolved.
std::optional<std::string> realPath(const std::string& path, OsError* error = nullptr);

// Removes a file; a missing file is reported like any failure.
Status removeFile(const std::string& path);

// The error code of a path that holds anything but a regular file (a link, a folder, a FIFO, a
// device): what openOwnFile refuses. No open of a file of one's own reports it otherwise. A regular
// file is one's own whatever its number of names: a second name (a hard-link snapshot) changes nothing
// read or written through this one.
inline constexpr int kNotOwnFile = EMEDIUMTYPE;

// Modification time in microseconds since the epoch (seconds * 1000000 + nanoseconds / 1000);
// nothing when it cannot be read. Times beyond the 64-bit range of microseconds saturate.
std::optional<std::int64_t> modificationTimeMicros(const std::string& path);

// Names of the entries of a directory (without "." and ".."), in the order the system lists them.
struct DirEntry {
    std::string name;
    bool isRegularFile = false;
    bool isDirectory = false;
};
std::optional<std::vector<DirEntry>> listDirectory(const std::string& dir, OsError* error = nullptr);

// An owned file descriptor, closed on destruction.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    Status close();

private:
    int fd_ = -1;
};

// open(2) with O_CLOEXEC; `mode` applies when the file is created.
std::optional<FileHandle> openFile(const std::string& path, int flags, unsigned mode, OsError* error);

// The one way to open a file of one's own: a link at the path is never followed, a FIFO or a device
// there is never waited on (the open does not block, and the descriptor blocks as usual once the file
// passed), and only a regular file is accepted, whatever its number of names; anything else fails with
// kNotOwnFile. Nothing is ever cut through a name: O_TRUNC is refused (EINVAL). A file written anew is
// made under a cleared name, created exclusively (O_CREAT | O_EXCL), as the store's Env makes its
// files (kestrin::Env::createFile).
std::optional<FileHandle> openOwnFile(const std::string& path, int flags, unsigned mode, OsError* error);

// What is left of the file open on `fd`, read to its end; nothing when a read fails.
std::optional<std::string> readToEnd(int fd);

// The whole of a file of someone else's (a user's settings or ignore file): a link is followed, as its
// owner's tools follow it, but nothing is waited on: only a regular file is read, and a FIFO, a device
// or a folder at the path reads as no file.
std::optional<std::string> readRegularFile(const std::string& path);

// Writes all bytes, retrying after EINTR and short writes; a write that accepts nothing is a failure.
Status writeAll(int fd, const void* data, std::size_t size);

// An exclusive advisory lock (flock) on an open file, taken without waiting. Nothing when it is held
// elsewhere (EWOULDBLOCK) or cannot be taken; the lock ends when the descriptor closes.
Status tryLockExclusive(int fd);

// A read-only shared memory map of a whole file. An empty file maps nothing (data() is null).
class MappedFile {
public:
    enum class Advice { None, WillNeed, Random };

    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Maps the file open on `fd`; the descriptor may be closed afterwards.
    static std::optional<MappedFile> map(int fd, OsError* error);

    // madvise over the whole map; an empty map accepts any advice.
    Status advise(Advice advice) const;

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void reset();

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace qel::files
