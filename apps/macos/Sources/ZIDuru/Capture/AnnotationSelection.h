#pragma once
// The values that editing several annotations at once passes around: a selection (a set of ids, read in
// the document's paint order, never in set order), an alignment guide to draw while dragging, and the
// caller's text measuring.

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Capture/AnnotationModel.h"

namespace qel {

using AnnotationIDSet = std::unordered_set<uuid::Uuid>;

// A line at `at` drawn over the closed interval [lower, upper] of the other axis.
struct AnnotationSnapGuide {
    enum class Kind { vertical, horizontal };
    Kind kind = Kind::vertical;
    double at = 0;
    double lower = 0;
    double upper = 0;
    friend bool operator==(const AnnotationSnapGuide&, const AnnotationSnapGuide&) = default;
};

struct AnnotationSnap {
    Point delta;
    std::vector<AnnotationSnapGuide> guides;  // none, one, or [vertical, horizontal]
    friend bool operator==(const AnnotationSnap&, const AnnotationSnap&) = default;
};

// The size a text takes in a style, wrapped at the width when one is given.
using AnnotationTextMeasure = std::function<Size(const std::string& text, const AnnotationStyle& style,
                                                 std::optional<double> width)>;

}  // namespace qel
