/*
 * Checks the card shown for a long screenshot: trimming the kept band, counting sensitive findings
 * and text inside it, splitting it into pages, laying the card out and recognising a repeated
 * question. Sources are built in pixels, but bands, boxes and lines are in points, so the scale
 * divides the image height first. The edges, lines, findings and pages that the card reports
 * follow from its current trim and markup, which is why tests set those before reading results. A
 * test builds its own card, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Island/LongScreenshotCard.h"

namespace qel {
namespace {

using Edge = LongScreenshotCardState::Edge;
using Kind = SensitiveText::Kind;
using Count = LongScreenshotSensitiveCount;

// The default scale of 2 makes a 6000-pixel image 3000 points tall. The fixed screen height of 800
// matters to the screens test, which overrides it for its edge cases.
LongScreenshotCardSource sourceOf(std::int64_t pixelWidth, std::int64_t pixelHeight, double scale = 2,
                                  std::vector<LongScreenshotLine> lines = {}, std::vector<SensitiveText::Box> sensitive = {}) {
    LongScreenshotCardSource s;
    s.id = "shot";
    s.shot.image = {pixelWidth, pixelHeight};
    s.shot.scale = scale;
    s.shot.screenHeight = 800;
    s.lines = std::move(lines);
    s.sensitive = std::move(sensitive);
    return s;
}

// The id goes into the last byte, so mosaics in one document can be told apart and two built from
// equal arguments compare equal.
Annotation mosaic(std::uint8_t id, Rect r) {
    uuid::Uuid u;
    u.bytes[15] = id;
    return {u, {AnnotationShape::Mosaic{r}}, {}};
}

std::vector<std::string> texts(const std::vector<LongScreenshotLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

TEST(LongScreenshotCard, StartsWithTheWholeImage) {
    const LongScreenshotCardState card(sourceOf(1440, 6001));
    // The height keeps its half point, 6001 / 2. Rounding applies to edges that are set later, not
    // to the starting band.
    EXPECT_EQ(card.height(), 3000.5);
    EXPECT_EQ(card.kept(), (LongScreenshotKept{0, 3000.5, AnnotationDocument{}}));
    EXPECT_EQ(card.annotations().spotlightDim, 0.5);
    EXPECT_FALSE(card.isTrimmed());
    EXPECT_FALSE(card.canRestore());
    EXPECT_EQ(card.shortest(), 60);
}

TEST(LongScreenshotCard, Trimming) {
    struct Case {
        std::string name;
        Edge edge;
        double value;
        double expected;
        double top, bottom;
    };
    // Image 0..3000 points; every case starts from a band 1000..2000.
    const Case cases[] = {
        {"bottom within", Edge::bottom, 1500.4, 1500, 1000, 1500},
        {"bottom rounds halves away", Edge::bottom, 1500.5, 1501, 1000, 1501},
        {"bottom stops 60 below the top", Edge::bottom, 1010, 1060, 1000, 1060},
        {"bottom stops at the image", Edge::bottom, 9000, 3000, 1000, 3000},
        {"top within", Edge::top, 120.6, 121, 121, 2000},
        {"top stops at 0", Edge::top, -50, 0, 0, 2000},
        {"top stops 60 above the bottom", Edge::top, 1990, 1940, 1940, 2000},
        {"not a number leaves it", Edge::top, std::nan(""), 1000, 1000, 2000},
        {"infinity leaves it", Edge::bottom, std::numeric_limits<double>::infinity(), 2000, 1000, 2000},
    };
    for (const auto& c : cases) {
        LongScreenshotCardState card(sourceOf(1440, 6000));
        // The band is rebuilt on a fresh card for each case because setTrim changes the card. An
        // edge is rounded to a whole point and then held at least 60 from the other edge and
        // inside the image; the value returned is the one that was applied.
        card.setTrim(Edge::top, 1000);
        card.setTrim(Edge::bottom, 2000);
        EXPECT_EQ(card.setTrim(c.edge, c.value), c.expected) << c.name;
        EXPECT_EQ(card.kept().top, c.top) << c.name;
        EXPECT_EQ(card.kept().bottom, c.bottom) << c.name;
    }
}

TEST(LongScreenshotCard, NudgesAndRestore) {
    LongScreenshotCardState card(sourceOf(1440, 6000));
    // The static nudge gives the step, 100 for true and 20 for false, and the member nudge adds it
    // to the edge. A minus sign moves the edge up: 3000 - 20 = 2980.
    EXPECT_EQ(card.nudge(Edge::top, LongScreenshotCardState::nudge(true)), 100);
    EXPECT_EQ(card.nudge(Edge::bottom, -LongScreenshotCardState::nudge(false)), 2980);
    EXPECT_TRUE(card.isTrimmed());
    card.setAnnotations(AnnotationDocument({mosaic(1, {0, 200, 10, 10})}));
    EXPECT_EQ(card.kept().top, 100) << "markup leaves the band";
    card.restore();
    // Restoring clears the trim and the markup together.
    EXPECT_EQ(card.kept(), (LongScreenshotKept{0, 3000, AnnotationDocument{}}));
    EXPECT_FALSE(card.canRestore());
}

TEST(LongScreenshotCard, HalfAPointIsNotATrim) {
    LongScreenshotCardState card(sourceOf(1441, 6001));  // 3000.5 points tall
    card.setTrim(Edge::bottom, 3000.4);                     // rounds to 3000
    EXPECT_EQ(card.kept().bottom, 3000);
    // Rounding alone can leave an edge half a point short of the image's end, so a gap of 0.5 must
    // not count as a trim. 2999 leaves 1.5 and does.
    EXPECT_FALSE(card.isTrimmed());
    card.setAnnotations(AnnotationDocument({mosaic(1, {0, 0, 10, 10})}));
    // Markup alone is enough to make restore available.
    EXPECT_TRUE(card.canRestore());
    card.setTrim(Edge::bottom, 2999);
    EXPECT_TRUE(card.isTrimmed());
}

TEST(LongScreenshotCard, ShortImagesCannotBeTrimmed) {
    LongScreenshotCardState card(sourceOf(100, 90));  // 45 points tall
    // The minimum band is 60 or the image height, whichever is smaller. At 45 the band already
    // equals the minimum, so neither edge can move.
    EXPECT_EQ(card.shortest(), 45);
    EXPECT_EQ(card.setTrim(Edge::top, 20), 0);
    EXPECT_EQ(card.setTrim(Edge::bottom, 20), 45);
}

TEST(LongScreenshotCard, Screens) {
    LongScreenshotCardState card(sourceOf(1440, 6000));
    EXPECT_EQ(card.screens(), 3000.0 / 800);
    // Screen heights under 1 are taken as 1, so the division gives 3000 instead of infinity or a
    // negative count.
    for (const double screen : {0.0, 0.5, -3.0}) {
        auto source = sourceOf(1440, 6000);
        source.shot.screenHeight = screen;
        EXPECT_EQ(LongScreenshotCardState(source).screens(), 3000) << screen;
    }
}

TEST(LongScreenshotCard, SensitiveFindings) {
    LongScreenshotCardState card(sourceOf(1440, 6000, 2, {},
                                          {{Kind::phone, {0, 150, 50, 10}},
                                           {Kind::email, {0, 90, 50, 10}},  // touches the top only
                                           {Kind::card, {0, 180, 50, 10}},
                                           {Kind::phone, {0, 160, 50, 10}},
                                           {Kind::key, {0, 300, 50, 10}},  // touches the bottom only
                                           {Kind::email, {0, 120, 50, 10}}}));
    card.setTrim(Edge::bottom, 300);
    card.setTrim(Edge::top, 100);
    // The kept band is 100 to 300, and a box that merely meets an edge is outside it: the email at
    // 90 to 100 and the key at 300. Kinds with no findings are left out, and the order is by kind
    // rather than by source, where a phone comes first.
    EXPECT_EQ(card.sensitiveCounts(), (std::vector<Count>{{Kind::email, 1}, {Kind::phone, 2}, {Kind::card, 1}}));
    EXPECT_EQ(card.unmaskedSensitiveCounts(), card.sensitiveCounts());
    // One phone fully masked, the card only in part.
    card.setAnnotations(AnnotationDocument({mosaic(1, {0, 145, 60, 20}), mosaic(2, {0, 180, 20, 10}), mosaic(3, {0, 115, 60, 20})}));
    // A finding is masked when a mosaic covers its whole box. The mosaic from 145 to 165 covers
    // the phone at 150 to 160 but just half of the one at 160 to 170, and the card's mosaic is 20
    // wide against 50.
    EXPECT_EQ(card.unmaskedSensitiveCounts(), (std::vector<Count>{{Kind::phone, 1}, {Kind::card, 1}}));
    ASSERT_EQ(card.unmaskedSensitive().size(), 2u);
    // The findings themselves stay in source order, so the card at 180 comes before the phone at
    // 160.
    EXPECT_EQ(card.unmaskedSensitive()[0].box.minY(), 180);

    const LongScreenshotCardState none(sourceOf(10, 10));
    EXPECT_EQ(none.sensitiveCounts(), std::vector<Count>{});
}

TEST(LongScreenshotCard, KeptLinesAndCharacters) {
    LongScreenshotCardState card(sourceOf(1440, 6000, 2,
                                          {{"right", {100, 200, 50, 20}},
                                           {"left", {10, 200, 50, 20}},
                                           {"above", {10, 150, 50, 20}},
                                           {"touches mask", {10, 300, 50, 20}},
                                           {"under mask", {10, 400, 50, 20}},
                                           {"outside", {10, 5000, 50, 20}},
                                           {"left twin", {10, 200, 50, 20}}}));
    card.setTrim(Edge::bottom, 1000);
    card.setAnnotations(AnnotationDocument({mosaic(1, {0, 320, 500, 10}), mosaic(2, {0, 405, 5000, 5})}));
    // Lines are sorted by top, then by left edge, and ties keep their source order, as "left" and
    // "left twin" show. Unlike findings, a line is dropped when a mosaic overlaps it even partly:
    // 405 to 410 hides the line at 400 to 420. The mosaic starting at 320 just meets the line
    // ending there, so that line stays.
    EXPECT_EQ(texts(card.keptLines()), (std::vector<std::string>{"above", "left", "left twin", "right", "touches mask"}));
    // Letters only: "above" 5, "left" 4, "lefttwin" 8, "right" 5, "touchesmask" 11.
    EXPECT_EQ(card.characterCount(), 33);

    LongScreenshotCardState spaced(sourceOf(100, 100, 1, {{"e\u0301 \t\u00A0x\r\n", {0, 10, 10, 10}}}));
    // The letter and its combining accent count as one character, and white space, including the
    // no-break space, counts as none.
    EXPECT_EQ(spaced.characterCount(), 2);
}

TEST(LongScreenshotCard, PagePreviews) {
    // 1000 x 10000 pixels at scale 2: 5000 points, seven pages.
    std::vector<LongScreenshotLine> lines;
    for (int i = 0; i < 5; ++i) lines.push_back({"p1-" + std::to_string(i), {0, 10.0 + i * 20, 50, 10}});
    lines.push_back({"p2", {0, 800, 50, 10}});
    lines.push_back({"last", {0, 4990, 50, 10}});
    LongScreenshotCardState card(sourceOf(1000, 10000, 2, lines));
    const auto pages = card.pages();
    ASSERT_EQ(pages.size(), 7u);
    // Pages are equal shares of the pixels, 10000 / 7 = 1428.57, with their boundaries cut to
    // whole pixels before scaling: 1428 / 2 = 714 and 2857 / 2 = 1428.5. A preview takes the first
    // three lines, so two of the five are missing.
    EXPECT_EQ(pages[0], (LongScreenshotCardPage{0, 714, {"p1-0", "p1-1", "p1-2"}}));
    EXPECT_EQ(pages[1], (LongScreenshotCardPage{714, 1428.5, {"p2"}}));
    EXPECT_EQ(pages[6], (LongScreenshotCardPage{4285.5, 5000, {"last"}}));

    // A trimmed band is paged from its own top; the last page ends at its bottom.
    card.setTrim(Edge::top, 700);
    card.setTrim(Edge::bottom, 1000.4);
    const auto trimmed = card.pages();
    ASSERT_EQ(trimmed.size(), 1u);
    EXPECT_EQ(trimmed[0], (LongScreenshotCardPage{700, 1000, {"p2"}}));
}

TEST(LongScreenshotCard, CardLayout) {
    struct Case {
        std::string name;
        std::optional<double> answer;
        double quickAsks;
        WindowSize room;
        IslandMetrics::ShellCardLayout expected;
    };
    // Without an answer the height is 144 plus the quick asks plus the preview: 144 + 24 + 300 =
    // 468. In a room of 400 that leaves 232, split as 71 for the answer and 161 for the preview.
    // When both are at their minimum the content is 168 + 120 + 71 = 359, taller than the room of
    // 300, so the last value may exceed the card's height.
    const Case cases[] = {
        {"no answer, room to spare", std::nullopt, 24, {800, 900}, IslandMetrics::ShellCardLayout({632, 468}, {208, 300}, 0, 0, 24, 468)},
        {"the answer shrinks first", 100, 24, {632, 400}, IslandMetrics::ShellCardLayout({632, 400}, {208, 161}, 71, 0, 24, 400)},
        {"then the preview, to 120", 100, 24, {632, 300}, IslandMetrics::ShellCardLayout({632, 300}, {208, 120}, 71, 0, 24, 359)},
        {"a short answer is not shrunk", 20, 24, {632, 400}, IslandMetrics::ShellCardLayout({632, 400}, {208, 167}, 65, 0, 24, 400)},
        {"taller quick asks add to the chrome", std::nullopt, 60, {500, 900}, IslandMetrics::ShellCardLayout({500, 504}, {208, 300}, 0, 0, 60, 504)},
        {"no answer never has a slot", std::nullopt, 24, {632, 200}, IslandMetrics::ShellCardLayout({632, 200}, {208, 120}, 0, 0, 24, 288)},
    };
    for (const auto& c : cases) EXPECT_EQ(IslandMetrics::longScreenshotCardLayout(c.answer, c.quickAsks, c.room), c.expected) << c.name;
}

TEST(LongScreenshotCard, ImageFit) {
    struct Case {
        std::string name;
        geometry::Size size;
        WindowSize expected;
    };
    // The box is 208 x 300 and one scale serves both sides: 300 / 30000 turns 1440 into 14.4, then
    // 14. A side that would round to 0 is kept at 1 unless the image itself is empty.
    const Case cases[] = {
        {"tall", {1440, 30000}, {14, 300}},
        {"small images grow", {20, 10}, {208, 104}},
        {"a sliver keeps a point", {1, 100000}, {1, 300}},
        {"empty", {0, 100}, {0, 0}},
        {"negative", {100, -5}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IslandMetrics::longScreenshotImage(c.size, IslandMetrics::longScreenshotPreviewBox), c.expected) << c.name;
    }
}

TEST(LongScreenshotCard, RepeatedQuestionsAboutTheSameBand) {
    LongScreenshotCardAnswers answers;
    const LongScreenshotKept band{9.8, 500, AnnotationDocument{}};
    const auto first = answers.ask("why?", LongScreenshotQuickAsk::summary, band, "a1");
    // Bands are compared by rounded edges: 9.8 and 10.2 both give 10, and 500.4 gives 500. The
    // result is paged, which carries no new ask, so the id passed here does not appear in it.
    const auto again = answers.ask("why?", LongScreenshotQuickAsk::summary, LongScreenshotKept{10.2, 500.4, AnnotationDocument{}}, "a2");
    EXPECT_EQ(first, LongScreenshotCardAnswers::Asked::asked(LongScreenshotAsk("a1", "why?", band), std::nullopt));
    EXPECT_EQ(again, LongScreenshotCardAnswers::Asked::paged()) << "the rounded edges are equal: the earlier answer is shown again";
    const LongScreenshotKept masked{10, 500, AnnotationDocument({mosaic(1, {0, 0, 5, 5})})};
    EXPECT_NE(answers.ask("why?", std::nullopt, masked, "a3"), LongScreenshotCardAnswers::Asked::paged()) << "other markup";
    EXPECT_EQ(fromRawValue<LongScreenshotQuickAsk>("keyInfo"), LongScreenshotQuickAsk::keyInfo);
    // A raw value has to match in full; a prefix finds nothing.
    EXPECT_EQ(fromRawValue<LongScreenshotQuickAsk>("key"), std::nullopt);
}

}  // namespace
}  // namespace qel
