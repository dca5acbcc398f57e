#include "segmented_index/TokenMap.h"

#include <array>
#include <cerrno>

namespace qel::kestrin {

namespace {

constexpr std::uint64_t kVersion = 3;
constexpr std::size_t kHeader = 16;
constexpr std::uint32_t kCrcMaskDelta = 0xA282EAD8u;

std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        table[i] = c;
    }
    return table;
}

const std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

Status mapIoError(const files::Status& failure) {
    if (failure) return KestrinError::termMap(true);
    return Status::ok();
}

}  // namespace

std::uint32_t crc32c(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t maskedCrc32c(std::uint32_t crc) { return ((crc >> 15) | (crc << 17)) + kCrcMaskDelta; }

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
    if (!offsets_.empty() && key <= std::string_view(lastKey_)) return KestrinError::termMap(false);
    if (key.size() > UINT32_MAX) return KestrinError::termMap(false);
    offsets_.push_back(position_);
    lastKey_.assign(key);
    std::uint8_t length[4];
    storeU32(length, static_cast<std::uint32_t>(key.size()));
    std::uint8_t number[8];
    storeU64(number, value);
    for (auto piece : {std::string_view(reinterpret_cast<const char*>(length), 4), key,
                       std::string_view(reinterpret_cast<const char*>(number), 8)}) {
        Status status = write(piece.data(), piece.size());
        if (!status) {
            failed_ = true;
            return status;
        }
    }
    return Status::ok();
}

Status TokenMapBuilder::finish() {
    if (failed_) return KestrinError::termMap(true);
    std::uint64_t root = offsets_.empty() ? 0 : position_;
    for (std::uint64_t offset : offsets_) {
        std::uint8_t word[8];
        storeU64(word, offset);
        if (Status status = write(word, 8); !status) return status;
    }
    std::uint8_t trailer[16];
    storeU64(trailer, offsets_.size());
    storeU64(trailer + 8, root);
    if (Status status = write(trailer, 16); !status) return status;
    std::uint8_t checksum[4];
    storeU32(checksum, maskedCrc32c(crc_));
    return mapIoError(out_->write(checksum, 4));
}

std::optional<TokenMap> TokenMap::open(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 36) return std::nullopt;
    std::uint64_t version = loadU64(data);
    if (version < 1 || version > 3) return std::nullopt;
    // Versions 1 and 2 of the format have no checksum after the key count and root.
    std::size_t trailer = version == 3 ? 20 : 16;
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
    if (count == 0 || root < kHeader || root > nodesEnd || (nodesEnd - root) / 8 != count ||
        (nodesEnd - root) % 8 != 0) {
        return std::nullopt;
    }
    map.root_ = root;
    map.count_ = count;
    return map;
}

std::optional<std::pair<std::string_view, std::uint64_t>> TokenMap::at(std::uint64_t index) const {
    if (index >= count_) return std::nullopt;
    std::uint64_t offset = loadU64(data_ + root_ + 8 * index);
    if (offset < kHeader || offset >= root_ || root_ - offset < 12) return std::nullopt;
    std::uint64_t length = loadU32(data_ + offset);
    if (length > root_ - offset - 12) return std::nullopt;
    std::string_view key(reinterpret_cast<const char*>(data_ + offset + 4), length);
    return std::make_pair(key, loadU64(data_ + offset + 4 + length));
}

std::optional<std::uint64_t> TokenMap::get(std::string_view key) const {
    std::uint64_t lo = 0, hi = count_;
    while (lo < hi) {
        std::uint64_t mid = lo + (hi - lo) / 2;
        auto record = at(mid);
        if (!record) return std::nullopt;
        int order = record->first.compare(key);
        if (order == 0) return record->second;
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return std::nullopt;
}

TokenMapUnion::TokenMapUnion(std::vector<const TokenMap*> maps)
    : maps_(std::move(maps)), positions_(maps_.size(), 0) {}

bool TokenMapUnion::next(std::string& key, std::vector<std::pair<std::size_t, std::uint64_t>>& values) {
    values.clear();
    if (failed_) return false;
    std::optional<std::string_view> smallest;
    for (std::size_t i = 0; i < maps_.size(); ++i) {
        if (positions_[i] >= maps_[i]->size()) continue;
        auto record = maps_[i]->at(positions_[i]);
        if (!record) {
            failed_ = true;
            return false;
        }
        if (!smallest || record->first < *smallest) smallest = record->first;
    }
    if (!smallest) return false;
    key.assign(*smallest);
    for (std::size_t i = 0; i < maps_.size(); ++i) {
        if (positions_[i] >= maps_[i]->size()) continue;
        auto record = maps_[i]->at(positions_[i]);
        if (record->first == std::string_view(key)) {
            values.emplace_back(i, record->second);
            ++positions_[i];
        }
    }
    return true;
}

}  // namespace qel::kestrin
