#pragma once
// A freehand stroke held still at its end, recognised as a clean shape: a closed stroke as the
// rectangle or ellipse of its bounding box (whichever it follows better, the rectangle needing an 8%
// better fit), an open one as a straight line or a quadratic bend through its middle sample. Strokes
// too short, too small or fitting nothing give none. The shell measures the dwell.

#include <optional>
#include <vector>

#include "Capture/AnnotationModel.h"

namespace qel::AnnotationSmartShape {

inline constexpr double kDwellInterval = 0.36;  // seconds
inline constexpr double kMinimumStrokeLength = 28;

std::optional<AnnotationShape> classify(const std::vector<Point>& points);

}  // namespace qel::AnnotationSmartShape
