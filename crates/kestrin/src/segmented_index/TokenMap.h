#pragma once
// The token map of a Segment: an ordered map from token bytes to a postings offset, in version 3 of
// the map file format: a 16-byte header (version 3, map type 0), our node bytes, and a 20-byte
// trailer (key count, root address, masked CRC-32C of everything before it).
//
// Our node bytes keep the keys sorted and are searched by halving. Keys are front-coded in blocks of
// 16: each key is written as LEB128 numbers (bytes shared with the key before it in its block, length
// of the rest), the rest of its bytes, and its value as a LEB128 number; the first key of a block
// shares nothing. The blocks lie back to back in key order, followed by the root: an array of the
// absolute file offsets (u64) of the blocks. The root address is the offset of that array; 0 for an
// empty map, which is exactly 36 bytes.
//
// A block whose root word has bit 63 set stores each value after its first as the zigzag-coded
// difference to the value before it: postings offsets grow by a list's length, a byte or two instead
// of three or four. Maps written before carry no such bit and read as they were written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BufferedWriter.h"
#include "Common.h"
#include "Crc32c.h"

namespace qel::kestrin {

// The masked form of a CRC-32C that the trailer stores.
std::uint32_t maskedCrc32c(std::uint32_t crc);

class TokenMapBuilder {
public:
    // Writes the header through `out`, which the builder does not own.
    explicit TokenMapBuilder(BufferedWriter& out);
    // Keys must come in strictly ascending byte order; anything else is a map error.
    Status insert(std::string_view key, std::uint64_t value);
    // Writes the root and the trailer. The caller flushes, syncs and closes the writer.
    Status finish();

private:
    Status write(const void* data, std::size_t size);
    BufferedWriter* out_;
    std::uint32_t crc_ = 0;
    std::uint64_t position_ = 0;
    std::vector<std::uint64_t> blocks_;
    std::uint64_t count_ = 0;
    std::string lastKey_;
    std::uint64_t lastValue_ = 0;
    std::string scratch_;
    bool failed_ = false;
};

// A read-only view over a map file's bytes (kept alive by the caller).
class TokenMap {
public:
    TokenMap() = default;
    // Checks the header, the trailer and the shape of the root; nothing when it is not a token map.
    // `bodyCrc` is the CRC-32C of all bytes but the last four when the caller has it: a caller that
    // read them through a buffer spares the check from touching every page of a mapped file.
    static std::optional<TokenMap> open(const std::uint8_t* data, std::size_t size,
                                        std::optional<std::uint32_t> bodyCrc = std::nullopt);

    std::uint64_t size() const { return count_; }
    std::uint64_t version() const { return version_; }
    std::optional<std::uint64_t> get(std::string_view key) const;

    // Walks the keys in order. A damaged block ends the walk with failed() set.
    class Cursor {
    public:
        explicit Cursor(const TokenMap& map) : map_(&map) {}
        // The next key and value (the key stays valid until the next call); false at the end.
        bool next(std::string& key, std::uint64_t& value);
        bool failed() const { return failed_; }

    private:
        const TokenMap* map_;
        std::uint64_t index_ = 0;
        std::uint64_t position_ = 0;
        std::uint64_t last_ = 0;
        bool relative_ = false;
        bool failed_ = false;
    };

private:
    friend class Cursor;
    // Decodes the key at `position` of its block (the key before it in `key`), moving `position`;
    // when `relative`, `value` comes in holding the value before it in the block.
    bool decode(std::uint64_t& position, std::string& key, std::uint64_t& value, bool relative) const;
    std::uint64_t blockOffset(std::uint64_t block) const;
    bool blockRelative(std::uint64_t block) const;

    const std::uint8_t* data_ = nullptr;
    std::uint64_t root_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t blocks_ = 0;
    std::uint64_t version_ = 0;
};

// The union of several maps' key streams in ascending key order: each key once, with the
// (map index, value) pairs of the maps that hold it.
class TokenMapUnion {
public:
    explicit TokenMapUnion(std::vector<const TokenMap*> maps);
    // Fills `key` and `values`; false at the end. A damaged record ends the stream with `failed()` set.
    bool next(std::string& key, std::vector<std::pair<std::size_t, std::uint64_t>>& values);
    bool failed() const { return failed_; }

private:
    struct Head {
        TokenMap::Cursor cursor;
        std::string key;
        std::uint64_t value = 0;
        bool present = false;
    };
    std::vector<Head> heads_;
    bool failed_ = false;
};

}  // namespace qel::kestrin
