#pragma once
// Dragging one grip of a selected annotation. `resized` (plain) moves what the grip drives and nothing
// else; `resized` with the two editing flags also makes squares (`constrained` at a corner), keeps the
// aspect about the centre (`constrained` at an edge, `centered`), snaps line and tail directions to 45
// degrees, bends and straightens arrows and lines through their middle grip, adds or drops a step's
// tail, and gives an auto-width text a width of its own. Both keep the id; pure functions.

#include <optional>

#include "Capture/AnnotationGeometry.h"

namespace qel {

// A straightened curve: the bend grip this close to the chord's midpoint drops the bend.
inline constexpr double kStraightenReach = 4;
// The tail grip of a step without a tail stands this far right of the badge.
inline constexpr double kStepTailGripOffset = 8;

// topLeft, topRight, bottomRight, bottomLeft.
bool isCornerHandle(AnnotationHandle handle);

// The point of the bend grip of an arrow or line (the curve at its half-way parameter); none otherwise.
std::optional<Point> curveBendHandlePoint(const Annotation& a);
// The grips the editor shows, in order; the rounded-corner grip is `cornerRadiusHandlePoint`.
HandleList interactiveHandles(const Annotation& a);

Annotation resized(const Annotation& a, AnnotationHandle handle, Point p);
Annotation resized(const Annotation& a, AnnotationHandle handle, Point p, bool constrained, bool centered);

}  // namespace qel
