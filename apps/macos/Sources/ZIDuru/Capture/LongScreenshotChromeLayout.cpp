/*
 * Places the strip beside a region, fits the toolbar and style bar around it, and picks a scroll
 * point that obstacles do not cover. Each of the three tries a preferred position first, then
 * fallbacks in a fixed order, and still returns a result when none is free. Callers can therefore
 * get a strip over the region, bars over the strip or a covered point.
 */
#include "Capture/LongScreenshotChromeLayout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel::LongScreenshotChromeLayout {

namespace {

using AnnotationToolbarLayout::meets;
using AnnotationToolbarLayout::Pair;

constexpr std::array<double, 7> kGridFractions{0.5, 0.35, 0.65, 0.2, 0.8, 0.08, 0.92};

double rounded(double v) { return numeric::roundHalfAwayFromZero(v); }

bool isEmpty(const Rect& r) { return r.isNull() || r.size.width == 0 || r.size.height == 0; }

// Wholly inside, edges included.
bool holds(const Rect& outer, const Rect& inner) {
    return outer.minX() <= inner.minX() && inner.maxX() <= outer.maxX() && outer.minY() <= inner.minY() &&
           inner.maxY() <= outer.maxY();
}

}  // namespace

Rect strip(const Rect& b, const Rect& w) {
    double x = b.maxX() + kStripGap;
    // In bounds from 0 to 1000, a region ending at 900 would put the strip at 912 to 1044, past
    // 992, so it moves left of the region. If the region starts at 100 that gives -44, and the
    // next line settles on 860, inside the right edge.
    if (x + kStripWidth > w.maxX() - kStripMargin) x = b.minX() - kStripGap - kStripWidth;
    if (w.minX() + kStripMargin > x) x = w.maxX() - kStripMargin - kStripWidth;
    // The minimum is applied last, so bounds lower than 232 points still get a strip 200 high.
    const double height = rounded(std::max(kStripMinHeight, std::min(w.height() - kStripHeightInset, b.height())));
    // The outer max lets the top margin win when the strip is too tall for both margins.
    const double y = std::max(w.minY() + kStripMargin, std::min(w.maxY() - kStripMargin - height, b.minY()));
    return Rect(rounded(x), rounded(y), kStripWidth, height);
}

Pair frames(Size toolbar, Size styleBar, const Rect& beside, const Rect& within,
            const AnnotationToolbarLayout::KeepClear& keepClear, const Rect& stripFrame, double gap, double stack,
            double margin) {
    const auto layout = [&](const Rect& b, const Rect& w) {
        const auto p = AnnotationToolbarLayout::frames(toolbar, styleBar, b, w, keepClear, std::nullopt, gap, stack, margin);
        return Pair{p.toolbar, p.styleBar};
    };
    const Pair first = layout(beside, within);
    if (isEmpty(stripFrame)) return first;
    // Growing the strip by the gap makes the overlap test also demand that distance from it.
    const Rect zone = stripFrame.insetBy(-gap, -gap);
    const auto offStrip = [&](const Pair& p) { return !meets(p.toolbar, zone) && !meets(p.styleBar, zone); };
    if (offStrip(first)) return first;

    double from = 0, to = 0;
    if (beside.minX() >= stripFrame.maxX()) {
        // The layout is given the margin as well, so it is taken off here to avoid adding margin
        // and gap together next to the strip.
        from = std::max(within.minX(), stripFrame.maxX() + gap - margin);
        to = within.maxX();
    } else {
        from = within.minX();
        to = std::min(within.maxX(), stripFrame.minX() - gap + margin);
    }
    const Rect band(from, within.minY(), std::max(0.0, to - from), within.height());
    // Half a point of slack keeps a bar that sits just on the margin from being rejected.
    const Rect inner = within.insetBy(margin - 0.5, margin - 0.5);
    const auto fits = [&](const Pair& p) { return holds(inner, p.toolbar) && holds(inner, p.styleBar) && offStrip(p); };

    const Pair second = layout(beside, band);
    if (fits(second)) return second;
    const Pair third = layout(beside.unionWith(stripFrame), within);
    if (fits(third)) return third;
    // The first layout is the last resort, even though it meets the strip's zone.
    return first;
}

Point scrollPoint(const Rect& region, const std::vector<Rect>& avoiding) {
    const Rect r = region.standardized();
    if (isEmpty(r)) return {region.midX(), region.midY()};
    // Small regions lose a quarter per side instead of 2 points, so the area never collapses: a
    // width of 4 leaves 2, a width of 20 leaves 16.
    const Rect area = r.insetBy(std::min(0.25 * r.width(), 2.0), std::min(0.25 * r.height(), 2.0));
    std::vector<Rect> obstacles;
    for (const Rect& o : avoiding) {
        // Growing each obstacle by a point keeps the chosen point off its very edge.
        if (!isEmpty(o.standardized())) obstacles.push_back(o.insetBy(-1, -1));
    }
    const Point centre{area.midX(), area.midY()};
    const auto covered = [&](Point p) {
        return std::any_of(obstacles.begin(), obstacles.end(), [&](const Rect& o) { return o.contains(p); });
    };
    if (!covered(centre)) return centre;

    struct Candidate {
        Point point;
        double distance;
    };
    std::vector<Candidate> candidates;
    for (double fx : kGridFractions) {
        for (double fy : kGridFractions) {
            const Point p{area.minX() + area.width() * fx, area.minY() + area.height() * fy};
            const double dx = p.x - centre.x, dy = p.y - centre.y;
            candidates.push_back({p, dx * dx + dy * dy});
        }
    }
    // NaN distances (a region at infinity) sort last, keeping the order total.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (std::isnan(a.distance)) return false;
        return std::isnan(b.distance) || a.distance < b.distance;
    });
    for (const Candidate& c : candidates) {
        if (!covered(c.point)) return c.point;
    }
    return centre;
}

}  // namespace qel::LongScreenshotChromeLayout
