#pragma once
// The frame of the driver's streams, the same in both directions:
//
//   offset 0, 4 bytes: body length n, unsigned 32-bit big-endian; valid from 1 to 67108864 (64 MiB)
//   offset 4, n bytes: the body, UTF-8 JSON text of one record
//
// Frames follow each other with nothing between them. Standard input carries DriverRequestFrame
// bodies, standard output DriverOutgoing bodies.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::FrameFormat {

inline constexpr std::size_t prefixSize = 4;
// A buffer grown past this for one large frame is given back after that frame.
inline constexpr std::size_t keptCapacity = 16u << 20;
inline constexpr std::uint64_t maxBodyLength = 67108864;
// Reads of the driver's input ask for at most this many bytes at a time.
inline constexpr std::size_t readChunk = 65536;

constexpr bool isValidLength(std::uint64_t length) { return length >= 1 && length <= maxBodyLength; }

inline void writePrefix(std::uint32_t length, char* out) {
    out[0] = static_cast<char>((length >> 24) & 0xFF);
    out[1] = static_cast<char>((length >> 16) & 0xFF);
    out[2] = static_cast<char>((length >> 8) & 0xFF);
    out[3] = static_cast<char>(length & 0xFF);
}

inline std::uint32_t readPrefix(const char* in) {
    const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// The bytes of one frame around the body, unchecked (tests and tools build streams with it; a body
// longer than 32 bits can say is cut to its announced length's low bits, so keep bodies in range).
inline std::string frame(std::string_view body) {
    std::string out(prefixSize, '\0');
    writePrefix(static_cast<std::uint32_t>(body.size()), out.data());
    out.append(body);
    return out;
}

// A bare prefix announcing `length`, for streams whose body is missing or refused.
inline std::string prefix(std::uint32_t length) {
    std::string out(prefixSize, '\0');
    writePrefix(length, out.data());
    return out;
}

}  // namespace qel::FrameFormat
