#pragma once
// Reading a whole file within a byte cap, without trusting what lies at the path: the file is opened
// non-blocking (a FIFO cannot hang the reader), must be a regular file, and no more than cap + 1 bytes
// are ever read, so a huge file costs no memory and is still seen as over its cap.

#include <cstddef>
#include <string>

namespace qel::widget_files {

struct BoundedRead {
    enum class Status { ok, missing, tooLarge };
    Status status = Status::missing;
    std::string bytes;  // the file's bytes when ok
    bool ok() const { return status == Status::ok; }
};

// missing: cannot be opened, is not a regular file, or a read fails; tooLarge: more than `cap` bytes.
BoundedRead readRegularFile(const std::string& path, std::size_t cap);

// The current user's home folder: the account database entry first, then $HOME; empty when neither.
std::string homeFolder();

}  // namespace qel::widget_files
