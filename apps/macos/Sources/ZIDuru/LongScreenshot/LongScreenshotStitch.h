#pragma once
// The stitcher of a scrolling capture. It never sees pixels: for every frame the shell hands it the
// frame's row signature (of the band, and of the whole scroll area when it has one) and gets back an
// `Update` naming which rows of that frame (or of the previous one) to put on top of the upper strip or
// below the lower strip, which strip rows to discard, and which edge of the content was reached.
//
// Canvas rows: row 0 is the band's first row in the first frame; a frame stitched at position p shows
// canvas row c in its band row c - p. Positions grow toward the end of the content (`down`).
//
// References hold shared signatures, so keeping a frame as current, previous, low, high and waypoint
// costs one signature. A plain value, driven from one place at a time with the caller's time in seconds.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "LongScreenshot/LongScreenshotEdges.h"
#include "LongScreenshot/LongScreenshotGeometry.h"
#include "LongScreenshot/LongScreenshotMatcher.h"
#include "LongScreenshot/LongScreenshotRecords.h"
#include "LongScreenshot/LongScreenshotSignature.h"

namespace qel {

struct LongScreenshotLayout {
    enum class Source { first, strips, head, tail };
    struct Piece {
        Source source = Source::first;
        LongScreenshotRowRange rows;
        std::int64_t top = 0;
        std::int64_t height = 0;
        LongScreenshotRowRange columns;
        bool stretched() const { return rows.count() != height; }
        friend bool operator==(const Piece&, const Piece&) = default;
    };
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Piece> pieces;
    LongScreenshotRowRange view;
    friend bool operator==(const LongScreenshotLayout&, const LongScreenshotLayout&) = default;
};

class LongScreenshotStitch {
public:
    // A scroll of at least this many points is firm, for the intake and the matcher alike.
    static constexpr double firmPoints = 32;
    using Signature = std::shared_ptr<const LongScreenshotSignature>;
    using Static = LongScreenshotMatcher::Static;
    using Direction = LongScreenshotDirection;
    using Range = LongScreenshotRowRange;

    struct Reference {
        Signature signature;
        Signature area;  // null: no area signature
        std::int64_t position = 0;
        // Compares the signatures' contents, not the pointers.
        friend bool operator==(const Reference& a, const Reference& b);
    };

    struct Side {
        std::int64_t pairs = 0;
        std::int64_t columns = 0;
        friend bool operator==(const Side&, const Side&) = default;
    };

    struct Drift {
        double since = 0;
        Direction heading = Direction::down;
        friend bool operator==(const Drift&, const Drift&) = default;
    };

    struct ClampState {
        struct Probe {
            Signature signature;
            double since = 0;
            bool retested = false;
        };
        std::optional<Probe> probe;
        Signature signature;      // the frame recognised as the clamped end, or null
        Signature lastUnmatched;  // the most recent unmatched frame, or null
        bool atEnd = false;
    };

    struct Update {
        std::optional<Range> above;
        std::optional<Range> below;
        std::optional<Range> previousAbove;
        std::optional<Range> previousBelow;
        std::optional<std::int64_t> keepFrom;
        std::optional<std::int64_t> keepBefore;
        std::optional<LongScreenshotEdges::Edge> reached;
        bool dropsHead = false;
        bool dropsTail = false;

        bool isEmpty() const { return *this == Update{}; }
        // Rows from the receiver win; edge news and cuts from `other` win.
        Update merged(const Update& other) const;
        friend bool operator==(const Update&, const Update&) = default;
    };

    struct FrameMatch {
        LongScreenshotMatcher::Outcome outcome;
        Reference reference;
        bool usedFallback = false;
        bool matchedArea = false;
        bool reanchoredStill = false;
    };

    struct Fallback {
        LongScreenshotMatcher::Outcome outcome;
        Reference reference;
        bool matchedArea = false;
    };

    static constexpr double lostAfter = 0.3;
    static constexpr std::size_t maximumWaypoints = 256;

    LongScreenshotStitch(LongScreenshotGeometry geometry, LongScreenshotSignature first,
                         std::optional<LongScreenshotSignature> firstArea, std::optional<double> scrollValue);

    // Intake.
    Update add(LongScreenshotSignature signature, std::optional<LongScreenshotSignature> area,
               std::optional<std::int64_t> previousAreaPosition, double at);
    void request(Direction direction, double points, bool automatic, double at);
    Update tick(double at);
    Update idle(double at);

    // Matching.
    FrameMatch matchFrame(const Signature& signature, const Signature& area, double at);
    bool allowsDirectOffset(std::int64_t offset, double at) const;
    void adopt(const Static& s);
    void adoptArea(const Static& s);
    std::optional<Fallback> fallbackMatch(const Signature& signature, const Signature& area, double at);
    std::vector<Reference> fallbackCandidates(double at) const;

    // Growth and edges.
    std::optional<Update> grow(std::int64_t position, bool hasArea, std::optional<std::int64_t> previousAreaPosition);
    Update reach(LongScreenshotEdges::Edge edge);
    void recordWaypoint(const Reference& reference);

    // Unmatched frames and the clamp.
    void noteUnmatched(const Signature& signature, double at);
    std::optional<Update> checkClamp(double at);

    // Derived values.
    std::int64_t bandHeight() const { return geometry_.bandRows.count(); }
    Range movingRows() const;
    std::int64_t lo() const;
    std::int64_t hi() const;
    Static applied() const;
    Static knownAreaBands() const;
    Range areaMovingInBand() const;
    std::int64_t matchWindowRows() const;
    std::int64_t resumeMargin() const;
    bool isAtEnd() const;
    std::int64_t imageRows() const;
    std::int64_t headRowCount() const { return geometry_.bandRows.lower - geometry_.areaRows.lower; }
    std::int64_t tailRowCount() const { return geometry_.areaRows.upper - geometry_.bandRows.upper; }
    bool addedHead() const { return offersHead && includesHead; }
    bool addedTail() const { return offersTail && includesTail; }
    bool isAdrift() const { return drift.has_value(); }

    // The image.
    Range liveColumns() const;
    LongScreenshotLayout layout() const;

    // Fixed at creation.
    const LongScreenshotGeometry& geometry() const { return geometry_; }

    std::optional<Static> statics;
    std::optional<Static> areaStatics;
    Side leftSide;
    Side rightSide;
    std::int64_t position = 0;
    std::optional<Range> stripsAbove;
    std::optional<Range> stripsBelow;
    std::optional<Direction> lost;
    std::optional<Drift> drift;
    bool scrolled = false;
    bool reachedEnd = false;
    bool reachedStart = false;
    bool reachedLimit = false;
    bool offersHead = false;
    bool includesHead = false;
    bool offersTail = false;
    bool includesTail = false;
    std::optional<std::int64_t> endPosition;
    std::optional<std::int64_t> startPosition;
    Reference current;
    std::optional<Reference> previous;
    Reference low;
    Reference high;
    std::vector<Reference> waypoints;
    LongScreenshotEdges edges;
    ClampState clamp;
    bool reversedWhileUnmatched = false;

private:
    LongScreenshotGeometry geometry_;

    std::optional<FrameMatch> reanchorBoundaryIfStill(const Signature& signature, const Signature& area, double at);
    bool allowsFallback(const Reference& candidate, std::int64_t target, double at) const;
    std::optional<Direction> unmatchedHeading() const;
};

}  // namespace qel
