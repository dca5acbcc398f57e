/*
 * Places two bars as one block around a selection by trying candidates in a fixed order. `frames`
 * gathers the measures and the grown keep-clear zones in a `Layout`; `trial` tests one side, first
 * at the home columns and then slid past the capture bar, and answers none if nothing fits;
 * `inside` needs no trial and ends the search. No state is kept between calls: stability comes
 * from the caller passing the last anchor back as `holding`.
 */
#include "Capture/AnnotationToolbarLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qel::AnnotationToolbarLayout {

namespace {

using Side = Anchor::Side;
using Slide = Anchor::Slide;

// An absent zone is never met. The qualified name is needed: this overload hides the public one,
// and a plain `meets` would convert the rectangle to an optional and call itself without end.
bool meets(const Rect& r, const std::optional<Rect>& zone) { return zone && AnnotationToolbarLayout::meets(r, *zone); }

// `left` and `right` are the outer edges of both bars taken together, as the collision tests need
// them.
struct Columns {
    double toolbarX = 0;
    double styleX = 0;
    double left = 0;
    double right = 0;
};

struct Layout {
    Size toolbar;
    Size styleBar;
    Rect beside;
    Rect within;
    std::optional<Rect> barZone;
    std::optional<Rect> labelZone;
    double gap = 0;
    double stack = 0;
    double margin = 0;

    double lo() const { return within.minX() + margin; }
    double hi() const { return within.maxX() - margin; }
    double height() const { return toolbar.height + stack + styleBar.height; }

    Columns columns(double toolbarX) const {
        const double styleX = std::max(lo(), std::min(hi() - styleBar.width, toolbarX));
        return {toolbarX, styleX, std::min(toolbarX, styleX), std::max(toolbarX + toolbar.width, styleX + styleBar.width)};
    }
    // Lines the toolbar's right edge up with the selection's: a selection ending at 500 and a
    // toolbar 200 wide give x = 300, which is then clamped to the margins.
    Columns home() const { return columns(std::max(lo(), std::min(hi() - toolbar.width, beside.maxX() - toolbar.width))); }

    Placement placed(Side side, const Columns& c, double y, std::optional<Slide> slide) const {
        Placement p;
        p.anchor = {side, slide};
        // The toolbar is the bar next to the selection on either side, so the stacking order turns
        // over.
        if (side == Side::below) {
            p.toolbar = Rect(c.toolbarX, y, toolbar.width, toolbar.height);
            p.styleBar = Rect(c.styleX, y + toolbar.height + stack, styleBar.width, styleBar.height);
        } else {
            p.styleBar = Rect(c.styleX, y, styleBar.width, styleBar.height);
            p.toolbar = Rect(c.toolbarX, y + styleBar.height + stack, toolbar.width, toolbar.height);
        }
        return p;
    }

    std::optional<Placement> trial(Side side, std::optional<Slide> held) const {
        const double h = height();
        double y = 0;
        switch (side) {
        case Side::below:
            y = beside.maxY() + gap;
            if (!(y + h <= within.maxY() - margin)) return std::nullopt;
            break;
        case Side::above:
        case Side::raised:
            y = beside.minY() - gap - h - (side == Side::raised ? kSizeLabelReach : 0);
            if (!(y >= within.minY() + margin)) return std::nullopt;
            break;
        case Side::inside: return std::nullopt;
        }
        const Columns c = home();
        const Rect homeRect(c.left, y, c.right - c.left, h);
        // The size label rules the side out at once; sliding is a remedy for the capture bar only.
        if (meets(homeRect, labelZone)) return std::nullopt;
        if (!meets(homeRect, barZone)) return placed(side, c, y, std::nullopt);

        struct Slid {
            Slide slide;
            Columns columns;
        };
        std::vector<Slid> kept;
        const double offset = c.toolbarX - c.left;
        for (const Slide slide : {Slide::trailing, Slide::leading}) {
            // Aims the pair's outer edge at the zone's edge, assuming the home offset between the
            // bars. `columns` then clamps the style bar afresh, which can change that offset, so
            // the result is tested again below.
            const double toolbarX = slide == Slide::trailing ? barZone->maxX() + offset : barZone->minX() - (c.right - c.left) + offset;
            const Columns s = columns(toolbarX);
            const Rect slidRect(s.left, y, s.right - s.left, h);
            if (!(s.left >= lo() && s.right <= hi())) continue;
            // A slid pair must still overlap the selection horizontally; sharing an edge is not
            // enough.
            if (!(beside.maxX() > s.left && s.right > beside.minX())) continue;
            if (meets(slidRect, barZone) || meets(slidRect, labelZone)) continue;
            kept.push_back({slide, s});
        }
        if (kept.empty()) return std::nullopt;
        const Slid* chosen = nullptr;
        if (held) {
            for (const Slid& k : kept) {
                if (k.slide == *held) {
                    chosen = &k;
                    break;
                }
            }
        }
        if (!chosen) {
            for (const Slid& k : kept) {
                // Least travel from home wins; the strict comparison leaves a tie to trailing,
                // which was tried first.
                if (!chosen || std::fabs(k.columns.left - c.left) < std::fabs(chosen->columns.left - c.left)) chosen = &k;
            }
        }
        return placed(side, chosen->columns, y, chosen->slide);
    }

    Placement inside() const {
        const Columns c = home();
        const double h = height();
        // Example: bounds 0 to 800, margin 10, gap 8, stack 6, toolbar 40 high, style bar 30,
        // selection ending at 790. The toolbar gets min(750, 742) = 742 and the style bar 706. The
        // outer maximum reserves room for the style bar above.
        double toolbarY = std::max(within.minY() + margin + styleBar.height + stack,
                                   std::min(within.maxY() - margin - toolbar.height, beside.maxY() - gap - toolbar.height));
        double styleY = toolbarY - stack - styleBar.height;
        if (meets(Rect(c.left, styleY, c.right - c.left, h), barZone)) {
            // Goes above the zone if the zone starts below the pair's top, else under it. A pair
            // 76 high at 706 with a zone starting at 740 moves up to 664 and ends at 740, an edge
            // contact that does not count as meeting.
            styleY = barZone->minY() > styleY ? barZone->minY() - h : barZone->maxY();
            toolbarY = styleY + styleBar.height + stack;
        }
        Placement p;
        p.anchor = {Side::inside, std::nullopt};
        p.toolbar = Rect(c.toolbarX, toolbarY, toolbar.width, toolbar.height);
        p.styleBar = Rect(c.styleX, styleY, styleBar.width, styleBar.height);
        return p;
    }
};

}  // namespace

bool meets(const Rect& r, const Rect& s) {
    return r.minX() < s.maxX() && s.minX() < r.maxX() && r.minY() < s.maxY() && s.minY() < r.maxY();
}

bool operator==(const KeepClear& a, const KeepClear& b) {
    const auto same = [](const std::optional<Rect>& x, const std::optional<Rect>& y) {
        return x.has_value() == y.has_value() && (!x || sameStoredForm(*x, *y));
    };
    return same(a.bar, b.bar) && same(a.label, b.label);
}

bool operator==(const Placement& a, const Placement& b) {
    return sameStoredForm(a.toolbar, b.toolbar) && sameStoredForm(a.styleBar, b.styleBar) && a.anchor == b.anchor;
}

bool operator==(const Pair& a, const Pair& b) { return sameStoredForm(a.toolbar, b.toolbar) && sameStoredForm(a.styleBar, b.styleBar); }

Placement frames(Size toolbar, Size styleBar, const Rect& beside, const Rect& within, const KeepClear& keepClear,
                 const std::optional<Anchor>& holding, double gap, double stack, double margin) {
    Layout layout{toolbar, styleBar, beside, within, std::nullopt, std::nullopt, gap, stack, margin};
    if (keepClear.bar) layout.barZone = keepClear.bar->insetBy(-gap, -gap);
    // Grown sideways only, so the pair may touch the label from above or below.
    if (keepClear.label) layout.labelZone = keepClear.label->insetBy(-gap, 0);

    if (holding) {
        // A held inside anchor stays inside, even when a side has room again.
        if (holding->side == Side::inside) return layout.inside();
        if (auto p = layout.trial(holding->side, holding->slide)) return *p;
    }
    for (const Side side : {Side::below, Side::above, Side::raised}) {
        if (auto p = layout.trial(side, std::nullopt)) return *p;
    }
    return layout.inside();
}

Placement frames(Size bar, const Rect& beside, const Rect& within, const KeepClear& keepClear,
                 const std::optional<Anchor>& holding, double gap, double margin) {
    return frames(bar, Size{0, 0}, beside, within, keepClear, holding, gap, 0, margin);
}

Pair frames(Size toolbar, Size styleBar, Point at, const Rect& within, double stack, double margin) {
    // The maximum is outermost, so bounds too narrow for the toolbar still keep its left edge at
    // the margin.
    const double x = std::max(within.minX() + margin, std::min(within.maxX() - margin - toolbar.width, at.x));
    const double y = std::max(within.minY() + margin, std::min(within.maxY() - margin - toolbar.height, at.y));
    const Rect bar(x, y, toolbar.width, toolbar.height);
    double styleY = bar.maxY() + stack;
    if (!(styleY + styleBar.height <= within.maxY() - margin)) styleY = bar.minY() - stack - styleBar.height;
    const double styleX = std::max(within.minX() + margin, std::min(within.maxX() - margin - styleBar.width, bar.minX()));
    return {bar, Rect(styleX, styleY, styleBar.width, styleBar.height)};
}

}  // namespace qel::AnnotationToolbarLayout
