// The pieces of the tall image: the first frame, the strips, and the head and tail when added, each a
// copy of source rows and columns to output rows (a single row repeated when stretched), plus the view.
#include <algorithm>

#include "LongScreenshot/LongScreenshotStitch.h"

namespace qel {

// A side narrows the range only with more than one pair and a positive width, measured from the
// matched columns, not the live ones. With live 0 to 800, matched 0 to 770 and 20 columns on the
// right, the upper bound becomes 750. Raising upper to lower keeps the result from inverting, so
// the two side ranges in layout cannot overlap.
LongScreenshotRowRange LongScreenshotStitch::liveColumns() const {
    std::int64_t lower = geometry_.liveColumns.lower;
    std::int64_t upper = geometry_.liveColumns.upper;
    if (leftSide.pairs > 1 && leftSide.columns > 0)
        lower = std::max(lower, geometry_.matchedColumns.lower + leftSide.columns);
    if (rightSide.pairs > 1 && rightSide.columns > 0)
        upper = std::min(upper, geometry_.matchedColumns.upper - rightSide.columns);
    return {lower, std::max(lower, upper)};
}

LongScreenshotLayout LongScreenshotStitch::layout() const {
    using Source = LongScreenshotLayout::Source;
    const auto& g = geometry_;
    const std::int64_t w = g.width;
    const std::int64_t sLo = g.selectionRows.lower, sHi = g.selectionRows.upper;
    const std::int64_t aLo = g.areaRows.lower, aHi = g.areaRows.upper;
    const std::int64_t bLo = g.bandRows.lower, bHi = g.bandRows.upper;
    const std::int64_t cLo = g.bandColumns.lower, cHi = g.bandColumns.upper;
    const Range live = liveColumns();
    const Range m = movingRows();
    // The moving rows count from the top of the band; adding bLo turns them into source rows of
    // the first frame.
    const std::int64_t T = bLo + m.lower;
    const std::int64_t B = bLo + m.upper;
    const std::int64_t canvasLo = lo();
    const std::int64_t canvasHi = hi();
    const Range full{0, w};

    LongScreenshotLayout out;
    // Drops empty pieces, so the calls below can pass zero or negative sizes without checking.
    const auto piece = [&](Source source, Range rows, std::int64_t top, std::int64_t height, Range columns) {
        if (rows.count() <= 0 || columns.count() <= 0 || height <= 0) return;
        out.pieces.push_back({source, rows, top, height, columns});
    };

    std::int64_t y = 0;
    // Head rows fill only the band's columns; beside them the first band row is stretched over the
    // same height. The band's rows above the moving part follow. Both branches leave y at the
    // output row where canvasLo lands.
    if (addedHead()) {
        const std::int64_t h = bLo - aLo;
        piece(Source::head, {0, h}, 0, h, {cLo, cHi});
        if (h > 0) {
            if (cLo != 0) piece(Source::first, {bLo, bLo + 1}, 0, h, {0, cLo});
            if (cHi != w) piece(Source::first, {bLo, bLo + 1}, 0, h, {cHi, w});
        }
        piece(Source::first, {bLo, T}, h, m.lower, full);
        y = h + m.lower;
    } else {
        piece(Source::first, {sLo, T}, 0, T - sLo, full);
        y = T - sLo;
    }

    piece(Source::strips, {canvasLo, canvasHi}, y, canvasHi - canvasLo, live);
    const std::int64_t movingTop = y + m.lower - canvasLo;
    piece(Source::first, {T, B}, movingTop, B - T, live);

    // Columns outside the live range come from the first frame alone, with its edge rows stretched
    // to the canvas ends. For canvas -300 to 1000 and moving rows 0 to 800, row T fills 300 rows
    // above and row B - 1 fills 200 below. With no moving rows there is no edge row to stretch.
    for (const Range side : {Range{0, live.lower}, Range{live.upper, w}}) {
        if (side.count() <= 0 || B == T) continue;
        piece(Source::first, {T, B}, movingTop, B - T, side);
        piece(Source::first, {T, T + 1}, y, m.lower - canvasLo, side);
        piece(Source::first, {B - 1, B}, movingTop + (B - T), canvasHi - m.upper, side);
    }

    // First output row below the canvas; the tail branch mirrors the head from here.
    const std::int64_t z = y + canvasHi - canvasLo;
    if (addedTail()) {
        const std::int64_t t = aHi - bHi;
        piece(Source::first, {B, bHi}, z, bHi - B, full);
        const std::int64_t z2 = z + (bHi - B);
        piece(Source::tail, {0, t}, z2, t, {cLo, cHi});
        if (t > 0) {
            if (cLo != 0) piece(Source::first, {bHi - 1, bHi}, z2, t, {0, cLo});
            if (cHi != w) piece(Source::first, {bHi - 1, bHi}, z2, t, {cHi, w});
        }
        out.height = z2 + t;
    } else {
        piece(Source::first, {B, sHi}, z, sHi - B, full);
        out.height = z + std::max<std::int64_t>(sHi - B, 0);
    }

    std::int64_t p = position;
    // Moves the view to the canvas end in question: p = canvasHi - m.upper puts the bottom of the
    // moving rows on the last canvas row.
    if (lost == Direction::down || (!lost && clamp.atEnd))
        p = std::max(p, canvasHi - m.upper);
    else if (lost == Direction::up)
        p = std::min(p, canvasLo - m.lower);
    const std::int64_t selectionHeight = sHi - sLo;
    // Output row of the moving top at position p, less the rows the selection shows above it, then
    // clamped so the view stays inside the image.
    const std::int64_t viewTop =
        std::clamp<std::int64_t>(y + (p + m.lower - canvasLo) - (T - sLo), 0,
                                 std::max<std::int64_t>(0, out.height - selectionHeight));
    out.view = {viewTop, std::min(viewTop + selectionHeight, out.height)};
    out.width = w;
    return out;
}

}  // namespace qel
