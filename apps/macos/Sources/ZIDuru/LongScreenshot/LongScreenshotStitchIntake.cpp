// Growing the strips and marking the edges, unmatched frames and the clamp at the end, and the entries
// the shell drives: frames, scroll requests and timer ticks.
#include <algorithm>

#include "LongScreenshot/LongScreenshotStatics.h"
#include "LongScreenshot/LongScreenshotStitch.h"

namespace qel {

namespace {

using M = LongScreenshotMatcher;
using Direction = LongScreenshotDirection;
using Edge = LongScreenshotEdges::Edge;

constexpr std::size_t kMaximumWaypoints = 256;
// Seconds a probe must have stood before a downward request can count as its retest.
constexpr double kRetestAfter = 0.15;
constexpr double kClampSettles = 0.4;
constexpr double kProbeTimesOut = 1.5;

// A null on either side counts as not still, so a clamp field that was never set can be passed.
bool stillAgainst(const LongScreenshotStitch& s, const LongScreenshotStitch::Signature& a,
                  const LongScreenshotStitch::Signature& b) {
    return a && b && M::isStill(*a, *b, s.applied(), 0);
}

}  // namespace

// Keeps older frames, spread out by position, for the fallback search. With 600 moving rows the
// spacing is 300, so a frame at 1250 is skipped if one at 1000 is held. A full list drops the new
// frame, not an old one.
void LongScreenshotStitch::recordWaypoint(const Reference& r) {
    if (waypoints.size() >= kMaximumWaypoints) return;
    const std::int64_t spacing = std::max<std::int64_t>(48, movingRows().count() / 2);
    for (const auto& w : waypoints)
        if (std::abs(w.position - r.position) < spacing) return;
    waypoints.push_back(r);
}

// Extends the strips to cover a frame at position p and returns which frame rows to append, or
// nothing if a gap before its area cannot be filled from the previous frame at q. Strips are kept
// in stitched positions, so p or q is subtracted to get frame rows: with hi() 1000, p 300 and
// m.upper 800, the bottom is 1100 and below becomes 700 to 800.
std::optional<LongScreenshotStitch::Update> LongScreenshotStitch::grow(std::int64_t p, bool hasArea,
                                                                       std::optional<std::int64_t> q) {
    const Range m = movingRows();
    const Range a = hasArea ? areaMovingInBand() : m;
    const std::int64_t top = p + m.lower;
    const std::int64_t bottom = p + m.upper;
    const std::int64_t areaTop = p + a.lower;
    const std::int64_t areaBottom = p + a.upper;
    const bool hasPrevious = hasArea && q.has_value();
    const std::int64_t prevTop = hasPrevious ? a.lower + *q : 0;
    const std::int64_t prevBottom = hasPrevious ? a.upper + *q : 0;

    // A marked end ignores small movements past it. With a margin of 40 and the end at 2000,
    // position 2040 leaves it closed and 2041 opens it again.
    const bool reopenEnd = reachedEnd && endPosition && p - *endPosition > resumeMargin();
    const bool reopenStart = reachedStart && startPosition && *startPosition - p > resumeMargin();
    const bool wantDown = (!reachedEnd || reopenEnd) && !reachedLimit && hi() < bottom;
    const bool wantUp = (!reachedStart || reopenStart) && !reachedLimit && top < lo();

    // The area can start past the last strip row. The rows in between must then come from the
    // previous frame, whose area has to touch both the strips and the new area.
    const bool gapBelow = wantDown && areaTop > hi();
    const bool gapAbove = wantUp && areaBottom < lo();
    // Both refusals come before a member is changed, so a refused frame leaves strips, edge marks
    // and the limit as they were.
    if (gapBelow && !(hasPrevious && prevTop <= hi() && prevBottom >= areaTop)) return std::nullopt;
    if (gapAbove && !(hasPrevious && prevBottom >= lo() && prevTop <= areaBottom)) return std::nullopt;

    Update u;
    if (reopenEnd) {
        reachedEnd = false;
        endPosition.reset();
        clamp = ClampState{};
        u.dropsTail = offersTail;
        offersTail = false;
    }
    if (reopenStart) {
        reachedStart = false;
        startPosition.reset();
        u.dropsHead = offersHead;
        offersHead = false;
    }
    // Returns forced by the row limit must still carry the drop flags, because offersHead and
    // offersTail have already been cleared above.
    const auto flagsOnly = [&] {
        Update f;
        f.dropsHead = u.dropsHead;
        f.dropsTail = u.dropsTail;
        return f;
    };

    bool limitHit = false;
    if (wantDown) {
        const std::int64_t want = bottom - hi();
        const std::int64_t room = geometry_.maxRows - imageRows();
        if (room < 0) {
            reachedLimit = true;
            return flagsOnly();
        }
        const std::int64_t add = std::min(room, want);
        // The part that fits is still taken: with room for 30 rows and 100 wanted, 30 are added
        // and the limit is set. An exact fit does not set it.
        if (room < want) {
            reachedLimit = true;
            limitHit = true;
            if (add == 0) return flagsOnly();
        }
        const std::int64_t end = hi();
        const std::int64_t newEnd = end + add;
        if (!gapBelow) {
            u.below = Range{end - p, newEnd - p};
        } else {
            // The gap is read from the previous frame and the rest from this one. With hi() 1000,
            // an area starting at 1100 and a new end of 1500, positions 1000 to 1100 come from the
            // frame at q and 1100 to 1500 from the frame at p. If the limit ends the strip inside
            // the gap, below stays unset.
            u.previousBelow = Range{end - *q, std::min(newEnd, areaTop) - *q};
            if (areaTop < newEnd) u.below = Range{areaTop - p, newEnd - p};
        }
        stripsBelow = Range{stripsBelow ? stripsBelow->lower : end, newEnd};
    }
    if (wantUp && !limitHit) {
        const std::int64_t want = lo() - top;
        const std::int64_t room = geometry_.maxRows - imageRows();
        if (room < 0) {
            reachedLimit = true;
        } else {
            const std::int64_t add = std::min(room, want);
            if (room < want) reachedLimit = true;
            if (add > 0) {
                const std::int64_t start = lo();
                const std::int64_t newStart = start - add;
                if (!gapAbove) {
                    u.above = Range{newStart - p, start - p};
                } else {
                    u.previousAbove = Range{std::max(newStart, areaBottom) - *q, start - *q};
                    if (areaBottom > newStart) u.above = Range{newStart - p, areaBottom - p};
                }
                stripsAbove = Range{newStart, stripsAbove ? stripsAbove->upper : start};
            }
        }
    }
    return u;
}

// Marks an edge at the current position and trims what lies beyond it. Nothing changes if the edge
// is already marked, if the frame's own edge lies outside the strips, or if the strips run on past
// it by more than the resume margin.
LongScreenshotStitch::Update LongScreenshotStitch::reach(Edge edge) {
    const Range m = movingRows();
    const std::int64_t p = position;
    Update u;
    if (edge == Edge::end) {
        const std::int64_t t = p + m.upper;
        if (reachedEnd || t > hi() || hi() - t > resumeMargin()) return {};
        reachedEnd = true;
        endPosition = p;
        // The moving rows of a frame at position 0 end at m.upper, so a negative position cannot
        // cut into them. With m.upper 800, position 1200 and strips ending at 2030, the cut falls
        // at 2000.
        const std::int64_t d = std::max(m.upper, t);
        if (stripsBelow && d < stripsBelow->upper) {
            if (stripsBelow->lower < d)
                stripsBelow = Range{stripsBelow->lower, d};
            else
                stripsBelow.reset();
            u.keepBefore = d;
            // A reference past the cut would let later frames match rows that were just dropped,
            // so high falls back to the current frame and the farther ones are removed.
            if (p < high.position) high = current;
            if (previous && p < previous->position) previous.reset();
            std::erase_if(waypoints, [p](const Reference& w) { return w.position > p; });
        }
        const std::int64_t tail = tailRowCount();
        offersTail = tail > 0 && geometry_.maxRows >= imageRows() + tail;
        u.reached = Edge::end;
        return u;
    }
    const std::int64_t t = p + m.lower;
    if (reachedStart || t < lo() || t - lo() > resumeMargin()) return {};
    reachedStart = true;
    startPosition = p;
    const std::int64_t g = std::min(t, m.lower);
    if (stripsAbove && stripsAbove->lower < g) {
        if (g < stripsAbove->upper)
            stripsAbove = Range{g, stripsAbove->upper};
        else
            stripsAbove.reset();
        u.keepFrom = g;
        if (low.position < p) low = current;
        if (previous && previous->position < p) previous.reset();
        std::erase_if(waypoints, [p](const Reference& w) { return w.position < p; });
    }
    const std::int64_t head = headRowCount();
    offersHead = head > 0 && geometry_.maxRows >= imageRows() + head;
    u.reached = Edge::start;
    return u;
}

// Sorts an unmatched frame into the first case that fits: the known picture at a reached end, a
// running probe, the start of a probe, or plain loss of tracking. A probe is the suspicion that
// scrolling has stopped at the end on a picture that fits no reference; a further downward request
// then tests whether the picture changes.
void LongScreenshotStitch::noteUnmatched(const Signature& signature, double t) {
    if (clamp.signature) {
        if ((clamp.atEnd || reachedEnd) && stillAgainst(*this, signature, clamp.signature)) {
            clamp.signature = signature;
            clamp.lastUnmatched = signature;
            edges.still(t);
            return;
        }
        clamp.signature.reset();
        clamp.atEnd = false;
    } else if (clamp.atEnd) {
        clamp.atEnd = false;
    }

    // An unchanged picture renews the signature but not the start time, so the probe keeps ageing.
    // A change before the retest starts a fresh probe instead.
    if (clamp.probe) {
        if (stillAgainst(*this, signature, clamp.probe->signature)) {
            clamp.probe->signature = signature;
            clamp.lastUnmatched = signature;
            drift.reset();
            return;
        }
        // A change after the retest shows that the content still scrolls, so this was not the end,
        // and lost is set at once without a drift period.
        if (clamp.probe->retested) {
            clamp.probe.reset();
            clamp.lastUnmatched = signature;
            drift.reset();
            lost = Direction::down;
            edges.unmatched();
            return;
        }
        clamp.probe = ClampState::Probe{signature, t, false};
        clamp.lastUnmatched = signature;
        drift.reset();
        edges.unmatched();
        return;
    }

    const auto r = edges.recentRequest(t);
    const std::int64_t margin = resumeMargin();
    // Requests are measured in points and the margin in rows: 80 rows at scale 2 are 40 points.
    const double marginPoints =
        geometry_.scale > 1 ? static_cast<double>(margin) / geometry_.scale : static_cast<double>(margin);
    const bool startsProbe = !clamp.atEnd && (!reachedEnd || (endPosition && position < *endPosition - margin)) &&
                             position >= high.position - movingRows().count() && signature->anyInformative() && r &&
                             r->direction == Direction::down && (r->automatic || r->pendingPoints <= marginPoints);
    if (startsProbe) {
        clamp.probe = ClampState::Probe{signature, t, false};
        clamp.lastUnmatched = signature;
        drift.reset();
        edges.unmatched();
        return;
    }

    if (clamp.lastUnmatched && !edges.isActive(t) && stillAgainst(*this, signature, clamp.lastUnmatched)) {
        clamp.lastUnmatched = signature;
        return;
    }
    clamp.lastUnmatched = signature;
    // Drift is the grace period before lost: tick() converts it once lostAfter has passed, unless
    // a matched frame clears it first.
    if (!lost && !drift && edges.isActive(t)) drift = Drift{t, edges.heading(t)};
    edges.unmatched();
}

// Advances a running probe. Returning nothing lets tick() go on to its drift and edge checks,
// while an empty update holds them back. The retest restarts the age: after one at 10.2 seconds,
// an unchanged picture still waits at 10.5 and marks the end at 10.7.
std::optional<LongScreenshotStitch::Update> LongScreenshotStitch::checkClamp(double t) {
    if (!clamp.probe) return std::nullopt;
    const double age = t - clamp.probe->since;
    if (clamp.probe->retested) {
        if (age < kClampSettles) {
            drift.reset();
            return Update{};
        }
        clamp.signature = clamp.probe->signature;
        clamp.lastUnmatched = clamp.probe->signature;
        clamp.probe.reset();
        clamp.atEnd = true;
        drift.reset();
        lost.reset();
        edges.restart();
        if (!reachedEnd) {
            const std::int64_t bottom = position + movingRows().upper;
            // These are the conditions reach() tests, so it cannot come back empty here. Otherwise
            // the end is put at the high boundary and the strips stay uncut.
            if (hi() >= bottom && resumeMargin() >= hi() - bottom) return reach(Edge::end);
            reachedEnd = true;
            endPosition = high.position;
            const std::int64_t tail = tailRowCount();
            offersTail = tail > 0 && geometry_.maxRows >= imageRows() + tail;
        }
        Update u;
        u.reached = Edge::end;
        return u;
    }
    if (age >= kProbeTimesOut) {
        // The picture outlives the probe, so that noteUnmatched() can treat it as still if the end
        // is marked. It has to be copied before the reset.
        clamp.signature = clamp.probe->signature;
        clamp.probe.reset();
        drift.reset();
        return std::nullopt;
    }
    drift.reset();
    return Update{};
}

// Matches one frame, grows the strips, moves the position and then runs the timed checks. When
// grow() refuses, lost is set towards the frame's side and position and references stay, so the
// next frame is again compared with the old current.
LongScreenshotStitch::Update LongScreenshotStitch::add(LongScreenshotSignature signature,
                                                       std::optional<LongScreenshotSignature> area,
                                                       std::optional<std::int64_t> previousAreaPosition, double t) {
    const Signature frame = std::make_shared<const LongScreenshotSignature>(std::move(signature));
    const Signature frameArea = area ? std::make_shared<const LongScreenshotSignature>(std::move(*area)) : nullptr;
    const FrameMatch m = matchFrame(frame, frameArea, t);
    Update u;
    if (std::holds_alternative<M::Unmatched>(m.outcome)) {
        noteUnmatched(frame, t);
    } else if (std::holds_alternative<M::Still>(m.outcome)) {
        const std::int64_t d = m.reference.position - position;
        if (d == 0) {
            clamp.probe.reset();
            clamp.lastUnmatched.reset();
            edges.still(t);
        } else {
            auto grown = grow(m.reference.position, frameArea != nullptr, previousAreaPosition);
            if (!grown) {
                lost = d > 0 ? Direction::down : Direction::up;
                return {};
            }
            u = *grown;
            clamp = ClampState{};
            if (m.reanchoredStill)
                edges.still(t);
            else
                edges.moved(d, t);
        }
        lost.reset();
        drift.reset();
        reversedWhileUnmatched = false;
        position = m.reference.position;
        // The position stays paired with the signature it was measured with; the new frame only
        // supplies an area where the reference had none.
        current = Reference{m.reference.signature, m.reference.area ? m.reference.area : frameArea,
                            m.reference.position};
    } else {
        const auto& mv = std::get<M::Moved>(m.outcome);
        const std::int64_t k = mv.offset;
        drift.reset();
        clamp = ClampState{};
        if (m.matchedArea) {
            adoptArea(mv.statics);
            // Whole frames are compared only if they share at least 24 moving rows: with 600
            // moving rows, offsets up to 576 either way.
            if (std::abs(k) <= movingRows().count() - 24)
                adopt(LongScreenshotStatics::detect(*frame, *m.reference.signature, k, applied()));
        } else {
            adopt(mv.statics);
            if (frameArea && m.reference.area)
                adoptArea(LongScreenshotStatics::detect(*frameArea, *m.reference.area, k, knownAreaBands()));
        }
        scrolled = true;
        // The offset counts from the matched reference, not from the present position. A reference
        // at 1000 with offset 50 gives next 1050, and from position 1200 that makes d -150.
        const std::int64_t next = m.reference.position + k;
        const std::int64_t d = next - position;
        edges.moved(d, t);
        auto grown = grow(next, frameArea != nullptr, previousAreaPosition);
        if (!grown) {
            lost = d >= 0 ? Direction::down : Direction::up;
            return {};
        }
        u = *grown;
        lost.reset();
        reversedWhileUnmatched = false;
        position = next;
        previous = current;
        current = Reference{frame, frameArea, next};
        if (low.position >= next) low = current;
        if (next >= high.position) high = current;
        recordWaypoint(current);
    }
    return u.merged(tick(t));
}

// A probe has the first say. After that, lost and drift both keep edges.edge() from being asked,
// since the position may be out of date.
LongScreenshotStitch::Update LongScreenshotStitch::tick(double t) {
    if (auto u = checkClamp(t)) return *u;
    if (!lost) {
        if (!drift) {
            if (const auto e = edges.edge(t)) return reach(*e);
        } else if (t - drift->since >= lostAfter) {
            lost = drift->heading;
            drift.reset();
        }
    }
    return {};
}

// Reports stillness without a new frame, except while earlier frames are unaccounted for, when the
// view may have moved.
LongScreenshotStitch::Update LongScreenshotStitch::idle(double t) {
    if (!lost && !drift && !clamp.probe) edges.still(t);
    return tick(t);
}

// A downward request can serve as the probe's retest: automatic ones at whatever size, others from
// firmPoints up. Restarting since makes the settling time run from this request. An upward request
// leads away from the end, so it discards the clamp state.
void LongScreenshotStitch::request(Direction direction, double points, bool automatic, double t) {
    if (!edges.request(direction, points, automatic, t)) return;
    if (direction == Direction::down) {
        if (clamp.probe && !clamp.probe->retested && t - clamp.probe->since >= kRetestAfter &&
            (automatic || std::abs(points) >= LongScreenshotStitch::firmPoints)) {
            clamp.probe->since = t;
            clamp.probe->retested = true;
        }
    } else {
        clamp = ClampState{};
    }
    // Turning back while unmatched lets allowsFallback() accept positions across the whole covered
    // range for requests that are not automatic.
    if (const auto h = unmatchedHeading(); h && *h != direction) reversedWhileUnmatched = true;
}

}  // namespace qel
