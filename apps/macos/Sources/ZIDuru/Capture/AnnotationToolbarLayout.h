#pragma once
// Where the annotation toolbar and the style bar stand while a capture is annotated: beside the selection
// (below, above, or raised over the size label), inside the bounds less a margin, clear of the capture
// bar and the size label, and stable while the selection moves: an anchor handed back as `holding` keeps
// its side (and its slide past the capture bar) as long as that still works. Without room on any side
// the pair goes inside the selection, at its bottom. Pure arithmetic on rectangles; nothing is rounded.
// Space: points, y growing downward.

#include <optional>

#include "platform/geometry/Geometry.h"

namespace qel::AnnotationToolbarLayout {

using geometry::Point;
using geometry::Rect;
using geometry::Size;

// How far `raised` lifts the pair over the selection, for the size label above its top edge.
inline constexpr double kSizeLabelReach = 30;

struct KeepClear {
    std::optional<Rect> bar;    // the capture bar's frame
    std::optional<Rect> label;  // the size label's frame
    friend bool operator==(const KeepClear& a, const KeepClear& b);
};

struct Anchor {
    enum class Side { below, above, raised, inside };
    enum class Slide { trailing, leading };
    Side side = Side::below;
    std::optional<Slide> slide;  // none: the home columns
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

struct Placement {
    Rect toolbar;
    Rect styleBar;
    Anchor anchor;
    friend bool operator==(const Placement& a, const Placement& b);
};

struct Pair {
    Rect toolbar;
    Rect styleBar;
    friend bool operator==(const Pair& a, const Pair& b);
};

// Overlap by the strict edge inequalities (minX < other maxX and the like on both axes): rectangles
// that only share an edge do not meet, and a zero-size rectangle strictly inside another does.
bool meets(const Rect& r, const Rect& s);

Placement frames(Size toolbar, Size styleBar, const Rect& beside, const Rect& within, const KeepClear& keepClear,
                 const std::optional<Anchor>& holding, double gap, double stack, double margin);
// One bar: the pair's rule with a zero-size style bar and no stack; `styleBar` is that zero-size rectangle.
Placement frames(Size bar, const Rect& beside, const Rect& within, const KeepClear& keepClear,
                 const std::optional<Anchor>& holding, double gap, double margin);
// The pair at a free point: the toolbar there, clamped into the bounds; the style bar under it, or over
// it when it does not fit under.
Pair frames(Size toolbar, Size styleBar, Point at, const Rect& within, double stack, double margin);

}  // namespace qel::AnnotationToolbarLayout
