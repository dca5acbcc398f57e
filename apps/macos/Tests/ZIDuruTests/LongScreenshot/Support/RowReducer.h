#pragma once
// Test and benchmark stand-in for what the shell does before the stitcher: reduce a BGRA frame to a row
// signature. A cell is a 64-bit hash of one row's pixels within one segment; it is informative when those
// pixels are not all alike. A column value hashes the column's pixels over the rows; it is informative
// when they are not all alike.

#include <cstdint>
#include <optional>
#include <vector>

#include "LongScreenshot/LongScreenshotSignature.h"

namespace qel::testing {

struct BgraFrame {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> pixels;  // height rows of width * 4 bytes
};

struct RowReducer {
    // The signature of the given rows and columns; none when they are not inside the frame.
    static std::optional<LongScreenshotSignature> reduce(const BgraFrame& frame, LongScreenshotRowRange rows,
                                                         LongScreenshotRowRange columns);
};

struct SyntheticScroll;
// Draws a frame of the synthetic content: each cell becomes 48 pixels of noise seeded by its value, a
// blank cell a flat white run.
BgraFrame render(const SyntheticScroll& scroll, std::int64_t position);

}  // namespace qel::testing
