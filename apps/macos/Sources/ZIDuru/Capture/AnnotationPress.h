#pragma once
// What a press in the annotation editor lands on: a grip of the selected annotation, an annotation, a
// text under the text tool, or the bare canvas. Every tool lets the selected annotation's grips catch
// the press first; the freehand tools reach only the selected annotation; the text tool prefers texts;
// the others take the topmost annotation touched, the selected one winning over those below it within
// its bounds (grown by the slack), and only `select` also picks an annotation by its bounds.

#include <optional>
#include <variant>

#include "Capture/AnnotationDocument.h"
#include "Capture/AnnotationGeometry.h"

namespace qel {

struct AnnotationPressTarget {
    static constexpr double kSlack = 4;
    static constexpr double kGripReach = 7;

    enum class Kind { grip, annotation, text, canvas };
    Kind kind = Kind::canvas;
    AnnotationHandle handle = AnnotationHandle::topLeft;  // grip only
    uuid::Uuid id;                                         // annotation and text only

    static AnnotationPressTarget grip(AnnotationHandle h) { return {Kind::grip, h, {}}; }
    static AnnotationPressTarget annotation(const uuid::Uuid& id) { return {Kind::annotation, {}, id}; }
    static AnnotationPressTarget text(const uuid::Uuid& id) { return {Kind::text, {}, id}; }
    static AnnotationPressTarget canvas() { return {}; }

    friend bool operator==(const AnnotationPressTarget& a, const AnnotationPressTarget& b);
};

AnnotationPressTarget pressTarget(const AnnotationDocument& document, Point p, AnnotationTool tool,
                                  const std::optional<uuid::Uuid>& selectedID);

}  // namespace qel
