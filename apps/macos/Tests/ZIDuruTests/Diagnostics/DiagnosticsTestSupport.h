/*
 * Errors from the file helpers are not reported to the caller, so a failed setup step shows up
 * later as a failed expectation in the test. Paths built with operator/ stay under the folder that
 * the destructor deletes.
 */
#pragma once
// A private temporary folder per test, removed afterwards, and small file helpers.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace qel::testing_diag {

class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X's in place, so it needs a writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-diag-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        path_ = made ? std::filesystem::path(made) : std::filesystem::path();
    }
    ~TempDir() {
        std::error_code ec;
        // Owner access is restored first, or a folder a test had locked could not be emptied.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // The destructor deletes the folder, so a copy would remove it while the other object still
    // used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A missing file reads as an empty string.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Sets a file's modification time to `unixMillis`.
inline void setModified(const std::filesystem::path& p, std::int64_t unixMillis) {
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time unchanged.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = unixMillis / 1000;
    // For 1738314902123 this gives 123 * 1000000 = 123000000 ns beside 1738314902 s.
    times[1].tv_nsec = (unixMillis % 1000) * 1000000;
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace qel::testing_diag
