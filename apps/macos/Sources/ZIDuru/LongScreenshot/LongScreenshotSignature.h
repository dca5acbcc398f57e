#pragma once
// The fingerprint of one captured frame of a scrolling area: one opaque 64-bit value per (pixel row,
// segment) cell and per pixel column, with "informative" flags, plus two structures built once per frame
// that make matching cheap: a flat open-addressing index from cell key to the row where it occurs (-2 when
// it occurs more than once) and the vote samples (informative cells of sampled rows with their hashes).
//
// A signature is only ever built through `make`, which refuses inputs that break its shape (cells not
// rows x segments, flag arrays of other lengths, rows or segments that do not fit the sample's fields), so
// every accessor below can index without further checks. How cells are derived from pixels is the
// shell's business; equal content must give equal values.

#include <cstdint>
#include <optional>
#include <vector>

#include "LongScreenshot/LongScreenshotRecords.h"

namespace qel {

class LongScreenshotSignature {
public:
    struct VoteSample {
        std::int32_t row = 0;
        std::uint16_t segment = 0;
        std::uint64_t key = 0;
        std::int64_t hash = 0;
        friend bool operator==(const VoteSample&, const VoteSample&) = default;
    };

    static constexpr std::int64_t segmentWidth = 48;
    static constexpr std::int64_t maximumSegments = 16;
    // Index rows: an empty slot, and a key seen in more than one place.
    static constexpr std::int32_t emptySlot = -1;
    static constexpr std::int32_t ambiguous = -2;

    // None when the inputs do not describe one frame (see the header's opening).
    static std::optional<LongScreenshotSignature> make(std::int64_t rows, std::int64_t segments,
                                                       std::vector<std::uint64_t> cells, std::vector<bool> informative,
                                                       std::vector<std::uint64_t> columns,
                                                       std::vector<bool> columnsInformative);

    // Segments for a frame `columns` pixels wide: width / 48, kept within 1 ... 16.
    static std::int64_t segmentCount(std::int64_t columns);
    // Columns of segment k of n across c columns: k*c/n up to (k+1)*c/n. Empty for n < 1.
    static LongScreenshotRowRange segmentColumns(std::int64_t k, std::int64_t n, std::int64_t c);

    // The index key of a cell value in a segment, and its mixed hash (splitmix64's finalizer).
    static std::uint64_t keyOf(std::uint64_t cell, std::int64_t segment);
    static std::int64_t hashOf(std::uint64_t key);

    std::int64_t rows() const { return rows_; }
    std::int64_t segments() const { return segments_; }
    const std::vector<std::uint64_t>& cells() const { return cells_; }
    const std::vector<bool>& informative() const { return informative_; }
    const std::vector<std::uint64_t>& columns() const { return columns_; }
    const std::vector<bool>& columnsInformative() const { return columnsInformative_; }
    const std::vector<VoteSample>& votesSample() const { return votesSample_; }
    const std::vector<std::uint64_t>& indexKeys() const { return indexKeys_; }
    const std::vector<std::int32_t>& indexRows() const { return indexRows_; }
    std::int64_t indexMask() const { return indexMask_; }

    // Callers pass 0 <= row < rows() and 0 <= segment < segments().
    std::uint64_t cell(std::int64_t row, std::int64_t segment) const { return cells_[row * segments_ + segment]; }
    bool isInformative(std::int64_t row, std::int64_t segment) const {
        return informative_[row * segments_ + segment];
    }
    bool anyInformative() const;

    // The row a key occurs at: emptySlot when absent, ambiguous when it occurs more than once.
    std::int32_t rowOf(std::uint64_t key, std::int64_t hash) const;
    // A hint that rowOf will soon probe from this hash's slot.
    void prefetchSlot(std::int64_t hash) const {
        const auto slot = static_cast<std::uint64_t>(hash) & static_cast<std::uint64_t>(indexMask_);
        __builtin_prefetch(indexKeys_.data() + slot);
        __builtin_prefetch(indexRows_.data() + slot);
    }

    friend bool operator==(const LongScreenshotSignature&, const LongScreenshotSignature&) = default;

private:
    LongScreenshotSignature() = default;
    void buildIndex();

    std::int64_t rows_ = 0;
    std::int64_t segments_ = 0;
    std::vector<std::uint64_t> cells_;
    std::vector<bool> informative_;
    std::vector<std::uint64_t> columns_;
    std::vector<bool> columnsInformative_;
    std::vector<VoteSample> votesSample_;
    std::vector<std::uint64_t> indexKeys_;
    std::vector<std::int32_t> indexRows_;
    std::int64_t indexMask_ = 0;
};

}  // namespace qel
