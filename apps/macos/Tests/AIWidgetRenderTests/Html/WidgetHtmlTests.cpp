// The HTML back end: every text escaped wherever it lands, hrefs only from links, numbers CSS accepts,
// and one small card kept as a golden page.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Html/WidgetHtml.h"
#include "Support/Golden.h"

namespace {

using namespace qel;
using namespace qel::widgets;

ui::Paint rgb(double r, double g, double b, double opacity = 1) {
    return ui::Paint{ui::Paint::Role::rgb, r, g, b, opacity};
}

ui::Text text(std::string s) { return ui::Text{std::move(s), ui::Font{WidgetTextStyle::body, 17, std::nullopt}, {}, {}}; }

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t occurrences(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

TEST(WidgetHtml, EscapesTheFiveMarkupCharacters) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Input is taken as plain text, not as markup: an "&amp;" already in it has its ampersand
    // escaped again, so the reader sees the same five characters. UTF-8 bytes beyond ASCII pass
    // through unchanged.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"a & b", "a &amp; b"},
        {"<script>", "&lt;script&gt;"},
        {R"(say "hi")", "say &quot;hi&quot;"},
        {"it's", "it&#39;s"},
        {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(html::escape(c.input), c.expected) << c.input;
}

// One string holding both kinds of quote, a tag and a link is put wherever a description can carry
// text here: views, symbol names, accessibility texts, chart and gauge labels, a link target, the
// widget's URL, and the titles of page and card. A new view type that carries text belongs in this
// stack as well.
TEST(WidgetHtml, NoTextOfTheDescriptionReachesThePageUnescaped) {
    const std::string hostile = R"(zq"><script>alert('1')</script><a href="javascript:0">)";
    ui::VStack stack;
    stack.children.push_back(text(hostile));
    stack.children.push_back(ui::Symbol{hostile, std::nullopt, std::nullopt});
    stack.children.push_back(ui::View(ui::Text(text("labelled")))
                                 .with(ui::Accessibility{false, true, hostile, hostile}));
    ui::Chart chart;
    chart.points = {WidgetChartPoint{hostile, 1}};
    chart.paint = rgb(0, 0, 1);
    stack.children.push_back(chart);
    ui::Ring ring;
    ring.fraction = 0.5;
    ring.label = text(hostile);
    stack.children.push_back(ring);
    ui::Bar bar;
    bar.label = text(hostile);
    stack.children.push_back(bar);
    ui::Date date;
    date.date = time::Instant{0};
    stack.children.push_back(date);
    ui::Icon icon;
    icon.symbol = hostile;
    stack.children.push_back(icon);
    stack.children.push_back(ui::Link{hostile, ui::Box<ui::View>(ui::View(text("go")))});

    // The last member is the widget's tap URL, so the string also has to pass through an href
    // attribute.
    ui::Widget widget{ui::View(std::move(stack)), rgb(0, 0, 1), rgb(0.5, 0.5, 0.5, 0.1), hostile};
    const std::string page = html::page(hostile, ColorScheme::light, RenderingMode::fullColor,
                                        {{hostile, {html::card(widget, 170, 170, hostile, rgb(1, 1, 1))}}});
    // The page has a script of its own, so the search needs the "alert" that only the test string
    // brings.
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    // The "zq" prefix marks the test string; a quote followed by brackets alone would also match
    // the page's ordinary markup.
    EXPECT_EQ(page.find("zq\"><"), std::string::npos) << "an attribute was left by a quote";
    EXPECT_EQ(page.find("'1'"), std::string::npos);
    // The two link targets here begin with "zq", so this text could only appear if the anchor
    // inside the test string came through raw.
    EXPECT_EQ(page.find("href=\"javascript"), std::string::npos);
    // The escaped form has to be present, otherwise a renderer that simply dropped the text would
    // pass the checks above.
    EXPECT_NE(page.find("zq&quot;&gt;&lt;script&gt;alert(&#39;1&#39;)"), std::string::npos);
    // The page's own script is the only one.
    EXPECT_EQ(occurrences(page, "<script>"), 1u);
}

// Two sources may give an href, a link view and the widget's tap URL. Text that merely looks like
// an address must stay text, which the exact count of two proves.
TEST(WidgetHtml, HrefsComeOnlyFromLinksAndTheWidgetsOwnUrl) {
    ui::VStack stack;
    stack.children.push_back(text("https://example.com/not-a-link"));
    stack.children.push_back(ui::Link{"qel://apps/app-0123456789?route=%2Fa", ui::Box<ui::View>(ui::View(text("a")))});
    // The stack is copied into the view, not moved, because the second half of the test changes it
    // and uses it again.
    ui::Widget linked{ui::View(stack), rgb(0, 0, 1), rgb(0, 0, 0, 0.1), std::string("qel://panel")};
    const std::string withLinks = html::card(linked, 170, 170, "card", rgb(1, 1, 1));
    EXPECT_EQ(occurrences(withLinks, "href="), 2u);
    EXPECT_NE(withLinks.find(R"(href="qel://apps/app-0123456789?route=%2Fa")"), std::string::npos);
    EXPECT_NE(withLinks.find(R"(href="qel://panel")"), std::string::npos);

    // The same face without the link view and without a tap link has no href at all.
    stack.children.pop_back();
    // With the link popped and no tap URL, only the address-like text is left, so even an empty
    // anchor would be an error.
    ui::Widget plain{ui::View(stack), rgb(0, 0, 1), rgb(0, 0, 0, 0.1), std::nullopt};
    const std::string withoutLinks = html::card(plain, 170, 170, "card", rgb(1, 1, 1));
    EXPECT_EQ(withoutLinks.find("href="), std::string::npos);
    EXPECT_EQ(withoutLinks.find("<a "), std::string::npos);
}

// NaN or infinity is put into spacing, frame, padding, corner radius, colour channels, gauge
// fractions, ring diameter and chart values. One such number printed into a CSS declaration makes
// the browser discard that declaration.
TEST(WidgetHtml, NumbersThatAreNotFiniteNeverReachTheStyleSheet) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ui::VStack stack;
    stack.spacing = nan;
    stack.children.push_back(ui::View(text("t")).with(ui::Frame{inf, nan, std::nullopt, std::nullopt}));
    stack.children.push_back(ui::View(text("t")).with(ui::Padding{nan, inf, -inf, 1}));
    stack.children.push_back(ui::Shape{ui::Shape::Kind::roundedRectangle, nan, rgb(nan, inf, -inf, nan)});
    ui::Ring ring;
    ring.fraction = nan;
    ring.diameter = inf;
    stack.children.push_back(ring);
    ui::Bar bar;
    bar.fraction = inf;
    stack.children.push_back(bar);
    ui::Chart chart;
    // The finite point sits beside NaN and infinity, so a scale taken over the whole series meets
    // them as well.
    chart.points = {WidgetChartPoint{"a", nan}, WidgetChartPoint{"b", inf}, WidgetChartPoint{"c", 2}};
    stack.children.push_back(chart);
    const std::string out = html::fragment(ui::View(std::move(stack)));
    // The search is case-sensitive and covers the whole fragment, not only its styles. Labels in
    // this fixture must therefore avoid these letter sequences, or the test fails for the wrong
    // reason.
    for (const char* bad : {"nan", "inf", "NaN", "Infinity"}) EXPECT_EQ(out.find(bad), std::string::npos) << bad;
}

TEST(WidgetHtml, PicturesAreInlinedAndBadOnesShowThePhotoSymbol) {
    ui::Picture rgba;
    rgba.mediaType = std::string(ui::Picture::rgba);
    rgba.pixelWidth = 1;
    rgba.pixelHeight = 1;
    // One pixel of four channels, so the buffer length agrees with the 1 by 1 size. These are raw
    // pixels, yet the page must receive them as a PNG data URL.
    rgba.bytes = std::make_shared<const std::vector<unsigned char>>(std::vector<unsigned char>{128, 0, 0, 128});
    const std::string good = html::fragment(ui::View(ui::Image{rgba}));
    EXPECT_NE(good.find("src=\"data:image/png;base64,"), std::string::npos) << good;

    ui::Picture wrongSize = rgba;
    // Two pixels would need 8 bytes and the buffer has 4. The copied picture shares the same
    // bytes, so only the stated size is wrong.
    wrongSize.pixelWidth = 2;
    ui::Picture unknownType = rgba;
    unknownType.mediaType = "image/svg+xml";
    for (const ui::Picture& p : {wrongSize, unknownType}) {
        const std::string out = html::fragment(ui::View(ui::Image{p}));
        EXPECT_EQ(out.find("src="), std::string::npos) << out;
        // A rejected picture still leaves something visible: the fallback symbol, recognised here
        // by its accessible name.
        EXPECT_NE(out.find("aria-label=\"photo\""), std::string::npos) << out;
    }
}

// The fragment writes out all three candidates, the empty one included, and does not choose
// between them; the choice is left to fitLists() in the page, where real heights are known.
TEST(WidgetHtml, ListsCarryEveryCandidateForThePageScript) {
    ui::List list;
    list.candidates = {ui::View(text("two rows")), ui::View(text("one row")), ui::View(ui::Empty{})};
    const std::string out = html::fragment(ui::View(std::move(list)));
    EXPECT_EQ(occurrences(out, "class=\"cand\""), 3u);
    // Even a page without sections must carry the script, the mode class and the content policy.
    const std::string page = html::page("p", ColorScheme::dark, RenderingMode::accented, {});
    EXPECT_NE(page.find("function fitLists()"), std::string::npos);
    EXPECT_NE(page.find("class=\"mode-accented\""), std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos) << "the page loads nothing from outside";
}

// Fixes the complete page text for one card that mixes text, symbol, spacer, bar, link and tap
// URL. A change to markup, style sheet or script therefore shows up here, even when the narrower
// tests still pass.
TEST(WidgetHtml, SmallCardPage) {
    ui::VStack stack;
    stack.alignment = WidgetVstackAlignment::leading;
    stack.spacing = 4;
    ui::Text title = text("Groceries & more");
    title.font = ui::Font{WidgetTextStyle::headline, 17, WidgetFontWeight::semibold};
    title.lineLimit = 1;
    stack.children.push_back(title);
    ui::HStack row;
    row.children.push_back(ui::Symbol{"cart.fill", ui::Font{std::nullopt, 17, std::nullopt},
                                      ui::Foreground{rgb(0.2, 0.4, 1), false, true}});
    row.children.push_back(ui::Spacer{4.0});
    row.children.push_back(text("3"));
    stack.children.push_back(row);
    ui::Bar bar;
    bar.fraction = 0.25;
    bar.paint = rgb(0.2, 0.4, 1);
    stack.children.push_back(bar);
    stack.children.push_back(ui::Link{"qel://apps/app-0123456789?route=%2Flist", ui::Box<ui::View>(ui::View(text("Open")))});
    // The unbounded maximum sizes let the content grow to fill the card, with the stack held in
    // the top leading corner instead of centred.
    ui::View content = ui::View(std::move(stack))
                           .with(ui::Frame{std::nullopt, std::nullopt, ui::kUnbounded, ui::kUnbounded,
                                           ui::Alignment::topLeading});
    ui::Widget widget{std::move(content), rgb(0.2, 0.4, 1), rgb(0.5, 0.5, 0.5, 0.2), std::string("qel://panel")};
    const std::string page = html::page("small card", ColorScheme::light, RenderingMode::fullColor,
                                        {{"One card", {html::card(widget, 170, 170, "small", rgb(0.93, 0.93, 0.93))}}});
    qel::test::expectGolden("html-small-card", page);
}

}  // namespace
