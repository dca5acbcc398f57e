/*
 * Gathers small writes in a fixed buffer and hands them to the file through Env, keeping a running
 * CRC-32C and separate counts of bytes accepted and bytes passed to the file. Durability is
 * reached in one order: flush, sync, then close.
 */
#include "BufferedWriter.h"

#include "Crc32c.h"

#include <cerrno>
#include <cstring>

namespace qel::kestrin {

BufferedWriter::BufferedWriter(files::FileHandle file, std::size_t capacity, Env& env)
    : env_(&env), file_(std::move(file)), buffer_(capacity) {}

BufferedWriter::~BufferedWriter() {
    if (file_.valid()) {
        (void)flush();
    }
}

files::Status BufferedWriter::write(const void* data, std::size_t size) {
    crc_ = crc32c(crc_, static_cast<const std::uint8_t*>(data), size);
    // Flushing first keeps the bytes in order, even when the new piece bypasses the buffer. With
    // capacity 8 and 5 bytes held, a piece of 4 sends out the 5 and is then copied to the start.
    if (used_ + size > buffer_.size()) {
        if (auto failure = flush()) return failure;
    }
    if (size >= buffer_.size()) {
        if (auto failure = env_->write(file_.fd(), data, size)) return failure;
        flushed_ += size;
    } else {
        std::memcpy(buffer_.data() + used_, data, size);
        used_ += size;
    }
    written_ += size;
    return std::nullopt;
}

files::Status BufferedWriter::flush() {
    if (used_ == 0) return std::nullopt;
    files::Status failure = env_->write(file_.fd(), buffer_.data(), used_);
    if (!failure) {
        flushed_ += used_;
        used_ = 0;
    }
    return failure;
}

files::Status BufferedWriter::sync() {
    if (auto failure = flush()) return failure;
    return env_->sync(file_.fd());
}

files::Status BufferedWriter::finish() {
    if (auto failure = sync()) {
        file_.close();
        return failure;
    }
    return file_.close();
}

}  // namespace qel::kestrin
