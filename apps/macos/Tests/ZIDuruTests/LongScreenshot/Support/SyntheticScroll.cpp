/*
 * Builds scrollable content from one seed and shows it through a view with a fixed header, footer
 * and side bar. The constructor fills all rows up front, and frames are then only looked up, so
 * any position can be shown again with the same result. The value 0 is reserved for blank cells
 * and ties the content to the informative flags of a frame.
 */
#include "LongScreenshot/Support/SyntheticScroll.h"

namespace qel::testing {

bool informativeCell(std::uint64_t value) { return value != 0; }

SyntheticScroll::SyntheticScroll(Options options) : o(options) {
    // One generator serves content, header, footer and side bar in that order. Blank and copied
    // rows draw nothing from it, so changing an option or the order changes all values drawn
    // later.
    std::mt19937_64 random(o.seed);
    auto randomRow = [&] {
        std::vector<std::uint64_t> row(static_cast<std::size_t>(o.segments));
        for (auto& v : row) v = random() | 1;
        return row;
    };
    content.resize(static_cast<std::size_t>(o.contentRows));
    for (std::int64_t r = 0; r < o.contentRows; ++r) {
        const bool blank = r >= o.blankFrom && r < o.blankFrom + o.blankRows;
        // The first period is random and each later row copies the one a period above: with the
        // defaults, 1510 copies 1500 and 1520 copies 1510. A blank row takes precedence where the
        // stretches overlap.
        const bool repeating = r >= o.repeatFrom && r < o.repeatFrom + o.repeatRows;
        if (blank)
            content[static_cast<std::size_t>(r)].assign(static_cast<std::size_t>(o.segments), 0);
        else if (repeating && r >= o.repeatFrom + o.repeatPeriod)
            content[static_cast<std::size_t>(r)] = content[static_cast<std::size_t>(r - o.repeatPeriod)];
        else
            content[static_cast<std::size_t>(r)] = randomRow();
    }
    for (std::int64_t r = 0; r < o.headerRows; ++r) header.push_back(randomRow());
    for (std::int64_t r = 0; r < o.footerRows; ++r) footer.push_back(randomRow());
    for (std::int64_t r = 0; r < o.viewRows; ++r) sideBar.push_back(random() | 1);
}

// The position must lie between 0 and maxPosition, as nothing is checked here. With the defaults
// 336 rows move, so at position 2664 the last moving row, 375, shows content row 2664 + 375 - 40 =
// 2999.
std::vector<std::uint64_t> SyntheticScroll::frameRow(std::int64_t position, std::int64_t r) const {
    std::vector<std::uint64_t> row;
    if (r < o.headerRows)
        row = header[static_cast<std::size_t>(r)];
    else if (r >= o.viewRows - o.footerRows)
        row = footer[static_cast<std::size_t>(r - (o.viewRows - o.footerRows))];
    else
        row = content[static_cast<std::size_t>(position + r - o.headerRows)];
    // The side bar covers segment 0 in header, footer and blank rows too, so a blank row still has
    // one informative cell.
    if (o.leftBand) row[0] = sideBar[static_cast<std::size_t>(r)];
    return row;
}

LongScreenshotSignature SyntheticScroll::frame(std::int64_t position) const {
    std::vector<std::uint64_t> cells;
    std::vector<bool> informative;
    cells.reserve(static_cast<std::size_t>(o.viewRows * o.segments));
    for (std::int64_t r = 0; r < o.viewRows; ++r)
        for (const auto v : frameRow(position, r)) {
            cells.push_back(v);
            informative.push_back(informativeCell(v));
        }
    // Column values: the side bar's columns never change; the others follow what the view shows.
    std::vector<std::uint64_t> cols(static_cast<std::size_t>(columns()));
    std::vector<bool> colsInformative(cols.size(), true);
    // The shift keeps the position clear of the column number, so every column outside the side
    // bar changes with each new position, even where the visible rows repeat.
    for (std::int64_t c = 0; c < columns(); ++c) {
        const bool side = o.leftBand && c < o.columnsPerSegment;
        cols[static_cast<std::size_t>(c)] =
            side ? 0x5151'0000ULL + static_cast<std::uint64_t>(c)
                 : (static_cast<std::uint64_t>(position) << 20) ^ static_cast<std::uint64_t>(c) ^ 0xC0FFEEULL;
    }
    return *LongScreenshotSignature::make(o.viewRows, o.segments, std::move(cells), std::move(informative),
                                          std::move(cols), std::move(colsInformative));
}

}  // namespace qel::testing
