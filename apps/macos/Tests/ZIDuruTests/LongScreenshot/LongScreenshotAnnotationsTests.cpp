/*
 * Checks two results drawn from the annotations on a kept band of a long screenshot: the areas
 * hidden by mosaics, and a key of 64-bit integers that describes the band and its drawing. The
 * areas come from mosaic shapes alone and decide whether the band counts as redacted. The key is
 * compared for equality, so the tests fix its exact layout and then show which edits change it and
 * which leave it alone. Small builders supply the ids, annotations and bands used throughout.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LongScreenshot/LongScreenshotAnnotations.h"
#include "LongScreenshot/LongScreenshotRecords.h"

namespace qel {
namespace {

using Shape = AnnotationShape;

// Only the last byte is set, so ids built from different n differ there.
uuid::Uuid idOf(std::uint8_t n) {
    uuid::Uuid id;
    id.bytes[15] = n;
    return id;
}

Annotation make(std::uint8_t id, Shape::Value shape, AnnotationStyle style = {}) { return {idOf(id), {std::move(shape)}, style}; }

LongScreenshotKept keptBand(double top, double bottom, std::vector<Annotation> annotations = {}) {
    return {top, bottom, AnnotationDocument(std::move(annotations))};
}

// Compares origins and sizes exactly, without tolerance. The four-iterator form of std::equal also
// returns false when the lists differ in length, so a missing or extra area is noticed.
bool sameRects(const std::vector<Rect>& a, const std::vector<Rect>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Rect& x, const Rect& y) { return x.origin == y.origin && x.size == y.size; });
}

// Eight annotations give five areas. The rectangle is left out although its style asks for solid
// redaction, and so are the mosaic of zero width and the brush without points. The remaining areas
// keep the order of the annotations.
TEST(LongScreenshotAnnotations, MasksComeFromMosaicsOnly) {
    AnnotationStyle solid;
    solid.redaction = AnnotationRedaction::solid;
    AnnotationStyle wide;
    wide.stroke = AnnotationStroke(1);  // 48 wide
    const LongScreenshotKept kept = keptBand(0, 1000,
                                         {make(1, Shape::Mosaic{{10, 20, 30, 40}}),
                                          make(2, Shape::Rectangle{{0, 0, 500, 500}}, solid),
                                          make(3, Shape::Mosaic{{10, 20, 0, 40}}),
                                          make(4, Shape::MosaicBrush{{{50, 60}}}),
                                          make(5, Shape::MosaicBrush{{}}),
                                          make(6, Shape::Mosaic{{100, 200, -30, -40}}),
                                          make(7, Shape::MosaicBrush{{{10, 5}, {30, 1}, {20, 9}}}, wide),
                                          make(8, Shape::Mosaic{{0, 5000, 10, 10}})});
    // Negative sizes are turned round: {100, 200, -30, -40} covers x 70 to 100 and y 160 to 200.
    // The wide brush spans x 10 to 30 and y 1 to 9, and half its width of 48 is added on each
    // side, so it starts at (-14, -23) and measures 20 + 48 by 8 + 48.
    const std::vector<Rect> expected = {
        {10, 20, 30, 40},
        {40, 50, 20, 20},  // one point: a square one brush width (40 x 0.3 + 8) wide around it
        {70, 160, 30, 40},
        {-14, -23, 68, 56},
        {0, 5000, 10, 10},  // outside the band, still listed
    };
    EXPECT_TRUE(sameRects(kept.redactedAreas(), expected));
}

// The band runs from 100 to 200. A mask from 80 to 100 shares only an edge with it and hides
// nothing, so touching does not count as overlap. The rectangle checked last covers the whole
// band, yet it is no mask.
TEST(LongScreenshotAnnotations, RedactsOnlyWhenAMaskOverlapsTheBand) {
    struct Case {
        std::string name;
        Rect mask;
        bool redacts;
    };
    const Case cases[] = {
        {"inside", {0, 150, 10, 10}, true},
        {"across the top", {0, 90, 10, 20}, true},
        {"touches the top", {0, 80, 10, 20}, false},
        {"touches the bottom", {0, 200, 10, 20}, false},
        {"outside", {0, 500, 10, 10}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(keptBand(100, 200, {make(1, Shape::Mosaic{c.mask})}).redacts(), c.redacts) << c.name;
    EXPECT_FALSE(keptBand(100, 200, {make(1, Shape::Rectangle{{0, 0, 500, 500}})}).redacts());
}

TEST(LongScreenshotAnnotations, KeyOfAnEmptyBand) {
    // The rounded top and bottom come first, then three values of the document, the first stored
    // as the bits of 0.5. Without annotations nothing follows them.
    const std::vector<std::int64_t> expected = {0, 1200, std::bit_cast<std::int64_t>(0.5), 0, 1};
    EXPECT_EQ(keptBand(0, 1200).askKey(), expected);
    // 9.8 and 10.2 both round to 10, and 1199.5 and 1200.4 both to 1200, so shifts this small keep
    // the key.
    EXPECT_EQ(keptBand(9.8, 1199.5).askKey(), keptBand(10.2, 1200.4).askKey()) << "edges are rounded";
    // Halves round away from zero on both sides: -0.5 becomes -1 and 10.5 becomes 11.
    EXPECT_EQ(keptBand(-0.5, 10.5).askKey()[0], -1);
    EXPECT_EQ(keptBand(-0.5, 10.5).askKey()[1], 11);
}

TEST(LongScreenshotAnnotations, KeyOfOneAnnotation) {
    AnnotationStyle style;
    style.fontFamily = "Aé";
    style.fontSize = 12;
    style.ink = AnnotationRGBA(0, 1, 0, 1);
    const std::int64_t one = std::bit_cast<std::int64_t>(1.0);
    const std::int64_t two = std::bit_cast<std::int64_t>(2.0);
    // Fractional values are stored as their bit patterns, so they compare exactly. An optional
    // value is preceded by 1 when present: the bend of the arrow, the ink with its four
    // components, the font size 12. The font name adds its length and then its code points, so
    // "Aé" gives 2, 0x41, 0xE9 although it takes three bytes in UTF-8. The end point's -0.0 is
    // stored as plain 0.
    const std::vector<std::int64_t> expected = {
        std::bit_cast<std::int64_t>(0.5), 1, 3,                                           // document
        2, one, two, 0, 0, 1, one, two,                                                   // arrow (1,2) -> (0,0) bent at (1,2)
        0, std::bit_cast<std::int64_t>(0.3), 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // style
        0, 0, 1, 0, one, 0, one, 1, std::bit_cast<std::int64_t>(12.0), 1, 2, 0x41, 0xE9,  // extras
        0,                                                                                // fixedWidth
    };
    const AnnotationDocument document({make(1, Shape::Arrow{{1, 2}, {0, -0.0}, Point{1, 2}}, style)}, 0.5,
                                      AnnotationStepFormat::letters, 3);
    EXPECT_EQ(askKey(document), expected);
}

TEST(LongScreenshotAnnotations, KeysIgnoreIdsAndCornerRadiiOnly) {
    // Builds a new list on each call, so a change made for one case cannot leak into the next.
    const auto base = [] {
        AnnotationStyle style;
        style.cornerRadius = 4;
        return std::vector<Annotation>{make(1, Shape::Rectangle{{1, 2, 3, 4}}, style),
                                       make(2, Shape::Text{"hi", {0, 0, 50, 20}}),
                                       make(3, Shape::Pen{{{1, 1}, {2, 2}}})};
    };
    const std::vector<std::int64_t> key = keptBand(0, 100, base()).askKey();

    using Change = std::function<void(std::vector<Annotation>&)>;
    struct Case {
        std::string name;
        Change change;
        bool same;
    };
    // The key holds shapes as stored, not the area they cover. {1, 6, 3, -4} spans the same y 2 to
    // 6 as {1, 2, 3, 4} but gives another key, whereas redactedAreas evens out such sizes. Order
    // counts as well, so swapping two annotations changes the key. A field newly added to the key
    // or left out of it belongs in this table.
    const Case cases[] = {
        {"other ids", [](auto& a) { a[0].id = idOf(9); a[2].id = idOf(8); }, true},
        {"other corner radius", [](auto& a) { a[0].style.cornerRadius = 12; }, true},
        {"no corner radius", [](auto& a) { a[0].style.cornerRadius.reset(); }, true},
        {"a moved point", [](auto& a) { a[2].shape = {Shape::Pen{{{1, 1}, {2, 3}}}}; }, false},
        {"a colour", [](auto& a) { a[1].style.color = AnnotationColor::blue; }, false},
        {"a custom colour", [](auto& a) { a[1].style.customColor = AnnotationRGBA(0, 0, 0, 1); }, false},
        {"a font", [](auto& a) { a[1].style.fontFamily = "Serif"; }, false},
        {"dashed", [](auto& a) { a[0].style.isDashed = true; }, false},
        {"fixed width", [](auto& a) { a[1].style.fixedWidth = true; }, false},
        {"the text", [](auto& a) { a[1].shape = {Shape::Text{"ho", {0, 0, 50, 20}}}; }, false},
        {"the order", [](auto& a) { std::swap(a[0], a[1]); }, false},
        {"the same rectangle stored upside down", [](auto& a) { a[0].shape = {Shape::Rectangle{{1, 6, 3, -4}}}; }, false},
        {"an ellipse instead", [](auto& a) { a[0].shape = {Shape::Ellipse{{1, 2, 3, 4}}}; }, false},
    };
    for (const auto& c : cases) {
        auto annotations = base();
        c.change(annotations);
        EXPECT_EQ(keptBand(0, 100, annotations).askKey() == key, c.same) << c.name;
    }
}

// 0.0 and -0.0 compare equal but differ in their sign bit, so a key made from raw bits would tell
// them apart. The sign has to be dropped wherever a fractional value enters the key, which is
// checked here for a point, a font size and the document's spotlightDim.
TEST(LongScreenshotAnnotations, NegativeZeroKeysLikeZero) {
    AnnotationStyle plus;
    plus.fontSize = 0.0;
    AnnotationStyle minus;
    minus.fontSize = -0.0;
    EXPECT_EQ(keptBand(0, 10, {make(1, Shape::Step{{0.0, 1}, std::nullopt}, plus)}).askKey(),
              keptBand(0, 10, {make(1, Shape::Step{{-0.0, 1}, std::nullopt}, minus)}).askKey());
    AnnotationDocument a;
    AnnotationDocument b;
    a.spotlightDim = 0.0;
    b.spotlightDim = -0.0;
    EXPECT_EQ(askKey(a), askKey(b));
}

}  // namespace
}  // namespace qel
