/*
 * Keeps which paragraphs are picked and the anchor that a range is measured from, as plain indices
 * into one layout. Clicks, marquees and select-all change the picks and admit only available
 * indices. Because indices lose their meaning when the layout changes, revalidated has to carry
 * them over before reading or scope is asked; these two trust the picks as they are.
 */
#include "CaptureText/CaptureTextPicks.h"

#include <algorithm>

#include "Capture/PlatformRects.h"

namespace qel {

void CaptureTextPicks::click(std::size_t index, Click kind, const CaptureTextLayout& layout, const std::set<std::size_t>& available) {
    if (!available.count(index)) return;
    // The range replaces the picks and leaves the anchor, so further extending clicks pivot on the
    // same paragraph: anchor 2 extended to 5 gives 2 to 5, then extended to 1 gives 1 and 2. With
    // no usable anchor, the click counts as a plain one.
    if (kind == Click::extend && anchor && *anchor < layout.count()) {
        std::set<std::size_t> range;
        for (std::size_t i = std::min(*anchor, index); i <= std::max(*anchor, index); ++i) {
            if (available.count(i)) range.insert(i);
        }
        picked = std::move(range);
        return;
    }
    if (kind == Click::toggle) {
        // erase returns 0 when the index wasn't picked, and only then is it added. The anchor
        // moves here even when the click removed the pick.
        if (!picked.erase(index)) picked.insert(index);
    } else {
        picked = {index};
    }
    anchor = index;
}

CaptureTextPicks CaptureTextPicks::marquee(const std::vector<std::size_t>& indices, const CaptureTextPicks& over, bool adding,
                                           const std::set<std::size_t>& available) {
    std::set<std::size_t> hits;
    for (std::size_t i : indices) {
        if (available.count(i)) hits.insert(i);
    }
    CaptureTextPicks out = adding ? over : CaptureTextPicks{};
    out.picked.insert(hits.begin(), hits.end());
    // An adding marquee keeps the anchor it started with; otherwise the smallest hit becomes the
    // anchor.
    if (!(adding && over.anchor)) out.anchor = hits.empty() ? std::nullopt : std::optional<std::size_t>(*hits.begin());
    return out;
}

void CaptureTextPicks::selectAll(const std::set<std::size_t>& available) {
    picked = available;
    anchor = available.empty() ? std::nullopt : std::optional<std::size_t>(*available.begin());
}

void CaptureTextPicks::clear() {
    picked.clear();
    anchor.reset();
}

CaptureTextPicks CaptureTextPicks::filtered(const std::set<std::size_t>& available) const {
    CaptureTextPicks out;
    for (std::size_t i : picked) {
        if (available.count(i)) out.picked.insert(i);
    }
    // The anchor is tested on its own, as it may be a paragraph that isn't picked.
    if (anchor && available.count(*anchor)) out.anchor = anchor;
    return out;
}

CaptureTextPicks CaptureTextPicks::revalidated(const CaptureTextLayout& from, const CaptureTextLayout& to,
                                               const std::set<std::size_t>& available) const {
    const auto match = [&](std::size_t i) -> std::optional<std::size_t> {
        if (i >= from.count()) return std::nullopt;
        const CaptureTextParagraph& old = from[i];
        std::optional<std::size_t> best;
        // Starts below 0 so that boxes which meet with no measurable area can still match; the
        // strict comparison later keeps the earliest on a tie.
        double bestArea = -1;
        for (std::size_t j = 0; j < to.count(); ++j) {
            const CaptureTextParagraph& p = to[j];
            if (p.text != old.text) continue;
            if (!PlatformRects::intersects(p.box, old.box)) continue;  // touching along an edge is no match
            const Rect overlap = p.box.intersection(old.box);
            const double area = overlap.isNull() ? 0 : overlap.width() * overlap.height();
            if (area > bestArea) {
                best = j;
                bestArea = area;
            }
        }
        return best;
    };
    CaptureTextPicks out;
    for (std::size_t i : picked) {
        // Two old picks may lead to the same new paragraph, and the set then holds it once.
        if (auto m = match(i); m && available.count(*m)) out.picked.insert(*m);
    }
    if (anchor) {
        if (auto m = match(*anchor); m && available.count(*m)) out.anchor = m;
    }
    return out;
}

std::vector<std::size_t> CaptureTextPicks::reading(const std::vector<std::size_t>& available) const {
    if (picked.empty()) return available;
    // The set is ordered, so picks are read in layout order, not in the order they were clicked.
    return {picked.begin(), picked.end()};
}

CaptureTextScope CaptureTextPicks::scope(const std::vector<std::size_t>& available) const {
    if (!picked.empty()) return {CaptureTextScope::Kind::picked, picked.size()};
    return {CaptureTextScope::Kind::all, available.size()};
}

}  // namespace qel
