#pragma once
// Test stand-in for a scrolling area: seeded tall content of random cell values with blank stretches and
// a repeating stretch, seen through a view with a fixed header, footer and left side band. Frames come out
// directly as row signatures (no pixels), and as the rows they show, so a test can rebuild the content.

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "LongScreenshot/LongScreenshotSignature.h"

namespace qel::testing {

struct SyntheticScroll {
    struct Options {
        std::uint64_t seed = 1;
        std::int64_t contentRows = 3000;
        std::int64_t segments = 16;
        std::int64_t columnsPerSegment = 48;
        std::int64_t headerRows = 40;
        std::int64_t footerRows = 24;
        std::int64_t viewRows = 400;  // header + moving + footer
        bool leftBand = true;         // segment 0 shows a fixed side bar
        std::int64_t blankFrom = 700, blankRows = 30;      // a blank stretch of content
        std::int64_t repeatFrom = 1500, repeatRows = 300;  // a stretch repeating every `repeatPeriod` rows
        std::int64_t repeatPeriod = 10;
    };

    explicit SyntheticScroll(Options options);

    std::int64_t movingRows() const { return o.viewRows - o.headerRows - o.footerRows; }
    std::int64_t columns() const { return o.segments * o.columnsPerSegment; }
    // The last view position that still shows content rows only.
    std::int64_t maxPosition() const { return o.contentRows - movingRows(); }

    // Cell values of frame row r when the view's moving part starts at content row `position`.
    std::vector<std::uint64_t> frameRow(std::int64_t position, std::int64_t r) const;
    // The frame as a signature.
    LongScreenshotSignature frame(std::int64_t position) const;
    // One content row's cell values (moving segments only differ from frame rows by the side band).
    const std::vector<std::uint64_t>& contentRow(std::int64_t row) const { return content[static_cast<std::size_t>(row)]; }

    Options o;
    std::vector<std::vector<std::uint64_t>> content;
    std::vector<std::vector<std::uint64_t>> header, footer;
    std::vector<std::uint64_t> sideBar;  // one value per view row
};

// Blank cells carry the value 0 and are not informative.
bool informativeCell(std::uint64_t value);

}  // namespace qel::testing
