/*
 * Checks accent colours, the launcher grid and the test for launcher icon markup, all as pure
 * calculations on values with no files involved. An accent starts as hex text, is read into red,
 * green and blue parts from 0 to 1, and is then either judged for dark content or mixed until it
 * stands out from its background. The catalog and launcher records go through the same parsing.
 */
#include <gtest/gtest.h>

#include <string>

#include "Records/WidgetCatalog.h"
#include "Model/WidgetAccent.h"
#include "Model/WidgetLauncherLayout.h"

namespace qel {
namespace {

// Expected parts are written with four decimals, so the tolerance has to absorb the rounding: 1e
// is 30, and 30 / 255 is 0.11765, which is within 0.0001 of 0.1176.
void expectNear(const WidgetAccent& a, double r, double g, double b, const char* name) {
    EXPECT_NEAR(a.red, r, 1e-4) << name;
    EXPECT_NEAR(a.green, g, 1e-4) << name;
    EXPECT_NEAR(a.blue, b, 1e-4) << name;
}

TEST(WidgetAccentTest, ReadsOnlyHashAndSixHexDigits) {
    auto lower = WidgetAccent::fromHex("#1e90ff");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower, WidgetAccent::fromHex("#1E90FF"));
    expectNear(*lower, 0.1176, 0.5647, 1.0, "#1e90ff");
    for (const char* bad : {"#abc", "abcdef", " #abcdef", "#abcdef ", "#abcdeg", "#abcdef0", "", "#"}) {
        EXPECT_FALSE(WidgetAccent::fromHex(bad)) << bad;
    }
}

TEST(WidgetAccentTest, DarkContentAboveTheLuminanceThreshold) {
    struct Case {
        const char* hex;
        bool dark;
    };
    // The first two greys are neighbours, one level apart in each part, so the luminance threshold
    // is pinned between them.
    for (const Case& c : {Case{"#757575", false}, Case{"#767676", true}, Case{"#FFFFFF", true}, Case{"#000000", false}}) {
        EXPECT_EQ(WidgetAccent::fromHex(c.hex)->prefersDarkContent(), c.dark) << c.hex;
    }
}

TEST(WidgetAccentTest, AdaptsToTheFirstMixWithContrastThree) {
    struct Case {
        const char* hex;
        bool dark;
        double r, g, b;
    };
    // Each step mixes a further tenth of white on a dark background, or of black on a light one,
    // and the first with enough contrast wins. For #FFCC00 step 3 keeps 0.7 of each part: 1
    // becomes 0.7 and 0.8 becomes 0.56. The last colour already has enough contrast and stays as
    // it is.
    const Case cases[] = {
        {"#FFFFFF", true, 1, 1, 1},           // step 0
        {"#000000", true, 0.5, 0.5, 0.5},     // step 5; step 4 gives about 2.43
        {"#FFFFFF", false, 0.5, 0.5, 0.5},    // step 5
        {"#FFCC00", false, 0.7, 0.56, 0.0},   // step 3
        {"#1E90FF", false, 0.1176, 0.5647, 1.0},
    };
    for (const Case& c : cases) expectNear(WidgetAccent::fromHex(c.hex)->adapted(c.dark), c.r, c.g, c.b, c.hex);
}

TEST(WidgetAccentTest, AppsWithoutAnAccentColourHaveNoAccent) {
    WidgetCatalogApp app{"app-0123456789", "A", std::nullopt, {}};
    EXPECT_FALSE(app.accent());
    app.accentColor = "#000000";
    EXPECT_EQ(app.accent(), WidgetAccent::fromHex("#000000"));
    WidgetLauncherApp launcherApp{"app-0123456789", "A", "#1e90ff", 1, std::nullopt};
    EXPECT_EQ(launcherApp.accent(), WidgetAccent::fromHex("#1e90ff"));
}

TEST(WidgetLauncherLayoutTest, FamiliesAndTiles) {
    const WidgetLauncherLayout small(WidgetFamily::systemSmall), medium(WidgetFamily::systemMedium),
        large(WidgetFamily::systemLarge);
    EXPECT_EQ(small.capacity(), 4);
    EXPECT_EQ(small.iconPixels(), 112);
    EXPECT_FALSE(small.showsNames);
    EXPECT_EQ(medium.columns, 4);
    EXPECT_EQ(medium.rows, 2);
    EXPECT_EQ(medium.capacity(), 8);
    EXPECT_TRUE(medium.showsNames);
    EXPECT_EQ(medium.namePlacement, WidgetLauncherLayout::NamePlacement::below);
    EXPECT_EQ(medium.iconPixels(), 84);
    // The largest layout has room for exactly as many apps as the contract allows.
    EXPECT_EQ(large.capacity(), WidgetContract::launcherMaxApps);
    EXPECT_EQ(large.iconPixels(), 108);
    EXPECT_EQ(WidgetLauncherLayout::pinTile.iconPixels(), 144);
    EXPECT_EQ(WidgetLauncherLayout::pinTileMedium.namePlacement, WidgetLauncherLayout::NamePlacement::beside);
}

TEST(WidgetLauncherIconTest, AcceptsMarkupWithoutEntities) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    const std::string bom = "\xEF\xBB\xBF";
    const auto cap = static_cast<std::size_t>(WidgetContract::launcherIconMaxBytes);
    struct Case {
        const char* name;
        std::string data;
        bool accepted;
    };
    // One byte order mark may come first, then spaces, tabs, line feeds and carriage returns, but
    // no other white space, and then the markup. The entity check is case-sensitive and covers the
    // whole text, even after the root element.
    const Case cases[] = {
        {"an svg start tag", svg, true},
        {"a mark, a line feed and two spaces first", bom + "\n  " + svg, true},
        {"an XML declaration first", "<?xml version=\"1.0\"?>\n" + svg, true},
        {"tab and carriage return", "\t\r\n" + svg, true},
        {"empty", "", false},
        {"white space only", " \n\t", false},
        {"a mark only", bom, false},
        {"two marks", bom + bom + svg, false},
        {"a form feed", "\f" + svg, false},
        {"a vertical tab", "\v" + svg, false},
        {"an entity declaration", "<!DOCTYPE svg [<!ENTITY a \"b\">]>" + svg, false},
        {"an entity after the root", svg + "<!ENTITY a \"b\">", false},
        {"the word in lower case", "<!DOCTYPE svg [<!entity a \"b\">]>" + svg, true},
        {"exactly the cap", svg + std::string(cap - svg.size(), ' '), true},
        {"one byte over the cap", svg + std::string(cap + 1 - svg.size(), ' '), false},
    };
    for (const Case& c : cases) EXPECT_EQ(WidgetLauncherIcon::accepts(c.data), c.accepted) << c.name;
}

}  // namespace
}  // namespace qel
