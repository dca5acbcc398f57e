/*
 * Checks the option set that says which style controls a tool or shape offers, and the split of
 * annotation styles into two slots. The tests go from plain set algebra, through the controls of
 * each tool and their narrowing by the current style, to the lookup of a style by slot. Tools
 * serve as the reference: a shape kind or a whole shape is expected to give the same set as the
 * tool that draws it. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "Capture/AnnotationStyleControls.h"

namespace qel {
namespace {

using C = AnnotationStyleControls;
using Kind = AnnotationShape::Kind;

// Starts from a default style and changes just the two fields that the shown cases vary, so a
// different result can only come from the redaction or the mode.
AnnotationStyle cover(AnnotationRedaction redaction, AnnotationMosaicMode mode) {
    AnnotationStyle s;
    s.redaction = redaction;
    s.mosaicMode = mode;
    return s;
}

TEST(AnnotationStyleControls, SetOperations) {
    const C ab{C::colors, C::strokes};
    const C bc{C::strokes, C::fontFamily};
    // The two options hold the two lowest bits, so together they make 1 + 2 = 3.
    EXPECT_EQ(ab.rawValue, 3);
    EXPECT_EQ(ab.unionWith(bc), (C{C::colors, C::strokes, C::fontFamily}));
    EXPECT_EQ(ab.intersection(bc), C::strokes);
    EXPECT_EQ(ab.symmetricDifference(bc), (C{C::colors, C::fontFamily}));
    EXPECT_EQ(ab.subtracting(bc), C::colors);
    EXPECT_TRUE(ab.contains(C::colors));
    // A set argument must be contained whole: ab shares strokes with bc but lacks fontFamily, so
    // one common member is not enough.
    EXPECT_FALSE(ab.contains(bc));
    EXPECT_TRUE(C::strokes.isSubset(ab));
    EXPECT_FALSE(bc.isSubset(ab));
    EXPECT_TRUE(ab.isDisjoint(C{C::fontFamily, C::dashed}));
    C s;
    EXPECT_TRUE(s.isEmpty());
    s.insert(C::fontFamily);
    // A repeated insert must change nothing. The bit is 1 << 12 = 4096; adding it a second time
    // instead of or-ing it in would give 8192.
    s.insert(C::fontFamily);
    EXPECT_EQ(s.rawValue, 4096);
    s.remove(C::fontFamily);
    EXPECT_TRUE(s.isEmpty());
}

TEST(AnnotationStyleControls, ShownHidesTheSizeOfASolidRegionCoverOnly) {
    const C mosaic = styleControls(AnnotationTool::mosaic);
    struct Case {
        const char* name;
        C controls;
        AnnotationStyle style;
        C shown;
    };
    // Solid and region have to come together before strokes, the size control, is dropped;
    // changing either one brings the full mosaic set back. The pen row keeps its strokes under the
    // same solid region style, so the rule depends on the set having the cover controls and not on
    // the style alone. The last row has no strokes to lose and comes back as it went in.
    const Case cases[] = {
        {"solid region", mosaic, cover(AnnotationRedaction::solid, AnnotationMosaicMode::region),
         C{C::redaction, C::mosaicMode}},
        {"solid brush", mosaic, cover(AnnotationRedaction::solid, AnnotationMosaicMode::brush), mosaic},
        {"pixelated region", mosaic, cover(AnnotationRedaction::pixelate, AnnotationMosaicMode::region), mosaic},
        {"blurred region", mosaic, cover(AnnotationRedaction::blur, AnnotationMosaicMode::region), mosaic},
        {"no cover control", styleControls(AnnotationTool::pen),
         cover(AnnotationRedaction::solid, AnnotationMosaicMode::region), styleControls(AnnotationTool::pen)},
        {"cover without size", C::redaction, cover(AnnotationRedaction::solid, AnnotationMosaicMode::region),
         C::redaction},
    };
    for (const Case& c : cases) EXPECT_EQ(c.controls.shown(c.style), c.shown) << c.name;
}

TEST(AnnotationStyleControls, AShapeHasTheControlsOfTheToolThatDrawsIt) {
    // The mosaic tool appears twice because it draws both the region and the brush shape, so
    // eleven kinds lead to ten tools.
    const std::pair<Kind, AnnotationTool> drawnBy[] = {
        {Kind::rectangle, AnnotationTool::rectangle}, {Kind::ellipse, AnnotationTool::ellipse},
        {Kind::arrow, AnnotationTool::arrow},         {Kind::line, AnnotationTool::line},
        {Kind::pen, AnnotationTool::pen},             {Kind::highlighter, AnnotationTool::highlighter},
        {Kind::text, AnnotationTool::text},           {Kind::mosaic, AnnotationTool::mosaic},
        {Kind::mosaicBrush, AnnotationTool::mosaic},  {Kind::step, AnnotationTool::step},
        {Kind::spotlight, AnnotationTool::spotlight},
    };
    for (const auto& [kind, tool] : drawnBy) {
        EXPECT_EQ(styleControls(kind), styleControls(tool)) << rawValue(kind);
        EXPECT_FALSE(styleControls(tool).isEmpty()) << rawValue(tool);
        // 8191 is 2^13 - 1, the thirteen lowest bits. A control added above bit 12 would fail here
        // until the mask is widened.
        EXPECT_TRUE(styleControls(tool).isSubset(C(8191))) << "one of the 13 controls";
    }
    EXPECT_TRUE(styleControls(AnnotationTool::select).isEmpty());
    EXPECT_EQ(styleControls(AnnotationShape{AnnotationShape::MosaicBrush{}}), styleControls(AnnotationTool::mosaic));
}

TEST(AnnotationStyleControls, ControlsFollowWhatEachToolDraws) {
    // Only outlined shapes can be dashed; only the spotlight sets its hole and dimming; colour is
    // everything but the cover and the spotlight.
    const AnnotationTool tools[] = {AnnotationTool::select, AnnotationTool::rectangle, AnnotationTool::ellipse,
                                    AnnotationTool::arrow,  AnnotationTool::line,      AnnotationTool::pen,
                                    AnnotationTool::highlighter, AnnotationTool::text, AnnotationTool::mosaic,
                                    AnnotationTool::spotlight,   AnnotationTool::step};
    // Comparing contains with a condition checks both directions: the control is there for the
    // tools named and absent for the others. The array is written by hand, so a new tool is
    // covered only once it is added.
    for (AnnotationTool t : tools) {
        const C c = styleControls(t);
        const bool outlined = t == AnnotationTool::rectangle || t == AnnotationTool::ellipse ||
                              t == AnnotationTool::arrow || t == AnnotationTool::line;
        EXPECT_EQ(c.contains(C::dashed), outlined) << rawValue(t);
        // With two options as the argument the left side is true only when both are present.
        EXPECT_EQ(c.contains(C{C::spotlightShape, C::spotlightDim}), t == AnnotationTool::spotlight) << rawValue(t);
        EXPECT_EQ(c.contains(C::colors), t != AnnotationTool::select && t != AnnotationTool::mosaic &&
                                             t != AnnotationTool::spotlight)
            << rawValue(t);
        // Strokes goes with every tool that has controls except the spotlight, so the mosaic, text
        // and step tools are expected to have it too.
        EXPECT_EQ(c.contains(C::strokes), !c.isEmpty() && t != AnnotationTool::spotlight) << rawValue(t);
        EXPECT_EQ(c.contains(C::fillMode), t == AnnotationTool::rectangle || t == AnnotationTool::ellipse)
            << rawValue(t);
        EXPECT_EQ(c.contains(C::cornerStyle), t == AnnotationTool::rectangle || t == AnnotationTool::spotlight)
            << rawValue(t);
        EXPECT_EQ(c.contains(C::textBackground), t == AnnotationTool::text) << rawValue(t);
        EXPECT_EQ(c.contains(C::fontFamily), t == AnnotationTool::text) << rawValue(t);
        EXPECT_EQ(c.contains(C::arrowStyle), t == AnnotationTool::arrow) << rawValue(t);
        EXPECT_EQ(c.contains(C{C::redaction, C::mosaicMode}), t == AnnotationTool::mosaic) << rawValue(t);
        EXPECT_EQ(c.contains(C::stepConfig), t == AnnotationTool::step) << rawValue(t);
    }
}

TEST(AnnotationStyleControls, SlotsAndStylesBySlot) {
    // Of the tools and kinds tried here only the highlighter has its own slot, and asking by tool,
    // by kind or by shape must agree.
    EXPECT_EQ(styleSlot(AnnotationTool::highlighter), AnnotationStyleSlot::highlighter);
    EXPECT_EQ(styleSlot(AnnotationTool::select), AnnotationStyleSlot::shared);
    EXPECT_EQ(styleSlot(AnnotationTool::pen), AnnotationStyleSlot::shared);
    EXPECT_EQ(styleSlot(Kind::highlighter), AnnotationStyleSlot::highlighter);
    EXPECT_EQ(styleSlot(Kind::mosaicBrush), AnnotationStyleSlot::shared);
    EXPECT_EQ(styleSlot(AnnotationShape{AnnotationShape::Highlighter{}}), AnnotationStyleSlot::highlighter);

    AnnotationStyles styles = AnnotationStyles::defaults();
    EXPECT_EQ(styles[AnnotationStyleSlot::shared].color, AnnotationColor::red);
    EXPECT_EQ(styles[AnnotationStyleSlot::highlighter].color, AnnotationColor::yellow);
    AnnotationStyle blue = styles[AnnotationStyleSlot::highlighter];
    blue.color = AnnotationColor::blue;
    // The subscript gives access to the stored style itself, so this assignment has to show up in
    // the highlighter member checked next.
    styles[styleSlot(AnnotationTool::highlighter)] = blue;
    EXPECT_EQ(styles.highlighter, blue);
    EXPECT_EQ(styles.shared, AnnotationStyles::defaults().shared) << "the other slot is untouched";
    EXPECT_NE(styles, AnnotationStyles::defaults());
    // Setting the one changed field back must restore full equality, which shows that the earlier
    // assignment altered nothing else.
    styles[AnnotationStyleSlot::highlighter].color = AnnotationColor::yellow;
    EXPECT_EQ(styles, AnnotationStyles::defaults());
}

}  // namespace
}  // namespace qel
