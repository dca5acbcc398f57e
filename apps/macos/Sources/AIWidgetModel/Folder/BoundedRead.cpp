/*
 * Reads a file into memory under a byte limit and finds the user's home folder. The status starts
 * as missing and changes only once the read loop has finished, so an early return never hands out
 * partial bytes.
 */
#include "Folder/BoundedRead.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/files/Files.h"

namespace qel::widget_files {

BoundedRead readRegularFile(const std::string& path, std::size_t cap) {
    BoundedRead out;
    auto file = files::openFile(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, nullptr);
    if (!file) return out;
    struct stat st {};
    if (::fstat(file->fd(), &st) != 0 || !S_ISREG(st.st_mode)) return out;
    // The size may change under us; the read itself is what is bounded.
    const std::size_t limit = cap + 1;
    // The size is only a first guess for the buffer. A 10-byte file gets 11 bytes, leaving room
    // for the read that reports the end; a size of 0 starts at 4096.
    const std::size_t hint = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    std::string bytes;
    bytes.resize(std::min(limit, hint > 0 ? hint + 1 : std::size_t{4096}));
    std::size_t used = 0;
    while (used < limit) {
        if (used == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2));
        const ssize_t n = ::read(file->fd(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return out;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    // With a cap of 100 the loop stops at 101 bytes at most, and that extra byte is the proof of
    // excess.
    if (used > cap) {
        out.status = BoundedRead::Status::tooLarge;
        return out;
    }
    out.status = BoundedRead::Status::ok;
    out.bytes = std::move(bytes);
    return out;
}

std::string homeFolder() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles until it reaches 1 MiB.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') return found->pw_dir;
    if (const char* home = std::getenv("HOME"); home != nullptr) return home;
    return {};
}

}  // namespace qel::widget_files
