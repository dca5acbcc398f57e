/*
 * Checks the Markdown text that goes with a long screenshot, from recognized lines to the capped
 * result. The lines of a card source are cut to the kept band, dropped where a mosaic covers them,
 * measured from the band's top, and sorted into the pages of the exported image. The Markdown is
 * then built from the application and window names and the pages that hold visible text. Positions
 * are in points, while the export size is in pixels, so the two are related through the height of
 * the band. The last tests cover which text paragraphs the kept band leaves available.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LongScreenshot/LongScreenshotContext.h"
#include "platform/text/Text.h"

namespace qel {
namespace {

using Lines = std::vector<std::vector<std::string>>;

// Builds a card of 2000 x 20000 pixels at scale 2, which is 1000 x 10000 points. The names can be
// passed as nullopt to test a card without them.
LongScreenshotCardSource source(std::vector<LongScreenshotLine> lines, std::optional<std::string> app = "Mail",
                                std::optional<std::string> window = "Inbox") {
    LongScreenshotCardSource s;
    s.id = "shot";
    s.shot.image = {2000, 20000};
    s.shot.scale = 2;
    s.shot.appName = std::move(app);
    s.shot.windowTitle = std::move(window);
    s.lines = std::move(lines);
    return s;
}

Annotation mosaic(Rect r) { return {uuid::Uuid{}, {AnnotationShape::Mosaic{r}}, {}}; }

// Band 0..5000 points exported at 1000 x 10000 pixels: seven pages of about 714 points.
const LongScreenshotKept kWhole{0, 5000, AnnotationDocument{}};

TEST(LongScreenshotContext, TwoPagesWithNames) {
    // The lines are given out of order on purpose: Hello must come before World because its box is
    // higher. The centre of Second lies at 1010 points, past the first 714, so it lands on page 2.
    // The blank line stays in pages but is left out of the Markdown, as are the five empty pages.
    const LongScreenshotContext context(source({{"World", {0, 100, 50, 20}},
                                                {"Hello", {0, 10, 50, 20}},
                                                {"  ", {0, 200, 50, 20}},
                                                {"Second", {0, 1000, 50, 20}}}),
                                        kWhole, 1000, 10000);
    EXPECT_EQ(context.pages, (Lines{{"Hello", "World", "  "}, {"Second"}, {}, {}, {}, {}, {}}));
    EXPECT_EQ(context.markdown(),
              "# Long screenshot context\n"
              "\n"
              "- App: Mail\n"
              "- Window: Inbox\n"
              "\n"
              "Recognized text, by the pages the image is read as, top to bottom.\n"
              "\n"
              "## Page 1\n"
              "\n"
              "Hello\n"
              "World\n"
              "\n"
              "## Page 2\n"
              "\n"
              "Second\n");
}

TEST(LongScreenshotContext, MetaLinesAlone) {
    struct Case {
        std::string name;
        std::optional<std::string> app, window;
        std::optional<std::string> expected;
    };
    // The only recognized line is white space, so no page section appears and the result depends
    // on the names alone. A run of white space, including a no-break space or CR LF, becomes one
    // space and the ends are trimmed, which keeps a name on its own list line. With neither name
    // there is no Markdown at all, not just a heading.
    const Case cases[] = {
        {"nothing to tell", std::nullopt, std::nullopt, std::nullopt},
        {"application only", "Mail", std::nullopt, "# Long screenshot context\n\n- App: Mail\n"},
        {"white space only is no name", " \t\n", "Inbox", "# Long screenshot context\n\n- Window: Inbox\n"},
        {"line breaks collapse", "  Mail\u00A0 App ", "In\nbox\r\n2 ", "# Long screenshot context\n\n- App: Mail App\n- Window: In box 2\n"},
    };
    for (const auto& c : cases) {
        const LongScreenshotContext context(source({{" \t", {0, 10, 5, 5}}}, c.app, c.window), kWhole, 1000, 10000);
        EXPECT_EQ(context.markdown(), c.expected) << c.name;
    }
}

TEST(LongScreenshotContext, MasksHideLinesAndNames) {
    const LongScreenshotKept kept{0, 5000, AnnotationDocument({mosaic({0, 95, 100, 10})})};
    const LongScreenshotContext context(source({{"Hello", {0, 10, 50, 20}}, {"secret", {0, 100, 50, 20}}}), kept, 1000, 10000);
    EXPECT_EQ(context.app, std::nullopt);
    EXPECT_EQ(context.window, std::nullopt);
    EXPECT_EQ(context.markdown(),
              "# Long screenshot context\n"
              "\n"
              "Recognized text, by the pages the image is read as, top to bottom.\n"
              "\n"
              "## Page 1\n"
              "\n"
              "Hello\n");
    // A mask outside the band keeps the names; the band's lines are measured from its top.
    const LongScreenshotKept lower{1000, 2000, AnnotationDocument({mosaic({0, 100, 100, 10})})};
    // Hello at 1010 becomes 10 once measured from the band's top at 1000, so it falls on the first
    // of two pages. The other line lies above the band and is left out for that reason.
    const LongScreenshotContext moved(source({{"Hello", {0, 1010, 50, 20}}, {"secret", {0, 100, 50, 20}}}), lower, 1000, 2000);
    EXPECT_EQ(moved.app, "Mail");
    EXPECT_EQ(moved.pages, (Lines{{"Hello"}, {}}));
}

// A page without visible text gets no section, but the later ones are not renumbered. The tab line
// on page 2 is blank, and the line at 1500 has its centre at 1510, which is past 2 x 714 and so on
// page 3.
TEST(LongScreenshotContext, PagesKeepTheirNumbers) {
    const LongScreenshotContext context(
        source({{"one", {0, 10, 50, 20}}, {"\t", {0, 800, 50, 20}}, {"three", {0, 1500, 50, 20}}}, std::nullopt, std::nullopt),
        kWhole, 1000, 10000);
    EXPECT_EQ(context.markdown(),
              "# Long screenshot context\n"
              "\n"
              "Recognized text, by the pages the image is read as, top to bottom.\n"
              "\n"
              "## Page 1\n"
              "\n"
              "one\n"
              "\n"
              "## Page 3\n"
              "\n"
              "three\n");
}

TEST(LongScreenshotContext, BandEdgesAndPageEdges) {
    // A line belongs to the band by its centre, with the top edge included and the bottom edge
    // excluded. The centre of the first line is exactly 100 and it stays; that of the second is
    // exactly 200 and it goes.
    const LongScreenshotKept kept{100, 200, AnnotationDocument{}};
    const LongScreenshotContext context(source({{"top", {0, 90, 10, 20}}, {"bottom", {0, 190, 10, 20}}}), kept, 100, 100);
    EXPECT_EQ(context.pages, (Lines{{"top"}}));

    // Centres mapped above the first row or below the last go to the first or last page.
    const std::vector<ScreenContext::TextBox> boxes = {{"above", {0, -50, 10, 10}, std::nullopt},
                                                       {"below", {0, 6000, 10, 10}, std::nullopt},
                                                       {"far below", {0, 1e300, 10, 10}, std::nullopt},
                                                       {"first row", {0, -0.2, 10, 0.4}, std::nullopt}};
    EXPECT_EQ(LongScreenshotContext::pagesOf(boxes, 5000, 1000, 10000),
              (Lines{{"above", "first row"}, {}, {}, {}, {}, {}, {"below", "far below"}}));
    // A band without height or an image without width gives no pages at all, rather than a
    // division by zero or a list of empty pages.
    EXPECT_EQ(LongScreenshotContext::pagesOf(boxes, 0, 1000, 10000), Lines{});
    EXPECT_EQ(LongScreenshotContext::pagesOf(boxes, 5000, 0, 10000), Lines{});

    const LongScreenshotKept empty{300, 300, AnnotationDocument{}};
    // An empty band still yields the names, because they do not depend on any page.
    const LongScreenshotContext flat(source({{"x", {0, 290, 10, 20}}}), empty, 100, 0);
    EXPECT_EQ(flat.pages, Lines{});
    EXPECT_EQ(flat.markdown(), "# Long screenshot context\n\n- App: Mail\n- Window: Inbox\n");
}

// Makes text of n characters as a reader sees them. Each takes two code points and three UTF-8
// bytes, so a cap that counted bytes or code points would fail the tests below.
std::string accents(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "e\u0301";  // one character of two scalars
    return out;
}

// The whole text may hold 40000 characters. The marker with its two line breaks takes 13 of them,
// which leaves 39987 for the content; the tests sit on both sides of that number.
TEST(LongScreenshotContext, Capping) {
    using Section = LongScreenshotContext::Section;
    const std::string head = "H\n";
    const std::string title = "\n## Page 1\n\n";  // 12 characters
    // 2 + 12 + n + 1 = 39987 fits exactly.
    const std::string exact = accents(39972);
    EXPECT_EQ(LongScreenshotContext::capped(head, {Section{"## Page 1", {exact}}}), head + title + exact + "\n");
    const std::string over = accents(39973);
    const std::string cut = LongScreenshotContext::capped(head, {Section{"## Page 1", {over}}});
    // One character more than the exact case: 2 + 12 + 39973 = 39987, so the line itself still
    // fits but its line break does not. The marker brings the total to exactly 40000.
    EXPECT_EQ(cut, head + title + over + "\n[truncated]\n");
    EXPECT_EQ(text::graphemeCount(cut), 40000u);

    // A first line that does not fit is cut; a later one is left out whole.
    const std::string huge = accents(50000);
    EXPECT_EQ(LongScreenshotContext::capped(head, {Section{"## Page 1", {huge}}}),
              head + title + accents(39973) + "\n[truncated]\n");
    // Output ends at the first line that does not fit. The short "b" after it is not added,
    // although there would be room, so the text has no silent gap.
    EXPECT_EQ(LongScreenshotContext::capped(head, {Section{"## Page 1", {"a", huge, "b"}}}),
              head + title + "a" + "\n[truncated]\n");
    EXPECT_EQ(LongScreenshotContext::capped(head, {Section{"## Page 1", {"a"}}, Section{"## Page 2", {huge}}}),
              head + title + "a\n" + "\n## Page 2\n\n" + "\n[truncated]\n")
        << "the second page's title fits, its line does not";

    // A head at the budget is cut to 40000 characters without a marker.
    EXPECT_EQ(LongScreenshotContext::capped(accents(39987), {Section{"## Page 1", {"a"}}}), accents(39987));
    EXPECT_EQ(LongScreenshotContext::capped(accents(50000), {}), accents(40000));
}

TEST(LongScreenshotContext, AvailableParagraphs) {
    using P = CaptureTextParagraph;
    // A paragraph counts as available only if none of its lines is masked or outside the band. The
    // first one fails because its second line has its centre at 100, on the excluded bottom edge.
    // The empty paragraph has no line that could fail, so index 3 is in the result.
    const CaptureTextLayout layout({P({{"straddles", {0, 10, 50, 10}}, {"the bottom", {0, 95, 50, 10}}}),
                                    P({{"inside", {0, 40, 50, 10}}}),
                                    P({{"masked", {0, 60, 50, 10}}}),
                                    P(),
                                    P({{"above", {0, -20, 50, 10}}})});
    const LongScreenshotKept kept{0, 100, AnnotationDocument({mosaic({0, 62, 10, 4})})};
    EXPECT_EQ(kept.available(layout), (std::vector<std::size_t>{1, 3}));
}

TEST(LongScreenshotContext, SourceParagraphsCoverTheWholeImage) {
    // No band is applied here, so a line at 9000 points is kept. The lines come in the wrong order
    // and are expected from top to bottom, as two paragraphs because they lie far apart.
    const CaptureTextLayout layout = source({{"far down", {0, 9000, 80, 20}}, {"top", {0, 10, 40, 20}}}).paragraphs();
    ASSERT_EQ(layout.count(), 2u);
    EXPECT_EQ(layout[0].text, "top");
    EXPECT_EQ(layout[1].text, "far down");
}

}  // namespace
}  // namespace qel
