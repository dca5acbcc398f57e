/*
 * Holds the stitcher's starting state, the merging of updates and the measurements derived from
 * its state. Nothing derived is cached: each call recomputes from the current statics, strips,
 * sides, position and geometry, so a change to those fields shows at once. `movingRows` is the
 * base of most of them; the strip extent, the matching window, the resume margin and the image
 * height all build on it. Band, area and selection rows have different origins, and the geometry's
 * lower edges convert between them.
 */
#include "LongScreenshot/LongScreenshotStitch.h"

#include <algorithm>

namespace qel {

namespace {

bool sameSignature(const LongScreenshotStitch::Signature& a, const LongScreenshotStitch::Signature& b) {
    if (a == b) return true;
    // Reached with different pointers: one null means unequal, otherwise the contents decide.
    return a && b && *a == *b;
}

std::int64_t nonNegative(std::int64_t v) { return std::max<std::int64_t>(v, 0); }

}  // namespace

bool operator==(const LongScreenshotStitch::Reference& a, const LongScreenshotStitch::Reference& b) {
    return a.position == b.position && sameSignature(a.signature, b.signature) && sameSignature(a.area, b.area);
}

// Chooses field by field and never joins ranges, so the order of the operands matters: `above`
// 0-10 merged with 0-5 stays 0-10, while `keepFrom` 3 merged with 7 becomes 7. A drop asked for by
// either side survives.
LongScreenshotStitch::Update LongScreenshotStitch::Update::merged(const Update& o) const {
    Update u;
    u.above = above ? above : o.above;
    u.below = below ? below : o.below;
    u.previousAbove = previousAbove ? previousAbove : o.previousAbove;
    u.previousBelow = previousBelow ? previousBelow : o.previousBelow;
    u.keepFrom = o.keepFrom ? o.keepFrom : keepFrom;
    u.keepBefore = o.keepBefore ? o.keepBefore : keepBefore;
    u.reached = o.reached ? o.reached : reached;
    u.dropsHead = dropsHead || o.dropsHead;
    u.dropsTail = dropsTail || o.dropsTail;
    return u;
}

LongScreenshotStitch::LongScreenshotStitch(LongScreenshotGeometry geometry, LongScreenshotSignature first,
                                           std::optional<LongScreenshotSignature> firstArea,
                                           std::optional<double> scrollValue)
    : edges(scrollValue), geometry_(std::move(geometry)) {
    Reference r;
    r.signature = std::make_shared<const LongScreenshotSignature>(std::move(first));
    if (firstArea) r.area = std::make_shared<const LongScreenshotSignature>(std::move(*firstArea));
    // The first frame defines position 0, so it is at once the current frame, both extremes and
    // the first waypoint; the copies share its signatures.
    current = r;
    low = r;
    high = r;
    waypoints.push_back(r);
}

LongScreenshotRowRange LongScreenshotStitch::movingRows() const {
    const std::int64_t t = statics ? nonNegative(statics->top) : 0;
    const std::int64_t b = statics ? nonNegative(statics->bottom) : 0;
    const std::int64_t h = bandHeight();
    // Bands that would leave fewer than 48 moving rows are ignored: in 600 rows, 60 and 40 give
    // 60-560, but 300 and 260 give 0-600.
    if (h - 48 < t + b) return {0, h};
    return {t, h - b};
}

std::int64_t LongScreenshotStitch::lo() const {
    const std::int64_t m = movingRows().lower;
    // Band rows and canvas rows coincide in the first frame, so the two can be compared directly;
    // strips added above make this negative.
    return stripsAbove ? std::min(m, stripsAbove->lower) : m;
}

std::int64_t LongScreenshotStitch::hi() const {
    const std::int64_t m = movingRows().upper;
    return stripsBelow ? std::max(m, stripsBelow->upper) : m;
}

LongScreenshotStitch::Static LongScreenshotStitch::applied() const {
    // A side counts only from two pairs on; until then its width is reported as 0.
    return {statics ? statics->top : 0, statics ? statics->bottom : 0, leftSide.pairs >= 2 ? leftSide.columns : 0,
            rightSide.pairs >= 2 ? rightSide.columns : 0};
}

LongScreenshotStitch::Static LongScreenshotStitch::knownAreaBands() const {
    // The rows come from the area's own bands, the columns from the sides shared with the band.
    const Static a = applied();
    return {areaStatics ? areaStatics->top : 0, areaStatics ? areaStatics->bottom : 0, a.left, a.right};
}

LongScreenshotRowRange LongScreenshotStitch::areaMovingInBand() const {
    const Range m = movingRows();
    // Subtracting d turns an area row into a band row. With area 100-1100 and band 300-900, d is
    // 200, and an area without bands spans -200 to 800.
    const std::int64_t d = geometry_.bandRows.lower - geometry_.areaRows.lower;
    const std::int64_t h = geometry_.areaRows.count();
    const std::int64_t t = areaStatics ? nonNegative(areaStatics->top) : 0;
    const std::int64_t b = areaStatics ? nonNegative(areaStatics->bottom) : 0;
    const Range own = h - 48 < t + b ? Range{0, h} : Range{t, h - b};
    std::int64_t top = own.lower - d;
    std::int64_t bottom = own.upper - d;
    // A static header or footer of the band cuts the area there.
    if (statics) {
        // With that area and a 40-row band header, the top moves from -200 to 40, while the bottom
        // stays at 800 if there is no footer.
        if (top < m.lower && statics->top > 0) top = m.lower;
        if (bottom > m.upper && statics->bottom > 0) bottom = m.upper;
    }
    // The result always contains the band's own moving rows.
    return {std::min(m.lower, top), std::max(m.upper, bottom)};
}

std::int64_t LongScreenshotStitch::matchWindowRows() const {
    const std::int64_t m = movingRows().count();
    return current.area ? std::max(m, areaMovingInBand().count()) : m;
}

std::int64_t LongScreenshotStitch::resumeMargin() const {
    // A third of the moving rows, at least 24: 500 rows give 166, 60 give 24.
    return std::max<std::int64_t>(24, movingRows().count() / 3);
}

bool LongScreenshotStitch::isAtEnd() const {
    // The clamp decides alone. Otherwise a reached end holds while the position is within the
    // margin: with the end at 2000 and a margin of 166, 1834 still counts and 1833 does not.
    // Without a recorded end position, `reachedEnd` suffices.
    return clamp.atEnd || (reachedEnd && (!endPosition || position >= *endPosition - resumeMargin()));
}

std::int64_t LongScreenshotStitch::imageRows() const {
    const Range m = movingRows();
    const auto& g = geometry_;
    // The fixed header is counted once, plus the rows from the band up to the area's edge if the
    // head is added, or else to the selection's edge. With area 100-1100, selection 280-950, band
    // 300-900, no bands and strips of 1500 rows, the height is 20 + 1500 + 50 = 1570, or 1750 with
    // the head.
    const std::int64_t topPart = m.lower + (addedHead() ? g.bandRows.lower - g.areaRows.lower
                                                        : g.bandRows.lower - g.selectionRows.lower);
    const std::int64_t bottomPart = (bandHeight() - m.upper) + (addedTail() ? g.areaRows.upper - g.bandRows.upper
                                                                            : g.selectionRows.upper - g.bandRows.upper);
    return topPart + (hi() - lo()) + bottomPart;
}

std::optional<LongScreenshotDirection> LongScreenshotStitch::unmatchedHeading() const {
    // A declared loss takes precedence over a drift that may also be set.
    if (lost) return lost;
    if (drift) return drift->heading;
    return std::nullopt;
}

}  // namespace qel
