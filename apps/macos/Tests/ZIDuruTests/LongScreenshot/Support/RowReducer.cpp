/*
 * Turns a BGRA frame into a row signature, and draws synthetic scroll content into such a frame,
 * so that tests can go through real pixels. Rendering spreads each cell value over a run of
 * pixels, and reducing hashes those pixels back into one value per row and segment plus one per
 * column. The hashes are not the original cell values; what survives is equality, since equal
 * pixels give equal hashes, and whether a run has any detail.
 */
#include "LongScreenshot/Support/RowReducer.h"

#include <cstring>

#include "LongScreenshot/Support/SyntheticScroll.h"

namespace qel::testing {

namespace {

constexpr std::uint64_t kOffset = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kPrime = 0x100000001B3ULL;

// The xor comes before the multiplication, so the result depends on the order of the pixels and
// not just on which ones occur. Overflow wraps, as unsigned arithmetic defines.
std::uint64_t mix(std::uint64_t h, std::uint32_t pixel) { return (h ^ pixel) * kPrime; }

// Copies the four bytes because the byte buffer promises no alignment for a 32-bit read. There is
// no bounds check, so callers must stay inside the frame: at width 96, pixel 2 of row 1 starts at
// byte (96 + 2) * 4 = 392.
std::uint32_t pixelAt(const BgraFrame& f, std::int64_t x, std::int64_t y) {
    std::uint32_t p;
    std::memcpy(&p, f.pixels.data() + (y * f.width + x) * 4, 4);
    return p;
}

std::uint32_t noise(std::uint64_t seed) {
    std::uint64_t x = seed + 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::uint32_t>(x ^ (x >> 31)) | 0xFF000000u;
}

}  // namespace

std::optional<LongScreenshotSignature> RowReducer::reduce(const BgraFrame& frame, LongScreenshotRowRange rows,
                                                          LongScreenshotRowRange columns) {
    // These checks are what makes the unchecked pixel reads below valid, including the exact
    // buffer size. Empty ranges pass; reversed ones do not.
    if (rows.lower < 0 || rows.upper > frame.height || columns.lower < 0 || columns.upper > frame.width ||
        rows.count() < 0 || columns.count() < 0 ||
        static_cast<std::int64_t>(frame.pixels.size()) != frame.width * frame.height * 4)
        return std::nullopt;
    const std::int64_t width = columns.count();
    const std::int64_t n = LongScreenshotSignature::segmentCount(width);
    std::vector<std::uint64_t> cells;
    std::vector<bool> informative;
    cells.reserve(static_cast<std::size_t>(rows.count() * n));
    informative.reserve(cells.capacity());
    for (std::int64_t y = rows.lower; y < rows.upper; ++y) {
        for (std::int64_t s = 0; s < n; ++s) {
            const auto seg = LongScreenshotSignature::segmentColumns(s, n, width);
            std::uint64_t h = kOffset;
            bool detail = false;
            // Segment bounds count from the start of the reduced columns, so the range's lower
            // edge is added for every read.
            const std::uint32_t firstPixel = pixelAt(frame, columns.lower + seg.lower, y);
            for (std::int64_t x = seg.lower; x < seg.upper; ++x) {
                const std::uint32_t p = pixelAt(frame, columns.lower + x, y);
                h = mix(h, p);
                detail = detail || p != firstPixel;
            }
            cells.push_back(h);
            informative.push_back(detail);
        }
    }
    std::vector<std::uint64_t> cols(static_cast<std::size_t>(width), kOffset);
    std::vector<bool> colsInformative(cols.size(), false);
    for (std::int64_t x = 0; x < width; ++x) {
        // With no rows there may be no pixel at this position, as the range can start at the
        // frame's very end. The column then keeps the start value and stays uninformative.
        const std::uint32_t firstPixel = rows.count() > 0 ? pixelAt(frame, columns.lower + x, rows.lower) : 0;
        for (std::int64_t y = rows.lower; y < rows.upper; ++y) {
            const std::uint32_t p = pixelAt(frame, columns.lower + x, y);
            cols[static_cast<std::size_t>(x)] = mix(cols[static_cast<std::size_t>(x)], p);
            if (p != firstPixel) colsInformative[static_cast<std::size_t>(x)] = true;
        }
    }
    return LongScreenshotSignature::make(rows.count(), n, std::move(cells), std::move(informative), std::move(cols),
                                         std::move(colsInformative));
}

BgraFrame render(const SyntheticScroll& scroll, std::int64_t position) {
    BgraFrame f;
    f.width = scroll.columns();
    f.height = scroll.o.viewRows;
    f.pixels.resize(static_cast<std::size_t>(f.width * f.height * 4));
    const std::int64_t per = scroll.o.columnsPerSegment;
    for (std::int64_t y = 0; y < f.height; ++y) {
        const auto row = scroll.frameRow(position, y);
        for (std::int64_t x = 0; x < f.width; ++x) {
            const std::uint64_t v = row[static_cast<std::size_t>(x / per)];
            // Multiplying by 64 leaves room for the 48 pixel offsets of a cell, so the runs of
            // values 3 and 4 use seeds 192 to 239 and 256 to 303 without overlap. A blank cell
            // becomes flat white, which reducing reports as uninformative.
            const std::uint32_t p = v == 0 ? 0xFFFFFFFFu : noise(v * 64 + static_cast<std::uint64_t>(x % per));
            std::memcpy(f.pixels.data() + (y * f.width + x) * 4, &p, 4);
        }
    }
    return f;
}

}  // namespace qel::testing
