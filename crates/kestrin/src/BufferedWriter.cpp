#include "BufferedWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qel::kestrin {

BufferedWriter::BufferedWriter(files::FileHandle file, std::size_t capacity)
    : file_(std::move(file)), buffer_(capacity) {}

BufferedWriter::~BufferedWriter() {
    if (file_.valid()) {
        (void)flush();
    }
}

files::Status BufferedWriter::write(const void* data, std::size_t size) {
    if (used_ + size > buffer_.size()) {
        if (auto failure = flush()) return failure;
    }
    if (size >= buffer_.size()) {
        if (auto failure = files::writeAll(file_.fd(), data, size)) return failure;
    } else {
        std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
    }
    written_ += size;
    return std::nullopt;
}

files::Status BufferedWriter::flush() {
    std::size_t done = 0;
    files::Status failure;
    while (done < used_) {
        ssize_t n = ::write(file_.fd(), buffer_.data() + done, used_ - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = files::OsError::fromErrno(errno);
            break;
        }
        if (n == 0) {
            failure = files::OsError::custom(EIO, "failed to write the buffered data");
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Keep what was not written, so a later flush goes on exactly where this one stopped.
    std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
    used_ -= done;
    return failure;
}

files::Status BufferedWriter::sync() {
    if (auto failure = flush()) return failure;
    return files::fullSync(file_.fd());
}

files::Status BufferedWriter::finish() {
    if (auto failure = sync()) {
        file_.close();
        return failure;
    }
    return file_.close();
}

}  // namespace qel::kestrin
