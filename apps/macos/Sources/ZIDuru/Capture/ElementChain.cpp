/*
 * Turns a pointer position, a window and its accessibility chain into the rectangles that can be
 * captured, and maps a chosen rectangle back to chain positions. The window is first cut down to
 * its visible area, which must contain the pointer. Chain nodes count only when a node matching
 * the window's frame is found, and only those before it are used. The forward and the reverse
 * lookup share the same clipping and tolerances, so both need the same pointer, window, displays
 * and chain to agree.
 */
#include "Capture/ElementChain.h"

#include <algorithm>
#include <cmath>

namespace qel::ElementChain {

namespace {

bool finite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

bool positiveArea(const Rect& r) { return !r.isNull() && r.width() > 0 && r.height() > 0; }

}  // namespace

bool operator==(const Window& a, const Window& b) {
    return a.id == b.id && a.pid == b.pid && sameStoredForm(a.frame, b.frame);
}

bool operator==(const Node& a, const Node& b) { return a.role == b.role && sameStoredForm(a.frame, b.frame); }

bool isDeniedRole(const std::string& role) { return role == "AXApplication" || role == "AXMenuBar" || role == "AXUnknown"; }

bool isUsable(const Rect& rect) { return finite(rect) && std::min(rect.width(), rect.height()) >= kMinimumSide; }

// Compares edges rather than origin and size, so an error in position and one in width cannot add
// up unnoticed at the far edge. A NaN difference fails the test.
bool nearlyEqual(const Rect& a, const std::optional<Rect>& b, double tolerance) {
    if (!b) return false;
    return std::fabs(a.minX() - b->minX()) <= tolerance && std::fabs(a.minY() - b->minY()) <= tolerance &&
           std::fabs(a.maxX() - b->maxX()) <= tolerance && std::fabs(a.maxY() - b->maxY()) <= tolerance;
}

// A window or sheet node whose frame does not match is passed over and the search goes on outward.
// With a tolerance of 2, a node at x 101.5 matches a window at x 100, but one at 103 does not.
std::optional<std::size_t> verifiedBoundary(const std::vector<Node>& chain, const Window& window) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const Node& n = chain[i];
        if ((n.role == "AXWindow" || n.role == "AXSheet") && nearlyEqual(n.frame, window.frame, kWindowTolerance)) return i;
    }
    return std::nullopt;
}

// The first hit wins, so the list must be ordered front to back. A window under 5 points thick is
// skipped and the one behind it can be chosen.
std::optional<Window> topmostWindow(Point at, const std::vector<Window>& windows) {
    for (const Window& w : windows) {
        if (isUsable(w.frame) && w.frame.contains(at)) return w;
    }
    return std::nullopt;
}

std::optional<Rect> windowArea(Point at, const Window& window, const std::vector<Rect>& displays, bool separateSpaces) {
    if (!isUsable(window.frame)) return std::nullopt;
    std::vector<Rect> chosen;
    // Displays are tried in order and the first one containing the pointer is the only one used.
    // If none does, nothing is chosen and the whole window frame becomes the area below.
    if (separateSpaces) {
        for (const Rect& d : displays) {
            if (d.contains(at)) {
                chosen.push_back(d);
                break;
            }
        }
    } else {
        chosen = displays;
    }
    std::optional<Rect> area;
    for (const Rect& d : chosen) {
        const Rect piece = window.frame.intersection(d);
        if (!positiveArea(piece)) continue;
        // The union is a single rectangle, so for displays of unequal height it can include space
        // that lies on neither.
        area = area ? area->unionWith(piece) : piece;
    }
    const Rect out = area.value_or(window.frame);
    // Checked again after clipping: the pointer may be outside the window, or the visible sliver
    // may be too thin.
    if (!isUsable(out) || !out.contains(at)) return std::nullopt;
    return out;
}

namespace {

// The element frame clipped to the area, when it is still offered there.
std::optional<Rect> offered(const Node& node, const Rect& area, Point at) {
    // The size is tested before and after clipping, because a large element may leave only a thin
    // strip inside the area.
    if (isDeniedRole(node.role) || !isUsable(node.frame)) return std::nullopt;
    const Rect clipped = node.frame.intersection(area);
    if (!isUsable(clipped) || !clipped.contains(at)) return std::nullopt;
    return clipped;
}

double area(const Rect& r) { return r.width() * r.height(); }

}  // namespace

std::vector<Rect> targets(Point at, const Window& window, const std::vector<Rect>& displays, bool separateSpaces,
                          const std::optional<std::vector<Node>>& chain) {
    const std::optional<Rect> windowRect = windowArea(at, window, displays, separateSpaces);
    if (!windowRect) return {};
    const std::optional<std::size_t> boundary = chain ? verifiedBoundary(*chain, window) : std::nullopt;
    // Without a matching window node the chain may describe some other window, so its elements are
    // ignored and the window area alone is offered.
    if (!boundary) return {*windowRect};

    std::vector<Rect> rects;
    // Stops before the boundary, which leaves out the window node and all its ancestors.
    for (std::size_t i = 0; i < *boundary; ++i) {
        if (auto r = offered((*chain)[i], *windowRect, at)) rects.push_back(*r);
    }
    // NaN areas sort last, keeping the order total.
    std::stable_sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
        const double x = area(a), y = area(b);
        if (std::isnan(x)) return false;
        return std::isnan(y) || x < y;
    });
    std::vector<Rect> out;
    for (const Rect& r : rects) {
        // Sorting puts the smaller rectangle first, so it is the one kept. From the same corner,
        // 40 by 20 and 41 by 21 differ by 1 point at two edges and count as one.
        if (!out.empty() && nearlyEqual(r, out.back(), kDuplicateTolerance)) continue;
        out.push_back(r);
    }
    while (!out.empty() && nearlyEqual(out.back(), *windowRect, kDuplicateTolerance)) out.pop_back();
    // Elements that nearly fill the window were removed from the end just before, so the window
    // area appears once and last.
    out.push_back(*windowRect);
    return out;
}

std::vector<std::size_t> elementIndices(const Rect& offering, Point at, const Window& window, const std::vector<Rect>& displays,
                                        bool separateSpaces, const std::vector<Node>& chain) {
    const std::optional<Rect> windowRect = windowArea(at, window, displays, separateSpaces);
    if (!windowRect || nearlyEqual(offering, *windowRect, kDuplicateTolerance)) return {};
    const std::optional<std::size_t> boundary = verifiedBoundary(chain, window);
    if (!boundary) return {};
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < *boundary; ++i) {
        const std::optional<Rect> r = offered(chain[i], *windowRect, at);
        // Several nodes can match, since near duplicates were merged into one offered rectangle.
        // Each is compared after clipping, as the offering was.
        if (r && nearlyEqual(*r, offering, kDuplicateTolerance)) out.push_back(i);
    }
    return out;
}

// The chain runs outward, so the innermost qualifying scroll area is found first. Neither the
// pointer nor the displays play a part here.
std::optional<std::size_t> scrollAreaIndex(const std::vector<Node>& chain, const Window& window, const Rect& selection,
                                           double minimumOverlap) {
    const std::optional<std::size_t> boundary = verifiedBoundary(chain, window);
    if (!boundary) return std::nullopt;
    for (std::size_t i = 0; i < *boundary; ++i) {
        const Node& n = chain[i];
        if (n.role != "AXScrollArea" || !isUsable(n.frame)) continue;
        const Rect overlap = n.frame.intersection(window.frame).intersection(selection);
        // Rectangles that only touch share no area, whatever the minimum.
        if (!positiveArea(overlap)) continue;
        if (overlap.width() >= minimumOverlap && overlap.height() >= minimumOverlap) return i;
    }
    return std::nullopt;
}

}  // namespace qel::ElementChain
