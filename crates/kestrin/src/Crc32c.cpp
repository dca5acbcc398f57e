/*
 * Computes CRC-32C with the processor's instruction where it exists and with a byte table
 * elsewhere; both ways give the same result, so checksums written on one machine verify on
 * another.
 */
#include "Crc32c.h"

#include <array>
#include <cstring>

namespace qel::kestrin {

namespace {

std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // The polynomial is in its bit-reflected form, so bits leave at the low end. For i = 128,
        // seven plain shifts leave 1 and the eighth step gives 0x82F63B78.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        table[i] = c;
    }
    return table;
}

const std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

#if defined(__x86_64__)
// The processor's CRC-32C instruction: whole Segment files are checked at every load.
__attribute__((target("sse4.2"))) std::uint32_t crc32cHardware(std::uint32_t crc, const std::uint8_t* data,
                                                               std::size_t size) {
    std::uint64_t c = ~crc;
    while (size >= 8) {
        std::uint64_t word;
        std::memcpy(&word, data, 8);
        c = __builtin_ia32_crc32di(c, word);
        data += 8;
        size -= 8;
    }
    std::uint32_t c32 = static_cast<std::uint32_t>(c);
    while (size-- > 0) c32 = __builtin_ia32_crc32qi(c32, *data++);
    return ~c32;
}
const bool kHasHardwareCrc = __builtin_cpu_supports("sse4.2");
#endif

}  // namespace

std::uint32_t crc32c(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
#if defined(__x86_64__)
    if (kHasHardwareCrc) return crc32cHardware(crc, data, size);
#endif
    // The complement on entry undoes the one on return, so a checksum can be extended piece by
    // piece with the same result as one pass.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace qel::kestrin
