/*
 * Covers the Markdown text that describes a captured screen: the app, window and picked element as
 * facts, then the recognized lines. Text boxes pass through a redaction filter, are sorted into
 * reading order and become the lines, and the rendered text is cut at 12000 characters. Hidden
 * areas are kept in unit coordinates while boxes arrive in points, so both need the selection size
 * to be compared. As soon as one area is hidden, the facts are reduced too, wherever that area
 * lies.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Capture/ScreenContext.h"
#include "platform/text/Text.h"

namespace qel {
namespace {

using Box = ScreenContext::TextBox;

const std::string kHead = "# Screen context\n\n## Recognized text\n\n";  // 38 characters

TEST(ScreenContextMarkdown, FactsAndLines) {
    ScreenContext c;
    // Runs of white space, line breaks included, shrink to one space and the ends are trimmed, so
    // a fact can't break out of its list line. Blank values and blank lines are left out.
    c.app = "  Safari \n Technology  Preview ";
    c.window = "Say \"hi\"";
    c.element = ScreenContext::Element{"AXButton", "\t", "on", "Press\u2028it"};
    c.lines = {"first", " \t ", "second"};
    EXPECT_EQ(c.markdown(),
              "# Screen context\n\n- App: Safari Technology Preview\n- Window: Say \"hi\"\n- Picked element: AXButton\n"
              "  - Value: on\n  - Help: Press it\n\n## Recognized text\n\nfirst\nsecond\n");

    ScreenContext blankRole;
    // A blank role drops the whole element, even with its other fields set. Nothing is left to
    // render, so there is no text at all.
    blankRole.element = ScreenContext::Element{" ", "Title", "v", "h"};
    EXPECT_EQ(blankRole.markdown(), std::nullopt);
    blankRole.element->role = "AXLink";
    EXPECT_EQ(blankRole.markdown(), "# Screen context\n\n- Picked element: AXLink \"Title\"\n  - Value: v\n  - Help: h\n");

    ScreenContext spaces;
    spaces.lines = {"  ", "\t", "\u3000"};
    EXPECT_EQ(spaces.markdown(), std::nullopt);
    // A lone newline does not count as blank, unlike the spaces above, so the heading is written.
    spaces.lines = {"\n"};
    EXPECT_EQ(spaces.markdown(), kHead + "\n\n");
}

TEST(ScreenContextCap, ExactlyAtTheLimitAndOneOver) {
    // 38 for the head, 11961 letters and the closing newline make exactly 12000.
    const std::string fits(12000 - kHead.size() - 1, 'a');
    EXPECT_TRUE(ScreenContext::capped(kHead, {fits}) == kHead + fits + "\n");

    const std::string over = fits + "a";  // 12001 characters in all
    const std::string out = ScreenContext::capped(kHead, {over});
    EXPECT_EQ(text::graphemeCount(out), 12000u);
    // The marker with its two newlines takes 13 characters, so head and text share 12000 - 13 =
    // 11987.
    EXPECT_TRUE(out == kHead + std::string(11987 - kHead.size(), 'a') + "\n[truncated]\n");
}

TEST(ScreenContextCap, WholeLinesThenTheMarker) {
    const std::string big(6000, 'b');
    // Head, x and the first long line use 38 + 2 + 6001 = 6041 characters. Another 6001 would pass
    // the cap, and a line that is not the first is not cut to fit.
    const std::string out = ScreenContext::capped(kHead, {"x", big, big});
    EXPECT_TRUE(out == kHead + "x\n" + big + "\n[truncated]\n") << "the third line is dropped whole";

    // Past the cap an empty first line leaves no trace.
    const std::string skipped = ScreenContext::capped(kHead, {"", "y", std::string(12000, 'c')});
    EXPECT_EQ(skipped, kHead + "y\n[truncated]\n");
    EXPECT_EQ(ScreenContext::capped(kHead, {"", "y"}), kHead + "\ny\n");
}

TEST(ScreenContextCap, AHeadThatFillsTheBudgetIsCutWithoutMarker) {
    struct Case {
        std::size_t head;
        std::string expected;
    };
    // 11987 characters are left beside the marker. A head of 11986 leaves room for one letter;
    // from 11987 on, the lines and the marker are both given up and the head may use the full
    // 12000.
    const Case cases[] = {
        {11986, std::string(11986, 'h') + "l\n[truncated]\n"},  // one character of the line still fits
        {11987, std::string(11987, 'h')},
        {11990, std::string(11990, 'h')},
        {12000, std::string(12000, 'h')},
        {12500, std::string(12000, 'h')},
    };
    for (const Case& c : cases) {
        const std::string out = ScreenContext::capped(std::string(c.head, 'h'), {std::string(20, 'l')});
        EXPECT_TRUE(out == c.expected) << c.head;
    }
    // Through the rendering: facts longer than the cap leave the first 12000 characters of the head.
    ScreenContext huge;
    huge.app = std::string(13000, 'a');
    huge.lines = {"seen"};
    const std::optional<std::string> md = huge.markdown();
    ASSERT_TRUE(md);
    EXPECT_EQ(text::graphemeCount(*md), 12000u);
    EXPECT_TRUE(md->starts_with("# Screen context\n\n- App: aaa"));
    EXPECT_EQ(md->find("[truncated]"), std::string::npos);
}

TEST(ScreenContextCap, CountsCharactersNotBytes) {
    const std::string e = "e\xCC\x81";  // one character, three bytes
    std::string line;
    // 11000 characters take 33000 bytes, so a cap counted in bytes would cut this line.
    for (int i = 0; i < 11000; ++i) line += e;
    EXPECT_TRUE(ScreenContext::capped(kHead, {line}) == kHead + line + "\n");
}

TEST(ScreenContextReadingOrder, RowsByTheirFirstBox) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Box> boxes{
        {"right", Rect(100, 0, 50, 20), {}},
        {"left", Rect(0, 0, 50, 20), {}},
        {"", Rect(0, 5, 10, 10), {}},
        {"slant1", Rect(0, 100, 10, 20), {}},
        {"slant2", Rect(20, 108, 10, 20), {}},  // 8 from the row's first: joins
        {"slant3", Rect(40, 116, 10, 20), {}},  // 16 from the first: a new row
        {"odd", Rect(0, nan, 10, 10), {}},
    };
    // Boxes in a row are ordered by x and joined with tabs. slant3 is 8 below slant2 but still
    // starts a row, since distance is measured from the first box; otherwise a slanted page could
    // run together. The empty box is dropped, and the one without a usable y comes last.
    EXPECT_EQ(ScreenContext::readingOrder(boxes),
              (std::vector<std::string>{"left\tright", "slant1\tslant2", "slant3", "odd"}));
    EXPECT_TRUE(ScreenContext::readingOrder({}).empty());
}

Annotation area(AnnotationShape::Value shape) { return {uuid::Uuid{}, {std::move(shape)}, {}}; }

TEST(ScreenContextRedaction, HiddenAreasInUnitCoordinates) {
    // Mosaics and brush strokes hide content; the rectangle and the spotlight do not. An empty
    // stroke covers nothing.
    AnnotationDocument d({area(AnnotationShape::Mosaic{Rect(150, 50, 100, 100)}),
                          area(AnnotationShape::Mosaic{Rect(200, 0, 10, 10)}),       // wholly outside
                          area(AnnotationShape::Mosaic{Rect(0, 0, -10, 10)}),        // only touches the edge
                          area(AnnotationShape::MosaicBrush{{{50, 50}}}),
                          area(AnnotationShape::MosaicBrush{}),
                          area(AnnotationShape::Rectangle{Rect(0, 0, 200, 100)}),
                          area(AnnotationShape::Spotlight{Rect(0, 0, 200, 100)})});
    const auto areas = ScreenContext::redactedAreas(d, {200, 100});
    ASSERT_EQ(areas.size(), 2u);
    // The part inside the 200 x 100 canvas runs from 150 to 200 and from 50 to 100. Divided by the
    // canvas size that is 0.75, 0.5, 0.25 and 0.5.
    EXPECT_TRUE(areas[0].rect.equalTo(Rect(0.75, 0.5, 0.25, 0.5)));
    // The single point at 50, 50 covers 40 to 60 both ways, so x is 40 / 200 = 0.2 and y is 40 /
    // 100 = 0.4.
    EXPECT_TRUE(areas[1].rect.equalTo(Rect(0.2, 0.4, 0.1, 0.2)));  // 20 wide at stroke 0.3
    EXPECT_TRUE(ScreenContext::redactedAreas(d, {0, 100}).empty());
    EXPECT_TRUE(ScreenContext::redactedAreas(d, {std::numeric_limits<double>::quiet_NaN(), 100}).empty());
}

TEST(ScreenContextRedaction, PointBoxesAreConvertedBeforeTheFilter) {
    // A selection of 400 x 200 points with its right half hidden. A box in points at (300, 20) lies
    // under the mosaic; read as unit coordinates it would lie far outside and slip through.
    AnnotationDocument d({area(AnnotationShape::Mosaic{Rect(200, 0, 200, 200)})});
    const Size selection{400, 200};
    const auto hidden = ScreenContext::redactedAreas(d, selection);
    const std::vector<Box> boxes{{"secret", Rect(300, 20, 60, 20), {}},
                                 {"edge", Rect(150, 20, 50, 20), {}},  // shares the edge only
                                 {"sliver", Rect(150, 60, 50.5, 20), {}},
                                 {"public", Rect(10, 20, 60, 20), {}}};
    // The hidden half starts at x 200. The edge box ends exactly there and stays; the sliver ends
    // at 200.5 and is dropped whole.
    const auto kept = ScreenContext::unredacted(boxes, selection, hidden);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].text, "edge");
    EXPECT_EQ(kept[1].text, "public");
    // Without a usable size the boxes can't be compared with the hidden areas, so none is kept.
    // With nothing hidden there is nothing to compare, and all four pass.
    EXPECT_TRUE(ScreenContext::unredacted(boxes, {0, 0}, hidden).empty());
    EXPECT_EQ(ScreenContext::unredacted(boxes, {0, 0}, {}).size(), 4u);
}

TEST(ScreenContextRedaction, AnyHiddenAreaDropsTheFacts) {
    const ScreenContext::Element element{"AXTextField", "Name", "Ada", "help"};
    const std::vector<Box> boxes{{"b", Rect(50, 0, 10, 10), {}}, {"a", Rect(0, 0, 10, 10), {}}};
    // The area covers neither box, so both lines stay, but the app and window names go and the
    // element loses its text.
    const std::vector<UnitRect> far{{Rect(0.9, 0.9, 0.05, 0.05)}};
    const ScreenContext hidden = ScreenContext::recognized("Mail", "Inbox", element, boxes, {100, 100}, far);
    EXPECT_EQ(hidden.app, std::nullopt);
    EXPECT_EQ(hidden.window, std::nullopt);
    EXPECT_EQ(hidden.element, element.withoutText());
    EXPECT_EQ(hidden.lines, std::vector<std::string>{"a\tb"});

    const ScreenContext open = ScreenContext::recognized("Mail", "Inbox", element, boxes, {100, 100}, {});
    ScreenContext plain{"Mail", "Inbox", element, ScreenContext::readingOrder(boxes)};
    EXPECT_EQ(open, plain);
}

}  // namespace
}  // namespace qel
