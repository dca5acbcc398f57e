#pragma once
// The controls the style bar shows, one bit each, and which controls and which remembered style belong
// to a tool or to an annotation's shape kind. A shape kind has the controls of the tool that draws it
// (a mosaic brush those of the mosaic tool). Plain values; nothing here fails.

#include <cstdint>
#include <initializer_list>

#include "Capture/AnnotationModel.h"

namespace qel {

struct AnnotationStyleControls {
    std::int64_t rawValue = 0;

    static const AnnotationStyleControls colors;          // palette and custom colour
    static const AnnotationStyleControls strokes;         // size level
    static const AnnotationStyleControls textBackground;  // text plate
    static const AnnotationStyleControls redaction;       // mosaic cover
    static const AnnotationStyleControls fillMode;
    static const AnnotationStyleControls cornerStyle;
    static const AnnotationStyleControls arrowStyle;
    static const AnnotationStyleControls dashed;
    static const AnnotationStyleControls mosaicMode;  // region or brush
    static const AnnotationStyleControls spotlightShape;
    static const AnnotationStyleControls spotlightDim;
    static const AnnotationStyleControls stepConfig;
    static const AnnotationStyleControls fontFamily;

    constexpr AnnotationStyleControls() = default;
    constexpr explicit AnnotationStyleControls(std::int64_t raw) : rawValue(raw) {}
    // The union of the members.
    constexpr AnnotationStyleControls(std::initializer_list<AnnotationStyleControls> members) {
        for (const AnnotationStyleControls& m : members) rawValue |= m.rawValue;
    }

    constexpr AnnotationStyleControls unionWith(AnnotationStyleControls o) const {
        return AnnotationStyleControls(rawValue | o.rawValue);
    }
    constexpr AnnotationStyleControls intersection(AnnotationStyleControls o) const {
        return AnnotationStyleControls(rawValue & o.rawValue);
    }
    constexpr AnnotationStyleControls symmetricDifference(AnnotationStyleControls o) const {
        return AnnotationStyleControls(rawValue ^ o.rawValue);
    }
    constexpr AnnotationStyleControls subtracting(AnnotationStyleControls o) const {
        return AnnotationStyleControls(rawValue & ~o.rawValue);
    }
    constexpr void insert(AnnotationStyleControls o) { rawValue |= o.rawValue; }
    constexpr void remove(AnnotationStyleControls o) { rawValue &= ~o.rawValue; }
    constexpr bool contains(AnnotationStyleControls o) const { return (rawValue & o.rawValue) == o.rawValue; }
    constexpr bool isSubset(AnnotationStyleControls of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isDisjoint(AnnotationStyleControls with) const { return (rawValue & with.rawValue) == 0; }
    constexpr bool isEmpty() const { return rawValue == 0; }

    // These controls for a style: a solid region cover has no size to set, so `strokes` is dropped when
    // the controls hold `redaction`, the cover is solid and the mosaic mode is region.
    AnnotationStyleControls shown(const AnnotationStyle& style) const;

    friend constexpr bool operator==(const AnnotationStyleControls&, const AnnotationStyleControls&) = default;
};

inline constexpr AnnotationStyleControls AnnotationStyleControls::colors(1);
inline constexpr AnnotationStyleControls AnnotationStyleControls::strokes(2);
inline constexpr AnnotationStyleControls AnnotationStyleControls::textBackground(4);
inline constexpr AnnotationStyleControls AnnotationStyleControls::redaction(8);
inline constexpr AnnotationStyleControls AnnotationStyleControls::fillMode(16);
inline constexpr AnnotationStyleControls AnnotationStyleControls::cornerStyle(32);
inline constexpr AnnotationStyleControls AnnotationStyleControls::arrowStyle(64);
inline constexpr AnnotationStyleControls AnnotationStyleControls::dashed(128);
inline constexpr AnnotationStyleControls AnnotationStyleControls::mosaicMode(256);
inline constexpr AnnotationStyleControls AnnotationStyleControls::spotlightShape(512);
inline constexpr AnnotationStyleControls AnnotationStyleControls::spotlightDim(1024);
inline constexpr AnnotationStyleControls AnnotationStyleControls::stepConfig(2048);
inline constexpr AnnotationStyleControls AnnotationStyleControls::fontFamily(4096);

// The controls of a tool (none for select) and of a shape kind.
AnnotationStyleControls styleControls(AnnotationTool tool);
AnnotationStyleControls styleControls(AnnotationShape::Kind kind);
inline AnnotationStyleControls styleControls(const AnnotationShape& shape) { return styleControls(shape.kind()); }

// The remembered style a tool draws with, and the one an annotation of a shape kind was drawn with.
AnnotationStyleSlot styleSlot(AnnotationTool tool);
AnnotationStyleSlot styleSlot(AnnotationShape::Kind kind);
inline AnnotationStyleSlot styleSlot(const AnnotationShape& shape) { return styleSlot(shape.kind()); }

}  // namespace qel
