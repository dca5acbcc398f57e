/*
 * Wraps Linux file calls so that failures come back as values: an OsError in a Status, or an empty
 * optional, in some calls with the error written through a pointer. Replacing a file builds on the
 * smaller helpers: atomicWrite fills a temporary file with writeAll, flushes it with fullSync,
 * renames it, then flushes the parent folder with syncDirectory. FileHandle owns descriptors and
 * MappedFile owns mappings, so early returns release both. The calls share no state but errno,
 * which has to be read before another system call overwrites it.
 */
#include "platform/files/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

namespace qel::files {

std::string OsError::text() const {
    if (!message.empty()) {
        return message;
    }
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in `buffer`.
    const char* description = strerror_r(code, buffer, sizeof buffer);
    return std::string(description) + " (os error " + std::to_string(code) + ")";
}

OsError OsError::fromErrno(int code) { return OsError{code, {}}; }

OsError OsError::custom(int code, std::string message) { return OsError{code, std::move(message)}; }

namespace {

// Reads errno at the moment of the call, so it must come straight after the failing call: a close
// or unlink in between could replace the value.
OsError lastError() { return OsError::fromErrno(errno); }

OsError notOwnFile(const std::string& path) { return OsError::custom(kNotOwnFile, "not a regular file: " + path); }

}  // namespace

Status fullSync(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return lastError();
        }
    }
    return std::nullopt;
}

Status syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    FileHandle handle(fd);
    if (auto failure = fullSync(fd)) {
        return failure;
    }
    return handle.close();
}

// Trailing slashes go first, so "a/b/" gives "a", not "a/b". A bare name or an empty path gives
// ".", while "/name" and "/" both give "/", since the loop keeps a lone slash.
std::string parentDirectory(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

Status renameDurably(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return lastError();
    }
    return syncDirectory(parentDirectory(to));
}

Status renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return std::nullopt;
    }
    // Other errors, such as EEXIST for a taken target, are final. These two can mean that the flag
    // or the call is unsupported, so the fallback is tried.
    if (errno != EINVAL && errno != ENOSYS) {
        return lastError();
    }
    // The file system cannot refuse replacement itself: a hard link fails on an existing target.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return lastError();
    }
    if (::unlink(from.c_str()) != 0) {
        return lastError();
    }
    return std::nullopt;
}

Status atomicWrite(const std::string& path, std::string_view bytes, unsigned mode) {
    // The temporary lies in the target's own directory because rename cannot cross file systems.
    // mkostemp replaces the X's in place, so `temporary` then holds the real name.
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    FileHandle handle(fd);
    auto fail = [&](OsError error) -> Status {
        handle.close();
        ::unlink(temporary.c_str());
        return error;
    };
    // mkostemp creates the file with mode 0600; fchmod sets the requested bits exactly, without
    // the umask that open would apply.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        return fail(lastError());
    }
    if (auto failure = writeAll(fd, bytes.data(), bytes.size())) {
        return fail(*failure);
    }
    // The contents must reach the disk before the rename, or a crash could leave `path` naming an
    // empty or partial file.
    if (auto failure = fullSync(fd)) {
        return fail(*failure);
    }
    // Closed explicitly so that a late write error shows before the old file is replaced; the
    // handle is then empty and its destructor does nothing.
    if (auto failure = handle.close()) {
        ::unlink(temporary.c_str());
        return failure;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        OsError error = lastError();
        ::unlink(temporary.c_str());
        return error;
    }
    return syncDirectory(parentDirectory(path));
}

// Recurses up to the nearest existing ancestor, then creates on the way back: for "a/b/c" with "a"
// present, the call for "a" returns at once, then "a/b" is made, then "a/b/c".
Status createDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) {
        return OsError::fromErrno(ENOENT);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? Status{} : Status{OsError::fromErrno(EEXIST)};
    }
    std::string parent = parentDirectory(path);
    if (parent != path && parent != "." && parent != "/") {
        if (auto failure = createDirectories(parent, mode)) {
            return failure;
        }
    }
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
        if (errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return std::nullopt;  // made by someone else meanwhile
        }
        return lastError();
    }
    return std::nullopt;
}

std::optional<std::string> realPath(const std::string& path, OsError* error) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        if (error != nullptr) {
            *error = lastError();
        }
        return std::nullopt;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

Status removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        return lastError();
    }
    return std::nullopt;
}

std::optional<std::int64_t> modificationTimeMicros(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // A time whose microseconds do not fit saturates instead of overflowing.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    auto seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    auto micros = static_cast<std::int64_t>(info.st_mtim.tv_nsec) / 1000;
    // Both bounds leave room for the added microseconds. The largest second accepted is
    // 9223372036853, which with 999999 microseconds gives 9223372036853999999, still below the
    // maximum. An ordinary time of 1 s and 500000000 ns gives 1500000.
    if (seconds > (kMax - 999999) / 1000000) return kMax;
    if (seconds < kMin / 1000000 + 1) return kMin;
    return seconds * 1000000 + micros;
}

std::optional<std::vector<DirEntry>> listDirectory(const std::string& dir, OsError* error) {
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) {
        if (error != nullptr) {
            *error = lastError();
        }
        return std::nullopt;
    }
    std::vector<DirEntry> entries;
    while (true) {
        errno = 0;
        struct dirent* item = ::readdir(stream);
        if (item == nullptr) {
            break;
        }
        std::string name(item->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        DirEntry entry;
        entry.name = std::move(name);
        unsigned char type = item->d_type;
        // A file system may leave the type unknown, so it is looked up. lstat examines the link
        // itself, so a symbolic link ends with both flags false, as does an entry whose lookup
        // fails.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat info {};
            std::string full = dir + "/" + entry.name;
            if (::lstat(full.c_str(), &info) == 0) {
                entry.isRegularFile = S_ISREG(info.st_mode);
                entry.isDirectory = S_ISDIR(info.st_mode);
            }
        } else {
            entry.isRegularFile = type == DT_REG;
            entry.isDirectory = type == DT_DIR;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(stream);
    return entries;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

FileHandle::~FileHandle() { close(); }

int FileHandle::release() { return std::exchange(fd_, -1); }

Status FileHandle::close() {
    if (fd_ < 0) {
        return std::nullopt;
    }
    // Emptied before the system call, so a second close or the destructor cannot close a number
    // the system has since given to another file.
    int fd = release();
    // Linux releases the descriptor even when close reports EINTR, so never retry.
    if (::close(fd) != 0 && errno != EINTR) {
        return lastError();
    }
    return std::nullopt;
}

std::optional<FileHandle> openFile(const std::string& path, int flags, unsigned mode, OsError* error) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error != nullptr) {
            *error = lastError();
        }
        return std::nullopt;
    }
    return FileHandle(fd);
}

std::optional<FileHandle> openOwnFile(const std::string& path, int flags, unsigned mode, OsError* error) {
    auto fail = [&](OsError failure) -> std::optional<FileHandle> {
        if (error != nullptr) *error = std::move(failure);
        return std::nullopt;
    };
    // Truncation would happen inside open, before the checks below could reject the target.
    if ((flags & O_TRUNC) != 0) return fail(OsError::custom(EINVAL, "a file of one's own is never cut through its name: " + path));
    OsError failure;
    // O_NOFOLLOW makes a link in the last path component fail with ELOOP, and O_NONBLOCK lets a
    // FIFO open return at once instead of waiting for the other end.
    auto file = openFile(path, flags | O_NOFOLLOW | O_NONBLOCK, mode, &failure);
    if (!file) {
        // A link (ELOOP), a folder opened to write (EISDIR), a FIFO without a reader or a device
        // without a driver (ENXIO): something else stands at the path.
        if (failure.code == ELOOP || failure.code == EISDIR || failure.code == ENXIO) return fail(notOwnFile(path));
        return fail(std::move(failure));
    }
    struct stat info {};
    // The descriptor is examined rather than the path, so the file checked is the file opened even
    // if the name changes meanwhile. An early return destroys `file`, which closes it.
    if (::fstat(file->fd(), &info) != 0) return fail(lastError());
    if (!S_ISREG(info.st_mode)) return fail(notOwnFile(path));
    int status = ::fcntl(file->fd(), F_GETFL);
    if (status < 0 || ::fcntl(file->fd(), F_SETFL, status & ~O_NONBLOCK) != 0) return fail(lastError());
    return file;
}

std::optional<std::string> readToEnd(int fd) {
    std::string bytes;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> readRegularFile(const std::string& path) {
    auto file = openFile(path, O_RDONLY | O_NONBLOCK, 0, nullptr);
    if (!file) return std::nullopt;
    struct stat info {};
    // With O_NONBLOCK a FIFO opens without a writer, and a folder can be opened for reading too,
    // so both are turned away here before the read.
    if (::fstat(file->fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return readToEnd(file->fd());
}

Status writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        if (written == 0) {
            return OsError::custom(EIO, "failed to write whole buffer");
        }
        // A write may take part of the data: of 10 bytes with 6 accepted, the next round passes
        // the remaining 4, starting at offset 6.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

Status tryLockExclusive(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return lastError();
        }
    }
    return std::nullopt;
}

// The source is left null and empty, so its destructor unmaps nothing and the region keeps a
// single owner.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() { reset(); }

void MappedFile::reset() {
    if (data_ != nullptr) {
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    data_ = nullptr;
    size_ = 0;
}

std::optional<MappedFile> MappedFile::map(int fd, OsError* error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        if (error != nullptr) {
            *error = lastError();
        }
        return std::nullopt;
    }
    MappedFile mapped;
    // mmap rejects a length of zero, so an empty file succeeds with a null map; the optional
    // having a value tells it from a failure.
    if (info.st_size <= 0) {
        return mapped;
    }
    auto size = static_cast<std::size_t>(info.st_size);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        if (error != nullptr) {
            *error = lastError();
        }
        return std::nullopt;
    }
    mapped.data_ = static_cast<const std::uint8_t*>(address);
    mapped.size_ = size;
    return mapped;
}

Status MappedFile::advise(Advice advice) const {
    if (data_ == nullptr || advice == Advice::None) {
        return std::nullopt;
    }
    int flag = advice == Advice::WillNeed ? MADV_WILLNEED : MADV_RANDOM;
    if (::madvise(const_cast<std::uint8_t*>(data_), size_, flag) != 0) {
        return lastError();
    }
    return std::nullopt;
}

}  // namespace qel::files
