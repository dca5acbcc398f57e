/*
 * Turns a negative return from read(2) or write(2) into a Result carrying errno, taken at once
 * before another call can overwrite it.
 */
#include "Frames/FrameIO.h"

#include <unistd.h>

#include <cerrno>

namespace qel {

FrameIO::Result DescriptorFrameIO::read(char* buffer, std::size_t size) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n < 0) return {0, errno};
    return {static_cast<std::size_t>(n), 0};
}

FrameIO::Result DescriptorFrameIO::write(const char* data, std::size_t size) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) return {0, errno};
    return {static_cast<std::size_t>(n), 0};
}

}  // namespace qel
