/*
 * Maps tools and shape kinds to the style controls they offer and to the style slot they use. The
 * table by tool is the one source for controls: a shape kind is first turned into its drawing tool
 * and then looked up there. `shown` narrows a set afterwards for one particular style. Slots skip
 * that conversion, so the two `styleSlot` overloads each test for the highlighter and must be kept
 * in agreement.
 */
#include "Capture/AnnotationStyleControls.h"

namespace qel {

using C = AnnotationStyleControls;

AnnotationStyleControls AnnotationStyleControls::shown(const AnnotationStyle& style) const {
    if (contains(redaction) && style.redaction == AnnotationRedaction::solid &&
        style.mosaicMode == AnnotationMosaicMode::region) {
        // The mosaic set is 2 + 8 + 256 = 266, and without `strokes` it becomes 264.
        return subtracting(strokes);
    }
    return *this;
}

AnnotationStyleControls styleControls(AnnotationTool tool) {
    switch (tool) {
        case AnnotationTool::select: return {};
        // The braces call the initializer-list constructor, which ORs the bits: here 1 + 2 + 16 +
        // 32 + 128 = 179.
        case AnnotationTool::rectangle: return {C::colors, C::strokes, C::fillMode, C::cornerStyle, C::dashed};
        case AnnotationTool::ellipse: return {C::colors, C::strokes, C::fillMode, C::dashed};
        case AnnotationTool::arrow: return {C::colors, C::strokes, C::arrowStyle, C::dashed};
        case AnnotationTool::line: return {C::colors, C::strokes, C::dashed};
        case AnnotationTool::pen: return {C::colors, C::strokes};
        case AnnotationTool::highlighter: return {C::colors, C::strokes};
        case AnnotationTool::text: return {C::colors, C::strokes, C::textBackground, C::fontFamily};
        case AnnotationTool::mosaic: return {C::strokes, C::redaction, C::mosaicMode};
        case AnnotationTool::spotlight: return {C::cornerStyle, C::spotlightShape, C::spotlightDim};
        case AnnotationTool::step: return {C::colors, C::strokes, C::stepConfig};
    }
    // Reached only when the value matches no case above; the result is then the empty set, as for
    // `select`.
    return {};
}

namespace {

// The tool that draws a shape kind.
AnnotationTool drawingTool(AnnotationShape::Kind kind) {
    using K = AnnotationShape::Kind;
    switch (kind) {
        case K::rectangle: return AnnotationTool::rectangle;
        case K::ellipse: return AnnotationTool::ellipse;
        case K::arrow: return AnnotationTool::arrow;
        case K::line: return AnnotationTool::line;
        case K::pen: return AnnotationTool::pen;
        case K::highlighter: return AnnotationTool::highlighter;
        case K::text: return AnnotationTool::text;
        case K::mosaic:
        case K::mosaicBrush: return AnnotationTool::mosaic;
        case K::step: return AnnotationTool::step;
        case K::spotlight: return AnnotationTool::spotlight;
    }
    // A kind that matches no case becomes `select`, whose control set is empty.
    return AnnotationTool::select;
}

}  // namespace

AnnotationStyleControls styleControls(AnnotationShape::Kind kind) { return styleControls(drawingTool(kind)); }

AnnotationStyleSlot styleSlot(AnnotationTool tool) {
    return tool == AnnotationTool::highlighter ? AnnotationStyleSlot::highlighter : AnnotationStyleSlot::shared;
}

AnnotationStyleSlot styleSlot(AnnotationShape::Kind kind) {
    return kind == AnnotationShape::Kind::highlighter ? AnnotationStyleSlot::highlighter : AnnotationStyleSlot::shared;
}

}  // namespace qel
