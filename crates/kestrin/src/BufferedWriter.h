#pragma once
// A write buffer over an owned file descriptor: a piece that does not fit in the free space first
// writes the buffer out; a piece as large as the buffer goes straight to the file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrin/Env.h"
#include "platform/files/Files.h"

namespace qel::kestrin {

class BufferedWriter {
public:
    BufferedWriter(files::FileHandle file, std::size_t capacity, Env& env = *Env::posix());
    BufferedWriter(BufferedWriter&&) noexcept = default;
    BufferedWriter& operator=(BufferedWriter&&) noexcept = default;
    // Writes out what is still buffered (failures ignored) and closes the file.
    ~BufferedWriter();

    files::Status write(const void* data, std::size_t size);
    files::Status write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // Writes the buffer out to the file (no synchronisation).
    files::Status flush();
    // flush, then a full synchronisation of the file.
    files::Status sync();
    // flush, sync and close; the writer is finished afterwards.
    files::Status finish();

    int fd() const { return file_.fd(); }
    std::uint64_t bytesWritten() const { return written_; }
    // CRC-32C of every byte written so far.
    std::uint32_t crc() const { return crc_; }
    std::uint64_t bytesFlushed() const { return flushed_; }
    Env& env() const { return *env_; }

private:
    Env* env_;
    files::FileHandle file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
    std::uint32_t crc_ = 0;
    // Bytes that reached the file.
    std::uint64_t flushed_ = 0;
};

}  // namespace qel::kestrin
