/*
 * Gathers the usable sides with the height each leaves, drops those below the minimum, picks one
 * and only then works out the frame. Side columns come from one helper, called first to measure
 * room and again to place the card, so both steps see the same limits. Coordinates pass through a
 * clamp against the inset work area, and the capsule shares that inset and clamp. No state is kept
 * between calls; the caller passes the previous side back in.
 */
#include "CaptureText/CaptureResultPlacement.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qel::CaptureResultPlacement {

namespace {

// The low bound wins when the range is inverted: clampTo(5, 8, 3) gives 8. A card wider than the
// inner area therefore starts at its left edge.
double clampTo(double v, double low, double high) { return std::min(std::max(high, low), std::max(v, low)); }

// A work area of 16 points or less each way leaves no inner area: its middle stands in.
Rect innerOf(const Rect& workArea) {
    const Rect inner = workArea.insetBy(kMargin, kMargin);
    if (!inner.isNull()) return inner;
    return Rect(workArea.midX(), workArea.midY(), 0, 0);
}

struct Column {
    double x = 0;
    double top = 0;
    double bottom = 0;
};

// The column of a side card, or none when the side is rejected.
std::optional<Column> column(Side side, double w, const Rect& selection, const std::optional<Rect>& bars, const Rect& inner) {
    const double x0 = side == Side::right ? selection.maxX() + kGap : selection.minX() - kGap - w;
    const double x = clampTo(x0, inner.minX(), inner.maxX() - w);
    // The clamp above may have pushed the card back over the selection; the side is then unusable.
    if (!(x + w <= selection.minX() || x >= selection.maxX())) return std::nullopt;
    Column c{x, inner.minY(), inner.maxY()};
    // Bars matter only where they share horizontal extent with the card. Bars wholly above the
    // selection lower the column's top, bars starting at or below the selection's top raise its
    // bottom, and bars straddling that top edge reject the side.
    if (bars && x + w > bars->minX() && bars->maxX() > x) {
        if (bars->maxY() <= selection.minY()) {
            c.top = std::max(c.top, bars->maxY() + kGap);
        } else if (bars->minY() < selection.minY()) {
            return std::nullopt;
        } else {
            c.bottom = std::min(c.bottom, bars->minY() - kGap);
        }
    }
    return c;
}

}  // namespace

Placement capture(Size size, double minimumHeight, const Rect& selection, const std::optional<Rect>& bars, const Rect& workArea,
                  std::optional<Side> keeping) {
    const double w = size.width;
    const double h = size.height;
    const Rect inner = innerOf(workArea);
    const Rect region = bars ? selection.unionWith(*bars) : selection.standardized();

    struct Candidate {
        Side side;
        double room;
    };
    std::vector<Candidate> candidates;
    for (Side side : {Side::right, Side::left, Side::below, Side::above}) {
        if (side == Side::right || side == Side::left) {
            if (auto c = column(side, w, selection, bars, inner)) candidates.push_back({side, c->bottom - c->top});
        } else if (side == Side::below) {
            candidates.push_back({side, inner.maxY() - (region.maxY() + kGap)});
        } else {
            candidates.push_back({side, (region.minY() - kGap) - inner.minY()});
        }
    }
    // A card shorter than the minimum needs only its own height.
    const double minH = std::min(h, minimumHeight);
    std::vector<Candidate> fitting;
    for (const Candidate& c : candidates) {
        if (c.room >= minH) fitting.push_back(c);
    }

    std::optional<Candidate> chosen;
    if (keeping) {
        for (const Candidate& c : fitting) {
            if (c.side == *keeping) chosen = c;
        }
    }
    // The first side in order with ample room wins, even if a later one has more. Ample is 400
    // points, or the whole inner height when that is less.
    if (!chosen) {
        for (const Candidate& c : fitting) {
            if (c.room >= std::min(inner.height(), 400.0)) {
                chosen = c;
                break;
            }
        }
    }
    // Otherwise the roomiest fitting side; the strict comparison leaves ties to the earlier one.
    if (!chosen && !fitting.empty()) {
        chosen = fitting.front();
        for (const Candidate& c : fitting) {
            if (c.room > chosen->room) chosen = c;
        }
    }
    // Reached only when nothing fits: the previous side is kept if it is still a candidate, so the
    // card does not jump to the corner.
    if (!chosen && keeping) {
        for (const Candidate& c : candidates) {
            if (c.side == *keeping) chosen = c;
        }
    }

    const auto fallback = [&] {
        return Placement{Rect(clampTo(inner.maxX(), inner.minX(), inner.maxX() - w), std::max(inner.maxY() - h, inner.minY()), w, h),
                         std::nullopt};
    };
    if (!chosen) return fallback();

    // With a wanted height of 500 and a minimum of 200, a room of 320 gives 320 and a room of 150
    // gives 200.
    const double height = std::min(std::max(chosen->room, minH), h);
    double x = 0;
    double y0 = 0;
    switch (chosen->side) {
    case Side::right:
    case Side::left: {
        const auto c = column(chosen->side, w, selection, bars, inner);
        if (!c) return fallback();
        x = c->x;
        // Lines the card up with the selection's top, sliding it up when it would pass the
        // column's bottom. For a column from 8 to 792, a height of 400 and a selection top of 600,
        // y is 392.
        y0 = std::max(std::min(c->bottom - height, selection.minY()), c->top);
        break;
    }
    case Side::below:
        x = clampTo(selection.minX(), inner.minX(), inner.maxX() - w);
        y0 = region.maxY() + kGap;
        break;
    case Side::above:
        x = clampTo(selection.minX(), inner.minX(), inner.maxX() - w);
        y0 = std::max(region.minY() - kGap - height, inner.minY());
        break;
    }
    const double y = clampTo(y0, inner.minY(), inner.maxY() - height);
    return Placement{Rect(x, y, w, height), chosen->side};
}

Rect capsule(Size size, const Rect& at, const Rect& workArea) {
    const Rect inner = innerOf(workArea);
    return Rect(clampTo(at.minX(), inner.minX(), inner.maxX() - size.width), clampTo(at.minY(), inner.minY(), inner.maxY() - size.height),
                size.width, size.height);
}

}  // namespace qel::CaptureResultPlacement
