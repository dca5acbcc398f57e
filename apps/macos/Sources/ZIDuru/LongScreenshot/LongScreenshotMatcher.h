#pragma once
// How a new frame relates to a reference frame of the same scrolling area, from row signatures alone:
// the content moved by a verified number of rows, the frame is still, or no trustworthy relation exists.
// Candidate offsets come from a vote (each sampled informative cell of the new frame looked up in the
// reference's index); at most four are verified cell by cell, and exactly one must pass.
//
// Offsets: row r of the new frame shows what row r + offset of the reference showed (positive: the
// content moved up, the view scrolled down). Vote and tally buffers are per-thread scratch, reused from
// call to call.

#include <cstdint>
#include <variant>
#include <vector>

#include "LongScreenshot/LongScreenshotRecords.h"
#include "LongScreenshot/LongScreenshotSignature.h"

namespace qel {

struct LongScreenshotMatcher {
    // Rows at the top and bottom and columns at the left and right that stay in place while the rest scrolls.
    struct Static {
        std::int64_t top = 0;
        std::int64_t bottom = 0;
        std::int64_t left = 0;
        std::int64_t right = 0;
        static constexpr Static none() { return {}; }
        friend bool operator==(const Static&, const Static&) = default;
    };

    struct Moved {
        std::int64_t offset = 0;
        Static statics;
        friend bool operator==(const Moved&, const Moved&) = default;
    };
    struct Still {
        friend bool operator==(const Still&, const Still&) = default;
    };
    struct Unmatched {
        friend bool operator==(const Unmatched&, const Unmatched&) = default;
    };
    using Outcome = std::variant<Moved, Still, Unmatched>;

    static constexpr std::int64_t minimumOverlap = 24;
    static constexpr std::int64_t minimumEvidenceRows = 8;
    static constexpr double minimumEvidenceShare = 0.2;
    static constexpr double minimumScore = 0.85;
    static constexpr double minimumInformativeScore = 0.72;
    static constexpr double minimumStillShare = 0.9;

    // A: the new frame, B: the reference, `known`: the bands known so far.
    static Outcome match(const LongScreenshotSignature& a, const LongScreenshotSignature& b, const Static& known);

    // Segments not wholly inside the known left or right band (all of them when none would remain).
    static LongScreenshotRowRange movingSegments(std::int64_t segments, std::int64_t columns, const Static& known);

    // Whether offset d holds up cell by cell over the region's overlap.
    static bool verifies(const LongScreenshotSignature& a, const LongScreenshotSignature& b, std::int64_t offset,
                         LongScreenshotRowRange region, LongScreenshotRowRange movingSegs);

    // Whether A shows the same content as B at the same place; only known.left/right are read.
    static bool isStill(const LongScreenshotSignature& a, const LongScreenshotSignature& b, const Static& known,
                        std::int64_t minimumInformativeCells);

    // Up to four candidate offsets, strongest first, written into `out` (cleared first). Exposed for tests
    // and the benchmark; `match` is the entry.
    static void strongestOffsets(const LongScreenshotSignature& a, const LongScreenshotSignature& b,
                                 LongScreenshotRowRange region, LongScreenshotRowRange movingSegs,
                                 std::vector<std::int64_t>& out);
};

}  // namespace qel
