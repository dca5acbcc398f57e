// Where a new frame lies: directly against the current reference (its area first), re-anchored at a
// boundary when still, or through the fallback search over older references; and the static bands learned
// from every move.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "LongScreenshot/LongScreenshotStitch.h"
#include "platform/numeric/Numeric.h"

namespace qel {

namespace {

using M = LongScreenshotMatcher;
using Direction = LongScreenshotDirection;

// Seconds for which a scroll request limits direct offsets; after that both directions are
// accepted.
constexpr double kDirectRequestAge = 0.35;
// Caps only the sorted part of the list. The previous frame and the two boundaries can come on
// top, so one search tries at most 51 references.
constexpr std::size_t kOrderedCandidates = 48;
constexpr int kAreaAttempts = 12;
constexpr std::int64_t kStillInformativeCells = 16;

const M::Moved* movedOf(const M::Outcome& o) { return std::get_if<M::Moved>(&o); }
bool isStill(const M::Outcome& o) { return std::holds_alternative<M::Still>(o); }

// Keeps the smallest column count reported and the number of reports. A report of none is skipped
// rather than taken as zero: 40 followed by 32 gives 2 pairs and 32 columns.
void mergeSide(LongScreenshotStitch::Side& side, std::int64_t columns) {
    if (columns <= 0) return;
    if (side.pairs == 0)
        side = {1, columns};
    else
        side = {side.pairs + 1, std::min(side.columns, columns)};
}

// Keeps the smaller band at each edge, so a learned band can only shrink: 90 and 50 followed by 80
// and 60 leaves 80 and 50. Left and right stay 0 because columns are merged through mergeSide().
void mergeRows(std::optional<M::Static>& into, const M::Static& s) {
    if (into) {
        into->top = std::min(into->top, s.top);
        into->bottom = std::min(into->bottom, s.bottom);
    } else {
        into = M::Static{s.top, s.bottom, 0, 0};
    }
}

// Stable sort by distance of each position to x.
void sortByDistance(std::vector<LongScreenshotStitch::Reference>& refs, std::int64_t x) {
    std::stable_sort(refs.begin(), refs.end(), [x](const auto& a, const auto& b) {
        return std::abs(a.position - x) < std::abs(b.position - x);
    });
}

}  // namespace

// Rejects a match that runs clearly against a fresh scroll request, since repeating content can
// fit at several offsets. At scale 2 the tolerance is 72 rows, so after a firm downward request
// -72 passes and -73 does not. An automatic upward request limits nothing, and neither does a
// request while lost or drifting.
bool LongScreenshotStitch::allowsDirectOffset(std::int64_t k, double t) const {
    if (lost || drift) return true;
    const auto r = edges.recentRequest(t);
    if (!r || r->age >= kDirectRequestAge) return true;
    const std::int64_t m =
        std::max<std::int64_t>(24, numeric::clampedInt64(std::ceil(geometry_.scale * 36), 0, INT64_MAX / 2));
    if (r->automatic) return !(r->direction == Direction::down && k < -m);
    if (std::max(r->burstPoints, r->pendingPoints) < LongScreenshotStitch::firmPoints) return true;
    if (r->direction == Direction::up) return !(k > m);
    return !(k < -m);
}

// In uniform content a frame can look still against the current reference and equally against the
// boundary the request heads for. The boundary then wins: at position 500, with low at 0 and an
// upward request, add() sees a jump of -500 but reports stillness to edges, not movement.
std::optional<LongScreenshotStitch::FrameMatch> LongScreenshotStitch::reanchorBoundaryIfStill(const Signature& signature,
                                                                                               const Signature& area,
                                                                                               double t) {
    const auto r = edges.recentRequest(t);
    if (!r) return std::nullopt;
    const Reference* boundary = nullptr;
    if (r->direction == Direction::up && low.position < position) boundary = &low;
    if (r->direction == Direction::down && position < high.position) boundary = &high;
    if (!boundary) return std::nullopt;
    if (area && boundary->area && M::isStill(*area, *boundary->area, applied(), kStillInformativeCells))
        return FrameMatch{M::Still{}, *boundary, true, true, true};
    if (M::isStill(*signature, *boundary->signature, applied(), kStillInformativeCells))
        return FrameMatch{M::Still{}, *boundary, true, false, true};
    return std::nullopt;
}

// Tries the current reference first, by area if both sides have one, and older references only
// when that fails. An area offset that is refused goes straight to the fallback; whole frames are
// compared only when the areas do not match at all.
LongScreenshotStitch::FrameMatch LongScreenshotStitch::matchFrame(const Signature& signature, const Signature& area,
                                                                  double t) {
    const auto stillHere = [&](bool matchedArea) {
        if (auto re = reanchorBoundaryIfStill(signature, area, t)) return *re;
        return FrameMatch{M::Still{}, current, false, matchedArea, false};
    };
    if (area && current.area) {
        const M::Outcome o = M::match(*area, *current.area, knownAreaBands());
        if (const auto* mv = movedOf(o)) {
            if (allowsDirectOffset(mv->offset, t)) return {o, current, false, true, false};
        } else if (isStill(o)) {
            return stillHere(true);
        } else {
            const M::Outcome o2 = M::match(*signature, *current.signature, applied());
            if (const auto* mv2 = movedOf(o2)) {
                // As the areas disagreed, a whole-frame offset is held to half the moving height,
                // 300 of 600 rows.
                if (std::abs(mv2->offset) <= movingRows().count() / 2 && allowsDirectOffset(mv2->offset, t))
                    return {o2, current, false, false, false};
            } else if (isStill(o2)) {
                return stillHere(false);
            }
        }
    } else {
        const M::Outcome o = M::match(*signature, *current.signature, applied());
        if (const auto* mv = movedOf(o)) {
            if (allowsDirectOffset(mv->offset, t)) return {o, current, false, false, false};
        } else if (isStill(o)) {
            return stillHere(false);
        }
    }
    if (auto fb = fallbackMatch(signature, area, t))
        return {fb->outcome, fb->reference, true, fb->matchedArea, false};
    return {M::Unmatched{}, current, false, false, false};
}

void LongScreenshotStitch::adopt(const Static& s) {
    mergeRows(statics, s);
    mergeSide(leftSide, s.left);
    mergeSide(rightSide, s.right);
}

void LongScreenshotStitch::adoptArea(const Static& s) {
    mergeRows(areaStatics, s);
    // Area bands are counted from the area's edges and have to be converted to the band's edges.
    // With the band at 100 to 900 and the area at 140 to 880, d is -40 and d2 is -20, so an area
    // top of 10 becomes 50 and a bottom of 0 becomes 20.
    const std::int64_t d = geometry_.bandRows.lower - geometry_.areaRows.lower;
    const std::int64_t d2 = geometry_.areaRows.upper - geometry_.bandRows.upper;
    const std::int64_t b = bandHeight();
    const std::int64_t top = std::clamp<std::int64_t>(s.top - d, 0, std::max<std::int64_t>(b, 0));
    const std::int64_t bottom = std::clamp<std::int64_t>(s.bottom - d2, 0, std::max<std::int64_t>(b - top, 0));
    // The rows are adopted only if at least 48 band rows remain between them; otherwise just the
    // columns are taken.
    if (b - 48 >= top + bottom) {
        adopt(Static{top, bottom, s.left, s.right});
    } else {
        mergeSide(leftSide, s.left);
        mergeSide(rightSide, s.right);
    }
}

// Lists references in the order fallbackMatch() tries them, one per position. The current one is
// left out because matchFrame() has already compared it. High and low are considered before the
// waypoints, so they win at a shared position.
std::vector<LongScreenshotStitch::Reference> LongScreenshotStitch::fallbackCandidates(double t) const {
    std::vector<std::int64_t> seen{current.position};
    const auto wasSeen = [&](std::int64_t p) { return std::find(seen.begin(), seen.end(), p) != seen.end(); };
    std::vector<Reference> result;
    if (previous && !wasSeen(previous->position)) {
        result.push_back(*previous);
        seen.push_back(previous->position);
    }
    std::vector<Reference> others;
    const auto consider = [&](const Reference& r) {
        if (wasSeen(r.position)) return;
        others.push_back(r);
        seen.push_back(r.position);
    };
    consider(high);
    consider(low);
    for (const auto& w : waypoints) consider(w);

    const auto r = edges.recentRequest(t);
    const auto appendFirst = [&](const std::vector<Reference>& ordered) {
        const std::size_t n = std::min(ordered.size(), kOrderedCandidates);
        result.insert(result.end(), ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(n));
    };
    // While tracking under automatic scrolling, distant references are left out, and the
    // boundaries are not appended either.
    if (r && r->automatic && !lost && !drift) {
        const std::int64_t window = matchWindowRows();
        std::vector<Reference> near;
        for (const auto& o : others)
            if (std::abs(o.position - position) <= window) near.push_back(o);
        sortByDistance(near, position);
        appendFirst(near);
        return result;
    }

    const std::int64_t margin = resumeMargin();
    std::vector<Reference> ordered;
    if (!r || r->automatic) {
        ordered = others;
        sortByDistance(ordered, position);
    } else {
        std::int64_t anchor = position;
        // After tracking broke off downwards the view may be beyond high, so on the way back up
        // references as far as high plus the margin count as ahead.
        if (r->direction == Direction::up && unmatchedHeading() == Direction::down)
            anchor = std::max(position, high.position);
        std::vector<Reference> first, rest;
        for (const auto& o : others) {
            const bool ahead =
                r->direction == Direction::down ? o.position >= position - margin : o.position <= anchor + margin;
            (ahead ? first : rest).push_back(o);
        }
        sortByDistance(first, r->direction == Direction::down ? position : anchor);
        sortByDistance(rest, position);
        ordered = std::move(first);
        ordered.insert(ordered.end(), rest.begin(), rest.end());
    }
    appendFirst(ordered);
    // The cap may have cut off the boundaries, so they are appended here unless already listed or
    // at the current position.
    for (const Reference* boundary : {&high, &low}) {
        const bool listed = std::any_of(result.begin(), result.end(),
                                        [&](const Reference& e) { return e.position == boundary->position; });
        if (!listed && boundary->position != current.position) result.push_back(*boundary);
    }
    return result;
}

// Judges whether a jump to x, proposed by candidate c, fits the latest scroll request; without a
// recent one it passes. While tracking, an automatic downward request accepts 0 to one window
// ahead and an upward one the margin either way, but a match to the previous frame only has to
// pass the first, directional test.
bool LongScreenshotStitch::allowsFallback(const Reference& c, std::int64_t x, double t) const {
    const auto r = edges.recentRequest(t);
    if (!r) return true;
    const std::int64_t delta = x - position;
    const std::int64_t margin = resumeMargin();
    const std::int64_t window = matchWindowRows();
    const bool tracking = !lost && !drift;
    const auto h = unmatchedHeading();
    if (r->automatic) {
        if (r->direction == Direction::down) {
            if ((tracking && delta < 0) || (!tracking && delta < -margin)) return false;
        } else if (delta > window || (tracking && delta > margin)) {
            return false;
        }
        if (previous && c.position == previous->position) return true;
        if (tracking) {
            if (r->direction == Direction::down) return delta >= 0 && delta <= window;
            return std::abs(delta) <= margin;
        }
        if (h == Direction::down && c.position == low.position && c.position != high.position) return false;
        return std::abs(delta) <= 2 * window;
    }
    const double points = std::max(r->pendingPoints, r->burstPoints);
    if (points >= LongScreenshotStitch::firmPoints && tracking) {
        if (r->direction == Direction::up && delta > 0) return false;
        if (r->direction == Direction::down && delta < 0) return false;
    }
    if (reversedWhileUnmatched && low.position - margin <= x && x <= high.position + margin) return true;
    if (!h) return true;
    // Four times the requested points, in rows: 30 points at scale 2 reach 240. If tracking broke
    // off near a boundary, a match more than a window back from it is believed only within this
    // reach.
    const double reach = points * 4 * geometry_.scale;
    if (*h == Direction::down) {
        if (position >= high.position - margin && high.position - x > window)
            return reach >= static_cast<double>(high.position - x);
        return true;
    }
    if (low.position + margin < position || x - low.position <= window) return true;
    return reach >= static_cast<double>(x - low.position);
}

// The first candidate whose match is allowed wins, with no comparison between matches, so the
// order of the list decides. A match that allowsFallback() refuses only moves the search on to the
// next candidate.
std::optional<LongScreenshotStitch::Fallback> LongScreenshotStitch::fallbackMatch(const Signature& signature,
                                                                                  const Signature& area, double t) {
    const std::vector<Reference> candidates = fallbackCandidates(t);
    int areaAttempts = 0;
    for (const auto& c : candidates) {
        const bool key = (previous && c.position == previous->position) || c.position == high.position ||
                         c.position == low.position;
        // The previous frame and the boundaries get an area comparison without using up the 12
        // attempts. Once those are spent, the other candidates are compared by whole frame; a
        // failed area comparison is not repeated that way.
        const bool tryArea = area && c.area && (key || areaAttempts < kAreaAttempts);
        if (tryArea && !key) ++areaAttempts;
        const M::Outcome o = tryArea ? M::match(*area, *c.area, knownAreaBands())
                                     : M::match(*signature, *c.signature, applied());
        if (std::holds_alternative<M::Unmatched>(o)) continue;
        const auto* mv = movedOf(o);
        const std::int64_t x = c.position + (mv ? mv->offset : 0);
        if (allowsFallback(c, x, t)) return Fallback{o, c, tryArea};
    }
    return std::nullopt;
}

}  // namespace qel
