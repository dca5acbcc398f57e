/*
 * Resolves a pointer position to a press target in one pass of ordered checks, where the first
 * match returns. The selected annotation's grips come first, then tool-specific rules, and the
 * bare canvas is the fallback. Later list entries count as lying on top, so searches run from the
 * back.
 */
#include "Capture/AnnotationPress.h"

namespace qel {

// Compares only the field the kind uses, so two canvas targets are equal whatever their handle and
// id hold.
bool operator==(const AnnotationPressTarget& a, const AnnotationPressTarget& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case AnnotationPressTarget::Kind::grip: return a.handle == b.handle;
    case AnnotationPressTarget::Kind::annotation:
    case AnnotationPressTarget::Kind::text: return a.id == b.id;
    case AnnotationPressTarget::Kind::canvas: return true;
    }
    return false;
}

AnnotationPressTarget pressTarget(const AnnotationDocument& document, Point p, AnnotationTool tool,
                                  const std::optional<uuid::Uuid>& selectedID) {
    using T = AnnotationPressTarget;
    const auto& list = document.annotations();
    std::optional<std::size_t> selected;
    if (selectedID) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].id == *selectedID) {
                selected = i;
                break;
            }
        }
    }
    // Null when nothing is selected or the selected id is not in the document; each later use is
    // guarded by it, directly or through near.
    const Annotation* s = selected ? &list[*selected] : nullptr;
    if (s) {
        if (auto h = handleAt(*s, p, T::kGripReach)) return T::grip(*h);
    }
    const bool near = s && boundsContain(*s, p, T::kSlack);

    if (tool == AnnotationTool::pen || tool == AnnotationTool::highlighter) {
        if (s && contains(*s, p, T::kSlack)) return T::annotation(s->id);
        return T::canvas();
    }
    if (tool == AnnotationTool::text) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->shape.kind() == AnnotationShape::Kind::text && contains(*it, p, T::kSlack)) return T::text(it->id);
        }
        if (near) return T::annotation(s->id);
        return T::canvas();
    }
    std::optional<std::size_t> hit;
    for (std::size_t i = list.size(); i-- > 0;) {
        if (contains(list[i], p, T::kSlack)) {
            hit = i;
            break;
        }
    }
    // With the selection at index 2, a hit at index 4 wins outright, while a hit at index 1 yields
    // to the selection if the point is within its grown bounds.
    if (hit && (!selected || *hit > *selected)) return T::annotation(list[*hit].id);
    if (near) return T::annotation(s->id);
    if (hit) return T::annotation(list[*hit].id);
    if (tool == AnnotationTool::select) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (boundsContain(*it, p, T::kSlack)) return T::annotation(it->id);
        }
    }
    return T::canvas();
}

}  // namespace qel
