/*
 * Checks how annotation styles, recent colours, recent fonts and the screenshot corner radius are
 * written to preferences and read back. Each test builds its own in-memory store, often plants raw
 * values under the keys, and then looks at what load makes of them. Reading is tolerant: a value
 * of the wrong type is passed over, a number out of range is pulled to the nearest limit, and the
 * remaining keys still count. Saving is checked both by loading again and by looking at the raw
 * keys, since a key left behind would bring an old setting back.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Capture/AnnotationStyleMemory.h"

namespace qel {
namespace {

using defaults::MemoryPreferences;
using defaults::PreferenceValue;
namespace M = AnnotationStyleMemory;

TEST(AnnotationStyleMemory, EmptyStoreAndUnusableValues) {
    MemoryPreferences store;
    EXPECT_EQ(M::load(store).shared, AnnotationStyles::defaults().shared);
    EXPECT_EQ(M::load(store).highlighter, AnnotationStyles::defaults().highlighter);

    // Red is also the default, so the colour check holds whether or not this spelling is read. The
    // stroke is the stricter case: a number stored as text is not parsed, and the result is 0.3
    // instead of 0.5.
    store.set("capture.annotation.style.color", "Red");
    store.set("capture.annotation.style.stroke", "0.5");
    // The custom colour needs red, green and blue before it exists at all. Once blue arrives, as
    // an integer, the red of 2.5 is limited to 1 and the alpha, which was never stored, becomes 1.
    store.set("capture.annotation.style.customR", 2.5);
    store.set("capture.annotation.style.customG", 0.5);
    EXPECT_EQ(M::load(store).shared.color, AnnotationColor::red);
    EXPECT_EQ(M::load(store).shared.stroke.value(), 0.3);
    EXPECT_FALSE(M::load(store).shared.customColor);  // blue is missing
    store.set("capture.annotation.style.customB", std::int64_t{0});
    EXPECT_EQ(M::load(store).shared.customColor, AnnotationRGBA(1, 0.5, 0, 1));

    // The stroke is held to 0...1 on reading, so 7 becomes 1 and -2 becomes 0.
    store.set("capture.annotation.style.stroke", 7.0);
    EXPECT_EQ(M::load(store).shared.stroke.value(), 1);
    store.set("capture.annotation.style.stroke", -2.0);
    EXPECT_EQ(M::load(store).shared.stroke.value(), 0);
    store.set("capture.annotation.style.isDashed", std::int64_t{1});  // an old numeric setting
    EXPECT_TRUE(M::load(store).shared.isDashed);
    store.set("capture.annotation.style.cornerRadius", -5.0);
    EXPECT_EQ(M::load(store).shared.cornerRadius, 0);
}

TEST(AnnotationStyleMemory, TextPlateKeys) {
    MemoryPreferences store;
    // With no textPlate key, a true textBackground is read as a solid plate. As soon as textPlate
    // is there it decides, whatever the flag says.
    store.set("capture.annotation.style.textBackground", true);
    EXPECT_EQ(M::load(store).shared.textPlate, AnnotationTextPlate::solid);
    store.set("capture.annotation.style.textPlate", "frosted");
    EXPECT_EQ(M::load(store).shared.textPlate, AnnotationTextPlate::frosted);
    store.set("capture.annotation.style.textPlate", "none");
    EXPECT_EQ(M::load(store).shared.textPlate, AnnotationTextPlate::none);
    // The stored flag is still true here, yet the loaded one is false: it follows the plate that
    // won, so the two cannot disagree.
    EXPECT_FALSE(M::load(store).shared.textBackground);
}

TEST(AnnotationStyleMemory, SaveThenLoad) {
    AnnotationStyles styles = AnnotationStyles::defaults();
    // A reference, so the changes below go into styles and the later comparison with s is a
    // comparison with what was saved.
    AnnotationStyle& s = styles.shared;
    s.color = AnnotationColor::green;
    s.stroke = AnnotationStroke(0.65);
    s.customColor = AnnotationRGBA(0.1, 0.2, 0.3, 0.4);
    s = AnnotationStyle::built(s, AnnotationTextPlate::outlined);
    s.redaction = AnnotationRedaction::blur;
    s.fillMode = AnnotationFillMode::soft;
    s.cornerStyle = AnnotationCornerStyle::rounded;
    s.cornerRadius = 9;
    s.arrowStyle = AnnotationArrowStyle::classic;
    s.isDashed = true;
    s.mosaicMode = AnnotationMosaicMode::brush;
    s.spotlightShape = AnnotationSpotlightShape::ellipse;
    s.fontFamily = "Menlo";
    // The highlighter keeps its stroke through saving and loading, but the dash and the font set
    // here are expected to be gone afterwards.
    styles.highlighter.isDashed = true;
    styles.highlighter.fontFamily = "Menlo";
    styles.highlighter.stroke = AnnotationStroke(0.9);

    MemoryPreferences store;
    M::save(styles, store);
    const AnnotationStyles back = M::load(store);
    EXPECT_EQ(back.shared, s);
    EXPECT_EQ(back.highlighter.stroke.value(), 0.9);
    EXPECT_FALSE(back.highlighter.isDashed);
    EXPECT_FALSE(back.highlighter.fontFamily);

    // The store still holds the radius 9 and the font from the first save. Saving an unset radius
    // and an empty font name has to remove those keys; merely skipping them would let the old
    // values return on the next load.
    styles.shared.cornerRadius.reset();
    styles.shared.fontFamily = "";
    M::save(styles, store);
    EXPECT_FALSE(store.value("capture.annotation.style.cornerRadius"));
    EXPECT_FALSE(store.value("capture.annotation.style.fontFamily"));
    EXPECT_FALSE(M::load(store).shared.fontFamily);
}

TEST(AnnotationRecentColors, QuantizedDeduplicationAndLimit) {
    MemoryPreferences store;
    // Near red and pure red count as one colour after rounding, so the third call moves red to the
    // front instead of adding a third entry.
    M::recordRecentColor(AnnotationRGBA(0.999, 0.001, 0, 1), store);
    M::recordRecentColor(AnnotationRGBA(0, 0, 1, 1), store);
    M::recordRecentColor(AnnotationRGBA(1, 0, 0, 1), store);
    EXPECT_EQ(M::loadRecentColors(store), (std::vector<AnnotationRGBA>{{1, 0, 0, 1}, {0, 0, 1, 1}}));
    M::recordRecentColor(AnnotationRGBA(1, 0, 0, 0.5), store);  // differs in alpha: both kept
    EXPECT_EQ(M::loadRecentColors(store).size(), 3u);
    // Three entries plus nine new ones would make twelve, but eight is the limit. The last one
    // recorded, with red 8 / 10.0, comes first.
    for (int i = 0; i < 9; ++i) M::recordRecentColor(AnnotationRGBA(i / 10.0, 0.5, 0.5, 1), store);
    const auto colors = M::loadRecentColors(store);
    ASSERT_EQ(colors.size(), 8u);
    EXPECT_EQ(colors.front(), AnnotationRGBA(0.8, 0.5, 0.5, 1));
}

TEST(AnnotationRecentColors, ABadElementIsSkippedAlone) {
    MemoryPreferences store;
    // Elements are judged one at a time. The first has two components, the third is no list and
    // the fourth has text inside, so all three are skipped. The second gets alpha 1 and its 2.0
    // becomes 1; the last shows that integers are accepted as components.
    store.set("capture.annotation.recentColors",
              PreferenceValue::List{PreferenceValue::List{1.0, 0.0}, PreferenceValue::List{0.0, 0.5, 2.0},
                                    "red", PreferenceValue::List{0.2, "x", 0.3},
                                    PreferenceValue::List{std::int64_t{0}, std::int64_t{1}, std::int64_t{0}, 0.5}});
    EXPECT_EQ(M::loadRecentColors(store), (std::vector<AnnotationRGBA>{{0, 0.5, 1, 1}, {0, 1, 0, 0.5}}));
    // Recording keeps what could be read: the loss of one element does not spread to the others.
    M::recordRecentColor(AnnotationRGBA(1, 1, 1, 1), store);
    EXPECT_EQ(M::loadRecentColors(store).size(), 3u);
    M::recordRecentColor(AnnotationRGBA(std::numeric_limits<double>::quiet_NaN(), 0, 0, 1), store);  // repaired to 0
    EXPECT_EQ(M::loadRecentColors(store).front(), AnnotationRGBA(0, 0, 0, 1));

    // The limit holds on reading too, because a list put straight into the store never went
    // through recording.
    PreferenceValue::List twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(PreferenceValue::List{i / 12.0, 0.0, 0.0});
    store.set("capture.annotation.recentColors", twelve);
    EXPECT_EQ(M::loadRecentColors(store).size(), 8u);
}

TEST(AnnotationRecentFonts, TrimmedCaseInsensitiveNewestFirst) {
    MemoryPreferences store;
    // The blank name and the integer are skipped, and the rest keep their order.
    store.set("capture.annotation.recentFonts", PreferenceValue::List{"Menlo", " ", "Avenir", std::int64_t{4}, "Futura"});
    EXPECT_EQ(M::loadRecentFonts(store), (std::vector<std::string>{"Menlo", "Avenir", "Futura"}));
    // The name is trimmed to "avenir", matches "Avenir" without regard to case, and takes its
    // place at the front in the new spelling.
    M::recordRecentFont("  avenir \n", store);
    EXPECT_EQ(M::loadRecentFonts(store), (std::vector<std::string>{"avenir", "Menlo", "Futura"}));
    // Nothing is left of this name after trimming, so the list stays at three.
    M::recordRecentFont(" \t", store);
    EXPECT_EQ(M::loadRecentFonts(store).size(), 3u);
}

TEST(CaptureCornerRadiusMemory, HeldToItsRange) {
    MemoryPreferences store;
    EXPECT_EQ(CaptureCornerRadiusMemory::load(store), 0);
    store.set("capture.screenshot.cornerRadius", 100.0);
    EXPECT_EQ(CaptureCornerRadiusMemory::load(store), 64);
    store.set("capture.screenshot.cornerRadius", -3.0);
    EXPECT_EQ(CaptureCornerRadiusMemory::load(store), 0);
    // Reading the raw number shows that save limits the value itself, without help from load.
    CaptureCornerRadiusMemory::save(100, store);
    EXPECT_EQ(store.number("capture.screenshot.cornerRadius"), 64);
    // Infinity is not treated as a very large radius: it is stored as 0, not as the upper limit
    // 64.
    CaptureCornerRadiusMemory::save(std::numeric_limits<double>::infinity(), store);
    EXPECT_EQ(store.number("capture.screenshot.cornerRadius"), 0);
}

}  // namespace
}  // namespace qel
