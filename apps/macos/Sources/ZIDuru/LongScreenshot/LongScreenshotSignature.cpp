/*
 * Turns the raw cell and column values of one captured frame into a signature that can be searched
 * by content. `make` checks the array shapes, takes the arrays over and then derives the index and
 * the vote samples from them, so a finished signature needs no further set-up. Filling and lookup
 * share one scheme: `keyOf` combines a cell with its segment, `hashOf` picks the starting slot,
 * and both probe forward from there. Any change to that scheme must reach `buildIndex` and `rowOf`
 * together.
 */
#include "LongScreenshot/LongScreenshotSignature.h"

#include <algorithm>
#include <limits>

namespace qel {

namespace {

// Spreads segments apart in `keyOf`, so the same cell value in two segments gives two keys and is
// not taken for a repeat.
constexpr std::uint64_t kGoldenIncrement = 0x9E3779B97F4A7C15ULL;
// Rows stored in samples and in the index are 32-bit; segments 16-bit.
constexpr std::int64_t kMaximumRows = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
constexpr std::int64_t kMaximumSegmentCount = std::int64_t{std::numeric_limits<std::uint16_t>::max()} + 1;
constexpr std::int64_t kDenseRows = 900;
constexpr std::int64_t kAlwaysSampledRows = 64;

}  // namespace

std::optional<LongScreenshotSignature> LongScreenshotSignature::make(std::int64_t rows, std::int64_t segments,
                                                                     std::vector<std::uint64_t> cells,
                                                                     std::vector<bool> informative,
                                                                     std::vector<std::uint64_t> columns,
                                                                     std::vector<bool> columnsInformative) {
    // The bounds come before the product, so neither a negative size nor an overflow reaches the
    // length check.
    if (rows < 0 || segments < 0 || rows > kMaximumRows || segments > kMaximumSegmentCount) return std::nullopt;
    // rows * segments fits easily after the bounds above (2^31 * 2^16).
    const std::int64_t count = rows * segments;
    if (cells.size() != static_cast<std::uint64_t>(count) || informative.size() != cells.size() ||
        columnsInformative.size() != columns.size())
        return std::nullopt;
    LongScreenshotSignature s;
    s.rows_ = rows;
    s.segments_ = segments;
    s.cells_ = std::move(cells);
    s.informative_ = std::move(informative);
    s.columns_ = std::move(columns);
    s.columnsInformative_ = std::move(columnsInformative);
    // Runs last because it reads the sizes, cells and flags set above.
    s.buildIndex();
    return s;
}

std::int64_t LongScreenshotSignature::segmentCount(std::int64_t columns) {
    if (columns <= 0) return 1;
    // 1000 columns give 20, cut to 16; 40 columns give 0, raised to 1.
    return std::clamp<std::int64_t>(columns / segmentWidth, 1, maximumSegments);
}

LongScreenshotRowRange LongScreenshotSignature::segmentColumns(std::int64_t k, std::int64_t n, std::int64_t c) {
    if (n < 1) return {};
    // Neighbours share an edge, so rounding leaves no gap: 100 columns in 3 segments give 0-33,
    // 33-66 and 66-100.
    return {k * c / n, (k + 1) * c / n};
}

std::uint64_t LongScreenshotSignature::keyOf(std::uint64_t cell, std::int64_t segment) {
    return cell + static_cast<std::uint64_t>(segment) * kGoldenIncrement;
}

std::int64_t LongScreenshotSignature::hashOf(std::uint64_t key) {
    std::uint64_t x = key;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return static_cast<std::int64_t>(x);
}

bool LongScreenshotSignature::anyInformative() const {
    return std::find(informative_.begin(), informative_.end(), true) != informative_.end();
}

void LongScreenshotSignature::buildIndex() {
    const auto cellCount = static_cast<std::int64_t>(cells_.size());
    // A power of two lets a mask replace the modulo, and twice the cell count keeps at least half
    // the slots empty, which is what ends every probe. 900 rows of 16 segments are 14400 cells and
    // get 32768 slots.
    std::int64_t slots = 16;
    while (slots < 2 * cellCount) slots *= 2;
    indexMask_ = slots - 1;
    indexKeys_.assign(static_cast<std::size_t>(slots), 0);
    indexRows_.assign(static_cast<std::size_t>(slots), emptySlot);

    std::int64_t stride = 1;
    if (rows_ > kDenseRows) {
        const auto informativeCount = static_cast<std::int64_t>(std::count(informative_.begin(), informative_.end(), true));
        // Frames rich in informative cells can be thinned harder: with 16000 cells, 9000
        // informative ones give stride 4, 8000 give 2.
        stride = informativeCount > cellCount / 2 ? 4 : 2;
    }
    votesSample_.clear();
    votesSample_.reserve(static_cast<std::size_t>(std::min(segments_ * (rows_ / stride + 128), cellCount)));

    const auto mask = static_cast<std::uint64_t>(indexMask_);
    for (std::int64_t i = 0; i < rows_; ++i) {
        // Sampling limits the votes only; the index still takes informative cells from every row.
        // The first and last 64 rows escape the stride.
        const bool sampled =
            stride == 1 || i < kAlwaysSampledRows || i >= rows_ - kAlwaysSampledRows || i % stride == 0;
        for (std::int64_t j = 0; j < segments_; ++j) {
            const auto at = static_cast<std::size_t>(i * segments_ + j);
            if (!informative_[at]) continue;
            const std::uint64_t key = keyOf(cells_[at], j);
            const std::int64_t hash = hashOf(key);
            std::uint64_t slot = static_cast<std::uint64_t>(hash) & mask;
            while (indexRows_[slot] != emptySlot && indexKeys_[slot] != key) slot = (slot + 1) & mask;
            // Emptiness is read from the row, not the key, since 0 is a possible key. A third
            // occurrence finds the slot taken and leaves it ambiguous.
            if (indexRows_[slot] == emptySlot) {
                indexKeys_[slot] = key;
                indexRows_[slot] = static_cast<std::int32_t>(i);
            } else {
                indexRows_[slot] = ambiguous;
            }
            if (sampled)
                votesSample_.push_back(
                    {static_cast<std::int32_t>(i), static_cast<std::uint16_t>(j), key, hash});
        }
    }
}

// `hash` must be `hashOf(key)`, or the probe starts at the wrong slot and may miss a stored key.
std::int32_t LongScreenshotSignature::rowOf(std::uint64_t key, std::int64_t hash) const {
    const auto mask = static_cast<std::uint64_t>(indexMask_);
    std::uint64_t slot = static_cast<std::uint64_t>(hash) & mask;
    while (indexRows_[slot] != emptySlot) {
        if (indexKeys_[slot] == key) return indexRows_[slot];
        slot = (slot + 1) & mask;
    }
    return emptySlot;
}

}  // namespace qel
