#pragma once
// CRC-32C (Castagnoli), the checksum of journal records, Segment files and token maps.

#include <cstddef>
#include <cstdint>

namespace qel::kestrin {

// Extends `crc` (0 to start) over `size` bytes at `data`.
std::uint32_t crc32c(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace qel::kestrin
