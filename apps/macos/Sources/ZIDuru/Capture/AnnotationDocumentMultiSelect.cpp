/*
 * Applies one operation to a whole set of annotations picked by identifier. Reordering uses stable
 * partitions, so picked and unpicked annotations each keep their relative order. Snapping changes
 * nothing in the document: it gathers lines from the annotations that stay put, compares them with
 * the shifted box of the group on each axis, and returns a corrected delta with guides to show.
 * Applying that delta is left to the caller.
 */
#include <algorithm>
#include <cmath>

#include "Capture/AnnotationDocument.h"

namespace qel {

namespace {

bool picked(const AnnotationIDSet& selection, const Annotation& a) { return selection.contains(a.id); }

std::optional<Rect> unionRect(const std::vector<Rect>& rects) {
    if (rects.empty()) return std::nullopt;
    // Starts from a real rectangle, so no empty seed can stretch the union.
    Rect out = rects.front();
    for (std::size_t i = 1; i < rects.size(); ++i) out = out.unionWith(rects[i]);
    return out;
}

// A line to snap to: its coordinate on one axis and the box it came from, which later sets the
// length of the guide.
struct Candidate {
    double at = 0;
    Rect from;
};

struct AxisSnap {
    double correction = 0;
    std::optional<Candidate> winner;
};

// Nearest (edge, candidate) pair strictly within the limit; the earliest edge, then candidate, wins ties.
AxisSnap nearest(const double (&edges)[3], const std::vector<Candidate>& candidates, double limit) {
    AxisSnap out;
    // The limit shrinks with each hit, and the strict comparison leaves ties to the earlier pair.
    // With edges 10, 20 and 30, one candidate at 23 and a limit of 5, the distances are 13, 3 and
    // -7, so the correction is 3.
    double best = limit;
    for (double edge : edges) {
        for (const Candidate& c : candidates) {
            const double d = c.at - edge;
            if (std::fabs(d) < best) {
                best = std::fabs(d);
                out.correction = d;
                out.winner = c;
            }
        }
    }
    return out;
}

}  // namespace

AnnotationIDSet AnnotationDocument::ids(const Rect& marquee) const {
    const Rect area = marquee.standardized();
    AnnotationIDSet out;
    for (const Annotation& a : annotations_) {
        if (bounds(a).intersects(area)) out.insert(a.id);
    }
    return out;
}

void AnnotationDocument::move(const AnnotationIDSet& selection, Point by) {
    if (selection.empty() || (by.x == 0 && by.y == 0)) return;
    for (Annotation& a : annotations_) {
        if (picked(selection, a)) a = moved(a, by);
    }
}

void AnnotationDocument::applyStyle(const AnnotationStyleChange& change, const AnnotationIDSet& selection) {
    if (selection.empty()) return;
    for (Annotation& a : annotations_) {
        if (picked(selection, a)) a.style = a.style.with(change);
    }
}

void AnnotationDocument::remove(const AnnotationIDSet& selection) {
    if (selection.empty()) return;
    std::erase_if(annotations_, [&](const Annotation& a) { return picked(selection, a); });
}

AnnotationIDSet AnnotationDocument::duplicate(const AnnotationIDSet& selection, Point offset, const UuidSource& fresh) {
    // Copies are collected first because appending to annotations_ inside the loop over it would
    // invalidate the iterators.
    std::vector<Annotation> copies;
    for (const Annotation& a : annotations_) {
        if (picked(selection, a)) copies.push_back(moved(a, offset));
    }
    AnnotationIDSet out;
    for (Annotation& copy : copies) {
        // The new identifier is recorded before the copy is moved away, and the answered set can
        // serve as the next selection.
        copy.id = fresh();
        out.insert(copy.id);
        annotations_.push_back(std::move(copy));
    }
    return out;
}

void AnnotationDocument::bringToFront(const AnnotationIDSet& selection) {
    // The end of the vector is the top of the stack, so the unpicked go first. With A and C
    // picked, A B C D becomes B D A C.
    std::stable_partition(annotations_.begin(), annotations_.end(), [&](const Annotation& a) { return !picked(selection, a); });
}

void AnnotationDocument::sendToBack(const AnnotationIDSet& selection) {
    // The reverse test: with A and C picked, A B C D becomes A C B D.
    std::stable_partition(annotations_.begin(), annotations_.end(), [&](const Annotation& a) { return picked(selection, a); });
}

std::optional<Rect> AnnotationDocument::unionBounds(const AnnotationIDSet& selection) const {
    if (selection.empty()) return std::nullopt;
    std::vector<Rect> rects;
    for (const Annotation& a : annotations_) {
        if (picked(selection, a)) rects.push_back(bounds(a));
    }
    // A selection that matches nothing leaves the list empty and so answers none, like an empty
    // selection.
    return unionRect(rects);
}

AnnotationSnap AnnotationDocument::snapOffset(const AnnotationIDSet& selection, Point proposedDelta,
                                              const std::optional<Rect>& canvas, double threshold) const {
    std::vector<Rect> moving;
    std::vector<Candidate> xs, ys;
    for (const Annotation& a : annotations_) {
        const Rect b = bounds(a).standardized();
        if (picked(selection, a)) {
            // Moving boxes are taken at their proposed place and kept out of the candidates, or
            // the group would snap to itself.
            moving.push_back(b.offsetBy(proposedDelta.x, proposedDelta.y));
            continue;
        }
        xs.insert(xs.end(), {{b.minX(), b}, {b.midX(), b}, {b.maxX(), b}});
        ys.insert(ys.end(), {{b.minY(), b}, {b.midY(), b}, {b.maxY(), b}});
    }
    const std::optional<Rect> group = unionRect(moving);
    if (!group) return {proposedDelta, {}};
    if (canvas) {
        const Rect c = canvas->standardized();
        // The canvas offers its centre lines but not its edges. They come last, so for the same
        // edge an annotation's line at equal distance wins.
        xs.push_back({c.midX(), c});
        ys.push_back({c.midY(), c});
    }
    // The comparison in nearest is strict; the small extra lets a distance of exactly the
    // threshold snap.
    const double limit = threshold + 0.001;
    const double xEdges[3] = {group->minX(), group->midX(), group->maxX()};
    const double yEdges[3] = {group->minY(), group->midY(), group->maxY()};
    const AxisSnap x = nearest(xEdges, xs, limit);
    const AxisSnap y = nearest(yEdges, ys, limit);
    // Guides are laid out from the corrected position, where the group will end up.
    const Rect snapped = group->offsetBy(x.correction, y.correction);

    AnnotationSnap out{{proposedDelta.x + x.correction, proposedDelta.y + y.correction}, {}};
    if (x.winner) {
        const Rect& r = x.winner->from;
        // The guide spans both the group and the box it snapped to, plus 8 at either end. A group
        // from y 50 to 80 and a box from 10 to 30 give a guide from 2 to 88.
        out.guides.push_back({AnnotationSnapGuide::Kind::vertical, x.winner->at, std::min(snapped.minY(), r.minY()) - 8,
                              std::max(snapped.maxY(), r.maxY()) + 8});
    }
    if (y.winner) {
        const Rect& r = y.winner->from;
        out.guides.push_back({AnnotationSnapGuide::Kind::horizontal, y.winner->at, std::min(snapped.minX(), r.minX()) - 8,
                              std::max(snapped.maxX(), r.maxX()) + 8});
    }
    return out;
}

}  // namespace qel
