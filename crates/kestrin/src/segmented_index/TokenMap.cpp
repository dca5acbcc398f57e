/*
 * Encodes sorted byte-string keys with 64-bit values into a checksummed file image and reads them
 * back without unpacking it. The builder streams records straight to its writer, holding only the
 * block offsets and the last key and value, so finish() has to follow the last insert. On the
 * reading side open() checks only the frame. Records are bounds-checked one at a time in decode(),
 * which lookups and cursors share, so damage there surfaces during a read. The union keeps one
 * cursor per map and merges their streams.
 */
#include "segmented_index/TokenMap.h"

#include <cstring>

#include "segmented_index/Segment.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace qel::kestrin {

namespace {

constexpr std::uint64_t kVersion = 3;
constexpr std::size_t kHeader = 16;
constexpr std::uint32_t kCrcMaskDelta = 0xA282EAD8u;

// A files::Status converts to true on failure, the reverse of Status, so the test is not inverted.
Status mapIoError(const files::Status& failure) {
    if (failure) return KestrinError::termMap(true);
    return Status::ok();
}

}  // namespace

// Rotates right by 15 bits, then adds the constant modulo 2^32: a CRC of 1 becomes 0x20000 +
// 0xA282EAD8 = 0xA284EAD8.
std::uint32_t maskedCrc32c(std::uint32_t crc) { return ((crc >> 15) | (crc << 17)) + kCrcMaskDelta; }

namespace {

constexpr std::uint64_t kBlockKeys = 16;
constexpr std::uint64_t kRelativeBlock = std::uint64_t{1} << 63;


// Reads a LEB128 number below `end`; false when it runs past it or past 64 bits.
bool getLeb(const std::uint8_t* data, std::uint64_t& position, std::uint64_t end, std::uint64_t& value) {
    value = 0;
    // Seven bits per byte, lowest first: AC 02 gives 0x2C + (2 << 7) = 300. Shifts 0 to 63 allow
    // ten bytes, enough for 64 bits.
    for (unsigned shift = 0; shift < 64; shift += 7) {
        if (position >= end) return false;
        std::uint8_t byte = data[position++];
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

}  // namespace

// A constructor cannot return a Status, so a failed header write is kept in failed_ and reported
// by the next insert() or finish().
TokenMapBuilder::TokenMapBuilder(BufferedWriter& out) : out_(&out) {
    std::uint8_t header[kHeader];
    storeU64(header, kVersion);
    storeU64(header + 8, 0);
    Status written = write(header, sizeof header);
    if (!written) failed_ = true;
}

Status TokenMapBuilder::write(const void* data, std::size_t size) {
    crc_ = crc32c(crc_, static_cast<const std::uint8_t*>(data), size);
    position_ += size;
    return mapIoError(out_->write(data, size));
}

Status TokenMapBuilder::insert(std::string_view key, std::uint64_t value) {
    if (failed_) return KestrinError::termMap(true);
    // The count test lets an empty string be the first key. A rejected key changes nothing, so the
    // builder stays usable.
    if (count_ > 0 && key <= std::string_view(lastKey_)) return KestrinError::termMap(false);
    std::uint64_t shared = 0;
    if (count_ % kBlockKeys == 0) {
        // Taken before the record is written, so it is the address of the block's first record.
        blocks_.push_back(position_);
    } else {
        std::size_t limit = std::min(key.size(), lastKey_.size());
        while (shared < limit && key[shared] == lastKey_[shared]) ++shared;
    }
    // "carton" after "carbon" is stored as 3, 3, "ton".
    scratch_.clear();
    appendLeb128(scratch_, shared);
    appendLeb128(scratch_, key.size() - shared);
    scratch_.append(key.substr(shared));
    if (count_ % kBlockKeys == 0) {
        appendLeb128(scratch_, value);
    } else {
        // Unsigned wraparound carries falling values too: 100 after 97 is stored as 6, 97 after
        // 100 as 5.
        std::uint64_t difference = value - lastValue_;
        appendLeb128(scratch_, (difference << 1) ^ (0 - (difference >> 63)));
    }
    lastValue_ = value;
    if (Status status = write(scratch_.data(), scratch_.size()); !status) {
        failed_ = true;
        return status;
    }
    lastKey_.assign(key);
    ++count_;
    return Status::ok();
}

Status TokenMapBuilder::finish() {
    if (failed_) return KestrinError::termMap(true);
    // Must be read before the loop below moves position_. Zero is free to mean empty because the
    // header puts every block at 16 or later.
    std::uint64_t root = count_ == 0 ? 0 : position_;
    for (std::uint64_t offset : blocks_) {
        std::uint8_t word[8];
        storeU64(word, offset | kRelativeBlock);
        if (Status status = write(word, 8); !status) return status;
    }
    std::uint8_t trailer[16];
    storeU64(trailer, count_);
    storeU64(trailer + 8, root);
    if (Status status = write(trailer, 16); !status) return status;
    std::uint8_t checksum[4];
    storeU32(checksum, maskedCrc32c(crc_));
    // Bypasses write() because the checksum must not feed into itself.
    return mapIoError(out_->write(checksum, 4));
}

std::optional<TokenMap> TokenMap::open(const std::uint8_t* data, std::size_t size,
                                       std::optional<std::uint32_t> bodyCrc) {
    if (data == nullptr || size < 36) return std::nullopt;
    std::uint64_t version = loadU64(data);
    if (version < 1 || version > 3) return std::nullopt;
    // Versions 1 and 2 of the format have no checksum after the key count and root.
    std::size_t trailer = version == 3 ? 20 : 16;
    if (version == 3 &&
        maskedCrc32c(bodyCrc ? *bodyCrc : crc32c(0, data, size - 4)) != loadU32(data + size - 4)) {
        return std::nullopt;
    }
    std::uint64_t nodesEnd = size - trailer;
    std::uint64_t count = loadU64(data + nodesEnd);
    std::uint64_t root = loadU64(data + nodesEnd + 8);
    TokenMap map;
    map.data_ = data;
    map.version_ = version;
    if (root == 0) {
        if (version != 3 || size != 36 || count != 0) return std::nullopt;
        return map;
    }
    // Rounds up without adding to count first, which could wrap: 17 keys give 1 + 1 = 2 blocks.
    std::uint64_t blocks = count / kBlockKeys + (count % kBlockKeys != 0);
    // An exact match between key count and array length keeps later root lookups inside the file.
    // The offsets stored there are left for decode() to check.
    if (count == 0 || root < kHeader || root > nodesEnd || (nodesEnd - root) % 8 != 0 ||
        (nodesEnd - root) / 8 != blocks) {
        return std::nullopt;
    }
    map.root_ = root;
    map.count_ = count;
    map.blocks_ = blocks;
    return map;
}

std::uint64_t TokenMap::blockOffset(std::uint64_t block) const {
    return loadU64(data_ + root_ + 8 * block) & ~kRelativeBlock;
}

bool TokenMap::blockRelative(std::uint64_t block) const {
    return (loadU64(data_ + root_ + 8 * block) & kRelativeBlock) != 0;
}

bool TokenMap::decode(std::uint64_t& position, std::string& key, std::uint64_t& value, bool relative) const {
    std::uint64_t shared = 0, rest = 0;
    if (position < kHeader || !getLeb(data_, position, root_, shared) || !getLeb(data_, position, root_, rest)) return false;
    // A damaged record may claim more shared bytes than the previous key has. The rest is compared
    // by subtraction, since position + rest could wrap.
    if (shared > key.size() || rest > root_ - position) return false;
    key.resize(shared);
    key.append(reinterpret_cast<const char*>(data_ + position), rest);
    position += rest;
    std::uint64_t number = 0;
    if (!getLeb(data_, position, root_, number)) return false;
    // Undoes the zigzag step: 5 becomes -3, so a previous value of 100 yields 97.
    value = relative ? value + ((number >> 1) ^ (0 - (number & 1))) : number;
    return true;
}

std::optional<std::uint64_t> TokenMap::get(std::string_view key) const {
    if (count_ == 0) return std::nullopt;
    // The last block whose first key is not greater than `key`.
    std::uint64_t lo = 0, hi = blocks_;
    std::string first;
    std::uint64_t value = 0;
    // Block 0 is never compared, so a smaller key ends up there and the scan rejects it. With 40
    // keys there are 3 blocks and the first probe is block 1.
    while (hi - lo > 1) {
        std::uint64_t mid = lo + (hi - lo) / 2;
        std::uint64_t position = blockOffset(mid);
        first.clear();
        if (!decode(position, first, value, false)) return std::nullopt;
        if (std::string_view(first) <= key) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    std::uint64_t position = blockOffset(lo);
    std::string current;
    // The last block may be short: with 40 keys, block 2 holds 40 - 32 = 8.
    std::uint64_t inBlock = std::min<std::uint64_t>(kBlockKeys, count_ - lo * kBlockKeys);
    bool relative = blockRelative(lo);
    for (std::uint64_t i = 0; i < inBlock; ++i) {
        if (!decode(position, current, value, relative && i > 0)) return std::nullopt;
        int order = std::string_view(current).compare(key);
        if (order == 0) return value;
        if (order > 0) return std::nullopt;
    }
    return std::nullopt;
}

// The caller must pass the same key string back unmodified, because decode() builds the next key
// on its prefix.
bool TokenMap::Cursor::next(std::string& key, std::uint64_t& value) {
    if (failed_ || index_ >= map_->count_) return false;
    bool first = index_ % kBlockKeys == 0;
    if (first) {
        position_ = map_->blockOffset(index_ / kBlockKeys);
        relative_ = map_->blockRelative(index_ / kBlockKeys);
        key.clear();
    }
    // decode() adds the difference to what value holds, so the cursor's own copy is restored in
    // case the caller changed it.
    if (!first && relative_) value = last_;
    if (!map_->decode(position_, key, value, relative_ && !first)) {
        failed_ = true;
        return false;
    }
    last_ = value;
    ++index_;
    return true;
}

// Cursors keep pointers to the maps, which must outlive the union. Each head is loaded here, so
// next() can compare at once.
TokenMapUnion::TokenMapUnion(std::vector<const TokenMap*> maps) {
    for (const TokenMap* map : maps) {
        Head head{TokenMap::Cursor(*map), {}, 0, false};
        head.present = head.cursor.next(head.key, head.value);
        if (head.cursor.failed()) failed_ = true;
        heads_.push_back(std::move(head));
    }
}

bool TokenMapUnion::next(std::string& key, std::vector<std::pair<std::size_t, std::uint64_t>>& values) {
    values.clear();
    if (failed_) return false;
    const std::string* smallest = nullptr;
    for (const Head& head : heads_) {
        if (head.present && (smallest == nullptr || head.key < *smallest)) smallest = &head.key;
    }
    if (smallest == nullptr) return false;
    // Copied before any cursor moves, since smallest points into a head whose key is about to be
    // overwritten.
    key = *smallest;
    for (std::size_t i = 0; i < heads_.size(); ++i) {
        Head& head = heads_[i];
        if (!head.present || head.key != key) continue;
        values.emplace_back(i, head.value);
        head.present = head.cursor.next(head.key, head.value);
        if (head.cursor.failed()) {
            // Damage met while advancing also withholds the current key, so after false the caller
            // needs failed() to tell damage from the end.
            failed_ = true;
            return false;
        }
    }
    return true;
}

}  // namespace qel::kestrin
